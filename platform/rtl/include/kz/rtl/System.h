#pragma once
// What the layer needs of the operating system: libraries, the thread's last error, the system's
// message texts, names, threads and the folders where data is kept.
#include <kz/rtl/Resources.h>

#include <functional>

namespace kz {

/// Loads a library by its system file name. The system's cryptographic libraries
/// ("Bcrypt.dll", "Ncrypt.dll", "Crypt32.dll", "Advapi32.dll", "SoftPub.dll", "MsSign32.dll")
/// map to the layer's own library, found beside the library that holds `anchor` and never in
/// the working directory. Such a library stays resident once loaded, so that handles it gave out
/// outlive any unload. On Windows they are the system's own, loaded from the system folder only, and
/// another bare name is looked for beside `anchor`'s library, then in the system folder. Returns nullptr
/// when the library does not load.
KZ_EXPORT HMODULE LoadLibraryW(const String& fileName, const void* anchor);
/// Looks a function up by its export name; nullptr when absent.
KZ_EXPORT void* GetProcAddress(HMODULE module, const std::string& name);
KZ_EXPORT bool FreeLibrary(HMODULE module);
/// The file of the library that holds `address`.
KZ_EXPORT String ModuleFileName(const void* address);

/// The calling thread's last system error code, shared by every library of the process.
KZ_EXPORT LongWord GetLastError();
KZ_EXPORT void SetLastError(LongWord code);
/// The system's text for an error or status code; empty when the system has none.
KZ_EXPORT String SysErrorMessage(LongWord code);

KZ_EXPORT LongWord GetCurrentThreadId();
KZ_EXPORT LongWord GetCurrentProcessId();
KZ_EXPORT String GetUserName();
KZ_EXPORT String GetComputerName();
KZ_EXPORT String GetEnvironmentVariable(const String& name);
/// Milliseconds since an arbitrary start, monotonic.
KZ_EXPORT UInt64 GetTickCount64();
KZ_EXPORT void Sleep(LongWord ms);

/// Folders where the layer keeps data: the user's ($KZ_HOME, else $XDG_DATA_HOME/kz, else
/// ~/.local/share/kz) and the machine's ($KZ_MACHINE_HOME, else /var/lib/kz); on Windows
/// %LOCALAPPDATA%\kz and %ProgramData%\kz. Made on first use.
KZ_EXPORT String UserDataFolder();
KZ_EXPORT String MachineDataFolder();
KZ_EXPORT void ForceDirectories(const String& path, bool ownerOnly);
KZ_EXPORT String IncludeTrailingPathDelimiter(const String& path);
KZ_EXPORT String ExtractFilePath(const String& path);
KZ_EXPORT String ExtractFileName(const String& path);
KZ_EXPORT String ExtractFileExt(const String& path);
KZ_EXPORT bool DirectoryExists(const String& path);
KZ_EXPORT bool DeleteFile(const String& path);
KZ_EXPORT std::vector<String> ListFiles(const String& folder);
KZ_EXPORT String GetTempFolder();
/// Turns a caller's name into a safe file name: letters, digits, '-', '_' and '.' stay (not a
/// leading '.'); every other code unit becomes %XXXX. The result never names another folder.
KZ_EXPORT String EscapeFileName(const String& name);
KZ_EXPORT String UnescapeFileName(const String& fileName);

/// System memory that the system hands out and its caller releases (the protected-data results).
/// LocalAlloc with flag 0x40 zeroes the block; LocalFree returns nullptr on success.
KZ_EXPORT void* LocalAlloc(LongWord flags, std::size_t bytes);
KZ_EXPORT void* LocalFree(void* block);

/// A routine that asks the user to allow access to protected data; true when the user allows it.
using TUserConsentPrompt = std::function<bool(const String& prompt, const String& description)>;
/// Installs (or, with an empty routine, removes) the host's consent prompt for this process.
KZ_EXPORT void SetUserConsentPrompt(TUserConsentPrompt prompt);
/// Asks through the host's routine when one is installed, else on the controlling terminal when there is
/// one; false when the user declines or there is no way to ask.
KZ_EXPORT bool AskUserConsent(const String& prompt, const String& description);

/// An exclusive lock on a folder shared by several processes, held while the object lives.
class KZ_EXPORT TFolderLock
{
public:
    explicit TFolderLock(const String& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

private:
    int FHandle = -1;
};

} // namespace kz
