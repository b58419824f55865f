#include "ImageEngine.h"
#include "Xdg.h"

#include <kz/desktop/Shell.h>
#include <kz/desktop/User.h>
#include <kz/desktop/VclStdCtrls.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QProcess>
#include <QStyle>

#include <link.h>

namespace kz::desktop {

namespace {
constexpr LongWord ERROR_FILE_NOT_FOUND = 2;
constexpr LongWord ERROR_MOD_NOT_FOUND = 126;
constexpr LongWord ERROR_NO_ASSOCIATION = 1155;
// Its address serves as the handle, which makes it unique in the process; the content is not used.
char gMailLibrary; // the handle of the mail library, which has no file of its own

QIcon ThemeIcon(const QStringList& names, QStyle::StandardPixmap fallback)
{
    // Without a theme name no lookup by name could succeed, so one is set first. The names are
    // then tried in order, and the style's own icon is the last resort.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName("Adwaita");
    for (const QString& name : names)
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QApplication::style()->standardIcon(fallback);
}
} // namespace

std::intptr_t ShellExecuteW(HWND, const String& verb, const String& file, const String&, const String&,
                            Integer)
{
    // An empty verb counts as open. Others, such as print, are refused before anything is started.
    if (!verb.empty() && LowerCase(verb) != u"open") {
        SetLastError(ERROR_NO_ASSOCIATION);
        return SE_ERR_NOASSOC;
    }
    QString opener = qEnvironmentVariable("KZ_OPENER", "xdg-open");
    // One argument, never a shell command line; a leading '-' could pass for an option.
    QString target = ToQ(file);
    if (target.startsWith('-')) target.prepend("./");
    // Success means that the opener was started, not that it could open the target.
    if (target.isEmpty() || !QProcess::startDetached(opener, {target})) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return SE_ERR_FNF;
    }
    // By the convention of this call, results above 32 mean success.
    return 42;
}

std::uintptr_t SHGetFileInfoW(const String& path, LongWord, SHFILEINFOW& info, LongWord flags)
{
    // Pixmaps and the style need an application object, so it must exist before any icon is made.
    EnsureApplication();
    QFileInfo fi(ToQ(path));
    QIcon icon;
    if (fi.isDir()) {
        bool open = flags & SHGFI_OPENICON;
        icon =
            ThemeIcon({open ? "folder-open" : "folder"}, open ? QStyle::SP_DirOpenIcon : QStyle::SP_DirIcon);
        info.szTypeName = u"Folder";
    } else {
        QMimeType type = QMimeDatabase().mimeTypeForFile(fi);
        icon = ThemeIcon({type.iconName(), type.genericIconName()}, QStyle::SP_FileIcon);
        info.szTypeName = FromQ(type.comment());
    }
    info.szDisplayName = FromQ(fi.fileName());
    // The names are filled in by now; without SHGFI_ICON no handle is made and hIcon keeps its old
    // value.
    if (!(flags & SHGFI_ICON)) return 1;
    int size = flags & SHGFI_SMALLICON ? 16 : 32;
    QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) return 0;
    // A theme may lack the wanted size and give a smaller pixmap, so the image is brought to
    // exactly 16 or 32 pixels.
    if (image.width() != size)
        image = image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    info.hIcon = vcl::TIcon::CreateHandle(&image);
    return 1;
}

String DefaultApplicationCommand(const String& mimeType)
{
    QStringList apps = xdg::ApplicationsFor(ToQ(mimeType));
    return apps.isEmpty() ? String() : FromQ(xdg::CommandOf(apps.first()));
}

HINSTANCE MainInstance()
{
    // The first object the loader lists is the program; its handle is where its image starts.
    HINSTANCE base = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            // Starts at the highest address so that the first loadable segment replaces it. With a
            // load offset of 0 and a lowest segment at 0x400000, the handle is 0x400000.
            ElfW(Addr) lowest = ~ElfW(Addr)(0);
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                    lowest = std::min(lowest, info->dlpi_phdr[i].p_vaddr);
            *static_cast<HINSTANCE*>(out) = reinterpret_cast<HINSTANCE>(info->dlpi_addr + lowest);
            // A nonzero result ends the walk, so later libraries do not overwrite the program's
            // address.
            return 1;
        },
        &base);
    return base;
}

HMODULE LoadLibraryW(const String& fileName)
{
    String name = UpperCase(fileName);
    if (name == u"MAPI32.DLL" || name == u"MAPI32") {
        // The mail library counts as present when some application handles mailto links.
        if (!DefaultApplicationCommand(u"x-scheme-handler/mailto").empty()) return &gMailLibrary;
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    if (name == u"USER32.DLL" || name == u"USER32") return User32Module();
    return kz::LoadLibraryW(fileName, reinterpret_cast<const void*>(&DefaultApplicationCommand));
}

bool FreeLibrary(HMODULE module)
{
    // Neither handle came from the loader, so there is nothing to unload and neither may be passed
    // on to it.
    if (module == &gMailLibrary || module == User32Module()) return true;
    return module && kz::FreeLibrary(module);
}

} // namespace kz::desktop
