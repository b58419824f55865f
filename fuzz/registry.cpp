// The user's registry file: the input is registry.reg, and every key that it names is opened under its
// root and every value that it names is read as text and as a number.
#include "Support.h"
#include <cstddef>
#include <cstring>

#include <kz/desktop/Registry.h>
#include <kz/rtl/Strings.h>

#include <filesystem>
#include <sstream>

namespace {

using namespace kz;

// Bounds the lines taken from the input, so key headers and lines that match nothing count too.
constexpr std::size_t kMostReads = 64;

struct Root
{
    const char* name;
    HKEY key;
};
constexpr Root kRoots[] = {{"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                           {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                           {"HKEY_USERS", HKEY_USERS}};

// The two reads have separate try blocks, so a value that is refused as text is still tried as a
// number.
void ReadValue(TRegistry& registry, const String& name)
{
    registry.ValueExists(name);
    registry.GetDataType(name);
    try {
        registry.ReadString(name);
    } catch (const ERegistryException&) {
    }
    try {
        registry.ReadInteger(name);
    } catch (const ERegistryException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const std::string file = [] {
        std::filesystem::create_directories(fuzz::PrivateHome() + "/user");
        return fuzz::PrivateHome() + "/user/registry.reg";
    }();
    // Written before the TRegistry below is made, so that the object meets this input and not the
    // one of an earlier run.
    fuzz::WriteFile(file, {data, size});
    TRegistry registry(KEY_READ);
    std::istringstream lines(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    for (std::size_t reads = 0; reads < kMostReads && std::getline(lines, line); ++reads) {
        // getline splits at the line feed only; a carriage return left at the end would hide the
        // closing bracket from the test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const std::string key = line.substr(1, line.size() - 2);
            for (const Root& root : kRoots)
                if (key.rfind(root.name, 0) == 0) {
                    // The root is set first because the path is opened relative to it. For
                    // [HKEY_USERS\Soft] the path passed on is \Soft, with its leading backslash.
                    registry.SetRootKey(root.key);
                    registry.OpenKeyReadOnly(FromUtf8(key.substr(std::strlen(root.name))));
                }
            continue;
        }
        // For "Size"=dword:1 the closing quote is found at 5, and the four characters from 1 give
        // Size. A line that starts with @= is read under the empty name.
        const std::size_t eq = line.find("\"=");
        if (line.rfind("@=", 0) == 0)
            ReadValue(registry, String());
        else if (line.size() > 1 && line[0] == '"' && eq != std::string::npos)
            ReadValue(registry, FromUtf8(line.substr(1, eq - 1)));
    }
    return 0;
}
