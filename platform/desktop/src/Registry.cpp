/*
 * Answers registry reads from the desktop and a text file. Opening a key builds a map of its
 * values: HKEY_CLASSES_ROOT is worked out from the desktop's file types and applications, other
 * roots come from registry.reg in the user's data folder, and one open-with list falls back to the
 * desktop. The map stays in FCurrent until the key is closed, and the read methods look there, so
 * a change to the file shows once the key is opened again.
 */
#include "QtSupport.h"
#include "Xdg.h"

#include <kz/desktop/Registry.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QFile>
#include <QTextStream>

namespace kz {

using desktop::FromQ;
using desktop::ToQ;

namespace {

const char* RootName(HKEY root)
{
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    default:
        return "HKEY_USERS";
    }
}

QStringList Segments(const String& key)
{
    return ToQ(key).split('\\', Qt::SkipEmptyParts);
}

bool Same(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

bool Matches(const QStringList& path, std::initializer_list<const char*> prefix)
{
    // Tests the leading segments and ignores what follows them; callers check the full length
    // themselves. The size test keeps path[i] in range.
    if (path.size() < static_cast<qsizetype>(prefix.size())) return false;
    qsizetype i = 0;
    for (const char* p : prefix)
        if (!Same(path[i++], p)) return false;
    return true;
}

QString Unquote(const QString& text)
{
    // Expects the quotes still in place: the loop starts after the first and stops before the
    // last. A backslash is dropped and the character after it kept, so "C:\\Kz" comes out as
    // C:\Kz. The i + 2 bound keeps an escape from taking in the closing quote.
    QString out;
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && i + 2 < text.size()) ++i;
        out += text[i];
    }
    return out;
}

} // namespace

TRegistry::TRegistry(LongWord access) : FAccess(access) {}
TRegistry::~TRegistry() = default;

void TRegistry::SetRootKey(HKEY root)
{
    // The open values belong to the old root, so they go before the root changes.
    CloseKey();
    FRootKey = root;
}

