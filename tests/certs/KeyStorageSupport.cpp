/*
 * Wraps calls to the key storage provider in test expectations and has OpenSSL judge the results
 * independently. A test opens a provider, makes a key through it, exports the public blob and
 * signs a hash, then passes all three to the verifier, which rebuilds the public key from the
 * blob's bytes alone. The fixture redirects the data folders through process-wide environment
 * variables, so it has to be constructed before a provider is opened.
 */
#include "KeyStorageSupport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kz::cng::test {
namespace {

// Copies four bytes in host order, which matches the little-endian blob fields on a little-endian
// machine; memcpy avoids an unaligned read. The caller must ensure that `at + 4` lies inside the
// blob.
ULONG ReadUlong(const Bytes& b, std::size_t at)
{
    ULONG v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Consumes `bld`, so callers must not free or reuse it. The result belongs to the caller and is
// null when OpenSSL rejects the numbers.
EVP_PKEY* FromParams(const char* type, OSSL_PARAM_BLD* bld)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr);
    EVP_PKEY* pkey = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    return pkey;
}

// Also converts the signature into the form EVP_PKEY_verify expects: RSA bytes pass through
// unchanged, while the fixed-width r || s of a curve key becomes a DER sequence.
EVP_PKEY* PublicKeyOf(const Bytes& blob, Bytes& signatureDer, const Bytes& signature)
{
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    if (ReadUlong(blob, 0) == 0x31415352) { // RSA1
        const ULONG cbExp = ReadUlong(blob, 8), cbMod = ReadUlong(blob, 12);
        OSSL_PARAM_BLD_free(bld);
        signatureDer = signature;
        // The exponent follows the 24-byte header and the modulus follows the exponent. With a
        // 3-byte exponent and a 2048-bit key, the modulus spans bytes 27 to 283.
        return RsaPublicKey(Bytes(blob.begin() + 24 + cbExp, blob.begin() + 24 + cbExp + cbMod),
                            Bytes(blob.begin() + 24, blob.begin() + 24 + cbExp));
    }
    const ULONG n = ReadUlong(blob, 4);
    const char* curve = n == 32 ? "P-256" : n == 48 ? "P-384" : "P-521";
    // The byte 4 marks an uncompressed point. For n = 32, X and Y are the 64 bytes after the
    // 8-byte header, giving a 65-byte point.
    Bytes point{4};
    point.insert(point.end(), blob.begin() + 8, blob.begin() + 8 + 2 * n);
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, curve, 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // ECDSA_SIG_set0 takes ownership of both numbers, so freeing `sig` later frees them too.
    ECDSA_SIG_set0(sig, BN_bin2bn(signature.data(), static_cast<int>(n), nullptr),
                   BN_bin2bn(signature.data() + n, static_cast<int>(n), nullptr));
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(sig, &der);
    signatureDer.assign(der, der + size);
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
    return FromParams("EC", bld);
}

} // namespace

EVP_PKEY* RsaPublicKey(const Bytes& modulus, const Bytes& exponent)
{
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* n = BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr);
    BIGNUM* e = BN_bin2bn(exponent.data(), static_cast<int>(exponent.size()), nullptr);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    EVP_PKEY* pkey = FromParams("RSA", bld);
    // The builder only refers to the numbers until it is turned into parameters, so they must
    // outlive the FromParams call.
    BN_free(e);
    BN_free(n);
    return pkey;
}

DataFolders::DataFolders()
{
    // The process id separates test processes running in parallel, since an unseeded rand() gives
    // them all the same sequence.
    const auto base = std::filesystem::temp_directory_path() /
                      ("kz-certs-" + std::to_string(::getpid()) + "-" + std::to_string(std::rand()));
    user_ = (base / "user").string();
    machine_ = (base / "machine").string();
    std::filesystem::create_directories(user_);
    ::setenv("KZ_HOME", user_.c_str(), 1);
    ::setenv("KZ_MACHINE_HOME", machine_.c_str(), 1);
}

DataFolders::~DataFolders()
{
    std::error_code ignored;
    // Removing the common parent takes both folders. The error_code overload keeps a failed
    // removal from throwing out of the destructor.
    std::filesystem::remove_all(std::filesystem::path(user_).parent_path(), ignored);
}

