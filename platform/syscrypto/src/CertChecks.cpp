// A certificate's private key, and the checks of a certificate against its issuer.

#include "CertKeys.h"
#include "Crls.h"
#include "CryptoApi.h"
#include "LastError.h"
#include "SignedContent.h"
#include "WinCert.h"

#include <ctime>
#include <vector>

namespace kz::cng {
namespace {

/// The issuer's key; a DSA key that takes its issuer's parameters has those a chain found for it.
PkeyPtr IssuerKey(PCCERT_CONTEXT issuer)
{
    // A key that carries its own parameters is built from the certificate alone. The property is
    // looked up just for a key that inherits them, so an issuer no chain has given parameters
    // yields a null key.
    const CERT_PUBLIC_KEY_INFO& info = issuer->pCertInfo->SubjectPublicKeyInfo;
    if (!InheritsParameters(info)) return PublicKeyOf(info);
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(issuer, CERT_PUBKEY_ALG_PARA_PROP_ID, nullptr, &size))
        return nullptr;
    std::vector<uint8_t> parameters(size);
    CertGetCertificateContextProperty(issuer, CERT_PUBKEY_ALG_PARA_PROP_ID, parameters.data(), &size);
    // The blob points into the local vector, so the key has to be built before this function
    // returns.
    return PublicKeyWithParameters(info, {size, parameters.data()});
}

bool SignedBy(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer)
{
    // A certificate or key that raises cert::Error counts as not signed, which leaves the caller's
    // signature bit set.
    try {
        PkeyPtr key = IssuerKey(issuer);
        return VerifySignedWhole({subject->pbCertEncoded, subject->cbCertEncoded}, key.get());
    } catch (const cert::Error&) {
        return false;
    }
}

/// The revocation of the subject by the lists of its issuer that the subject's and the issuer's stores hold.
cert::Revocation RevocationOf(PCCERT_CONTEXT subject, PCCERT_CONTEXT issuer)
{
    // The lock is held while the stores are read. IssuerKey takes it again through
    // CertGetCertificateContextProperty, which works because the store mutex is recursive.
    std::lock_guard lock(cert::StoreMutex());
    std::vector<std::shared_ptr<cert::StoreObject>> stores;
    // The link to a store is weak, so a context that belongs to no store, or whose store is gone,
    // adds a null entry. Two contexts of one store add it twice.
    for (PCCERT_CONTEXT c : {subject, issuer})
        if (std::shared_ptr<cert::Element> e = cert::LookUpContext(c)) stores.push_back(e->store.lock());
    try {
        PkeyPtr key = IssuerKey(issuer);
        return cert::CheckRevocation(*subject->pCertInfo, key.get(), stores,
                                     static_cast<int64_t>(std::time(nullptr)));
    } catch (const cert::Error&) {
        return cert::Revocation::Unknown;
    }
}

bool ValidNow(PCCERT_CONTEXT c)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    const uint64_t from = (static_cast<uint64_t>(c->pCertInfo->NotBefore.dwHighDateTime) << 32) |
                          c->pCertInfo->NotBefore.dwLowDateTime;
    const uint64_t to = (static_cast<uint64_t>(c->pCertInfo->NotAfter.dwHighDateTime) << 32) |
                        c->pCertInfo->NotAfter.dwLowDateTime;
    // File times count 100-nanosecond ticks from 1601, so Unix time is scaled and then moved by
    // the ticks between 1601 and 1970. Unix second 1 becomes 116444736010000000.
    constexpr uint64_t kFileTimeOf1970 = 116444736000000000ULL, kTicksPerSecond = 10000000ULL;
    const uint64_t now = static_cast<uint64_t>(std::time(nullptr)) * kTicksPerSecond + kFileTimeOf1970;
    return from <= now && now <= to;
}

