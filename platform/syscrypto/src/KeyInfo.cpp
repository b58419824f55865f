// Public-key information in and out of the key containers, the key storage provider and the primitive
// keys, and the signing of certificates, revocation lists and requests.

#include "Algorithms.h"
#include "ApiGuard.h"
#include "CertKeys.h"
#include "CspObjects.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "Objects.h"
#include "SignedContent.h"
#include "StorageKeys.h"
#include "StructCodec.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

namespace kz::cng {
namespace {

using codec::Bytes;

// Hands out bytes by the CryptoAPI size convention. With a null `out` it reports the size and
// succeeds; with too small a buffer it reports the size and fails with ERROR_MORE_DATA, writing no
// bytes.
void CopyOut(std::span<const uint8_t> bytes, uint8_t* out, DWORD* size)
{
    // Must be worked out before *size is overwritten. With 256 bytes to give and *size at 100,
    // `fits` is false, *size becomes 256 and the call fails; tested afterwards, 256 >= 256 would
    // let the copy overrun the buffer.
    const bool fits = out != nullptr && *size >= bytes.size();
    *size = static_cast<DWORD>(bytes.size());
    if (out == nullptr) return;
    if (!fits) cert::Fail(ERROR_MORE_DATA);
    std::memcpy(out, bytes.data(), bytes.size());
}

Bytes SubjectPublicKeyInfo(EVP_PKEY* key)
{
    // A null pointer makes i2d_PUBKEY allocate the output itself, which is why it is released with
    // OPENSSL_free.
    unsigned char* der = nullptr;
    const int size = i2d_PUBKEY(key, &der);
    if (size <= 0) cert::Fail(capi::NTE_BAD_KEY);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

/// The engine key of a public-key information record.
PkeyPtr KeyOfInfo(const CERT_PUBLIC_KEY_INFO* info)
{
    // The import functions pass their caller's pointer straight through, so null is caught here.
    if (info == nullptr) cert::Fail(ERROR_INVALID_PARAMETER);
    const Bytes der = codec::EncodePublicKeyInfo(*info);
    // d2i_PUBKEY_ex moves the pointer it is given past what it has read, so it gets a copy and not
    // the vector's own.
    const unsigned char* p = der.data();
    EVP_PKEY* key = d2i_PUBKEY_ex(nullptr, &p, static_cast<long>(der.size()),
                                  LibraryContext::Instance().OpenSsl(), nullptr);
    if (key == nullptr) cert::Fail(CRYPT_E_ASN1_BADTAG);
    return PkeyPtr(key);
}

/// The primitive algorithm and curve of an engine key.
const AlgorithmInfo* PrimitiveAlgorithmOf(EVP_PKEY* key, std::string& curve)
{
    // `curve` is set for EC keys alone; for RSA, DSA and DH the caller's string stays as it was.
    // Null means that the key has no matching row, for instance an EC key on a curve other than
    // the three below.
    if (EVP_PKEY_is_a(key, "RSA")) return FindAlgorithm(u"RSA");
    if (EVP_PKEY_is_a(key, "DSA")) return FindAlgorithm(u"DSA");
    if (EVP_PKEY_is_a(key, "DH") || EVP_PKEY_is_a(key, "DHX")) return FindAlgorithm(u"DH");
    if (!EVP_PKEY_is_a(key, "EC")) return nullptr;
    char group[64] = {};
    std::size_t length = 0;
    if (EVP_PKEY_get_utf8_string_param(key, "group", group, sizeof group, &length) != 1) return nullptr;
    const std::string name = group;
    // OpenSSL may report a curve by its SEC/X9.62 name or its NIST name, so both spellings are
    // accepted.
    const char16_t* algorithm = name == "prime256v1" || name == "P-256"  ? u"ECDSA_P256"
                                : name == "secp384r1" || name == "P-384" ? u"ECDSA_P384"
                                : name == "secp521r1" || name == "P-521" ? u"ECDSA_P521"
                                                                         : nullptr;
    const AlgorithmInfo* info = algorithm != nullptr ? FindAlgorithm(algorithm) : nullptr;
    // The curve name comes from the table row, not from the key, so "P-256" and "prime256v1" end
    // up as the same string.
    if (info != nullptr) curve = info->engineName;
    return info;
}

} // namespace

// Takes either a key storage handle or a CryptoAPI context. The storage lookup goes first and the
// context is tried when it finds nothing. `storage_` or `container_` holds on to the owner of the
// engine key, so `key_` stays valid as long as this object lives.
SigningKey::SigningKey(uintptr_t handle, DWORD keySpec)
{
    if (std::optional<ksp::KeyMaterial> material = ksp::KeyMaterialOf(handle)) {
        storage_ = std::make_shared<ksp::KeyMaterial>(std::move(*material));
        key_ = storage_->Engine();
        hasPrivate_ = storage_->HasPrivate();
        return;
    }
    // This specification says that the handle is a storage key. The lookup above did not find one,
    // so falling through to the context lookup would give a misleading error.
    if (keySpec == CERT_NCRYPT_KEY_SPEC) cert::Fail(static_cast<DWORD>(NTE_INVALID_HANDLE));
    std::shared_ptr<capi::ProviderObject> provider =
        capi::Find<capi::ProviderObject>(handle, capi::NTE_BAD_UID);
    // Without a specification a context signs with its signature pair, or else its exchange pair.
    container_ = provider->Pair(keySpec != 0 ? keySpec : capi::AT_SIGNATURE).key;
    // The fallback needs keySpec 0. A caller who names AT_SIGNATURE in a context that holds just
    // an exchange pair gets NTE_NO_KEY, not a signature from the other key.
    if (container_ == nullptr && keySpec == 0) container_ = provider->Pair(capi::AT_KEYEXCHANGE).key;
    if (container_ == nullptr) cert::Fail(capi::NTE_NO_KEY);
    key_ = container_->Get();
    hasPrivate_ = container_->HasPrivate();
}

SigningKey::~SigningKey() = default;

// Digests and signs `content` in one go. The result is in OpenSSL's byte order; callers that hand
// it to CryptoAPI structures or buffers reverse it themselves. No padding is set, so an ordinary
// RSA key signs with OpenSSL's default, PKCS #1 v1.5.
Bytes SignContent(const SigningKey& key, std::span<const uint8_t> content,
                  const CRYPT_ALGORITHM_IDENTIFIER& algorithm)
{
    if (!key.HasPrivate()) cert::Fail(capi::NTE_NO_KEY);
    const char* digest = DigestOfAlgorithm(algorithm);
    if (digest == nullptr) cert::Fail(CRYPT_E_UNKNOWN_ALGO);
    OSSL_LIB_CTX* lib = LibraryContext::Instance().OpenSsl();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    std::size_t size = 0;
    Bytes signature;
    bool ok = context != nullptr &&
              EVP_DigestSignInit_ex(context, nullptr, digest, lib, nullptr, key.Engine(), nullptr) == 1 &&
              EVP_DigestSign(context, nullptr, &size, content.data(), content.size()) == 1;
    if (ok) {
        signature.resize(size);
        ok = EVP_DigestSign(context, signature.data(), &size, content.data(), content.size()) == 1;
        // The first EVP_DigestSign gave an upper bound, the second the true length. A P-256
        // signature in DER may be announced as 72 bytes and come out as 70, and the two spare
        // bytes must not stay at its end.
        signature.resize(size);
    }
    EVP_MD_CTX_free(context);
    if (!ok) cert::Fail(static_cast<DWORD>(NTE_FAIL));
    return signature;
}

// Answers size queries without signing. The algorithm is checked just as in SignContent, so an
// unknown one already fails at the query. The result is an upper bound: the signature made later
// may be shorter.
DWORD LongestSignature(const SigningKey& key, const CRYPT_ALGORITHM_IDENTIFIER& algorithm)
{
    if (DigestOfAlgorithm(algorithm) == nullptr) cert::Fail(CRYPT_E_UNKNOWN_ALGO);
    const int size = EVP_PKEY_get_size(key.Engine()); // DSA and ECDSA: the longest DER signature
    if (size <= 0) cert::Fail(static_cast<DWORD>(NTE_FAIL));
    return static_cast<DWORD>(size);
}

// Answers false, without throwing, for an unknown algorithm, a null key or a failed setup as well
// as for a wrong signature.
bool VerifyContent(EVP_PKEY* key, std::span<const uint8_t> content,
                   const CRYPT_ALGORITHM_IDENTIFIER& algorithm, std::span<const uint8_t> signature)
{
    const char* digest = DigestOfAlgorithm(algorithm);
    if (digest == nullptr || key == nullptr) return false;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // EVP_DigestVerify returns 0 for a mismatch and may return a negative value for other errors,
    // so the result is compared with 1 and not used as a truth value.
    const bool good =
        context != nullptr &&
        EVP_DigestVerifyInit_ex(context, nullptr, digest, LibraryContext::Instance().OpenSsl(), nullptr, key,
                                nullptr) == 1 &&
        EVP_DigestVerify(context, signature.data(), signature.size(), content.data(), content.size()) == 1;
    EVP_MD_CTX_free(context);
    return good;
}

// Splits a signed record into content, algorithm and signature and checks the signature with the
// issuer's key. Decoding runs twice: the first pass measures, the second fills a buffer of that
// size. Both need the same flags, or the measured size may not fit.
bool VerifySignedWhole(std::span<const uint8_t> encoded, EVP_PKEY* issuerKey)
{
    codec::Layout layout;
    // The flag leaves the signature in its encoded byte order, the one VerifyContent takes;
    // CryptoAPI's usual order is the reverse.
    if (!codec::Decode(X509_CERT, encoded, CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG, layout))
        return false;
    std::vector<uint8_t> buffer(layout.Used());
    codec::Layout fill(buffer.data(), buffer.size());
    codec::Decode(X509_CERT, encoded, CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG, fill);
    // The record is read in place inside `buffer`, which must therefore outlive the verification
    // below.
    const auto* info = reinterpret_cast<const CERT_SIGNED_CONTENT_INFO*>(buffer.data());
    // A signature is a whole number of bytes, so a bit string with unused bits cannot be one.
    if (info->Signature.cUnusedBits != 0) return false;
    return VerifyContent(issuerKey, {info->ToBeSigned.pbData, info->ToBeSigned.cbData},
                         info->SignatureAlgorithm, {info->Signature.pbData, info->Signature.cbData});
}

PkeyPtr PublicKeyOf(const CERT_PUBLIC_KEY_INFO& info)
{
    return KeyOfInfo(&info);
}

bool InheritsParameters(const CERT_PUBLIC_KEY_INFO& info)
{
    static constexpr char kDsaKey[] = "1.2.840.10040.4.1";
    const CRYPT_OBJID_BLOB& p = info.Algorithm.Parameters;
    return info.Algorithm.pszObjId != nullptr && std::strcmp(info.Algorithm.pszObjId, kDsaKey) == 0 &&
           (p.cbData == 0 || (p.cbData == 2 && p.pbData[0] == 0x05 && p.pbData[1] == 0x00));
}

PkeyPtr PublicKeyWithParameters(const CERT_PUBLIC_KEY_INFO& info, const CRYPT_OBJID_BLOB& parameters)
{
    // A shallow copy: it borrows the pointers of `info` and `parameters`, which is enough because
    // it is encoded and dropped within this call. The caller's record is not changed.
    CERT_PUBLIC_KEY_INFO whole = info;
    whole.Algorithm.Parameters = parameters;
    try {
        return KeyOfInfo(&whole);
    } catch (const cert::Error&) {
        return nullptr;
    }
}

extern "C" {

BOOL KZ_WINAPI CryptExportPublicKeyInfoEx(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                          DWORD dwKeySpec, DWORD dwCertEncodingType, LPSTR pszPublicKeyObjId,
                                          DWORD dwFlags, void* pvAuxInfo, CERT_PUBLIC_KEY_INFO* pInfo,
                                          DWORD* pcbInfo)
{
    (void)dwFlags;
    (void)pvAuxInfo;
    if (pcbInfo == nullptr || (dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        const SigningKey key(hCryptProvOrNCryptKey, dwKeySpec);
        const Bytes der = SubjectPublicKeyInfo(key.Engine());
        codec::Layout measure;
        // A layout without a buffer just counts the bytes that the structure and all it points to
        // will take.
        codec::Decode(X509_PUBLIC_KEY_INFO, der, 0, measure);
        std::size_t size = measure.Used();
        // Room for the replacement identifier, which goes into the same buffer.
        // "1.2.840.113549.1.1.1" has 20 characters and adds 28 bytes: 21 for the text with its
        // terminator and 7 to spare.
        if (pszPublicKeyObjId != nullptr) size += std::strlen(pszPublicKeyObjId) + 8;
        // Compared before *pcbInfo is overwritten with the needed size, as in CopyOut.
        const bool fits = pInfo != nullptr && *pcbInfo >= size;
        *pcbInfo = static_cast<DWORD>(size);
        if (pInfo == nullptr) return;
        if (!fits) cert::Fail(ERROR_MORE_DATA);
        codec::Layout place(reinterpret_cast<uint8_t*>(pInfo), size);
        codec::Decode(X509_PUBLIC_KEY_INFO, der, 0, place);
        // A named algorithm replaces the engine's own identifier for the key (rsaEncryption and the like).
        if (pszPublicKeyObjId != nullptr) pInfo->Algorithm.pszObjId = place.Text(pszPublicKeyObjId);
    });
}

BOOL KZ_WINAPI CryptExportPublicKeyInfo(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                        DWORD dwKeySpec, DWORD dwCertEncodingType,
                                        CERT_PUBLIC_KEY_INFO* pInfo, DWORD* pcbInfo)
{
    return CryptExportPublicKeyInfoEx(hCryptProvOrNCryptKey, dwKeySpec, dwCertEncodingType, nullptr, 0,
                                      nullptr, pInfo, pcbInfo);
}

BOOL KZ_WINAPI CryptImportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwCertEncodingType,
                                        CERT_PUBLIC_KEY_INFO* pInfo, uintptr_t* phKey)
{
    if (phKey == nullptr || (dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        // The context is looked up before the key is parsed, so a bad context is the error
        // reported when both are wrong.
        std::shared_ptr<capi::ProviderObject> provider =
            capi::Find<capi::ProviderObject>(hCryptProv, capi::NTE_BAD_UID);
        PkeyPtr key = KeyOfInfo(pInfo);
        // Provider contexts take RSA public keys here; DSA, DH and EC keys fail with
        // NTE_BAD_ALGID.
        if (!EVP_PKEY_is_a(key.get(), "RSA")) cert::Fail(capi::NTE_BAD_ALGID);
        capi::KeyPair pair{std::make_shared<capi::RsaKey>(key.release(), false), capi::CALG_RSA_KEYX, 0};
        *phKey = capi::Register(std::make_shared<capi::KeyObject>(provider, std::move(pair)));
    });
}

BOOL KZ_WINAPI CryptImportPublicKeyInfoEx2(DWORD dwCertEncodingType, CERT_PUBLIC_KEY_INFO* pInfo,
                                           DWORD dwFlags, void* pvAuxInfo, BCRYPT_KEY_HANDLE* phKey)
{
    (void)dwFlags;
    (void)pvAuxInfo;
    if (phKey == nullptr || (dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        PkeyPtr pkey = KeyOfInfo(pInfo);
        std::string curve;
        const AlgorithmInfo* algorithm = PrimitiveAlgorithmOf(pkey.get(), curve);
        if (algorithm == nullptr) cert::Fail(CRYPT_E_UNKNOWN_ALGO);
        // The key is made without a provider handle, since the caller opened none. Its handle goes
        // into the table that the BCrypt functions use, unlike the CryptoAPI handle from
        // CryptImportPublicKeyInfo.
        auto key = std::make_shared<KeyObject>(*algorithm, nullptr);
        key->bits = static_cast<ULONG>(EVP_PKEY_get_bits(pkey.get()));
        key->curve = curve;
        key->hasPrivate = false;
        key->pkey = std::move(pkey);
        *phKey = RegisterHandle(std::move(key));
    });
}

BOOL KZ_WINAPI CryptSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey, DWORD dwKeySpec,
                                    DWORD dwCertEncodingType, const uint8_t* pbEncodedToBeSigned,
                                    DWORD cbEncodedToBeSigned,
                                    CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
                                    const void* pvHashAuxInfo, uint8_t* pbSignature, DWORD* pcbSignature)
{
    (void)pvHashAuxInfo;
    if (pcbSignature == nullptr || pSignatureAlgorithm == nullptr || pbEncodedToBeSigned == nullptr ||
        (dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        const SigningKey key(hCryptProvOrNCryptKey, dwKeySpec);
        // The size query gives the upper bound, while the real call stores the true length in
        // *pcbSignature. For DSA and ECDSA the second can be smaller, so callers must use the
        // length from the real call.
        if (pbSignature == nullptr) {
            *pcbSignature = LongestSignature(key, *pSignatureAlgorithm);
            return;
        }
        Bytes signature = SignContent(key, {pbEncodedToBeSigned, cbEncodedToBeSigned}, *pSignatureAlgorithm);
        // CryptoAPI hands out signatures with their bytes reversed compared with OpenSSL. DSA and
        // ECDSA signatures are turned round as whole DER strings.
        std::reverse(signature.begin(), signature.end());
        CopyOut(signature, pbSignature, pcbSignature);
    });
}

BOOL KZ_WINAPI CryptSignAndEncodeCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                             DWORD dwKeySpec, DWORD dwCertEncodingType, LPCSTR lpszStructType,
                                             const void* pvStructInfo,
                                             CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
                                             const void* pvHashAuxInfo, uint8_t* pbEncoded, DWORD* pcbEncoded)
{
    (void)pvHashAuxInfo;
    if (pcbEncoded == nullptr || pSignatureAlgorithm == nullptr ||
        (dwCertEncodingType & X509_ASN_ENCODING) == 0)
        return Fail(ERROR_INVALID_PARAMETER);
    return Guarded([&] {
        const uintptr_t type = codec::StructTypeOf(lpszStructType);
        // The three kinds of content that can be signed: certificates, revocation lists and
        // requests. Other structure types are refused before anything is encoded or a key is
        // looked up.
        if (type != X509_CERT_TO_BE_SIGNED && type != X509_CERT_CRL_TO_BE_SIGNED &&
            type != X509_CERT_REQUEST_TO_BE_SIGNED)
            cert::Fail(CRYPT_E_BAD_ENCODE);
        Bytes toBeSigned = codec::Encode(type, pvStructInfo);
        const SigningKey key(hCryptProvOrNCryptKey, dwKeySpec);
        // A size query signs nothing: it makes room for the longest signature the key can give.
        Bytes signature = pbEncoded == nullptr ? Bytes(LongestSignature(key, *pSignatureAlgorithm), 0xFF)
                                               : SignContent(key, toBeSigned, *pSignatureAlgorithm);
        std::reverse(signature.begin(), signature.end()); // the record keeps CryptoAPI order
        // The record borrows `toBeSigned` and `signature`, so both must stay unchanged until it
        // has been encoded. The closing 0 is the count of unused bits, which VerifySignedWhole
        // insists on.
        CERT_SIGNED_CONTENT_INFO whole{{static_cast<DWORD>(toBeSigned.size()), toBeSigned.data()},
                                       *pSignatureAlgorithm,
                                       {static_cast<DWORD>(signature.size()), signature.data(), 0}};
        const Bytes der = codec::Encode(X509_CERT, &whole);
        CopyOut(der, pbEncoded, pcbEncoded);
    });
}

} // extern "C"

} // namespace kz::cng
