#pragma once
// Helpers shared by the fuzz targets. Each target is one translation unit with its own
// LLVMFuzzerTestOneInput; these helpers keep the stores of a run apart from the user's.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace kz::fuzz {

using Bytes = std::vector<uint8_t>;

/// Points KZ_HOME and KZ_MACHINE_HOME at a temporary folder made for this process, so that the
/// stores a target writes and reads never touch the user's. The folder stays after the run.
inline const std::string& PrivateHome()
{
    static const std::string home = [] {
        std::string pattern =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/kz-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        setenv("KZ_HOME", (pattern + "/user").c_str(), 1);
        setenv("KZ_MACHINE_HOME", (pattern + "/machine").c_str(), 1);
        return pattern;
    }();
    return home;
}

/// The input read as little-endian UTF-16 code units, an odd last byte dropped.
inline std::u16string Utf16(std::span<const uint8_t> data)
{
    std::u16string text(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
    return text;
}

/// The input read as Latin-1, so that every byte sequence gives a text.
inline std::u16string Latin1(std::span<const uint8_t> data)
{
    return std::u16string(data.begin(), data.end());
}

/// The input cut into pieces, each a two-byte little-endian length and that many bytes; a last
/// piece that the data cut short keeps what is there.
inline std::vector<std::span<const uint8_t>> Pieces(std::span<const uint8_t> data)
{
    std::vector<std::span<const uint8_t>> pieces;
    while (data.size() >= 2) {
        const std::size_t length = std::min<std::size_t>(data[0] | data[1] << 8, data.size() - 2);
        pieces.push_back(data.subspan(2, length));
        data = data.subspan(2 + length);
    }
    return pieces;
}

inline void WriteFile(const std::string& path, std::span<const uint8_t> data)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace kz::fuzz
