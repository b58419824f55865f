#include "uKzNCryptH.h"

#include "uKzCipherStartup.h"

namespace kz {

namespace {

enum NCryptSlot : int
{
    slotOpenStorageProvider,
    slotEnumKeys,
    slotFreeBuffer,
    slotOpenKey,
    slotCreatePersistedKey,
    slotGetProperty,
    slotSetProperty,
    slotFinalizeKey,
    slotImportKey,
    slotExportKey,
    slotSignHash,
    slotVerifySignature,
    slotFreeObject,
    slotKeyDerivation,
    slotCount
};
static_assert(slotCount == 14);

std::atomic<HMODULE> gNCryptLibrary{nullptr};
std::atomic<void*> gSlots[slotCount];

// Binds `name` from "Ncrypt.dll" into `slot`; an unknown name is an assertion failure.
void BindNCryptProc(std::atomic<void*>& slot, const String& name)
{
    if (!gNCryptLibrary.load(std::memory_order_acquire))
        gNCryptLibrary.store(LoadLibraryW(u"Ncrypt.dll", reinterpret_cast<const void*>(&BindNCryptProc)),
                             std::memory_order_release);
    if (slot.load(std::memory_order_acquire)) return;
    slot.store(GetProcAddress(gNCryptLibrary.load(std::memory_order_acquire), ToUtf8(name)),
               std::memory_order_release);
    if (!slot.load(std::memory_order_acquire))
        AssertFailed(u"There is no function " + name + u" in the NCrypt library.", __FILE__, __LINE__);
}

template <class F>
F Bound(NCryptSlot slot, const char16_t* name)
{
    // Bound once, a function is one atomic load away.
    if (void* p = gSlots[slot].load(std::memory_order_acquire)) return reinterpret_cast<F>(p);
    BindNCryptProc(gSlots[slot], name);
    return reinterpret_cast<F>(gSlots[slot].load(std::memory_order_acquire));
}

void CheckNCryptError(const String& funcName, SECURITY_STATUS status)
{
    if (status == 0) return;
    String hex = u"0x" + IntToHex(static_cast<LongWord>(status), 8);
    throw EKzNCryptException(Format(u"The call to \"%s\" returned the following errorcode: %s!\r\n%s",
                                    {funcName, hex, SysErrorMessage(static_cast<LongWord>(status))}),
                             status);
}

} // namespace

EKzNCryptException::EKzNCryptException(const String& msg, Integer errorCode)
    : Exception(msg), FErrorCode(errorCode)
{
}

EKzNCryptException EKzNCryptException::CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                                 Integer errorCode)
{
    return EKzNCryptException(Format(msg, args), errorCode);
}

void uKzNCryptH_Finalize()
{
    for (auto& slot : gSlots)
        slot.store(nullptr);
    if (HMODULE h = gNCryptLibrary.exchange(nullptr)) FreeLibrary(h);
}

using PFN_NCryptOpenStorageProvider = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_PROV_HANDLE*, LPCWSTR, ULONG);
using PFN_NCryptEnumKeys = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_PROV_HANDLE, LPCWSTR, PNCryptKeyName*, PVOID*,
                                                       ULONG);
using PFN_NCryptFreeBuffer = SECURITY_STATUS(KZ_WINAPI*)(PVOID);
using PFN_NCryptOpenKey = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_PROV_HANDLE, NCRYPT_KEY_HANDLE*, LPCWSTR, ULONG,
                                                      ULONG);
using PFN_NCryptCreatePersistedKey = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_PROV_HANDLE, NCRYPT_KEY_HANDLE*,
                                                                 LPCWSTR, LPCWSTR, ULONG, ULONG);
using PFN_NCryptGetProperty = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*,
                                                          ULONG);
using PFN_NCryptSetProperty = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG);
using PFN_NCryptFinalizeKey = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_KEY_HANDLE, ULONG);
using PFN_NCryptImportKey = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_PROV_HANDLE, NCRYPT_KEY_HANDLE, LPCWSTR,
                                                        PNCryptBufferDesc, NCRYPT_KEY_HANDLE*, PUCHAR, ULONG,
                                                        ULONG);
using PFN_NCryptExportKey = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_KEY_HANDLE, NCRYPT_KEY_HANDLE, LPCWSTR,
                                                        PNCryptBufferDesc, PUCHAR, ULONG, ULONG*, ULONG);
using PFN_NCryptSignHash = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_KEY_HANDLE, PVOID, PUCHAR, ULONG, PUCHAR, ULONG,
                                                       ULONG*, ULONG);
using PFN_NCryptVerifySignature = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_KEY_HANDLE, PVOID, PUCHAR, ULONG, PUCHAR,
                                                              ULONG, ULONG);
using PFN_NCryptFreeObject = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_HANDLE);
using PFN_NCryptKeyDerivation = SECURITY_STATUS(KZ_WINAPI*)(NCRYPT_KEY_HANDLE, PNCryptBufferDesc, PUCHAR,
                                                            ULONG, ULONG*, ULONG);

NCRYPT_PROV_HANDLE NCryptOpenStorageProvider(LPCWSTR pszProviderName, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptOpenStorageProvider>(slotOpenStorageProvider, u"NCryptOpenStorageProvider");
    NCRYPT_PROV_HANDLE h = 0;
    CheckNCryptError(u"NCryptOpenStorageProvider", fn(&h, pszProviderName, dwFlags));
    return h;
}

