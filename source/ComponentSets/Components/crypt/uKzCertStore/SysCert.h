#pragma once
// The certificate records and wrappers that the store components call, with the few forms that
// suit them better than the wrappers' own: property values and PFX bytes as byte strings, and store
// providers by number.
#include "../uKzWinCrypt.h"

namespace kz::capi::sys {

/// The CryptoAPI providers that the store components choose by name.
inline constexpr const char16_t* SBaseProvider = u"Microsoft Base Cryptographic Provider v1.0";
inline constexpr const char16_t* SEnhancedProvider = u"Microsoft Enhanced Cryptographic Provider v1.0";

using kz::HCERTSTORE;
using kz::LPCWSTR;
using kz::PCCERT_CONTEXT;
using kz::PCERT_INFO;
using kz::PFN_CERT_ENUM_SYSTEM_STORE;
using kz::PFN_CERT_ENUM_SYSTEM_STORE_LOCATION;
using kz::TCERT_CONTEXT;
using kz::TCERT_EXTENSION;
using kz::TCERT_INFO;
using kz::TCERT_KEY_CONTEXT;
using kz::TCERT_PUBLIC_KEY_INFO;
using kz::TCRYPT_ALGORITHM_IDENTIFIER;
using kz::TCRYPT_ATTRIBUTE;
using kz::TCRYPT_DECRYPT_MESSAGE_PARA;
using kz::TCRYPT_ENCRYPT_MESSAGE_PARA;
using kz::TCRYPT_KEY_PROV_INFO;
using kz::TCRYPT_SIGN_MESSAGE_PARA;
using kz::TCRYPT_VERIFY_MESSAGE_PARA;
using kz::TFILETIME;

using kz::CertAddEncodedCertificateToStore;
using kz::CertCloseStore;
using kz::CertCreateCertificateContext;
using kz::CertDeleteCertificateFromStore;
using kz::CertDuplicateCertificateContext;
using kz::CertEnumCertificatesInStore;
using kz::CertEnumSystemStore;
using kz::CertEnumSystemStoreLocation;
using kz::CertFindCertificateInStore;
using kz::CertFreeCertificateContext;
using kz::CertGetCertificateContextProperty;
using kz::CertNameToStr;
using kz::CertOpenStore;
using kz::CertOpenSystemStore;
using kz::CertSetCertificateContextProperty;
using kz::CryptDecryptMessage;
using kz::CryptEncryptMessage;
using kz::CryptGetMessageCertificates;
using kz::CryptGetMessageSignerCount;
using kz::CryptSignMessage;
using kz::CryptVerifyDetachedMessageSignature;
using kz::CryptVerifyMessageSignature;
using kz::PFXExportCertStoreEx;
using kz::PFXImportCertStore;

constexpr DWORD kCertEncoding = kCertMsgEncoding;

/// A store of a provider given by its number (CERT_STORE_PROV_MEMORY, CERT_STORE_PROV_SYSTEM_W).
inline HCERTSTORE CertOpenStore(NativeUInt lpszStoreProvider, DWORD dwEncodingType, DWORD dwFlags,
                                const void* pvPara)
{
    return kz::CertOpenStore(reinterpret_cast<LPCSTR>(lpszStoreProvider), dwEncodingType, dwFlags, pvPara);
}

/// The property's bytes; empty without raising when the context lacks it. The system writes the
/// value straight into the result, so that a record's pointers into its own block stay valid.
inline TBytes CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId)
{
    TBytes value(kz::CertGetCertificateContextProperty(pCertContext, dwPropId, nullptr, 0));
    if (value.empty()) return value;
    value.resize(kz::CertGetCertificateContextProperty(pCertContext, dwPropId, value.data(),
                                                       static_cast<DWORD>(value.size())));
    return value;
}

inline HCERTSTORE PFXImportCertStore(const TCRYPTOAPI_BLOB& pPFX, const String& szPassword, DWORD dwFlags)
{
    TCRYPTOAPI_BLOB blob = pPFX;
    return kz::PFXImportCertStore(&blob, szPassword, dwFlags);
}

/// The PFX bytes of the store.
inline TBytes PFXExportCertStoreEx(HCERTSTORE hStore, const String& szPassword, DWORD dwFlags)
{
    TCRYPTOAPI_BLOB blob{0, nullptr};
    kz::PFXExportCertStoreEx(hStore, blob, szPassword, dwFlags);
    TBytes bytes(blob.cbData);
    blob.pbData = bytes.data();
    kz::PFXExportCertStoreEx(hStore, blob, szPassword, dwFlags);
    bytes.resize(blob.cbData);
    return bytes;
}

/// Releases a certificate context when it goes.
struct TContextDeleter
{
    void operator()(PCCERT_CONTEXT c) const
    {
        if (c) CertFreeCertificateContext(c);
    }
};
using TContextHolder = std::unique_ptr<const TCERT_CONTEXT, TContextDeleter>;

} // namespace kz::capi::sys
