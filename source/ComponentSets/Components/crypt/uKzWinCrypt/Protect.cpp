// Data protection and PFX files of "Crypt32.dll".
#include "Binding.h"

namespace kz {

namespace {

using namespace wincrypt;

using PFN_CryptProtectData = BOOL(KZ_WINAPI*)(PCRYPT_DATA_BLOB, LPCWSTR, PCRYPT_DATA_BLOB, void*,
                                              PCRYPTPROTECT_PROMPTSTRUCT, DWORD, PCRYPT_DATA_BLOB);
using PFN_CryptUnprotectData = BOOL(KZ_WINAPI*)(PCRYPT_DATA_BLOB, LPWSTR*, PCRYPT_DATA_BLOB, void*,
                                                PCRYPTPROTECT_PROMPTSTRUCT, DWORD, PCRYPT_DATA_BLOB);
using PFN_PFXImportCertStore = HCERTSTORE(KZ_WINAPI*)(PCRYPT_DATA_BLOB, LPCWSTR, DWORD);
using PFN_PFXExportCertStoreEx = BOOL(KZ_WINAPI*)(HCERTSTORE, PCRYPT_DATA_BLOB, LPCWSTR, void*, DWORD);

} // namespace

TCRYPT_DATA_BLOB CryptProtectData(PCRYPT_DATA_BLOB pDataIn, LPCWSTR szDataDescr,
                                  PCRYPT_DATA_BLOB pOptionalEntropy, PCRYPTPROTECT_PROMPTSTRUCT pPromptStruct,
                                  DWORD dwFlags)
{
    auto fn = Crypt32<PFN_CryptProtectData>(slotCryptProtectData, u"CryptProtectData");
    TCRYPT_DATA_BLOB out{0, nullptr};
    if (!fn(pDataIn, szDataDescr, pOptionalEntropy, nullptr, pPromptStruct, dwFlags, &out))
        CheckCryptError(u"CryptProtectData");
    return out;
}

TCRYPT_DATA_BLOB CryptUnprotectData(PCRYPT_DATA_BLOB pDataIn, LPWSTR* ppszDataDescr,
                                    PCRYPT_DATA_BLOB pOptionalEntropy,
                                    PCRYPTPROTECT_PROMPTSTRUCT pPromptStruct, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_CryptUnprotectData>(slotCryptUnprotectData, u"CryptUnprotectData");
    TCRYPT_DATA_BLOB out{0, nullptr};
    if (!fn(pDataIn, ppszDataDescr, pOptionalEntropy, nullptr, pPromptStruct, dwFlags, &out))
        CheckCryptError(u"CryptUnprotectData");
    return out;
}

HCERTSTORE PFXImportCertStore(PCRYPT_DATA_BLOB pPFX, const String& szPassword, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_PFXImportCertStore>(slotPFXImportCertStore, u"PFXImportCertStore");
    HCERTSTORE store = fn(pPFX, szPassword.empty() ? nullptr : szPassword.c_str(), dwFlags);
    if (!store) CheckCryptError(u"PFXImportCertStore");
    return store;
}

void PFXExportCertStoreEx(HCERTSTORE hStore, TCRYPT_DATA_BLOB& pPFX, const String& szPassword, DWORD dwFlags)
{
    auto fn = Crypt32<PFN_PFXExportCertStoreEx>(slotPFXExportCertStoreEx, u"PFXExportCertStoreEx");
    if (!fn(hStore, &pPFX, szPassword.c_str(), nullptr, dwFlags)) CheckCryptError(u"PFXExportCertStoreEx");
}

} // namespace kz
