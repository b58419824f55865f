// Self-signed certificates made with OpenSSL's X.509 builder and the key of the key storage provider.

#include "CertInfo.h"
#include "CertKeys.h"
#include "CspObjects.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "SignedContent.h"
#include "StorageKeys.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>

namespace kz::cng {
namespace {

// 31,536,000 seconds, added to the current time when the caller gives no end time.
constexpr long kDefaultValidity = 365L * 24 * 3600;

struct X509Free
{
    void operator()(X509* x) const { X509_free(x); }
};

// SYSTEMTIME has the full year and months from 1, while tm counts years from 1900 and months from
// 0: March 2024 becomes 124 and 2. Milliseconds are dropped.
int64_t UnixTimeOf(const SYSTEMTIME& t)
{
    std::tm tm{};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    return cert::UnixSecondsOf(tm);
}

/// Sets `time` to `unixSeconds` as days and seconds after 1970, so that no 32-bit time_t cuts it.
bool SetTime(ASN1_TIME* time, int64_t unixSeconds)
{
    // The division rounds down for times before 1970 too, so the seconds left over stay within 0
    // to 86399. For -1 it gives day -1 and second 86399; for 90000, day 1 and second 3600.
    const int64_t days = unixSeconds >= 0 ? unixSeconds / 86400 : -((-unixSeconds + 86399) / 86400);
    return ASN1_TIME_adj(time, 0, static_cast<int>(days), static_cast<long>(unixSeconds - days * 86400)) !=
           nullptr;
}

/// The key behind a handle (a key-storage key or a CryptoAPI context), or behind the key-provider
/// information when the handle is 0: a named key of the key storage provider (provider type 0) or the pair
/// of a CryptoAPI container. Null when there is none.
std::unique_ptr<SigningKey> KeyOf(uintptr_t handle, const CRYPT_KEY_PROV_INFO* info)
{
    const DWORD spec = info != nullptr ? info->dwKeySpec : 0;
    try {
        // A given handle wins over the information, which then supplies just the key
        // specification.
        if (handle != 0) return std::make_unique<SigningKey>(handle, spec);
        if (info == nullptr || info->pwszContainerName == nullptr) return nullptr;
        if (info->dwProvType != 0) {
            capi::HCRYPTPROV provider = 0;
            // The mask lets through just the machine and silent flags, so an existing container is
            // opened and none is created.
            if (!capi::CryptAcquireContextW(
                    &provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                    info->dwFlags & (capi::CRYPT_MACHINE_KEYSET | capi::CRYPT_SILENT)))
                return nullptr;
            auto key = std::make_unique<SigningKey>(provider, spec);
            capi::CryptReleaseContext(provider, 0); // the key keeps its pair
            return key;
        }
        NCRYPT_PROV_HANDLE provider = 0;
        NCRYPT_KEY_HANDLE named = 0;
        std::unique_ptr<SigningKey> key;
        // The key is opened only if the provider opened. When either step fails, `key` stays null,
        // and the provider is still freed below.
        if (NCryptOpenStorageProvider(&provider, info->pwszProvName, 0) == 0 &&
            NCryptOpenKey(provider, &named, info->pwszContainerName, 0,
                          info->dwFlags & NCRYPT_MACHINE_KEY_FLAG) == 0) {
            key = std::make_unique<SigningKey>(named, 0);
            NCryptFreeObject(named);
        }
        if (provider != 0) NCryptFreeObject(provider);
        return key;
    } catch (...) {
        // Any exception counts as having no key, which Create reports as CRYPT_E_NO_KEY_PROPERTY.
        return nullptr;
    }
}

bool AddExtensions(X509* x, const CERT_EXTENSIONS* extensions)
{
    // Null extensions make the loop run zero times and count as success.
    for (DWORD i = 0; extensions != nullptr && i < extensions->cExtension; ++i) {
        const CERT_EXTENSION& e = extensions->rgExtension[i];
        // The 1 accepts dotted numbers only, not OpenSSL's names for objects.
        ASN1_OBJECT* oid = OBJ_txt2obj(e.pszObjId, 1);
        ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
        const bool made = oid != nullptr && value != nullptr &&
                          ASN1_OCTET_STRING_set(value, e.Value.pbData, static_cast<int>(e.Value.cbData)) == 1;
        X509_EXTENSION* ext =
            made ? X509_EXTENSION_create_by_OBJ(nullptr, oid, e.fCritical != 0, value) : nullptr;
        // OpenSSL copies the object and value into the extension, and the extension into the
        // certificate, so all three are freed in each pass. Its free functions accept null, which
        // covers a step that failed. The -1 appends, keeping the caller's order.
        const bool added = ext != nullptr && X509_add_ext(x, ext, -1) == 1;
        X509_EXTENSION_free(ext);
        ASN1_OCTET_STRING_free(value);
        ASN1_OBJECT_free(oid);
        if (!added) return false;
    }
    return true;
}

PCCERT_CONTEXT Create(uintptr_t handle, const CERT_NAME_BLOB& name, const CRYPT_KEY_PROV_INFO* info,
                      const CRYPT_ALGORITHM_IDENTIFIER* algorithm, const SYSTEMTIME* start,
                      const SYSTEMTIME* end, const CERT_EXTENSIONS* extensions)
{
    std::unique_ptr<SigningKey> key = KeyOf(handle, info);
    // The same engine key supplies the public key and signs, so a key without its private half is
    // refused before anything is built.
    if (!key || !key->HasPrivate() || key->Engine() == nullptr) return Fail(CRYPT_E_NO_KEY_PROPERTY), nullptr;
    // SHA-256, used when the caller names no algorithm. The cast is there because the structure's
    // field is not const.
    CRYPT_ALGORITHM_IDENTIFIER sha256{const_cast<char*>("2.16.840.1.101.3.4.2.1"), {0, nullptr}};
    const char* digest = DigestOfAlgorithm(algorithm != nullptr ? *algorithm : sha256);
    if (digest == nullptr) return Fail(CRYPT_E_UNKNOWN_ALGO), nullptr;
    OSSL_LIB_CTX* lib = LibraryContext::Instance().OpenSsl();
    std::unique_ptr<X509, X509Free> x(X509_new_ex(lib, nullptr));
    // d2i_X509_NAME moves the pointer it is given, so it gets a copy.
    const unsigned char* p = name.pbData;
    ::X509_NAME* subject = d2i_X509_NAME(nullptr, &p, static_cast<long>(name.cbData));
    uint8_t serial[16];
    RAND_bytes_ex(lib, serial, sizeof serial, 0);
    // With the top bit clear, DER needs no leading zero byte: a first byte of 0xC3 becomes 0x43
    // and the number stays within 16 bytes.
    serial[0] &= 0x7F; // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    const auto now = static_cast<int64_t>(std::time(nullptr));
    EVP_MD* md = EVP_MD_fetch(lib, digest, nullptr);
    // The chain stops at the first failure, so no null object reaches a later call. Version 2
    // stands for X.509 v3, which extensions require. Subject and issuer get the same name, as a
    // self-signed certificate needs.
    bool ok = x && subject && bn && md && X509_set_version(x.get(), 2) == 1 &&
              BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x.get())) != nullptr &&
              X509_set_subject_name(x.get(), subject) == 1 && X509_set_issuer_name(x.get(), subject) == 1;
    // Signing comes last because the signature covers every field set before it. X509_sign returns
    // the signature's length, hence the test for more than 0.
    ok = ok && SetTime(X509_getm_notBefore(x.get()), start ? UnixTimeOf(*start) : now) &&
         SetTime(X509_getm_notAfter(x.get()), end ? UnixTimeOf(*end) : now + kDefaultValidity) &&
         X509_set_pubkey(x.get(), key->Engine()) == 1 && AddExtensions(x.get(), extensions) &&
         X509_sign(x.get(), key->Engine(), md) > 0;
    // These are freed before `ok` is tested, so that the failing path frees them too. The
    // certificate holds its own copies.
    EVP_MD_free(md);
    BN_free(bn);
    X509_NAME_free(subject);
    if (!ok) return Fail(static_cast<DWORD>(NTE_FAIL)), nullptr;
    unsigned char* der = nullptr;
    // With `der` null, i2d_X509 allocates the buffer, which OPENSSL_free must release. A failure
    // gives a size of 0 or less, and then no context is made.
    const int size = i2d_X509(x.get(), &der);
    PCCERT_CONTEXT c =
        size > 0 ? CertCreateCertificateContext(X509_ASN_ENCODING, der, static_cast<DWORD>(size)) : nullptr;
    OPENSSL_free(der);
    // With this record, CryptAcquireCertificatePrivateKey can later find the key from the
    // certificate. A key given by handle alone leaves no such link.
    if (c != nullptr && info != nullptr)
        CertSetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, 0, info);
    return c;
}

} // namespace

extern "C" {

PCCERT_CONTEXT KZ_WINAPI CertCreateSelfSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                                       CERT_NAME_BLOB* pSubjectIssuerBlob, DWORD dwFlags,
                                                       CRYPT_KEY_PROV_INFO* pKeyProvInfo,
                                                       CRYPT_ALGORITHM_IDENTIFIER* pSignatureAlgorithm,
                                                       SYSTEMTIME* pStartTime, SYSTEMTIME* pEndTime,
                                                       CERT_EXTENSIONS* pExtensions)
{
    (void)dwFlags;
    if (pSubjectIssuerBlob == nullptr) return Fail(ERROR_INVALID_PARAMETER), nullptr;
    try {
        return Create(hCryptProvOrNCryptKey, *pSubjectIssuerBlob, pKeyProvInfo, pSignatureAlgorithm,
                      pStartTime, pEndTime, pExtensions);
    } catch (...) {
        return Fail(static_cast<DWORD>(NTE_FAIL)), nullptr;
    }
}

} // extern "C"

} // namespace kz::cng
