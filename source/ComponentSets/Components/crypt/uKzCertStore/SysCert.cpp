#include "SysCert.h"

#include "../uKzWinCrypt/Binding.h"

#include <kz/rtl/System.h>

namespace kz::capi::sys {

namespace {

using wincrypt::libCrypt32;

// Slots 30 to 39 of the module's table; the rest are bound afresh on every call, which is as safe
// across KzUnInitializeCrypt as a slot and costs one symbol lookup.
enum TStoreSlot : int
{
    slotOpenStore = 30,
    slotCloseStore,
    slotEnumCertificates,
    slotAddEncoded,
    slotCreateContext,
    slotFreeContext,
    slotFindCertificate,
    slotGetProperty,
    slotSetProperty,
    slotNameToStr,
    slotStoreEnd
};
static_assert(slotStoreEnd == 40);

template <class F>
F Slot(TStoreSlot slot, const char16_t* name)
{
    return wincrypt::BoundCrypt<F>(libCrypt32, slot, name);
}

template <class F>
F Unslotted(const char16_t* name)
{
    std::atomic<void*> slot{nullptr};
    wincrypt::BindCryptProc(libCrypt32, slot, name);
    return reinterpret_cast<F>(slot.load());
}

using PFN_CertOpenStore = HCERTSTORE(KZ_WINAPI*)(NativeUInt, DWORD, HCRYPTPROV, DWORD, const void*);
using PFN_CertOpenSystemStoreW = HCERTSTORE(KZ_WINAPI*)(HCRYPTPROV, LPCWSTR);
using PFN_CertCloseStore = BOOL(KZ_WINAPI*)(HCERTSTORE, DWORD);
using PFN_CertEnum = PCCERT_CONTEXT(KZ_WINAPI*)(HCERTSTORE, PCCERT_CONTEXT);
using PFN_CertAddEncoded = BOOL(KZ_WINAPI*)(HCERTSTORE, DWORD, const Byte*, DWORD, DWORD, PCCERT_CONTEXT*);
using PFN_CertCreate = PCCERT_CONTEXT(KZ_WINAPI*)(DWORD, const Byte*, DWORD);
using PFN_CertFree = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertFind = PCCERT_CONTEXT(KZ_WINAPI*)(HCERTSTORE, DWORD, DWORD, DWORD, const void*, PCCERT_CONTEXT);
using PFN_CertGetProp = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, void*, DWORD*);
using PFN_CertSetProp = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT, DWORD, DWORD, const void*);
using PFN_CertNameToStrW = DWORD(KZ_WINAPI*)(DWORD, const TCRYPTOAPI_BLOB*, DWORD, char16_t*, DWORD);
using PFN_CertDelete = BOOL(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertDuplicate = PCCERT_CONTEXT(KZ_WINAPI*)(PCCERT_CONTEXT);
using PFN_CertEnumLocations = BOOL(KZ_WINAPI*)(DWORD, void*, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION);
using PFN_PFXImport = HCERTSTORE(KZ_WINAPI*)(TCRYPTOAPI_BLOB*, LPCWSTR, DWORD);
using PFN_PFXExport = BOOL(KZ_WINAPI*)(HCERTSTORE, TCRYPTOAPI_BLOB*, LPCWSTR, void*, DWORD);
using PFN_GetMessageCertificates = HCERTSTORE(KZ_WINAPI*)(DWORD, HCRYPTPROV, DWORD, const Byte*, DWORD);
using PFN_SignMessage = BOOL(KZ_WINAPI*)(TCRYPT_SIGN_MESSAGE_PARA*, BOOL, DWORD, const Byte**, DWORD*, Byte*,
                                         DWORD*);
using PFN_VerifyMessage = BOOL(KZ_WINAPI*)(TCRYPT_VERIFY_MESSAGE_PARA*, DWORD, const Byte*, DWORD, Byte*,
                                           DWORD*, PCCERT_CONTEXT*);
using PFN_VerifyDetached = BOOL(KZ_WINAPI*)(TCRYPT_VERIFY_MESSAGE_PARA*, DWORD, const Byte*, DWORD, DWORD,
                                            const Byte**, DWORD*, PCCERT_CONTEXT*);
using PFN_SignerCount = std::int32_t(KZ_WINAPI*)(DWORD, const Byte*, DWORD);
using PFN_EncryptMessage = BOOL(KZ_WINAPI*)(TCRYPT_ENCRYPT_MESSAGE_PARA*, DWORD, PCCERT_CONTEXT*, const Byte*,
                                            DWORD, Byte*, DWORD*);
using PFN_DecryptMessage = BOOL(KZ_WINAPI*)(TCRYPT_DECRYPT_MESSAGE_PARA*, const Byte*, DWORD, Byte*, DWORD*,
                                            PCCERT_CONTEXT*);

/// The allocated two-call shape: `call(buffer, size)` once for the size and once into a buffer.
template <class Call>
TKzCryptBuffer TwoCall(const char16_t* name, DWORD& size, Call&& call)
{
    size = 0;
    if (!call(nullptr, &size)) CheckCryptError(name);
    TKzCryptBuffer buffer(new Byte[size ? size : 1]);
    if (!call(buffer.get(), &size)) CheckCryptError(name);
    return buffer;
}

using PFN_CertEnumStores = BOOL(KZ_WINAPI*)(DWORD, void*, void*, PFN_CERT_ENUM_SYSTEM_STORE);

constexpr LongWord ERROR_FILE_NOT_FOUND = 2;
constexpr LongWord ERROR_ACCESS_DENIED = 5;

} // namespace