PNCryptKeyName NCryptEnumKeys(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszScope, PVOID& ppEnumState,
                              ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptEnumKeys>(slotEnumKeys, u"NCryptEnumKeys");
    PNCryptKeyName name = nullptr;
    SECURITY_STATUS status = fn(hProvider, pszScope, &name, &ppEnumState, dwFlags);
    if (status == NTE_NO_MORE_ITEMS) return nullptr;
    CheckNCryptError(u"NCryptEnumKeys", status);
    return name;
}

bool NCryptFreeBuffer(PVOID pvInput)
{
    auto fn = Bound<PFN_NCryptFreeBuffer>(slotFreeBuffer, u"NCryptFreeBuffer");
    return fn(pvInput) == 0;
}

NCRYPT_KEY_HANDLE NCryptOpenKey(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszKeyName, ULONG dwLegacyKeySpec,
                                ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptOpenKey>(slotOpenKey, u"NCryptOpenKey");
    NCRYPT_KEY_HANDLE h = 0;
    CheckNCryptError(u"NCryptOpenKey", fn(hProvider, &h, pszKeyName, dwLegacyKeySpec, dwFlags));
    return h;
}

NCRYPT_KEY_HANDLE NCryptCreatePersistedKey(NCRYPT_PROV_HANDLE hProvider, LPCWSTR pszAlgId, LPCWSTR pszKeyName,
                                           ULONG dwLegacyKeySpec, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptCreatePersistedKey>(slotCreatePersistedKey, u"NCryptCreatePersistedKey");
    NCRYPT_KEY_HANDLE h = 0;
    CheckNCryptError(u"NCryptCreatePersistedKey",
                     fn(hProvider, &h, pszAlgId, pszKeyName, dwLegacyKeySpec, dwFlags));
    return h;
}

ULONG NCryptGetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                        ULONG dwFlags, bool raiseError)
{
    auto fn = Bound<PFN_NCryptGetProperty>(slotGetProperty, u"NCryptGetProperty");
    ULONG size = 0;
    SECURITY_STATUS status = fn(hObject, pszProperty, pbOutput, cbOutput, &size, dwFlags);
    if (raiseError) CheckNCryptError(u"NCryptGetProperty", status);
    return size;
}

void NCryptSetProperty(NCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                       ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptSetProperty>(slotSetProperty, u"NCryptSetProperty");
    CheckNCryptError(u"NCryptSetProperty", fn(hObject, pszProperty, pbInput, cbInput, dwFlags));
}

void NCryptFinalizeKey(NCRYPT_KEY_HANDLE hKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptFinalizeKey>(slotFinalizeKey, u"NCryptFinalizeKey");
    CheckNCryptError(u"NCryptFinalizeKey", fn(hKey, dwFlags));
}

NCRYPT_KEY_HANDLE NCryptImportKey(NCRYPT_PROV_HANDLE hProvider, NCRYPT_KEY_HANDLE hImportKey,
                                  LPCWSTR pszBlobType, PNCryptBufferDesc pParameterList, PUCHAR pbData,
                                  ULONG cbData, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptImportKey>(slotImportKey, u"NCryptImportKey");
    NCRYPT_KEY_HANDLE h = 0;
    CheckNCryptError(u"NCryptImportKey",
                     fn(hProvider, hImportKey, pszBlobType, pParameterList, &h, pbData, cbData, dwFlags));
    return h;
}

ULONG NCryptExportKey(NCRYPT_KEY_HANDLE hKey, NCRYPT_KEY_HANDLE hExportKey, LPCWSTR pszBlobType,
                      PNCryptBufferDesc pParameterList, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptExportKey>(slotExportKey, u"NCryptExportKey");
    ULONG size = 0;
    CheckNCryptError(u"NCryptExportKey",
                     fn(hKey, hExportKey, pszBlobType, pParameterList, pbOutput, cbOutput, &size, dwFlags));
    return size;
}

ULONG NCryptSignHash(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHashValue, ULONG cbHashValue,
                     PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptSignHash>(slotSignHash, u"NCryptSignHash");
    ULONG size = 0;
    CheckNCryptError(u"NCryptSignHash", fn(hKey, pPaddingInfo, pbHashValue, cbHashValue, pbSignature,
                                           cbSignature, &size, dwFlags));
    return size;
}

bool NCryptVerifySignature(NCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHashValue, ULONG cbHashValue,
                           PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptVerifySignature>(slotVerifySignature, u"NCryptVerifySignature");
    SECURITY_STATUS status =
        fn(hKey, pPaddingInfo, pbHashValue, cbHashValue, pbSignature, cbSignature, dwFlags);
    if (status == NTE_BAD_SIGNATURE) return false;
    CheckNCryptError(u"NCryptVerifySignature", status);
    return true;
}

bool NCryptFreeObject(NCRYPT_HANDLE& hObject)
{
    auto fn = Bound<PFN_NCryptFreeObject>(slotFreeObject, u"NCryptFreeObject");
    SECURITY_STATUS status = fn(hObject);
    hObject = 0;
    return status == 0;
}

ULONG NCryptKeyDerivation(NCRYPT_KEY_HANDLE hKey, PNCryptBufferDesc pParameterList, PUCHAR pbDerivedKey,
                          ULONG cbDerivedKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_NCryptKeyDerivation>(slotKeyDerivation, u"NCryptKeyDerivation");
    ULONG size = 0;
    CheckNCryptError(u"NCryptKeyDerivation",
                     fn(hKey, pParameterList, pbDerivedKey, cbDerivedKey, &size, dwFlags));
    return size;
}

} // namespace kz