// Returns null for a key that does not exist, but an empty map for one without values; OpenKey and
// KeyExists rest on that difference.
std::unique_ptr<TRegistry::TKey> TRegistry::Lookup(const String& key) const
{
    QStringList path = Segments(key);
    auto values = std::make_unique<TKey>();
    // Names are stored in upper case, as Find looks them up, so case does not matter. The key's
    // default value has the empty name.
    auto text = [&](const QString& name, const QString& v) {
        (*values)[UpperCase(FromQ(name))] = TValue{TRegDataType::rdString, FromQ(v), 0};
    };
    if (FRootKey == HKEY_CLASSES_ROOT) {
        using namespace desktop::xdg;
        if (path.size() == 1 && path[0].startsWith('.')) {
            QString type = MimeTypeOfExtension(path[0]);
            if (type.isEmpty()) return nullptr;
            text("", type);
            return values;
        }
        // The first segment is an extension or a type: .txt is turned into its MIME type, while
        // text/plain is used as it stands. The first application listed supplies the command.
        if (path.size() == 4 && Same(path[1], "shell") && Same(path[2], "open") && Same(path[3], "command")) {
            QString type = path[0].startsWith('.') ? MimeTypeOfExtension(path[0]) : path[0];
            QStringList apps = type.isEmpty() ? QStringList() : ApplicationsFor(type);
            QString command = apps.isEmpty() ? QString() : CommandOf(apps.first());
            if (command.isEmpty()) return nullptr;
            text("", command);
            return values;
        }
        // A MIME type holds a slash, not a backslash, so text/plain stays one segment.
        if (path.size() == 4 && Matches(path, {"MIME", "Database", "Content Type"})) {
            QString ext = ExtensionOfMimeType(path[3]);
            if (ext.isEmpty()) return nullptr;
            text("Extension", ext);
            return values;
        }
        if (path.size() == 5 && Matches(path, {"Applications"}) && Same(path[2], "shell") &&
            Same(path[4], "command")) {
            QString command = Same(path[3], "open") ? CommandOf(path[1]) : QString();
            if (command.isEmpty()) return nullptr;
            text("", command);
            return values;
        }
        return nullptr;
    }
    // The user's values from the file.
    QFile file(ToQ(IncludeTrailingPathDelimiter(UserDataFolder()) + u"registry.reg"));
    // A section header must equal the full path, as in [HKEY_CURRENT_USER\Software\Kz], so a
    // subkey's section does not match its parent.
    QString wanted = QString(RootName(FRootKey)) + (path.isEmpty() ? QString() : '\\' + path.join('\\'));
    bool found = false, inKey = false;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        while (!in.atEnd()) {
            QString line = in.readLine().trimmed();
            if (line.startsWith('[') && line.endsWith(']')) {
                inKey = line.mid(1, line.size() - 2).compare(wanted, Qt::CaseInsensitive) == 0;
                // A header alone makes the key exist, even with no values under it, and later
                // sections do not undo that.
                found = found || inKey;
                continue;
            }
            int eq = line.indexOf("\"=");
            bool isDefault = line.startsWith("@=");
            if (!inKey || (eq < 0 && !isDefault)) continue;
            // For "Size"=dword:1F, eq is 5: the name is cut from the first six characters and the
            // data starts at index 7.
            QString name = isDefault ? QString() : Unquote(line.left(eq + 1));
            QString data = line.mid(isDefault ? 2 : eq + 2);
            TValue v;
            if (data.startsWith('"')) {
                v = TValue{TRegDataType::rdString, FromQ(Unquote(data)), 0};
            } else if (data.startsWith("dword:", Qt::CaseInsensitive)) {
                // The digits are hexadecimal, so dword:1F reads as 31; digits that do not parse
                // give 0.
                v = TValue{TRegDataType::rdInteger, String(),
                           static_cast<Integer>(data.mid(6).toUInt(nullptr, 16))};
            } else {
                // Other data keeps its raw text, unparsed.
                v = TValue{TRegDataType::rdBinary, FromQ(data), 0};
            }
            (*values)[UpperCase(FromQ(name))] = v;
        }
    }
    // A section in the file wins over the desktop's list below.
    if (found) return values;
    // The open-with lists of file types come from the desktop.
    if (FRootKey == HKEY_CURRENT_USER && path.size() == 8 &&
        Matches(path, {"Software", "Microsoft", "Windows", "CurrentVersion", "Explorer", "FileExts"}) &&
        Same(path[7], "OpenWithList")) {
        QString type = desktop::xdg::MimeTypeOfExtension(path[6]);
        QStringList apps = type.isEmpty() ? QStringList() : desktop::xdg::ApplicationsFor(type);
        if (apps.isEmpty()) return nullptr;
        QString mru;
        // Names are single letters from a to z, hence the limit of 26. Three applications give a,
        // b and c, and an MRUList of abc.
        for (qsizetype i = 0; i < apps.size() && i < 26; ++i) {
            QString letter(QChar(char16_t(u'a' + i)));
            mru += letter;
            text(letter, QString(apps[i]).remove(".desktop"));
        }
        text("MRUList", mru);
        return values;
    }
    return nullptr;
}

bool TRegistry::OpenKey(const String& key, bool)
{
    // The key is looked up from the root, not from a key already open. The unnamed flag has no
    // effect, so a missing key is not created.
    CloseKey();
    FCurrent = Lookup(key);
    return FCurrent != nullptr;
}

bool TRegistry::OpenKeyReadOnly(const String& key)
{
    return OpenKey(key, false);
}

bool TRegistry::KeyExists(const String& key)
{
    return Lookup(key) != nullptr;
}

void TRegistry::CloseKey()
{
    FCurrent.reset();
}

const TRegistry::TValue* TRegistry::Find(const String& name) const
{
    // The result points into FCurrent, so it is good until the key is closed or another is opened.
    if (!FCurrent) return nullptr;
    auto it = FCurrent->find(UpperCase(name));
    return it == FCurrent->end() ? nullptr : &it->second;
}

bool TRegistry::ValueExists(const String& name) const
{
    return Find(name) != nullptr;
}

TRegDataType TRegistry::GetDataType(const String& name) const
{
    const TValue* v = Find(name);
    return v ? v->Type : TRegDataType::rdUnknown;
}

String TRegistry::ReadString(const String& name) const
{
    const TValue* v = Find(name);
    if (!v) return String();
    if (v->Type != TRegDataType::rdString && v->Type != TRegDataType::rdExpandString)
        throw ERegistryException(u"Invalid data type for '" + name + u"'");
    return v->Text;
}

Integer TRegistry::ReadInteger(const String& name) const
{
    const TValue* v = Find(name);
    // Unlike in ReadString, a missing value throws here, just as one of the wrong type does.
    if (!v || v->Type != TRegDataType::rdInteger)
        throw ERegistryException(u"Invalid data type for '" + name + u"'");
    return v->Number;
}

} // namespace kz