HCERTSTORE CertOpenStore(NativeUInt lpszStoreProvider, DWORD dwEncodingType, DWORD dwFlags,
                         const void* pvPara)
{
    auto fn = Slot<PFN_CertOpenStore>(slotOpenStore, u"CertOpenStore");
    HCERTSTORE store = fn(lpszStoreProvider, dwEncodingType, 0, dwFlags, pvPara);
    if (!store) CheckCryptError(u"CertOpenStore");
    return store;
}

HCERTSTORE CertOpenSystemStore(const String& SubsystemProtocol, HCRYPTPROV hProv)
{
    auto fn = Unslotted<PFN_CertOpenSystemStoreW>(u"CertOpenSystemStoreW");
    HCERTSTORE store = fn(hProv, SubsystemProtocol.c_str());
    if (!store) CheckCryptError(u"CertOpenSystemStore");
    return store;
}

void CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags)
{
    auto fn = Slot<PFN_CertCloseStore>(slotCloseStore, u"CertCloseStore");
    if (!fn(hCertStore, dwFlags)) CheckCryptError(u"CertCloseStore");
}

PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT pPrev)
{
    return Slot<PFN_CertEnum>(slotEnumCertificates, u"CertEnumCertificatesInStore")(hCertStore, pPrev);
}

void CertAddEncodedCertificateToStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                      const Byte* pbCertEncoded, DWORD cbCertEncoded, DWORD dwAddDisposition,
                                      PCCERT_CONTEXT* ppCertContext)
{
    auto fn = Slot<PFN_CertAddEncoded>(slotAddEncoded, u"CertAddEncodedCertificateToStore");
    if (!fn(hCertStore, dwCertEncodingType, pbCertEncoded, cbCertEncoded, dwAddDisposition, ppCertContext))
        CheckCryptError(u"CertAddEncodedCertificateToStore");
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD dwCertEncodingType, const Byte* pbCertEncoded,
                                            DWORD cbCertEncoded)
{
    auto fn = Slot<PFN_CertCreate>(slotCreateContext, u"CertCreateCertificateContext");
    PCCERT_CONTEXT context = fn(dwCertEncodingType, pbCertEncoded, cbCertEncoded);
    if (!context) CheckCryptError(u"CertCreateCertificateContext");
    return context;
}

void CertFreeCertificateContext(PCCERT_CONTEXT pCertContext)
{
    auto fn = Slot<PFN_CertFree>(slotFreeContext, u"CertFreeCertificateContext");
    if (!fn(pCertContext)) CheckCryptError(u"CertFreeCertificateContext");
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType, DWORD dwFindFlags,
                                          DWORD dwFindType, const void* pvFindPara, PCCERT_CONTEXT pPrev)
{
    auto fn = Slot<PFN_CertFind>(slotFindCertificate, u"CertFindCertificateInStore");
    PCCERT_CONTEXT found = fn(hCertStore, dwCertEncodingType, dwFindFlags, dwFindType, pvFindPara, pPrev);
    if (!found && GetLastError() != CRYPT_E_NOT_FOUND) CheckCryptError(u"CertFindCertificateInStore");
    return found;
}

