// The desktop's file associations: the input is a MIME-applications list, then after a NUL byte the
// desktop entry "fuzz.desktop". The registry's file-type keys are then asked for the command and the
// open-with list of every MIME type that the list names, and for the entry's own command.
#include "Support.h"
#include <cstddef>

#include <kz/desktop/Registry.h>
#include <kz/rtl/Strings.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {

using namespace kz;
namespace fs = std::filesystem;

constexpr std::size_t kMostTypes = 8;

struct Folders
{
    std::string list, entry;
};

/// Private XDG folders: the system's MIME database is linked in, and no application of the system is seen.
const Folders& Setup()
{
    static const Folders folders = [] {
        const fs::path home = fuzz::PrivateHome();
        fs::create_directories(home / "config");
        fs::create_directories(home / "data" / "applications");
        std::error_code ec;
        fs::create_directory_symlink("/usr/share/mime", home / "data" / "mime", ec);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (home / "none").c_str(), 1);
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (home / "data").c_str(), 1);
        return Folders{(home / "config" / "mimeapps.list").string(),
                       (home / "data" / "applications" / "fuzz.desktop").string()};
    }();
    return folders;
}

void Ask(HKEY root, const String& key)
{
    TRegistry registry(KEY_READ);
    registry.SetRootKey(root);
    if (!registry.OpenKeyReadOnly(key)) return;
    for (const char16_t* name : {u"", u"MRUList", u"a", u"Extension"})
        if (registry.ValueExists(name)) registry.ReadString(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const Folders& folders = Setup();
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = std::min(input.find('\0'), input.size());
    const std::string list = input.substr(0, nul), entry = input.substr(std::min(nul + 1, input.size()));
    fuzz::WriteFile(folders.list, {reinterpret_cast<const uint8_t*>(list.data()), list.size()});
    fuzz::WriteFile(folders.entry, {reinterpret_cast<const uint8_t*>(entry.data()), entry.size()});
    std::istringstream lines(list);
    std::string line;
    std::size_t types = 0;
    while (types < kMostTypes && std::getline(lines, line)) {
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0 || line[0] == '[') continue;
        const String type = FromUtf8(line.substr(0, eq));
        if (type.find(u'\\') != String::npos) continue;
        ++types;
        Ask(HKEY_CLASSES_ROOT, type + u"\\shell\\open\\command");
        Ask(HKEY_CLASSES_ROOT, u"MIME\\Database\\Content Type\\" + type);
    }
    Ask(HKEY_CLASSES_ROOT, u".txt\\shell\\open\\command");
    Ask(HKEY_CLASSES_ROOT, u"Applications\\fuzz.desktop\\shell\\open\\command");
    Ask(HKEY_CURRENT_USER,
        u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.txt\\OpenWithList");
    return 0;
}
