// Object identifiers, public-key records, key import and certificate signing of "Crypt32.dll", and
// the object query.
#include "Binding.h"

namespace kz {

namespace {

using namespace wincrypt;

using PFN_CryptFindOIDInfo = PCCRYPT_OID_INFO(KZ_WINAPI*)(DWORD, const void*, DWORD);
using PFN_CertAlgIdToOID = LPCSTR(KZ_WINAPI*)(DWORD);
using PFN_CryptExportPublicKeyInfo = BOOL(KZ_WINAPI*)(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE, DWORD, DWORD,
                                                      PCERT_PUBLIC_KEY_INFO, DWORD*);
using PFN_CryptExportPublicKeyInfoEx = BOOL(KZ_WINAPI*)(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE, DWORD, DWORD, LPCSTR,
                                                        DWORD, void*, PCERT_PUBLIC_KEY_INFO, DWORD*);
using PFN_CryptImportPKCS8 = BOOL(KZ_WINAPI*)(TCRYPT_PKCS8_IMPORT_PARAMS, DWORD, HCRYPTPROV*, void*);
using PFN_CryptImportPublicKeyInfo = BOOL(KZ_WINAPI*)(HCRYPTPROV, DWORD, PCERT_PUBLIC_KEY_INFO, HCRYPTKEY*);
using PFN_CryptImportPublicKeyInfoEx2 = BOOL(KZ_WINAPI*)(DWORD, PCERT_PUBLIC_KEY_INFO, DWORD, void*,
                                                         BCRYPT_KEY_HANDLE*);
using PFN_CryptSignCertificate = BOOL(KZ_WINAPI*)(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE, DWORD, DWORD, const Byte*,
                                                  DWORD, PCRYPT_ALGORITHM_IDENTIFIER, const void*, Byte*,
                                                  DWORD*);
using PFN_CryptSignAndEncodeCertificate = BOOL(KZ_WINAPI*)(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE, DWORD, DWORD,
                                                           LPCSTR, const void*, PCRYPT_ALGORITHM_IDENTIFIER,
                                                           const void*, Byte*, DWORD*);
using PFN_CryptQueryObject = BOOL(KZ_WINAPI*)(DWORD, const void*, DWORD, DWORD, DWORD, DWORD*, DWORD*, DWORD*,
                                              HCERTSTORE*, HCRYPTMSG*, const void**);

} // namespace

PCCRYPT_OID_INFO CryptFindOIDInfo(DWORD dwKeyType, const void* pvKey, DWORD dwGroupId)
{
    return Crypt32<PFN_CryptFindOIDInfo>(slotCryptFindOIDInfo, u"CryptFindOIDInfo")(dwKeyType, pvKey,
                                                                                    dwGroupId);
}

LPCSTR CertAlgIdToOID(DWORD dwAlgId)
{
    auto fn = Crypt32<PFN_CertAlgIdToOID>(slotCertAlgIdToOID, u"CertAlgIdToOID");
    LPCSTR oid = fn(dwAlgId);
    if (!oid)
        throw EKzCryptException::CreateFmt(u"Failed to get the Object Identifier for AlgID: %d!",
                                           {static_cast<Integer>(dwAlgId)},
                                           static_cast<Integer>(CRYPT_E_UNKNOWN_ALGO));
    return oid;
}

DWORD CryptExportPublicKeyInfo(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv, DWORD dwKeySpec,
                               DWORD dwCertEncodingType, PCERT_PUBLIC_KEY_INFO pInfo, DWORD cbInfo)
{
    auto fn =
        Crypt32<PFN_CryptExportPublicKeyInfo>(slotCryptExportPublicKeyInfo, u"CryptExportPublicKeyInfo");
    DWORD size = cbInfo;
    if (!fn(hCryptProv, dwKeySpec, dwCertEncodingType, pInfo, &size))
        CheckCryptError(u"CryptExportPublicKeyInfo");
    return size;
}

TKzCryptBuffer CryptExportPublicKeyInfoEx(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProv, DWORD dwKeySpec,
                                          DWORD dwCertEncodingType, LPCSTR pszPublicKeyObjId, DWORD dwFlags,
                                          DWORD& pcbInfo)
{
    auto fn = Crypt32<PFN_CryptExportPublicKeyInfoEx>(slotCryptExportPublicKeyInfoEx,
                                                      u"CryptExportPublicKeyInfoEx");
    return AllocatedTwoCall(
        u"CryptExportPublicKeyInfoEx", pcbInfo,
        [&](Byte* out, DWORD* size) {
            return fn(hCryptProv, dwKeySpec, dwCertEncodingType, pszPublicKeyObjId, dwFlags, nullptr,
                      reinterpret_cast<PCERT_PUBLIC_KEY_INFO>(out), size);
        },
        true);
}

void CryptImportPKCS8(TCRYPT_PKCS8_IMPORT_PARAMS sImportParams, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_CryptImportPKCS8>(slotCryptImportPKCS8, u"CryptImportPKCS8");
    if (!fn(sImportParams, dwFlags, nullptr, nullptr)) CheckCryptError(u"CryptImportPKCS8");
}

HCRYPTKEY CryptImportPublicKeyInfo(HCRYPTPROV hCryptProv, DWORD dwCertEncodingType,
                                   PCERT_PUBLIC_KEY_INFO pInfo)
{
    auto fn =
        Crypt32<PFN_CryptImportPublicKeyInfo>(slotCryptImportPublicKeyInfo, u"CryptImportPublicKeyInfo");
    HCRYPTKEY key = 0;
    if (!fn(hCryptProv, dwCertEncodingType, pInfo, &key)) CheckCryptError(u"CryptImportPublicKeyInfo");
    return key;
}

BCRYPT_KEY_HANDLE CryptImportPublicKeyInfoEx2(DWORD dwCertEncodingType, PCERT_PUBLIC_KEY_INFO pInfo,
                                              DWORD dwFlags, void* pvAuxInfo)
{
    auto fn = Crypt32<PFN_CryptImportPublicKeyInfoEx2>(slotCryptImportPublicKeyInfoEx2,
                                                       u"CryptImportPublicKeyInfoEx2");
    BCRYPT_KEY_HANDLE key = nullptr;
    if (!fn(dwCertEncodingType, pInfo, dwFlags, pvAuxInfo, &key))
        CheckCryptError(u"CryptImportPublicKeyInfoEx2");
    return key;
}

Ref<IKzMemoryBuffer> CryptSignCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                          DWORD dwKeySpec, DWORD dwCertEncodingType,
                                          const Byte* pbEncodedToBeSigned, DWORD cbEncodedToBeSigned,
                                          PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm)
{
    auto fn = Crypt32<PFN_CryptSignCertificate>(slotCryptSignCertificate, u"CryptSignCertificate");
    return MemoryTwoCall(u"CryptSignCertificate", [&](Byte* out, DWORD* size) {
        return fn(hCryptProvOrNCryptKey, dwKeySpec, dwCertEncodingType, pbEncodedToBeSigned,
                  cbEncodedToBeSigned, pSignatureAlgorithm, nullptr, out, size);
    });
}

