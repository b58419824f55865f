#pragma once
// Locales of the tests' own, compiled from the system's locale sources into a temporary folder,
// and chosen for the time of day through the environment while an object lives.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kz::test {

/// The folder of compiled locales (made once per process, removed at its end): en_US.UTF-8 and
/// ko_KR.UTF-8.
inline const std::filesystem::path& TestLocales()
{
    struct TFolder
    {
        std::filesystem::path Path =
            std::filesystem::temp_directory_path() / ("kz-locales-" + std::to_string(::getpid()));
        TFolder()
        {
            std::filesystem::create_directories(Path);
            for (const char* name : {"en_US", "ko_KR"})
                std::system(("localedef -i " + std::string(name) + " -f UTF-8 '" + (Path / name).string() +
                             ".UTF-8' >/dev/null 2>&1")
                                .c_str());
        }
        ~TFolder()
        {
            std::error_code ignored;
            std::filesystem::remove_all(Path, ignored);
        }
    };
    static const TFolder folder;
    return folder.Path;
}

/// Sets LC_TIME (and the folder of the test locales) while it lives, then restores both.
class TTimeLocale
{
public:
    explicit TTimeLocale(const std::string& name)
        : FTime(Get("LC_TIME")), FPath(Get("LOCPATH")), FAll(Get("LC_ALL"))
    {
        setenv("LOCPATH", TestLocales().c_str(), 1);
        setenv("LC_TIME", name.c_str(), 1);
        unsetenv("LC_ALL");
    }
    ~TTimeLocale()
    {
        Restore("LC_TIME", FTime);
        Restore("LOCPATH", FPath);
        Restore("LC_ALL", FAll);
    }

private:
    struct TSaved
    {
        bool Set = false;
        std::string Value;
    };
    static TSaved Get(const char* name)
    {
        const char* v = std::getenv(name);
        return v ? TSaved{true, v} : TSaved{};
    }
    static void Restore(const char* name, const TSaved& saved)
    {
        if (saved.Set)
            setenv(name, saved.Value.c_str(), 1);
        else
            unsetenv(name);
    }
    TSaved FTime, FPath, FAll;
};

} // namespace kz::test
