#pragma once
// The shell: opening documents and addresses with the desktop's applications, file icons from
// the icon theme, and the mail library's presence.
#include <kz/desktop/Graphics.h>
#include <kz/desktop/Messages.h>
#include <kz/rtl/Resources.h>

namespace kz::desktop {

constexpr Integer SW_SHOWNORMAL = 1;
/// ShellExecuteW results of 32 or less are errors.
constexpr std::intptr_t SE_ERR_FNF = 2;
constexpr std::intptr_t SE_ERR_NOASSOC = 31;

/// Hands `file` (a document or an address) to the desktop's opener as one argument, never through
/// a shell. The opener is xdg-open, or the program that $KZ_OPENER names. Only the verb "open" (or
/// none) is known. Answers a value above 32 when the opener started; otherwise an error value,
/// and the last error is set.
KZ_EXPORT std::intptr_t ShellExecuteW(HWND window, const String& verb, const String& file,
                                      const String& parameters, const String& directory, Integer show);

constexpr LongWord SHGFI_SMALLICON = 0x1;
constexpr LongWord SHGFI_OPENICON = 0x2;
constexpr LongWord SHGFI_ICON = 0x100;
constexpr LongWord SHGFI_SYSICONINDEX = 0x4000;

struct SHFILEINFOW
{
    vcl::HICON hIcon = 0;
    Integer iIcon = 0;
    LongWord dwAttributes = 0;
    String szDisplayName;
    String szTypeName;
};

/// The icon of a file or folder by its type, from the icon theme: 32 x 32, or 16 x 16 with
/// SHGFI_SMALLICON, the open form of a folder with SHGFI_OPENICON. With SHGFI_ICON the caller owns
/// `info.hIcon` and destroys it. Answers 0 when there is no icon.
KZ_EXPORT std::uintptr_t SHGetFileInfoW(const String& path, LongWord attributes, SHFILEINFOW& info,
                                        LongWord flags);

/// Loads a library by its system name. The simple mail library "MAPI32.DLL" loads when the
/// desktop has a handler for mailto addresses; other names are the run-time layer's. nullptr when
/// it does not load.
KZ_EXPORT HMODULE LoadLibraryW(const String& fileName);
KZ_EXPORT bool FreeLibrary(HMODULE module);

/// The main program's instance handle, under which its own resources are found.
KZ_EXPORT HINSTANCE MainInstance();

/// The desktop's default application for a MIME type (such as "x-scheme-handler/mailto"), as its
/// .desktop file's command line; empty when there is none.
KZ_EXPORT String DefaultApplicationCommand(const String& mimeType);

} // namespace kz::desktop
