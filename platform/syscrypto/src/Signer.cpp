// The signer functions: memory blobs are signed as detached PKCS #7 messages. Signing executables and time
// stamping need the system's subject packages and a time-stamp service, which this platform does not have.

#include "WinCert.h"

#include <kz/rtl/System.h>

#include <cstring>
#include <vector>

namespace kz::cng {
namespace {

const char* HashOid(DWORD algid)
{
    switch (algid) {
    case 0x8003:
        return "1.2.840.113549.2.5"; // MD5
    case 0x8004:
        return "1.3.14.3.2.26"; // SHA-1
    case 0x800C:
        return "2.16.840.1.101.3.4.2.1"; // SHA-256
    case 0x800D:
        return "2.16.840.1.101.3.4.2.2"; // SHA-384
    case 0x800E:
        return "2.16.840.1.101.3.4.2.3"; // SHA-512
    default:
        return nullptr;
    }
}

HRESULT FromLastError()
{
    const DWORD code = kz::GetLastError();
    if (code == 0) return static_cast<HRESULT>(0x80004005); // E_FAIL
    return (code & 0x80000000u) != 0 ? static_cast<HRESULT>(code)
                                     : static_cast<HRESULT>(0x80070000u | (code & 0xFFFF));
}

} // namespace

extern "C" {

HRESULT KZ_WINAPI SignerSignEx(DWORD dwFlags, SIGNER_SUBJECT_INFO* pSubjectInfo, SIGNER_CERT* pSignerCert,
                               SIGNER_SIGNATURE_INFO* pSignatureInfo, void* pProviderInfo,
                               LPCWSTR pwszHttpTimeStamp, void* psRequest, void* pSipData,
                               SIGNER_CONTEXT** ppSignerContext)
{
    (void)dwFlags;
    (void)pProviderInfo;
    (void)psRequest;
    (void)pSipData;
    if (ppSignerContext != nullptr) *ppSignerContext = nullptr;
    if (pSubjectInfo == nullptr || pSignerCert == nullptr || pSignatureInfo == nullptr)
        return E_INVALID_ARGUMENT;
    if (pwszHttpTimeStamp != nullptr && *pwszHttpTimeStamp != 0) return E_NOTSUPPORTED;
    if (pSubjectInfo->dwSubjectChoice != SIGNER_SUBJECT_BLOB ||
        pSignerCert->dwCertChoice != SIGNER_CERT_STORE)
        return E_NOTSUPPORTED;
    const SIGNER_BLOB_INFO* blob = pSubjectInfo->pSignerBlobInfo;
    const SIGNER_CERT_STORE_INFO* store = pSignerCert->pCertStoreInfo;
    const char* hash = HashOid(pSignatureInfo->algidHash);
    if (blob == nullptr || store == nullptr || store->pSigningCert == nullptr) return E_INVALID_ARGUMENT;
    if (hash == nullptr) return E_NOTSUPPORTED;

    PCCERT_CONTEXT certs[] = {store->pSigningCert};
    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = store->pSigningCert;
    para.HashAlgorithm.pszObjId = const_cast<char*>(hash);
    para.cMsgCert = 1;
    para.rgpMsgCert = certs;
    const uint8_t* pieces[] = {blob->pbBlob};
    DWORD sizes[] = {blob->cbBlob};
    DWORD size = 0;
    if (!CryptSignMessage(&para, 1, 1, pieces, sizes, nullptr, &size)) return FromLastError();
    auto* context = static_cast<SIGNER_CONTEXT*>(kz::LocalAlloc(0x40, sizeof(SIGNER_CONTEXT) + size));
    if (context == nullptr) return static_cast<HRESULT>(0x8007000E); // E_OUTOFMEMORY
    context->cbSize = sizeof(SIGNER_CONTEXT);
    context->pbBlob = reinterpret_cast<uint8_t*>(context + 1);
    if (!CryptSignMessage(&para, 1, 1, pieces, sizes, context->pbBlob, &size)) {
        const HRESULT failure = FromLastError();
        kz::LocalFree(context);
        return failure;
    }
    context->cbBlob = size;
    if (ppSignerContext != nullptr)
        *ppSignerContext = context;
    else
        kz::LocalFree(context);
    return S_OK;
}

HRESULT KZ_WINAPI SignerTimeStampEx(DWORD dwFlags, SIGNER_SUBJECT_INFO* pSubjectInfo,
                                    LPCWSTR pwszHttpTimeStamp, void* psRequest, void* pSipData,
                                    SIGNER_CONTEXT** ppSignerContext)
{
    (void)dwFlags;
    (void)pSubjectInfo;
    (void)pwszHttpTimeStamp;
    (void)psRequest;
    (void)pSipData;
    if (ppSignerContext != nullptr) *ppSignerContext = nullptr;
    return E_NOTSUPPORTED;
}

HRESULT KZ_WINAPI SignerFreeSignerContext(SIGNER_CONTEXT* pSignerContext)
{
    kz::LocalFree(pSignerContext);
    return S_OK;
}

} // extern "C"

} // namespace kz::cng
