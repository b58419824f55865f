#pragma once
// What the tests of the CryptoAPI component share: temporary data folders, hex text and the openssl
// command as an outside judge.
#include "../support/Files.h"
#include <uKzCrypt.h>

#include <gtest/gtest.h>

#include <string>

namespace kz::capi::test {

/// Every test runs with the user's and the machine's data folders in a fresh temporary folder.
class CspTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Home() const { return FHome; }

private:
    std::string FHome;
};

std::string Hex(const void* data, std::size_t size);
std::string Hex(const TBytes& bytes);
TBytes FromHex(const std::string& hex);
std::string Lower(std::string text);
inline TBytes AnsiBytes(const std::string& s)
{
    return TBytes(s.begin(), s.end());
}

/// Runs a shell command; its standard output. The exit status lands in `status` when given.
using kz::test::Shell;
/// A temporary file holding `data`, removed with the test's folders.
std::string TempFile(const std::string& home, const std::string& name, const void* data, std::size_t size);

/// An open temporary context of the default provider of `type`.
std::unique_ptr<TKzCSP> OpenVerify(TKzProviderType type = ptRSA_AES);

/// The error code of the EKzCryptException that `body` raises; 0 when it raises none.
template <class Body>
Integer CryptError(Body&& body)
{
    try {
        body();
    } catch (const EKzCryptException& e) {
        return e.ErrorCode();
    }
    return 0;
}

} // namespace kz::capi::test
