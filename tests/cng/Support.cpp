#include "Support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/wait.h>
#include <unistd.h>

namespace kz::test {

TBytes FromHex(const std::string& hex)
{
    TBytes out;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<Byte>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

std::string ToHex(const TBytes& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (Byte b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

std::string ToHex(const TKzBytes& bytes)
{
    return ToHex(Plain(bytes));
}

TKzBytes KzBytes(const TBytes& bytes)
{
    return TKzBytes::Create(bytes.data(), bytes.size());
}

TBytes Plain(const TKzBytes& bytes)
{
    return bytes.ToArray();
}

std::string TempPath(const std::string& name)
{
    // Kept for the whole run; removed after the last test.
    static const std::string* folder = [] {
        std::string templ = "/tmp/kz-cng-XXXXXX";
        auto* made = new std::string(std::string(mkdtemp(templ.data())) + "/");
        std::atexit([] {
            std::string cmd = "rm -rf '" + TempPath("") + "'";
            [[maybe_unused]] int rc = std::system(cmd.c_str());
        });
        return made;
    }();
    return *folder + name;
}

void WriteFile(const std::string& path, const TBytes& data)
{
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteFile(const std::string& path, const std::string& text)
{
    WriteFile(path, TBytes(text.begin(), text.end()));
}

TBytes ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

int Shell(const std::string& command, std::string* out)
{
    FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace kz::test
