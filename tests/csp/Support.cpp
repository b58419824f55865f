/*
 * Gives each test its own data folders, along with helpers for hex text, files and open contexts.
 * SetUp creates a temporary folder and points KZ_HOME and KZ_MACHINE_HOME into it, so it has to
 * run before a test opens a context. TearDown deletes that folder with everything placed in it.
 */
#include "Support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kz::capi::test {

void CspTest::SetUp()
{
    std::string pattern = ToUtf8(GetTempFolder()) + "kz-csp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // Set after mkdtemp has succeeded, so a failed setup leaves it empty and TearDown deletes
    // nothing.
    FHome = pattern;
    setenv("KZ_HOME", (FHome + "/user").c_str(), 1);
    setenv("KZ_MACHINE_HOME", (FHome + "/machine").c_str(), 1);
}

void CspTest::TearDown()
{
    if (!FHome.empty()) Shell("rm -rf '" + FHome + "'");
}

std::string Hex(const void* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    const Byte* p = static_cast<const Byte*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[p[i] >> 4];
        text += digits[p[i] & 15];
    }
    return text;
}

std::string Hex(const TBytes& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

TBytes FromHex(const std::string& hex)
{
    TBytes bytes;
    // Reads two digits per byte; an odd last digit is dropped, and text that is not hex makes stoi
    // throw.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<Byte>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string TempFile(const std::string& home, const std::string& name, const void* data, std::size_t size)
{
    std::string path = home + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::unique_ptr<TKzCSP> OpenVerify(TKzProviderType type)
{
    auto csp = std::make_unique<TKzCSP>(nullptr);
    if (type == ptRSA_AES) csp->SetProviderName(u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    csp->SetActive(true);
    return csp;
}

} // namespace kz::capi::test