TKzCryptBuffer CryptSignAndEncodeCertificate(HCRYPTPROV_OR_NCRYPT_KEY_HANDLE hCryptProvOrNCryptKey,
                                             DWORD dwKeySpec, DWORD dwCertEncodingType, LPCSTR lpszStructType,
                                             const void* pvStructInfo,
                                             PCRYPT_ALGORITHM_IDENTIFIER pSignatureAlgorithm,
                                             DWORD& pcbEncoded)
{
    auto fn = Crypt32<PFN_CryptSignAndEncodeCertificate>(slotCryptSignAndEncodeCertificate,
                                                         u"CryptSignAndEncodeCertificate");
    return AllocatedTwoCall(
        u"CryptSignAndEncodeCertificate", pcbEncoded,
        [&](Byte* out, DWORD* size) {
            return fn(hCryptProvOrNCryptKey, dwKeySpec, dwCertEncodingType, lpszStructType, pvStructInfo,
                      pSignatureAlgorithm, nullptr, out, size);
        },
        true);
}

bool CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                      DWORD dwExpectedFormatTypeFlags, DWORD dwFlags, DWORD& pdwMsgAndCertEncodingType,
                      DWORD& pdwContentType, DWORD& pdwFormatType, HCERTSTORE& phCertStore, HCRYPTMSG& phMsg,
                      const void** ppvContext)
{
    auto fn = Crypt32<PFN_CryptQueryObject>(slotCryptQueryObject, u"CryptQueryObject");
    return fn(dwObjectType, pvObject, dwExpectedContentTypeFlags, dwExpectedFormatTypeFlags, dwFlags,
              &pdwMsgAndCertEncodingType, &pdwContentType, &pdwFormatType, &phCertStore, &phMsg,
              ppvContext) != 0;
}

} // namespace kz
