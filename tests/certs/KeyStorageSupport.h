#pragma once
// What the key-storage tests share: private data folders, handles that close themselves, blobs, and an
// outside judge (OpenSSL) for the signatures the provider makes.

#include "NCrypt.h"

#include <gtest/gtest.h>
#include <openssl/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kz::cng::test {

using Bytes = std::vector<std::uint8_t>;

/// Points the user's and the machine's data folders at fresh temporary folders for one test.
class DataFolders : public testing::Test
{
protected:
    DataFolders();
    ~DataFolders() override;

    std::string user_, machine_;
};

/// An open handle of the key storage provider, freed with the scope.
class Handle
{
public:
    Handle() = default;
    explicit Handle(NCRYPT_HANDLE h) : h_(h) {}
    ~Handle();
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    NCRYPT_HANDLE Get() const { return h_; }
    NCRYPT_HANDLE* Out() { return &h_; }

private:
    NCRYPT_HANDLE h_ = 0;
};

NCRYPT_PROV_HANDLE OpenProvider();
/// A finalized key; `name` may be null for an ephemeral one.
NCRYPT_KEY_HANDLE MakeKey(NCRYPT_PROV_HANDLE provider, const char16_t* algorithm, const char16_t* name,
                          ULONG bits, DWORD exportPolicy, DWORD flags = 0);
void SetDword(NCRYPT_HANDLE object, const char16_t* property, DWORD value);
DWORD GetDword(NCRYPT_HANDLE object, const char16_t* property);
/// The key's blob, or empty with `status` set when the export fails.
Bytes Export(NCRYPT_KEY_HANDLE key, const char16_t* blobType, SECURITY_STATUS* status = nullptr);
Bytes Sha256(const Bytes& data);
Bytes Sign(NCRYPT_KEY_HANDLE key, const Bytes& hash);

/// An RSA public key of OpenSSL from big-endian numbers.
EVP_PKEY* RsaPublicKey(const Bytes& modulus, const Bytes& exponent);

/// True when OpenSSL accepts `signature` of the SHA-256 `hash` under the public key of a CNG public blob
/// (RSAPUBLICBLOB: PKCS #1 v1.5; ECCPUBLICBLOB: r || s).
bool OpenSslVerifies(const Bytes& publicBlob, const Bytes& hash, const Bytes& signature);

} // namespace kz::cng::test