/// With a key-storage key preferred or demanded, a CryptoAPI container's pair is handed out as a
/// key-storage copy that the caller frees; the container's provider context is released.
BOOL AsStorageKey(capi::HCRYPTPROV provider, DWORD spec, bool releaseProvider,
                  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* out, DWORD* outSpec, BOOL* callerFrees)
{
    std::optional<HeldKey> held = HeldKey::Of(provider, spec);
    // This status is reported when no key pair is found for the provider and specification.
    SECURITY_STATUS status = static_cast<SECURITY_STATUS>(NTE_BAD_KEYSET);
    const NCRYPT_KEY_HANDLE copy = held ? held->StorageCopy(status) : 0;
    // The context is released after the copy is made, on success and failure alike. It is skipped
    // for a context the certificate owns, because later calls still hand that one out.
    if (releaseProvider) capi::CryptReleaseContext(provider, 0);
    if (copy == 0) return Fail(static_cast<DWORD>(status));
    *out = copy;
    if (outSpec != nullptr) *outSpec = CERT_NCRYPT_KEY_SPEC;
    if (callerFrees != nullptr) *callerFrees = 1;
    return 1;
}

// The flags are tested together, so "prefer" acts like "only" for a CryptoAPI key: when the copy
// fails, the call fails and does not fall back to the provider context.
constexpr DWORD kStorageKeyWanted = CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG | CRYPT_ACQUIRE_ONLY_NCRYPT_KEY_FLAG;

} // namespace

