// The store, certificate, name, property and chain wrappers of "Crypt32.dll".
#include "Binding.h"

#include <kz/rtl/System.h>

namespace kz {

namespace {

using namespace wincrypt;

using PFN_CertOpenSystemStoreW = HCERTSTORE(KZ_WINAPI*)(HCRYPTPROV, LPCWSTR);
using PFN_CertOpenStore = HCERTSTORE(KZ_WINAPI*)(LPCSTR, DWORD, HCRYPTPROV, DWORD, const void*);
using PFN_CertCloseStore = BOOL(KZ_WINAPI*)(HCERTSTORE, DWORD);
using PFN_CertEnumSystemStoreLocation = BOOL(KZ_WINAPI*)(DWORD, void*, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION);
using PFN_CertEnumSystemStore = BOOL(KZ_WINAPI*)(DWORD, void*, void*, PFN_CERT_ENUM_SYSTEM_STORE);
using PFN_CertEnumCertificatesInStore = PCCERT_CONTEXT(KZ_WINAPI*)(HCERTSTORE, PCCERT_CONTEXT);
using PFN_CertDuplicateCertificateContext = PCCERT_CONTEXT(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertAddCertificateContextToStore = BOOL(KZ_WINAPI*)(HCERTSTORE, PCCERT_CONTEXT, DWORD,
                                                              PCCERT_CONTEXT*);
using PFN_CertAddSerializedElementToStore = BOOL(KZ_WINAPI*)(HCERTSTORE, const Byte*, DWORD, DWORD, DWORD,
                                                             DWORD, DWORD*, const void**);
using PFN_CertAddEncodedCertificateToStore = BOOL(KZ_WINAPI*)(HCERTSTORE, DWORD, const Byte*, DWORD, DWORD,
                                                              PCCERT_CONTEXT*);
using PFN_CertFindCertificateInStore = PCCERT_CONTEXT(KZ_WINAPI*)(HCERTSTORE, DWORD, DWORD, DWORD,
                                                                  const void*, PCCERT_CONTEXT);
using PFN_CertDeleteCertificateFromStore = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertGetSubjectCertificateFromStore = PCCERT_CONTEXT(KZ_WINAPI*)(HCERTSTORE, DWORD, PCERT_INFO);
using PFN_CertGetNameStringW = DWORD(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, void*, LPWSTR, DWORD);
using PFN_CertNameToStrW = DWORD(KZ_WINAPI*)(DWORD, const TCERT_NAME_BLOB*, DWORD, LPWSTR, DWORD);
using PFN_CertStrToNameW = BOOL(KZ_WINAPI*)(DWORD, LPCWSTR, DWORD, void*, Byte*, DWORD*, LPCWSTR*);
using PFN_CertCreateCertificateContext = PCCERT_CONTEXT(KZ_WINAPI*)(DWORD, const Byte*, DWORD);
using PFN_CertFreeCertificateContext = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertGetValidUsages = BOOL(KZ_WINAPI*)(DWORD, PCCERT_CONTEXT*, int*, char**, DWORD*);
using PFN_CertGetCertificateContextProperty = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, void*, DWORD*);
using PFN_CertSetCertificateContextProperty = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, const void*);
using PFN_CertCreateSelfSignCertificate = PCCERT_CONTEXT(KZ_WINAPI*)(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE,
                                                                     TCERT_NAME_BLOB*, DWORD,
                                                                     PCRYPT_KEY_PROV_INFO,
                                                                     PCRYPT_ALGORITHM_IDENTIFIER, PSYSTEMTIME,
                                                                     PSYSTEMTIME, PCERT_EXTENSIONS);
using PFN_CertVerifySubjectCertificateContext = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, PCCERT_CONTEXT, DWORD*);
using PFN_CryptAcquireCertificatePrivateKey = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, void*,
                                                               HCRYPTPROV_OR_NCRYPT_KEY_HANDLE*, DWORD*,
                                                               BOOL*);
using PFN_CertGetCertificateChain = BOOL(KZ_WINAPI*)(HCERTCHAINENGINE, PCCERT_CONTEXT, PFILETIME, HCERTSTORE,
                                                     PCERT_CHAIN_PARA, DWORD, void*, PCCERT_CHAIN_CONTEXT*);
using PFN_CertFreeCertificateChain = void(KZ_WINAPI*)(PCCERT_CHAIN_CONTEXT);