TBytes CertGetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId)
{
    auto fn = Slot<PFN_CertGetProp>(slotGetProperty, u"CertGetCertificateContextProperty");
    DWORD size = 0;
    if (!fn(pCertContext, dwPropId, nullptr, &size)) {
        if (GetLastError() != CRYPT_E_NOT_FOUND) CheckCryptError(u"CertGetCertificateContextProperty");
        return {};
    }
    TBytes value(size, 0);
    if (size == 0) return value;
    if (!fn(pCertContext, dwPropId, value.data(), &size)) {
        CheckCryptError(u"CertGetCertificateContextProperty");
        return {};
    }
    value.resize(size);
    return value;
}

void CertSetCertificateContextProperty(PCCERT_CONTEXT pCertContext, DWORD dwPropId, DWORD dwFlags,
                                       const void* pvData)
{
    auto fn = Slot<PFN_CertSetProp>(slotSetProperty, u"CertSetCertificateContextProperty");
    if (!fn(pCertContext, dwPropId, dwFlags, pvData)) CheckCryptError(u"CertSetCertificateContextProperty");
}

String CertNameToStr(DWORD dwCertEncodingType, const TCRYPTOAPI_BLOB& pName, DWORD dwStrType)
{
    auto fn = Slot<PFN_CertNameToStrW>(slotNameToStr, u"CertNameToStrW");
    DWORD length = fn(dwCertEncodingType, &pName, dwStrType, nullptr, 0);
    if (length == 0) CheckCryptError(u"CertNameToStr");
    String name(length, u'\0');
    length = fn(dwCertEncodingType, &pName, dwStrType, name.data(), length);
    if (length == 0) CheckCryptError(u"CertNameToStr");
    name.resize(length > 0 ? length - 1 : 0);
    return name;
}

void CertDeleteCertificateFromStore(PCCERT_CONTEXT pCertContext)
{
    auto fn = Unslotted<PFN_CertDelete>(u"CertDeleteCertificateFromStore");
    if (!fn(pCertContext)) CheckCryptError(u"CertDeleteCertificateFromStore");
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT pCertContext)
{
    return Unslotted<PFN_CertDuplicate>(u"CertDuplicateCertificateContext")(pCertContext);
}

void CertEnumSystemStoreLocation(void* pvArg, PFN_CERT_ENUM_SYSTEM_STORE_LOCATION pfnEnum)
{
    auto fn = Unslotted<PFN_CertEnumLocations>(u"CertEnumSystemStoreLocation");
    if (!fn(0, pvArg, pfnEnum)) CheckCryptError(u"CertEnumSystemStoreLocation");
}

void CertEnumSystemStore(DWORD dwFlags, void* pvSystemStoreLocationPara, void* pvArg,
                         PFN_CERT_ENUM_SYSTEM_STORE pfnEnum)
{
    auto fn = Unslotted<PFN_CertEnumStores>(u"CertEnumSystemStore");
    if (fn(dwFlags, pvSystemStoreLocationPara, pvArg, pfnEnum)) return;
    LongWord error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_ACCESS_DENIED)
        CheckCryptError(u"CertEnumSystemStore");
}

HCERTSTORE PFXImportCertStore(const TCRYPTOAPI_BLOB& pPFX, const String& szPassword, DWORD dwFlags)
{
    auto fn = Unslotted<PFN_PFXImport>(u"PFXImportCertStore");
    TCRYPTOAPI_BLOB blob = pPFX;
    HCERTSTORE store = fn(&blob, szPassword.empty() ? nullptr : szPassword.c_str(), dwFlags);
    if (!store) CheckCryptError(u"PFXImportCertStore");
    return store;
}

TBytes PFXExportCertStoreEx(HCERTSTORE hStore, const String& szPassword, DWORD dwFlags)
{
    auto fn = Unslotted<PFN_PFXExport>(u"PFXExportCertStoreEx");
    TCRYPTOAPI_BLOB blob{0, nullptr};
    if (!fn(hStore, &blob, szPassword.c_str(), nullptr, dwFlags)) CheckCryptError(u"PFXExportCertStoreEx");
    TBytes bytes(blob.cbData);
    blob.pbData = bytes.data();
    if (!fn(hStore, &blob, szPassword.c_str(), nullptr, dwFlags)) CheckCryptError(u"PFXExportCertStoreEx");
    bytes.resize(blob.cbData);
    return bytes;
}