extern "C" {

// The key is sought in three places in turn: the key context, the key handle, then the
// key-provider information. The first two give handles the certificate keeps; the third opens a
// new one, which the caller must free.
BOOL KZ_WINAPI CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags, void* pvParameters,
                                                 HCRYPTPROV_OR_NCRYPT_KEY_HANDLE* phCryptProvOrNCryptKey,
                                                 DWORD* pdwKeySpec, BOOL* pfCallerFreeProvOrNCryptKey)
{
    (void)pvParameters;
    if (pCert == nullptr || phCryptProvOrNCryptKey == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phCryptProvOrNCryptKey = 0;
    // The outputs are cleared first, so a failing return leaves no stale handle, specification or
    // duty to free.
    if (pfCallerFreeProvOrNCryptKey != nullptr) *pfCallerFreeProvOrNCryptKey = 0;
    if (pdwKeySpec != nullptr) *pdwKeySpec = 0;
    // A CryptoAPI provider context set as the key context: the context keeps owning it.
    CERT_KEY_CONTEXT context{};
    DWORD contextSize = sizeof context;
    // A key context that holds a key-storage key is passed over here. The handle query below finds
    // it, because GetProperty answers from the key context when no separate handle is set.
    if (CertGetCertificateContextProperty(pCert, CERT_KEY_CONTEXT_PROP_ID, &context, &contextSize) &&
        context.dwKeySpec != CERT_NCRYPT_KEY_SPEC) {
        if (dwFlags & kStorageKeyWanted)
            return AsStorageKey(context.hCryptProvOrNCryptKey, context.dwKeySpec, false,
                                phCryptProvOrNCryptKey, pdwKeySpec, pfCallerFreeProvOrNCryptKey);
        *phCryptProvOrNCryptKey = context.hCryptProvOrNCryptKey;
        if (pdwKeySpec != nullptr) *pdwKeySpec = context.dwKeySpec;
        return 1;
    }
    NCRYPT_KEY_HANDLE key = 0;
    DWORD size = sizeof key;
    bool callerFrees = false;
    if (!CertGetCertificateContextProperty(pCert, CERT_NCRYPT_KEY_HANDLE_PROP_ID, &key, &size)) {
        size = 0;
        if (!CertGetCertificateContextProperty(pCert, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
            return Fail(CRYPT_E_NO_KEY_PROPERTY);
        std::vector<uint8_t> buffer(size);
        CertGetCertificateContextProperty(pCert, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size);
        // The record's pointers lead into the buffer itself, so the buffer must live as long as
        // the record is used.
        const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
        // Provider type 0 names a key storage provider; any other type a CryptoAPI container, whose
        // provider context the caller gets with the key specification of the information.
        if (info->dwProvType != 0) {
            capi::HCRYPTPROV provider = 0;
            // Of the stored flags just these two pass, so a record cannot make this call create or
            // delete a container.
            if (!capi::CryptAcquireContextW(
                    &provider, info->pwszContainerName, info->pwszProvName, info->dwProvType,
                    info->dwFlags & (capi::CRYPT_MACHINE_KEYSET | capi::CRYPT_SILENT)))
                return 0;
            if (dwFlags & kStorageKeyWanted)
                return AsStorageKey(provider, info->dwKeySpec, true, phCryptProvOrNCryptKey, pdwKeySpec,
                                    pfCallerFreeProvOrNCryptKey);
            *phCryptProvOrNCryptKey = provider;
            if (pdwKeySpec != nullptr) *pdwKeySpec = info->dwKeySpec;
            if (pfCallerFreeProvOrNCryptKey != nullptr) *pfCallerFreeProvOrNCryptKey = 1;
            return 1;
        }
        NCRYPT_PROV_HANDLE provider = 0;
        SECURITY_STATUS status = NCryptOpenStorageProvider(&provider, info->pwszProvName, 0);
        if (status == 0)
            status = NCryptOpenKey(provider, &key, info->pwszContainerName, 0,
                                   info->dwFlags & NCRYPT_MACHINE_KEY_FLAG);
        // The provider is needed just to open the key, so it is freed before the status is looked
        // at and neither path leaks it.
        if (provider != 0) NCryptFreeObject(provider);
        if (status != 0) return Fail(static_cast<DWORD>(status));
        callerFrees = true;
    }
    *phCryptProvOrNCryptKey = key;
    if (pdwKeySpec != nullptr) *pdwKeySpec = CERT_NCRYPT_KEY_SPEC;
    if (pfCallerFreeProvOrNCryptKey != nullptr) *pfCallerFreeProvOrNCryptKey = callerFrees ? 1 : 0;
    return 1;
}

// The flags go in as the checks wanted and come out as those that did not pass; a return of 1
// means that the checks ran. Signature and time asked for (1 | 2 = 3) on an expired but properly
// signed certificate give back 2.
BOOL KZ_WINAPI CertVerifySubjectCertificateContext(PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer,
                                                   DWORD* pdwFlags)
{
    if (pSubject == nullptr || pdwFlags == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    constexpr DWORD kChecks =
        CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    // An unknown bit is refused, since it would stay set and look like a failed check.
    if ((*pdwFlags & ~kChecks) != 0) return Fail(E_INVALIDARG);
    // The time check needs no issuer, so a null issuer is accepted when it is the only check asked
    // for.
    if ((*pdwFlags & (CERT_STORE_SIGNATURE_FLAG | CERT_STORE_REVOCATION_FLAG)) != 0 && pIssuer == nullptr)
        return Fail(E_INVALIDARG);
    if ((*pdwFlags & CERT_STORE_SIGNATURE_FLAG) && SignedBy(pSubject, pIssuer))
        *pdwFlags &= ~CERT_STORE_SIGNATURE_FLAG;
    if ((*pdwFlags & CERT_STORE_TIME_VALIDITY_FLAG) && ValidNow(pSubject))
        *pdwFlags &= ~CERT_STORE_TIME_VALIDITY_FLAG;
    if (*pdwFlags & CERT_STORE_REVOCATION_FLAG) {
        // Good clears the bit and Revoked leaves it. Unknown leaves it too but adds
        // CERT_STORE_NO_CRL_FLAG, which lets the caller tell a revoked certificate from one
        // without a usable list.
        switch (RevocationOf(pSubject, pIssuer)) {
        case cert::Revocation::Good:
            *pdwFlags &= ~CERT_STORE_REVOCATION_FLAG;
            break;
        case cert::Revocation::Revoked:
            break;
        case cert::Revocation::Unknown:
            *pdwFlags |= CERT_STORE_NO_CRL_FLAG;
            break;
        }
    }
    return 1;
}

} // extern "C"

} // namespace kz::cng
