#pragma once
// The key-storage key of a certificate: the handle set on its context, or the named key its key-provider
// information points to.

#include "WinCert.h"

namespace kz::cng {

class CertificateKey
{
public:
    explicit CertificateKey(PCCERT_CONTEXT certificate);
    ~CertificateKey();
    CertificateKey(const CertificateKey&) = delete;
    CertificateKey& operator=(const CertificateKey&) = delete;

    /// 0 when the certificate has no key this provider holds.
    NCRYPT_KEY_HANDLE Handle() const { return handle_; }

private:
    NCRYPT_KEY_HANDLE handle_ = 0;
    bool owned_ = false; ///< opened here by name, so freed here
};

/// The engine name of the digest that a hash identifier names, or null when it is unknown. A signature
/// identifier stands for its hash; ECDSA with a specified hash reads the hash from its parameters.
const char* DigestOfAlgorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm);

} // namespace kz::cng