/// The two calls of the name functions: the length with its terminator, then the characters.
template <class Call>
String NameTwoCall(const char16_t* function, Call&& call)
{
    DWORD length = call(static_cast<char16_t*>(nullptr), 0);
    if (length == 0) CheckCryptError(function);
    String name(length, u'\0');
    length = call(name.data(), length);
    if (length == 0) CheckCryptError(function);
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

} // namespace

HCERTSTORE CertOpenSystemStore(const String& SubsystemProtocol, HCRYPTPROV hProv)
{
    auto fn = Crypt32<PFN_CertOpenSystemStoreW>(slotCertOpenSystemStore, u"CertOpenSystemStoreW");
    HCERTSTORE store = fn(hProv, SubsystemProtocol.c_str());
    if (!store) CheckCryptError(u"CertOpenSystemStore");
    return store;
}

HCERTSTORE CertOpenStore(LPCSTR lpszStoreProvider, DWORD dwEncodingType, DWORD dwFlags, const void* pvPara)
{
    auto fn = Crypt32<PFN_CertOpenStore>(slotCertOpenStore, u"CertOpenStore");
    HCERTSTORE store = fn(lpszStoreProvider, dwEncodingType, 0, dwFlags, pvPara);
    if (!store) CheckCryptError(u"CertOpenStore");
    return store;
}

void CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_CertCloseStore>(slotCertCloseStore, u"CertCloseStore");
    if (!fn(hCertStore, dwFlags)) CheckCryptError(u"CertCloseStore");
}

void CertEnumSystemStoreLocation(void* pvArg, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum)
{
    auto fn = Crypt32<PFN_CertEnumSystemStoreLocation>(slotCertEnumSystemStoreLocation,
                                                       u"CertEnumSystemStoreLocation");
    if (!fn(0, pvArg, pfnEnum)) CheckCryptError(u"CertEnumSystemStoreLocation");
}

void CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                         PFN_CERT_ENUM_SYSTEM_STORE pfnEnum)
{
    auto fn = Crypt32<PFN_CertEnumSystemStore>(slotCertEnumSystemStore, u"CertEnumSystemStore");
    if (fn(dwFlags, pvSystemStoreLocationPara, pvArg, pfnEnum)) return;
    const LongWord code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_ACCESS_DENIED) return;
    CheckCryptError(u"CertEnumSystemStore");
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrevCertContext)
{
    auto fn = Crypt32<PFN_CertEnumCertificatesInStore>(slotCertEnumCertificatesInStore,
                                                       u"CertEnumCertificatesInStore");
    return fn(hCertStore, pPrevCertContext);
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext)
{
    auto fn = Crypt32<PFN_CertDuplicateCertificateContext>(slotCertDuplicateCertificateContext,
                                                           u"CertDuplicateCertificateContext");
    return fn(pCertContext);
}

void CertAddCertificateContextToStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pCertContext,
                                      DWORD dwAddDisposition, PCCERT_CONTEXT* ppStoreContext)
{
    auto fn = Crypt32<PFN_CertAddCertificateContextToStore>(slotCertAddCertificateContextToStore,
                                                            u"CertAddCertificateContextToStore");
    if (!fn(hCertStore, pCertContext, dwAddDisposition, ppStoreContext))
        CheckCryptError(u"CertAddCertificateContextToStore");
}

void CertAddSerializedElementToStore(HCERTSTORE hCertStore, const Byte* pbElement, DWORD cbElement,
                                     DWORD dwAddDisposition, DWORD dwContextTypeFlags, DWORD& pdwContextType,
                                     const void** ppvContext)
{
    auto fn = Crypt32<PFN_CertAddSerializedElementToStore>(slotCertAddSerializedElementToStore,
                                                           u"CertAddSerializedElementToStore");
    pdwContextType = 0;
    if (!fn(hCertStore, pbElement, cbElement, dwAddDisposition, 0, dwContextTypeFlags, &pdwContextType,
            ppvContext))
        CheckCryptError(u"CertAddSerializedElementToStore");
}

void CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                      const Byte* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition,
                                      PCCERT_CONTEXT* ppCertContext)
{
    auto fn = Crypt32<PFN_CertAddEncodedCertificateToStore>(slotCertAddEncodedCertificateToStore,
                                                            u"CertAddEncodedCertificateToStore");
    if (!fn(hCertStore, dwCertEncodingType, pbCertEncoded, cbCertEncoded, dwAddDisposition, ppCertContext))
        CheckCryptError(u"CertAddEncodedCertificateToStore");
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                          DWORD dwFindType, const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext)
{
    auto fn = Crypt32<PFN_CertFindCertificateInStore>(slotCertFindCertificateInStore,
                                                      u"CertFindCertificateInStore");
    PCCERT_CONTEXT found =
        fn(hCertStore, dwCertEncodingType, dwFindFlags, dwFindType, pvFindPara, pPrevCertContext);
    if (!found && GetLastError() != CRYPT_E_NOT_FOUND) CheckCryptError(u"CertFindCertificateInStore");
    return found;
}

void CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext)
{
    auto fn = Crypt32<PFN_CertDeleteCertificateFromStore>(slotCertDeleteCertificateFromStore,
                                                          u"CertDeleteCertificateFromStore");
    if (!fn(pCertContext)) CheckCryptError(u"CertDeleteCertificateFromStore");
}

PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                                  PCERT_INFO pCertId, bool ARaiseError)
{
    auto fn = Crypt32<PFN_CertGetSubjectCertificateFromStore>(slotCertGetSubjectCertificateFromStore,
                                                              u"CertGetSubjectCertificateFromStore");
    PCCERT_CONTEXT found = fn(hCertStore, dwCertEncodingType, pCertId);
    if (!found && ARaiseError) CheckCryptError(u"CertGetSubjectCertificateFromStore");
    return found;
}

String CertGetNameString(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara)
{
    auto fn = Crypt32<PFN_CertGetNameStringW>(slotCertGetNameString, u"CertGetNameStringW");
    return NameTwoCall(u"CertGetNameString", [&](char16_t* buffer, DWORD length) {
        return fn(pCertContext, dwType, dwFlags, pvTypePara, buffer, length);
    });
}

String CertNameToStr(DWORD dwCertEncodingType, const TCERT_NAME_BLOB& pName, DWORD dwStrType)
{
    auto fn = Crypt32<PFN_CertNameToStrW>(slotCertNameToStr, u"CertNameToStrW");
    return NameTwoCall(u"CertNameToStr", [&](char16_t* buffer, DWORD length) {
        return fn(dwCertEncodingType, &pName, dwStrType, buffer, length);
    });
}

Ref<IKzMemoryBuffer> CertStrToName(DWORD dwCertEncodingType, const String& pszX500, DWORD dwStrType)
{
    auto fn = Crypt32<PFN_CertStrToNameW>(slotCertStrToName, u"CertStrToNameW");
    return MemoryTwoCall(u"CertStrToName", [&](Byte* out, DWORD* size) {
        return fn(dwCertEncodingType, pszX500.c_str(), dwStrType, nullptr, out, size, nullptr);
    });
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const Byte* pbCertEncoded,
                                            DWORD cbCertEncoded)
{
    auto fn = Crypt32<PFN_CertCreateCertificateContext>(slotCertCreateCertificateContext,
                                                        u"CertCreateCertificateContext");
    PCCERT_CONTEXT context = fn(dwCertEncodingType, pbCertEncoded, cbCertEncoded);
    if (!context) CheckCryptError(u"CertCreateCertificateContext");
    return context;
}

void CertFreeCertificateContext(PCCERT_CONTEXT pCertContext)
{
    auto fn = Crypt32<PFN_CertFreeCertificateContext>(slotCertFreeCertificateContext,
                                                      u"CertFreeCertificateContext");
    if (!fn(pCertContext)) CheckCryptError(u"CertFreeCertificateContext");
}

TObjIds CertGetValidUsages(DWORD cCerts, PCCERT_CONTEXT* rghCerts, Integer& cNumOIDs)
{
    auto fn = Crypt32<PFN_CertGetValidUsages>(slotCertGetValidUsages, u"CertGetValidUsages");
    int count = 0;
    DWORD size = 0;
    cNumOIDs = 0;
    if (!fn(cCerts, rghCerts, &count, nullptr, &size)) CheckCryptError(u"CertGetValidUsages");
    cNumOIDs = count;
    if (count < 1) return {};
    // The system writes `count` pointers followed by the texts they point at.
    TKzCryptBuffer block(new Byte[size ? size : 1]());
    if (!fn(cCerts, rghCerts, &count, reinterpret_cast<char**>(block.get()), &size))
        CheckCryptError(u"CertGetValidUsages");
    cNumOIDs = count;
    char** oids = reinterpret_cast<char**>(block.get());
    TObjIds result;
    for (int i = 0; i < count; ++i)
        result.emplace_back(oids[i]);
    return result;
}

DWORD CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, void* pvData,
                                        DWORD cbData)
{
    auto fn = Crypt32<PFN_CertGetCertificateContextProperty>(slotCertGetCertificateContextProperty,
                                                             u"CertGetCertificateContextProperty");
    DWORD size = cbData;
    if (fn(pCertContext, dwPropId, pvData, &size)) return size;
    if (GetLastError() == CRYPT_E_NOT_FOUND) return 0;
    CheckCryptError(u"CertGetCertificateContextProperty");
    return size;
}

