#pragma once
// What the certificate tests share: certificates made by OpenSSL in the test, or by the openssl command.

#include "KeyStorageSupport.h"
#include "WinCert.h"

#include <openssl/types.h>

#include <string>

namespace kz::cng::test {

/// A self-signed P-256 certificate with the common name `cn`, valid from an hour ago until `days` from now.
Bytes MakeCertificate(const std::string& cn, long serial = 1, int days = 1);
/// A certificate for `subject`'s public key with the common name `cn` as subject and issuer, signed by
/// `signer` (which need not be the subject's key).
Bytes CertificateFor(EVP_PKEY* subject, EVP_PKEY* signer, const std::string& cn, long serial = 1,
                     int days = 1);

/// A folder of this process under the test's temporary folder, named `name` and the process id.
std::string ScratchFolder(const std::string& name);

/// Runs a shell command in `folder`; true when it exits with 0.
bool Shell(const std::string& folder, const std::string& command);
Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, const Bytes& data);

/// A certificate context, freed with the scope.
class Context
{
public:
    explicit Context(PCCERT_CONTEXT c = nullptr) : c_(c) {}
    ~Context() { CertFreeCertificateContext(c_); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    PCCERT_CONTEXT Get() const { return c_; }
    PCCERT_CONTEXT* Out() { return &c_; }

private:
    PCCERT_CONTEXT c_;
};

/// A memory store of the PFX file without a password, or null when it does not import.
HCERTSTORE ImportPfxFile(const std::string& path);
/// The certificates of a store, in order, as their encodings.
std::vector<Bytes> Certificates(HCERTSTORE store);
HCERTSTORE OpenSystem(const char16_t* name, DWORD location = CERT_SYSTEM_STORE_CURRENT_USER, DWORD flags = 0);
std::u16string NameText(const CERT_NAME_BLOB& name, DWORD type);

} // namespace kz::cng::test