HCERTSTORE CryptGetMessageCertificates(DWORD dwMsgAndCertEncodingType, DWORD dwFlags,
                                       const Byte* pbSignedBlob, DWORD cbSignedBlob)
{
    auto fn = Unslotted<PFN_GetMessageCertificates>(u"CryptGetMessageCertificates");
    HCERTSTORE store = fn(dwMsgAndCertEncodingType, 0, dwFlags, pbSignedBlob, cbSignedBlob);
    if (!store) CheckCryptError(u"CryptGetMessageCertificates");
    return store;
}

TKzCryptBuffer CryptSignMessage(TCRYPT_SIGN_MESSAGE_PARA* pSignPara, BOOL fDetachedSignature,
                                DWORD cToBeSigned, const Byte* rgpbToBeSigned[], DWORD rgcbToBeSigned[],
                                DWORD& pcbSignedBlob)
{
    auto fn = Unslotted<PFN_SignMessage>(u"CryptSignMessage");
    return TwoCall(u"CryptSignMessage", pcbSignedBlob, [&](Byte* out, DWORD* size) {
        return fn(pSignPara, fDetachedSignature, cToBeSigned, rgpbToBeSigned, rgcbToBeSigned, out, size);
    });
}

TKzCryptBuffer CryptVerifyMessageSignature(TCRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
                                           const Byte* pbSignedBlob, DWORD cbSignedBlob, DWORD& pcbDecoded,
                                           PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Unslotted<PFN_VerifyMessage>(u"CryptVerifyMessageSignature");
    // The signer's certificate is asked for on the second call only, so that it is made once.
    return TwoCall(u"CryptVerifyMessageSignature", pcbDecoded, [&](Byte* out, DWORD* size) {
        return fn(pVerifyPara, dwSignerIndex, pbSignedBlob, cbSignedBlob, out, size,
                  out ? ppSignerCert : nullptr);
    });
}

bool CryptVerifyDetachedMessageSignature(TCRYPT_VERIFY_MESSAGE_PARA* pVerifyPara, DWORD dwSignerIndex,
                                         const Byte* pbDetachedSignBlob, DWORD cbDetachedSignBlob,
                                         DWORD cToBeSigned, const Byte* rgpbToBeSigned[],
                                         DWORD rgcbToBeSigned[], PCCERT_CONTEXT* ppSignerCert)
{
    auto fn = Unslotted<PFN_VerifyDetached>(u"CryptVerifyDetachedMessageSignature");
    return fn(pVerifyPara, dwSignerIndex, pbDetachedSignBlob, cbDetachedSignBlob, cToBeSigned, rgpbToBeSigned,
              rgcbToBeSigned, ppSignerCert) != 0;
}

Integer CryptGetMessageSignerCount(DWORD dwMsgEncodingType, const Byte* pbSignedBlob, DWORD cbSignedBlob)
{
    auto fn = Unslotted<PFN_SignerCount>(u"CryptGetMessageSignerCount");
    std::int32_t count = fn(dwMsgEncodingType, pbSignedBlob, cbSignedBlob);
    if (count == -1) CheckCryptError(u"CryptGetMessageSignerCount");
    return count;
}

TKzCryptBuffer CryptEncryptMessage(TCRYPT_ENCRYPT_MESSAGE_PARA* pEncryptPara, DWORD cRecipientCert,
                                   PCCERT_CONTEXT rgpRecipientCert[], const Byte* pbToBeEncrypted,
                                   DWORD cbToBeEncrypted, DWORD& pcbEncryptedBlob)
{
    auto fn = Unslotted<PFN_EncryptMessage>(u"CryptEncryptMessage");
    return TwoCall(u"CryptEncryptMessage", pcbEncryptedBlob, [&](Byte* out, DWORD* size) {
        return fn(pEncryptPara, cRecipientCert, rgpRecipientCert, pbToBeEncrypted, cbToBeEncrypted, out,
                  size);
    });
}

TKzCryptBuffer CryptDecryptMessage(TCRYPT_DECRYPT_MESSAGE_PARA* pDecryptPara, const Byte* pbEncryptedBlob,
                                   DWORD cbEncryptedBlob, DWORD& pcbDecrypted, PCCERT_CONTEXT* ppXchgCert)
{
    auto fn = Unslotted<PFN_DecryptMessage>(u"CryptDecryptMessage");
    return TwoCall(u"CryptDecryptMessage", pcbDecrypted, [&](Byte* out, DWORD* size) {
        return fn(pDecryptPara, pbEncryptedBlob, cbEncryptedBlob, out, size, out ? ppXchgCert : nullptr);
    });
}

} // namespace kz::capi::sys