TKzCryptBuffer CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD& pcbData)
{
    auto fn = Crypt32<PFN_CertGetCertificateContextProperty>(slotCertGetCertificateContextProperty,
                                                             u"CertGetCertificateContextProperty");
    pcbData = 0;
    if (!fn(pCertContext, dwPropId, nullptr, &pcbData)) {
        const bool absent = GetLastError() == CRYPT_E_NOT_FOUND;
        pcbData = 0;
        if (!absent) CheckCryptError(u"CertGetCertificateContextProperty");
        return nullptr;
    }
    if (pcbData == 0) return nullptr;
    TKzCryptBuffer value(new Byte[pcbData]());
    if (!fn(pCertContext, dwPropId, value.get(), &pcbData))
        CheckCryptError(u"CertGetCertificateContextProperty");
    return value;
}

void CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData)
{
    auto fn = Crypt32<PFN_CertSetCertificateContextProperty>(slotCertSetCertificateContextProperty,
                                                             u"CertSetCertificateContextProperty");
    if (!fn(pCertContext, dwPropId, dwFlags, pvData)) CheckCryptError(u"CertSetCertificateContextProperty");
}

PCCERT_CONTEXT CertCreateSelfSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                             TCERT_NAME_BLOB& pSubjectIssuerBlob, DWORD dwFlags,
                                             PCRYPT_KEY_PROV_INFO pKeyProvInfo,
                                             PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm,
                                             PSYSTEMTIME pStartTime, PSYSTEMTIME pEndTime,
                                             PCERT_EXTENSIONS pExtensions)
{
    auto fn = Crypt32<PFN_CertCreateSelfSignCertificate>(slotCertCreateSelfSignCertificate,
                                                         u"CertCreateSelfSignCertificate");
    PCCERT_CONTEXT context = fn(hCryptProvOrNCryptKey, &pSubjectIssuerBlob, dwFlags, pKeyProvInfo,
                                pSignatureAlgorithm, pStartTime, pEndTime, pExtensions);
    if (!context) CheckCryptError(u"CertCreateSelfSignCertificate");
    return context;
}

bool CertVerifySubjectCertificateContext(PCCERT_CONTEXT pSubject, PCCERT_CONTEXT pIssuer, DWORD& pdwFlags)
{
    auto fn = Crypt32<PFN_CertVerifySubjectCertificateContext>(slotCertVerifySubjectCertificateContext,
                                                               u"CertVerifySubjectCertificateContext");
    if (!fn(pSubject, pIssuer, &pdwFlags)) {
        CheckCryptError(u"CertVerifySubjectCertificateContext");
        return false;
    }
    return pdwFlags == 0;
}

bool CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT pCert, DWORD dwFlags,
                                       HCRYPTPROV_OR_NCRYPT_KEY_HANDLE& phCryptProvOrNCryptKey,
                                       DWORD& pdwKeySpec, BOOL& pfCallerFreeProvOrNCryptKey)
{
    auto fn = Crypt32<PFN_CryptAcquireCertificatePrivateKey>(slotCryptAcquireCertificatePrivateKey,
                                                             u"CryptAcquireCertificatePrivateKey");
    if (fn(pCert, dwFlags, nullptr, &phCryptProvOrNCryptKey, &pdwKeySpec, &pfCallerFreeProvOrNCryptKey))
        return true;
    if (GetLastError() == CRYPT_E_NO_KEY_PROPERTY) return false;
    CheckCryptError(u"CryptAcquireCertificatePrivateKey");
    return false;
}

PCCERT_CHAIN_CONTEXT CertGetCertificateChain(HCERTCHAINENGINE hChainEngine, PCCERT_CONTEXT pCertContext,
                                             PFILETIME pTime, HCERTSTORE hAdditionalStore,
                                             PCERT_CHAIN_PARA pChainPara, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_CertGetCertificateChain>(slotCertGetCertificateChain, u"CertGetCertificateChain");
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!fn(hChainEngine, pCertContext, pTime, hAdditionalStore, pChainPara, dwFlags, nullptr, &chain))
        CheckCryptError(u"CertGetCertificateChain");
    return chain;
}

void CertFreeCertificateChain(PCCERT_CHAIN_CONTEXT pChainContext)
{
    Crypt32<PFN_CertFreeCertificateChain>(slotCertFreeCertificateChain,
                                          u"CertFreeCertificateChain")(pChainContext);
}

} // namespace kz
