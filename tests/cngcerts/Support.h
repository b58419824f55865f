#pragma once
// What the certificate tests share: temporary data folders, the openssl command and small files.
#include "../support/Files.h"
#include <uKzNCrypt.h>

#include <gtest/gtest.h>

#include <string>

namespace kz::cng::test {

/// Every test runs with the user's and the machine's data folders in a fresh temporary folder, and
/// has a memory store at hand.
class CertTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// A path in the test's folder.
    std::string Path(const std::string& name) const { return FHome + "/" + name; }
    /// A new self-signed certificate in `Store` for the subject "CN=`cn`".
    Ref<IKzCertificate> SelfSigned(const std::string& cn, Integer bits = 2048);
    /// The certificate as a PEM file in the test's folder; its path.
    std::string SavePem(const Ref<IKzCertificate>& certificate, const std::string& name);
    /// The certificate's private key as a PEM file that openssl reads; its path.
    std::string SaveKeyPem(const Ref<IKzCertificate>& certificate, const std::string& name);

    Ref<IKzMemoryCertStore> Store;
    std::string FHome;
};

/// Runs a shell command; its standard output. The exit status lands in `status` when given.
using kz::test::Shell;
inline std::string ReadFile(const std::string& path)
{
    return kz::test::ReadWholeFile(path);
}
inline void WriteFile(const std::string& path, const std::string& bytes)
{
    kz::test::WriteWholeFile(path, bytes);
}
TKzBytes BytesOfFile(const std::string& path);
void WriteBytes(const std::string& path, const TKzBytes& bytes);
std::string Hex(const TKzBytes& bytes);
TDateTime Days(double fromNow);
/// The issuer's public key verifies the subject certificate's signature (both PEM files), as
/// OpenSSL judges it.
bool OpensslSignatureVerifies(const std::string& subjectPem, const std::string& issuerPem);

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

} // namespace kz::cng::test
