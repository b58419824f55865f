#pragma once
// The private key of a certificate: the key-storage key set on its context or named by its key-provider
// information, or, when that information names a CryptoAPI provider type, the key pair of that container.

#include "WinCert.h"

#include <openssl/types.h>

#include <memory>
#include <optional>
#include <vector>

namespace kz::cng {

/// A private key reached through a key-storage key handle or a CryptoAPI provider handle with a key
/// specification.
class HeldKey
{
public:
    /// Nothing when the handle is neither, or holds no private key. `spec` 0 or CERT_NCRYPT_KEY_SPEC tries
    /// a key-storage key first; a provider handle with spec 0 gives its exchange pair.
    static std::optional<HeldKey> Of(uintptr_t handle, DWORD spec);
    EVP_PKEY* Engine() const { return key_.get(); }
    /// The PKCS #8 encoding; empty with `error` set when the key may not be exported (NTE_BAD_KEY_STATE
    /// for a container key made without CRYPT_EXPORTABLE, the provider's code for a key-storage key).
    std::vector<uint8_t> Pkcs8(DWORD& error) const;
    /// A key-storage key of this process only that holds the same private key, with the export
    /// permission of the original; 0 with `status` set when it cannot be made. The caller frees it.
    NCRYPT_KEY_HANDLE StorageCopy(SECURITY_STATUS& status) const;

private:
    struct Free
    {
        void operator()(EVP_PKEY* k) const;
    };
    std::unique_ptr<EVP_PKEY, Free> key_;
    uintptr_t storageHandle_ = 0; ///< key-storage keys export through the provider, which keeps the policy
    bool exportable_ = false;
};

class CertificateKey
{
public:
    explicit CertificateKey(PCCERT_CONTEXT certificate);
    ~CertificateKey();
    CertificateKey(const CertificateKey&) = delete;
    CertificateKey& operator=(const CertificateKey&) = delete;

    /// The key-storage key; 0 when the certificate has none (a CryptoAPI container's key included).
    NCRYPT_KEY_HANDLE Handle() const { return spec_ == CERT_NCRYPT_KEY_SPEC ? handle_ : 0; }
    /// The private key of either kind; nothing when the certificate has none that can be reached.
    const std::optional<HeldKey>& Key() const { return key_; }

private:
    uintptr_t handle_ = 0;
    DWORD spec_ = 0;
    bool owned_ = false; ///< opened here by name, so freed here
    std::optional<HeldKey> key_;
};

/// The engine name of the digest that a hash identifier names, or null when it is unknown. A signature
/// identifier stands for its hash; ECDSA with a specified hash reads the hash from its parameters.
const char* DigestOfAlgorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm);

} // namespace kz::cng
