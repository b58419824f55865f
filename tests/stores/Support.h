#pragma once
// What the store tests share: temporary data folders and certificates made by the openssl command.
#include <uKzCertStore.h>

#include <gtest/gtest.h>

#include <string>

namespace kz::capi::test {

/// Every test runs with the user's and the machine's data folders in a fresh temporary folder.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& Home() const { return FHome; }
    /// A path in the test's folder.
    std::string Path(const std::string& name) const { return FHome + "/" + name; }

private:
    std::string FHome;
};

/// Runs a shell command; its standard output. The exit status lands in `status` when given.
std::string Shell(const std::string& command, int* status = nullptr);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
std::string Hex(const TBytes& bytes);
std::string Upper(std::string text);

/// A certificate and its key made by openssl in `folder` as `name`.crt / `name`.key (PEM).
struct TTestCert
{
    std::string CertPem;
    std::string KeyPem;
    std::string CertPath;
    std::string KeyPath;
};

/// A self-signed certificate for a new RSA key. `extra` goes to `openssl req` as it stands.
TTestCert MakeSelfSigned(const std::string& folder, const std::string& name, const std::string& subject,
                         int bits = 2048, const std::string& extra = std::string());

/// A certificate for a new RSA key issued by `issuer`, valid for `days` from now (a negative count
/// gives one that has already expired).
TTestCert MakeIssued(const std::string& folder, const std::string& name, const std::string& subject,
                     const TTestCert& issuer, int days = 30);

/// The certificate's public key verifies `signatureHex` (most significant byte first) over `text`
/// with SHA-1, as the openssl command judges it.
bool OpensslVerifies(const std::string& folder, const TTestCert& cert, const std::string& text,
                     const std::string& signatureHex);

/// The PRIVATEKEYBLOB of a PEM private key.
TBytes KeyBlobOf(const std::string& keyPem);

/// The message of the exception that `body` raises; empty when it raises none.
template <class Body>
std::string ErrorOf(Body&& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return std::string();
}

} // namespace kz::capi::test
