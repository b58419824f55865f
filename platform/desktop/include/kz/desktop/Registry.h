#pragma once
// The registry, read-only as the suite uses it.
//
// HKEY_CLASSES_ROOT answers from the desktop's own data: "\.ext" holds the extension's MIME type
// as its file type; "\<type>\shell\open\command" and "\.ext\shell\open\command" the command line
// of the desktop's default application for that type (from the XDG mimeapps.list files and the
// applications' .desktop files); "\MIME\Database\Content Type\<type>" the value "Extension"; and
// "\Applications\<program>\shell\open\command" the command line of that application.
//
// Every other root key is read from the file registry.reg in the user's data folder ($KZ_HOME),
// in the system's export format:
//
//     [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Advanced]
//     "EnableBalloonTips"=dword:00000000
//     "Name"="text"
//     @="the default value"
//
// Key names ignore case. A key or value that is not there reads as not there; nothing is created.
#include <kz/rtl/Exceptions.h>

#include <map>
#include <memory>

namespace kz {

using HKEY = std::uintptr_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;
constexpr HKEY HKEY_USERS = 0x80000003;

constexpr LongWord KEY_READ = 0x20019;
constexpr LongWord KEY_ALL_ACCESS = 0xF003F;

enum class TRegDataType
{
    rdUnknown,
    rdString,
    rdExpandString,
    rdInteger,
    rdBinary
};

/// Raised for a value that has another type than the read asks for.
class KZ_EXPORT ERegistryException : public Exception
{
public:
    using Exception::Exception;
};

/// One open key at a time under a root key.
class KZ_EXPORT TRegistry
{
public:
    explicit TRegistry(LongWord access = KEY_ALL_ACCESS);
    ~TRegistry();
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY GetRootKey() const { return FRootKey; }
    void SetRootKey(HKEY root);
    /// Opens a key (a leading backslash is allowed); False when it is not there. `canCreate` is
    /// accepted and ignored: the registry is read-only here.
    bool OpenKey(const String& key, bool canCreate);
    bool OpenKeyReadOnly(const String& key);
    bool KeyExists(const String& key);
    void CloseKey();
    bool ValueExists(const String& name) const;
    TRegDataType GetDataType(const String& name) const;
    /// The text of a string value; empty when the value is not there. The empty name is the key's
    /// default value. Raises ERegistryException for a value of another type.
    String ReadString(const String& name) const;
    /// Raises ERegistryException for a value that is not there or is not an integer.
    Integer ReadInteger(const String& name) const;

private:
    struct TValue
    {
        TRegDataType Type = TRegDataType::rdUnknown;
        String Text;
        Integer Number = 0;
    };
    using TKey = std::map<String, TValue>;
    std::unique_ptr<TKey> Lookup(const String& key) const;
    const TValue* Find(const String& name) const;

    LongWord FAccess;
    HKEY FRootKey = HKEY_CURRENT_USER;
    std::unique_ptr<TKey> FCurrent;
};

} // namespace kz
