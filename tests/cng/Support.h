#pragma once
// What the tests of the CNG classes share: hex, files in a temporary folder, and the openssl command.
#include <kz/base/Base.h>

#include <string>

namespace kz::test {

TBytes FromHex(const std::string& hex);
std::string ToHex(const TBytes& bytes);
std::string ToHex(const TKzBytes& bytes);
TKzBytes KzBytes(const TBytes& bytes);
TBytes Plain(const TKzBytes& bytes);

/// A folder of its own for one test program, removed when the program ends.
std::string TempPath(const std::string& name);
void WriteFile(const std::string& path, const TBytes& data);
void WriteFile(const std::string& path, const std::string& text);
TBytes ReadFile(const std::string& path);

/// Runs a shell command; its exit status, and its standard output in `out` when given.
int Shell(const std::string& command, std::string* out = nullptr);

} // namespace kz::test