Handle::~Handle()
{
    if (h_ != 0) {
        EXPECT_EQ(NCryptFreeObject(h_), ERROR_SUCCESS);
    }
}

NCRYPT_PROV_HANDLE OpenProvider()
{
    NCRYPT_PROV_HANDLE provider = 0;
    EXPECT_EQ(NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0), ERROR_SUCCESS);
    return provider;
}

// Length and export policy must be set between creation and finalization. Zero `bits` leaves the
// length to the algorithm.
NCRYPT_KEY_HANDLE MakeKey(NCRYPT_PROV_HANDLE provider, const char16_t* algorithm, const char16_t* name,
                          ULONG bits, DWORD exportPolicy, DWORD flags)
{
    NCRYPT_KEY_HANDLE key = 0;
    EXPECT_EQ(NCryptCreatePersistedKey(provider, &key, algorithm, name, 0, flags), ERROR_SUCCESS);
    if (bits != 0) SetDword(key, u"Length", bits);
    SetDword(key, u"Export Policy", exportPolicy);
    EXPECT_EQ(NCryptFinalizeKey(key, 0), ERROR_SUCCESS);
    return key;
}

void SetDword(NCRYPT_HANDLE object, const char16_t* property, DWORD value)
{
    EXPECT_EQ(NCryptSetProperty(object, property, reinterpret_cast<PBYTE>(&value), 4, 0), ERROR_SUCCESS);
}

DWORD GetDword(NCRYPT_HANDLE object, const char16_t* property)
{
    DWORD value = 0, size = 0;
    EXPECT_EQ(NCryptGetProperty(object, property, reinterpret_cast<PBYTE>(&value), 4, &size, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    return value;
}

Bytes Export(NCRYPT_KEY_HANDLE key, const char16_t* blobType, SECURITY_STATUS* status)
{
    DWORD size = 0;
    SECURITY_STATUS s = NCryptExportKey(key, 0, blobType, nullptr, nullptr, 0, &size, 0);
    Bytes blob(size);
    if (s == ERROR_SUCCESS) s = NCryptExportKey(key, 0, blobType, nullptr, blob.data(), size, &size, 0);
    if (status != nullptr)
        *status = s;
    else
        EXPECT_EQ(s, ERROR_SUCCESS);
    // A failed export gives an empty blob in both modes, but it fails the test only when the
    // caller passed no `status`.
    if (s != ERROR_SUCCESS) return {};
    blob.resize(size);
    return blob;
}

Bytes Sha256(const Bytes& data)
{
    Bytes out(32);
    unsigned size = 0;
    EVP_Digest(data.data(), data.size(), out.data(), &size, EVP_sha256(), nullptr);
    return out;
}

// `hash` must hold 32 bytes, because that length is passed regardless of its size. The copy
// supplies the non-const pointer the call takes.
Bytes Sign(NCRYPT_KEY_HANDLE key, const Bytes& hash)
{
    BCRYPT_PKCS1_PADDING_INFO info{u"SHA256"};
    DWORD size = 0;
    Bytes copy = hash;
    EXPECT_EQ(NCryptSignHash(key, &info, copy.data(), 32, nullptr, 0, &size, BCRYPT_PAD_PKCS1),
              ERROR_SUCCESS);
    Bytes sig(size);
    EXPECT_EQ(NCryptSignHash(key, &info, copy.data(), 32, sig.data(), size, &size, BCRYPT_PAD_PKCS1),
              ERROR_SUCCESS);
    sig.resize(size);
    return sig;
}

bool OpenSslVerifies(const Bytes& publicBlob, const Bytes& hash, const Bytes& signature)
{
    Bytes der;
    EVP_PKEY* pkey = PublicKeyOf(publicBlob, der, signature);
    if (pkey == nullptr) return false;
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    EVP_PKEY_verify_init(ctx);
    // PKCS #1 v1.5 wraps the hash together with its digest's identifier, so RSA needs both
    // settings; ECDSA has no padding.
    if (EVP_PKEY_is_a(pkey, "RSA")) {
        EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
        EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
    }
    const bool good = EVP_PKEY_verify(ctx, der.data(), der.size(), hash.data(), hash.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(pkey);
    return good;
}

} // namespace kz::cng::test
