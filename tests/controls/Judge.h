#pragma once
// Outside judges for written pictures: ImageMagick's identify, and jxrlib's decoder for Windows
// Media Photo. Both read from temporary files.
#include <kz/rtl/Streams.h>
#include <kz/rtl/Strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kz::test {

inline std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    return out;
}

inline std::filesystem::path WriteTemp(const void* data, std::size_t size, const std::string& ext)
{
    static int counter = 0;
    auto path = std::filesystem::temp_directory_path() /
                ("kz-judge-" + std::to_string(::getpid()) + "-" + std::to_string(++counter) + ext);
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

/// What identify says of the data: "FORMAT WIDTHxHEIGHT", or what another format asks for (%Q:
/// the quality of JPEG data); empty when it cannot read it.
inline std::string Identify(TMemoryStream& stream, Int64 from = 0, const std::string& format = "%m %wx%h")
{
    auto path = WriteTemp(static_cast<const char*>(stream.GetMemory()) + from,
                          static_cast<std::size_t>(stream.GetSize() - from), ".img");
    std::string out =
        RunCommand("identify -format '" + format + "\\n' '" + path.string() + "' 2>/dev/null | head -1");
    std::filesystem::remove(path);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

/// True when jxrlib's decoder reads the data as a picture of that size.
inline bool JxrDecodes(TMemoryStream& stream, int width, int height)
{
    auto in = WriteTemp(stream.GetMemory(), static_cast<std::size_t>(stream.GetSize()), ".wdp");
    auto out = in;
    out.replace_extension(".bmp");
    RunCommand("JxrDecApp -i '" + in.string() + "' -o '" + out.string() + "' >/dev/null 2>&1");
    std::string size = RunCommand("identify -format '%wx%h' '" + out.string() + "' 2>/dev/null");
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return size == std::to_string(width) + "x" + std::to_string(height);
}

} // namespace kz::test
