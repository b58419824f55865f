#pragma once
// Signing and verifying the signed wholes of certificates, revocation lists and requests, with a key of a
// CryptoAPI container, of the key storage provider or of a certificate.

#include "KeyMaterial.h"
#include "WinEncode.h"

#include <memory>
#include <span>
#include <vector>

namespace kz::capi {
class RsaKey;
}
namespace kz::cng::ksp {
class KeyMaterial;
}

namespace kz::cng {

/// The key pair behind a handle: a key of the key storage provider when `keySpec` is 0 or
/// CERT_NCRYPT_KEY_SPEC, else the pair of that specification in a CryptoAPI provider context. Fails
/// (cert::Error or capi::CapiError) when there is none.
class SigningKey
{
public:
    SigningKey(uintptr_t handle, DWORD keySpec);
    ~SigningKey();
    SigningKey(const SigningKey&) = delete;
    SigningKey& operator=(const SigningKey&) = delete;

    EVP_PKEY* Engine() const { return key_; }
    bool HasPrivate() const { return hasPrivate_; }

private:
    std::shared_ptr<ksp::KeyMaterial> storage_;
    std::shared_ptr<const capi::RsaKey> container_;
    EVP_PKEY* key_ = nullptr;
    bool hasPrivate_ = false;
};

/// The signature of `content` in the order of the encoding, with the hash that the signature algorithm
/// names (ECDSA with a specified hash takes it from the parameters).
std::vector<uint8_t> SignContent(const SigningKey& key, std::span<const uint8_t> content,
                                 const CRYPT_ALGORITHM_IDENTIFIER& algorithm);
/// The length of the longest signature the key gives, for size queries that sign nothing.
DWORD LongestSignature(const SigningKey& key, const CRYPT_ALGORITHM_IDENTIFIER& algorithm);
/// True when `signature` (in the order of the encoding) is the key's signature of `content`.
bool VerifyContent(EVP_PKEY* key, std::span<const uint8_t> content,
                   const CRYPT_ALGORITHM_IDENTIFIER& algorithm, std::span<const uint8_t> signature);
/// True when an encoded certificate, revocation list or request carries the key's signature.
bool VerifySignedWhole(std::span<const uint8_t> encoded, EVP_PKEY* issuerKey);
/// The engine key of public-key information; fails with CRYPT_E_ASN1_BADTAG when it is not one.
PkeyPtr PublicKeyOf(const CERT_PUBLIC_KEY_INFO& info);
/// True for a DSA key that leaves its parameters to its issuer's key (RFC 3279, 2.3.2).
bool InheritsParameters(const CERT_PUBLIC_KEY_INFO& info);
/// The engine key of public-key information with the parameters given (their DER); null when that makes
/// no key.
PkeyPtr PublicKeyWithParameters(const CERT_PUBLIC_KEY_INFO& info, const CRYPT_OBJID_BLOB& parameters);

} // namespace kz::cng
