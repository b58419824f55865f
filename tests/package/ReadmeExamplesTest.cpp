// The README's code samples are taken from the example hosts, which CI builds: each sample must
// stand, line for line, in one of their sources (indentation and blank lines aside).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string Trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

Lines ReadLines(const fs::path& file)
{
    Lines lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// The non-blank lines, trimmed.
Lines Significant(const Lines& lines)
{
    Lines out;
    for (const std::string& line : lines)
        if (std::string t = Trimmed(line); !t.empty()) out.push_back(t);
    return out;
}

std::vector<Lines> CppSamples(const Lines& readme)
{
    std::vector<Lines> samples;
    bool inside = false;
    for (const std::string& line : readme) {
        if (!inside && Trimmed(line) == "```cpp") {
            inside = true;
            samples.emplace_back();
        } else if (inside && Trimmed(line) == "```") {
            inside = false;
        } else if (inside) {
            samples.back().push_back(line);
        }
    }
    return samples;
}

bool Contains(const Lines& text, const Lines& sample)
{
    if (sample.empty() || sample.size() > text.size()) return false;
    for (std::size_t i = 0; i + sample.size() <= text.size(); ++i)
        if (std::equal(sample.begin(), sample.end(), text.begin() + static_cast<std::ptrdiff_t>(i)))
            return true;
    return false;
}

} // namespace

TEST(Readme, EverySampleIsTakenFromAnExampleHost)
{
    const fs::path root = KZ_SOURCE_DIR;
    std::vector<Lines> sources;
    for (const auto& entry : fs::recursive_directory_iterator(root / "examples")) {
        const auto ext = entry.path().extension();
        if (ext == ".cpp" || ext == ".h") sources.push_back(Significant(ReadLines(entry.path())));
    }
    const std::vector<Lines> samples = CppSamples(ReadLines(root / "README.md"));
    ASSERT_FALSE(samples.empty());
    for (const Lines& sample : samples) {
        const Lines wanted = Significant(sample);
        bool found = false;
        for (const Lines& source : sources)
            found = found || Contains(source, wanted);
        EXPECT_TRUE(found) << "not in any example host:\n" << (wanted.empty() ? "" : wanted.front());
    }
}
