#include "uKzBCryptH.h"

#include "uKzCipherStartup.h"

namespace kz {

// ---- binding

namespace {

// One slot per bound function, named by its export.
enum BCryptSlot : int
{
    slotEnumRegisteredProviders,
    slotEnumAlgorithms,
    slotEnumProviders,
    slotEnumContexts,
    slotEnumContextFunctions,
    slotOpenAlgorithmProvider,
    slotGetProperty,
    slotSetProperty,
    slotCloseAlgorithmProvider,
    slotSecretAgreement,
    slotDestroySecret,
    slotGenRandom,
    slotGenerateSymmetricKey,
    slotGenerateKeyPair,
    slotDeriveKey,
    slotKeyDerivation,
    slotDeriveKeyCapi,
    slotDeriveKeyPBKDF2,
    slotImportKey,
    slotImportKeyPair,
    slotExportKey,
    slotFinalizeKeyPair,
    slotDestroyKey,
    slotCreateHash,
    slotHashData,
    slotFinishHash,
    slotDuplicateHash,
    slotDestroyHash,
    slotEncrypt,
    slotDecrypt,
    slotSignHash,
    slotVerifySignature,
    slotFreeBuffer,
    slotCount
};
static_assert(slotCount == 33);

std::atomic<HMODULE> gBCryptLibrary{nullptr};
std::atomic<void*> gSlots[slotCount];
TStringList* gNTStatusList = nullptr;

// Binds `name` from "Bcrypt.dll" into `slot`; an unknown name is an assertion failure.
void BindBCryptProc(std::atomic<void*>& slot, const String& name)
{
    if (!gBCryptLibrary.load(std::memory_order_acquire))
        gBCryptLibrary.store(LoadLibraryW(u"Bcrypt.dll", reinterpret_cast<const void*>(&BindBCryptProc)),
                             std::memory_order_release);
    if (slot.load(std::memory_order_acquire)) return;
    slot.store(GetProcAddress(gBCryptLibrary.load(std::memory_order_acquire), ToUtf8(name)),
               std::memory_order_release);
    if (!slot.load(std::memory_order_acquire))
        AssertFailed(u"There is no function " + name + u" in the BCrypt library.", __FILE__, __LINE__);
}

template <class F>
F Bound(BCryptSlot slot, const char16_t* name)
{
    // Bound once, a function is one atomic load away.
    if (void* p = gSlots[slot].load(std::memory_order_acquire)) return reinterpret_cast<F>(p);
    BindBCryptProc(gSlots[slot], name);
    return reinterpret_cast<F>(gSlots[slot].load(std::memory_order_acquire));
}

// After a successful enumeration an empty result must be empty on both sides.
void AssertCountMatchesList(ULONG count, const void* list)
{
    KZ_ASSERT((count == 0) == (list == nullptr), SAssertionFailed);
}

} // namespace

// ---- errors

EKzBCryptException::EKzBCryptException(const String& msg, Integer errorCode)
    : Exception(msg), FErrorCode(errorCode)
{
}

EKzBCryptException EKzBCryptException::CreateFmt(const String& msg, std::initializer_list<FormatArg> args,
                                                 Integer errorCode)
{
    return EKzBCryptException(Format(msg, args), errorCode);
}

const TStringList& NTStatusList()
{
    static const TStringList empty;
    return gNTStatusList ? *gNTStatusList : empty;
}

void CheckBCryptError(const String& funcName, NTSTATUS status)
{
    if (status == 0) return;
    String hex = u"0x" + IntToHex(static_cast<LongWord>(status), 8);
    String text = SysErrorMessage(static_cast<LongWord>(status));
    const TStringList& list = NTStatusList();
    for (Integer i = 0; i + 1 < list.Count(); ++i) {
        if (SameText(list[i], hex))
            throw EKzBCryptException(
                Format(u"The call to \"%s\" returned the following errorcode: %s (%s)!\r\n%s",
                       {funcName, hex, list[i + 1], text}),
                status);
    }
    throw EKzBCryptException(
        Format(u"The call to \"%s\" returned the following errorcode: %s!\r\n%s", {funcName, hex, text}),
        status);
}

// ---- module start and end

void uKzBCryptH_Initialize()
{
    // The list is read from the library's own resource, ANSI text without a byte-order mark.
    auto list = std::make_unique<TStringList>();
    TResourceStream stream(KZ_HINSTANCE, u"NTSTATUSLIST", u"RCDATA");
    list->LoadFromStream(stream, 0);
    gNTStatusList = list.release();
}

void uKzBCryptH_Finalize()
{
    delete gNTStatusList;
    gNTStatusList = nullptr;
    for (auto& slot : gSlots)
        slot.store(nullptr);
    if (HMODULE h = gBCryptLibrary.exchange(nullptr)) FreeLibrary(h);
}

// ---- wrappers

using PFN_BCryptEnumRegisteredProviders = NTSTATUS(KZ_WINAPI*)(ULONG*, PCRYPT_PROVIDERS*);
using PFN_BCryptEnumAlgorithms = NTSTATUS(KZ_WINAPI*)(ULONG, ULONG*, PBCRYPT_ALGORITHM_IDENTIFIER*, ULONG);
using PFN_BCryptEnumProviders = NTSTATUS(KZ_WINAPI*)(LPCWSTR, ULONG*, PBCRYPT_PROVIDER_NAME*, ULONG);
using PFN_BCryptEnumContexts = NTSTATUS(KZ_WINAPI*)(ULONG, ULONG*, PCRYPT_CONTEXTS*);
using PFN_BCryptEnumContextFunctions = NTSTATUS(KZ_WINAPI*)(ULONG, LPCWSTR, ULONG, ULONG*,
                                                            PCRYPT_CONTEXT_FUNCTIONS*);
using PFN_BCryptOpenAlgorithmProvider = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using PFN_BCryptGetProperty = NTSTATUS(KZ_WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
using PFN_BCryptSetProperty = NTSTATUS(KZ_WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG);
using PFN_BCryptCloseAlgorithmProvider = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);
using PFN_BCryptSecretAgreement = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, BCRYPT_KEY_HANDLE,
                                                       BCRYPT_SECRET_HANDLE*, ULONG);
using PFN_BCryptDestroySecret = NTSTATUS(KZ_WINAPI*)(BCRYPT_SECRET_HANDLE);
using PFN_BCryptGenRandom = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
using PFN_BCryptGenerateSymmetricKey = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, PUCHAR,
                                                            ULONG, PUCHAR, ULONG, ULONG);
using PFN_BCryptGenerateKeyPair = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, ULONG, ULONG);
using PFN_BCryptDeriveKey = NTSTATUS(KZ_WINAPI*)(BCRYPT_SECRET_HANDLE, LPCWSTR, PBCryptBufferDesc, PUCHAR,
                                                 ULONG, ULONG*, ULONG);
using PFN_BCryptKeyDerivation = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, PBCryptBufferDesc, PUCHAR, ULONG,
                                                     ULONG*, ULONG);
using PFN_BCryptDeriveKeyCapi = NTSTATUS(KZ_WINAPI*)(BCRYPT_HASH_HANDLE, BCRYPT_ALG_HANDLE, PUCHAR, ULONG,
                                                     ULONG);
using PFN_BCryptDeriveKeyPBKDF2 = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, PUCHAR, ULONG,
                                                       ULONGLONG, PUCHAR, ULONG, ULONG);
using PFN_BCryptImportKey = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR,
                                                 BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
using PFN_BCryptImportKeyPair = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR,
                                                     BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, ULONG);
using PFN_BCryptExportKey = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, BCRYPT_KEY_HANDLE, LPCWSTR, PUCHAR, ULONG,
                                                 ULONG*, ULONG);
using PFN_BCryptFinalizeKeyPair = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, ULONG);
using PFN_BCryptDestroyKey = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE);
using PFN_BCryptCreateHash = NTSTATUS(KZ_WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG,
                                                  PUCHAR, ULONG, ULONG);
using PFN_BCryptHashData = NTSTATUS(KZ_WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using PFN_BCryptFinishHash = NTSTATUS(KZ_WINAPI*)(BCRYPT_HASH_HANDLE, PUCHAR, ULONG, ULONG);
using PFN_BCryptDuplicateHash = NTSTATUS(KZ_WINAPI*)(BCRYPT_HASH_HANDLE, BCRYPT_HASH_HANDLE*, PUCHAR, ULONG,
                                                     ULONG);
using PFN_BCryptDestroyHash = NTSTATUS(KZ_WINAPI*)(BCRYPT_HASH_HANDLE);
using PFN_BCryptEncrypt = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, PUCHAR, ULONG, PVOID, PUCHAR, ULONG, PUCHAR,
                                               ULONG, ULONG*, ULONG);
using PFN_BCryptDecrypt = PFN_BCryptEncrypt;
using PFN_BCryptSignHash = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, PVOID, PUCHAR, ULONG, PUCHAR, ULONG,
                                                ULONG*, ULONG);
using PFN_BCryptVerifySignature = NTSTATUS(KZ_WINAPI*)(BCRYPT_KEY_HANDLE, PVOID, PUCHAR, ULONG, PUCHAR, ULONG,
                                                       ULONG);
using PFN_BCryptFreeBuffer = void(KZ_WINAPI*)(PVOID);

bool BCryptEnumRegisteredProviders(PCRYPT_PROVIDERS& ppBuffer)
{
    auto fn = Bound<PFN_BCryptEnumRegisteredProviders>(slotEnumRegisteredProviders,
                                                       u"BCryptEnumRegisteredProviders");
    ppBuffer = nullptr;
    ULONG size = 0;
    CheckBCryptError(u"BCryptEnumRegisteredProviders", fn(&size, &ppBuffer));
    AssertCountMatchesList(size, ppBuffer);
    return ppBuffer != nullptr;
}

bool BCryptEnumAlgorithms(ULONG dwAlgOperations, ULONG& pAlgCount, PBCRYPT_ALGORITHM_IDENTIFIER& ppAlgList)
{
    auto fn = Bound<PFN_BCryptEnumAlgorithms>(slotEnumAlgorithms, u"BCryptEnumAlgorithms");
    pAlgCount = 0;
    ppAlgList = nullptr;
    CheckBCryptError(u"BCryptEnumAlgorithms", fn(dwAlgOperations, &pAlgCount, &ppAlgList, 0));
    AssertCountMatchesList(pAlgCount, ppAlgList);
    return ppAlgList != nullptr;
}

bool BCryptEnumProviders(const String& pszAlgId, ULONG& pImplCount, PBCRYPT_PROVIDER_NAME& ppImplList)
{
    auto fn = Bound<PFN_BCryptEnumProviders>(slotEnumProviders, u"BCryptEnumProviders");
    pImplCount = 0;
    ppImplList = nullptr;
    if (fn(pszAlgId.c_str(), &pImplCount, &ppImplList, 0) != 0) return false;
    AssertCountMatchesList(pImplCount, ppImplList);
    return ppImplList != nullptr;
}

bool BCryptEnumContexts(PCRYPT_CONTEXTS& ppBuffer)
{
    auto fn = Bound<PFN_BCryptEnumContexts>(slotEnumContexts, u"BCryptEnumContexts");
    ppBuffer = nullptr;
    ULONG size = 0;
    CheckBCryptError(u"BCryptEnumContexts", fn(CRYPT_LOCAL, &size, &ppBuffer));
    AssertCountMatchesList(size, ppBuffer);
    return ppBuffer != nullptr;
}

bool BCryptEnumContextFunctions(const String& pszContext, ULONG dwInterface,
                                PCRYPT_CONTEXT_FUNCTIONS& ppBuffer)
{
    auto fn = Bound<PFN_BCryptEnumContextFunctions>(slotEnumContextFunctions, u"BCryptEnumContextFunctions");
    ppBuffer = nullptr;
    ULONG size = 0;
    CheckBCryptError(u"BCryptEnumContextFunctions",
                     fn(CRYPT_LOCAL, pszContext.c_str(), dwInterface, &size, &ppBuffer));
    AssertCountMatchesList(size, ppBuffer);
    return ppBuffer != nullptr;
}

BCRYPT_ALG_HANDLE BCryptOpenAlgorithmProvider(LPCWSTR pszAlgId, LPCWSTR pszImplementation, ULONG dwFlags)
{
    auto fn =
        Bound<PFN_BCryptOpenAlgorithmProvider>(slotOpenAlgorithmProvider, u"BCryptOpenAlgorithmProvider");
    BCRYPT_ALG_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptOpenAlgorithmProvider", fn(&h, pszAlgId, pszImplementation, dwFlags));
    KZ_ASSERT(h != nullptr, SAssertionFailed);
    return h;
}

ULONG BCryptGetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbOutput, ULONG cbOutput,
                        ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptGetProperty>(slotGetProperty, u"BCryptGetProperty");
    ULONG size = 0;
    CheckBCryptError(u"BCryptGetProperty", fn(hObject, pszProperty, pbOutput, cbOutput, &size, dwFlags));
    return size;
}

void BCryptSetProperty(BCRYPT_HANDLE hObject, LPCWSTR pszProperty, PUCHAR pbInput, ULONG cbInput,
                       ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptSetProperty>(slotSetProperty, u"BCryptSetProperty");
    CheckBCryptError(u"BCryptSetProperty", fn(hObject, pszProperty, pbInput, cbInput, dwFlags));
}

void BCryptCloseAlgorithmProvider(BCRYPT_ALG_HANDLE& hAlgorithm, ULONG dwFlags)
{
    auto fn =
        Bound<PFN_BCryptCloseAlgorithmProvider>(slotCloseAlgorithmProvider, u"BCryptCloseAlgorithmProvider");
    CheckBCryptError(u"BCryptCloseAlgorithmProvider", fn(hAlgorithm, dwFlags));
    hAlgorithm = nullptr;
}

BCRYPT_SECRET_HANDLE BCryptSecretAgreement(BCRYPT_KEY_HANDLE hPrivKey, BCRYPT_KEY_HANDLE hPubKey,
                                           ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptSecretAgreement>(slotSecretAgreement, u"BCryptSecretAgreement");
    BCRYPT_SECRET_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptSecretAgreement", fn(hPrivKey, hPubKey, &h, dwFlags));
    return h;
}

void BCryptDestroySecret(BCRYPT_SECRET_HANDLE& hSecret)
{
    auto fn = Bound<PFN_BCryptDestroySecret>(slotDestroySecret, u"BCryptDestroySecret");
    NTSTATUS status = fn(hSecret);
    if (status != STATUS_INVALID_HANDLE) CheckBCryptError(u"BCryptDestroySecret", status);
    hSecret = nullptr;
}

void BCryptGenRandom(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbBuffer, ULONG cbBuffer, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptGenRandom>(slotGenRandom, u"BCryptGenRandom");
    CheckBCryptError(u"BCryptGenRandom", fn(hAlgorithm, pbBuffer, cbBuffer, dwFlags));
}

BCRYPT_KEY_HANDLE BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbKeyObject,
                                             ULONG cbKeyObject, PUCHAR pbSecret, ULONG cbSecret,
                                             ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptGenerateSymmetricKey>(slotGenerateSymmetricKey, u"BCryptGenerateSymmetricKey");
    BCRYPT_KEY_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptGenerateSymmetricKey",
                     fn(hAlgorithm, &h, pbKeyObject, cbKeyObject, pbSecret, cbSecret, dwFlags));
    return h;
}

BCRYPT_KEY_HANDLE BCryptGenerateKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, ULONG dwLength, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptGenerateKeyPair>(slotGenerateKeyPair, u"BCryptGenerateKeyPair");
    BCRYPT_KEY_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptGenerateKeyPair", fn(hAlgorithm, &h, dwLength, dwFlags));
    return h;
}

ULONG BCryptDeriveKey(BCRYPT_SECRET_HANDLE hSharedSecret, LPCWSTR pwszKDF, PBCryptBufferDesc pParameterList,
                      PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptDeriveKey>(slotDeriveKey, u"BCryptDeriveKey");
    ULONG size = 0;
    CheckBCryptError(u"BCryptDeriveKey",
                     fn(hSharedSecret, pwszKDF, pParameterList, pbDerivedKey, cbDerivedKey, &size, dwFlags));
    return size;
}

ULONG BCryptKeyDerivation(BCRYPT_KEY_HANDLE hKey, PBCryptBufferDesc pParameterList, PUCHAR pbDerivedKey,
                          ULONG cbDerivedKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptKeyDerivation>(slotKeyDerivation, u"BCryptKeyDerivation");
    ULONG size = 0;
    CheckBCryptError(u"BCryptKeyDerivation",
                     fn(hKey, pParameterList, pbDerivedKey, cbDerivedKey, &size, dwFlags));
    return size;
}

void BCryptDeriveKeyCapi(BCRYPT_HASH_HANDLE hHash, BCRYPT_ALG_HANDLE hTargetAlg, PUCHAR pbDerivedKey,
                         ULONG cbDerivedKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptDeriveKeyCapi>(slotDeriveKeyCapi, u"BCryptDeriveKeyCapi");
    CheckBCryptError(u"BCryptDeriveKeyCapi", fn(hHash, hTargetAlg, pbDerivedKey, cbDerivedKey, dwFlags));
}

void BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE hPrf, PUCHAR pbPassword, ULONG cbPassword, PUCHAR pbSalt,
                           ULONG cbSalt, ULONGLONG cIterations, PUCHAR pbDerivedKey, ULONG cbDerivedKey,
                           ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptDeriveKeyPBKDF2>(slotDeriveKeyPBKDF2, u"BCryptDeriveKeyPBKDF2");
    CheckBCryptError(u"BCryptDeriveKeyPBKDF2", fn(hPrf, pbPassword, cbPassword, pbSalt, cbSalt, cIterations,
                                                  pbDerivedKey, cbDerivedKey, dwFlags));
}

BCRYPT_KEY_HANDLE BCryptImportKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                  LPCWSTR pszBlobType, PUCHAR pbKeyObject, ULONG cbKeyObject, PUCHAR pbInput,
                                  ULONG cbInput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptImportKey>(slotImportKey, u"BCryptImportKey");
    BCRYPT_KEY_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptImportKey", fn(hAlgorithm, hImportKey, pszBlobType, &h, pbKeyObject, cbKeyObject,
                                            pbInput, cbInput, dwFlags));
    return h;
}

BCRYPT_KEY_HANDLE BCryptImportKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                      LPCWSTR pszBlobType, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptImportKeyPair>(slotImportKeyPair, u"BCryptImportKeyPair");
    BCRYPT_KEY_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptImportKeyPair",
                     fn(hAlgorithm, hImportKey, pszBlobType, &h, pbInput, cbInput, dwFlags));
    return h;
}

ULONG BCryptExportKey(BCRYPT_KEY_HANDLE hKey, BCRYPT_KEY_HANDLE hExportKey, LPCWSTR pszBlobType,
                      PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptExportKey>(slotExportKey, u"BCryptExportKey");
    ULONG size = 0;
    CheckBCryptError(u"BCryptExportKey",
                     fn(hKey, hExportKey, pszBlobType, pbOutput, cbOutput, &size, dwFlags));
    return size;
}

void BCryptFinalizeKeyPair(BCRYPT_KEY_HANDLE hKey, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptFinalizeKeyPair>(slotFinalizeKeyPair, u"BCryptFinalizeKeyPair");
    CheckBCryptError(u"BCryptFinalizeKeyPair", fn(hKey, dwFlags));
}

void BCryptDestroyKey(BCRYPT_KEY_HANDLE& hKey)
{
    auto fn = Bound<PFN_BCryptDestroyKey>(slotDestroyKey, u"BCryptDestroyKey");
    NTSTATUS status = fn(hKey);
    if (status != STATUS_INVALID_HANDLE) CheckBCryptError(u"BCryptDestroyKey", status);
    hKey = nullptr;
}

BCRYPT_HASH_HANDLE BCryptCreateHash(BCRYPT_ALG_HANDLE hAlgorithm, PUCHAR pbHashObject, ULONG cbHashObject,
                                    PUCHAR pbSecret, ULONG cbSecret, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptCreateHash>(slotCreateHash, u"BCryptCreateHash");
    BCRYPT_HASH_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptCreateHash",
                     fn(hAlgorithm, &h, pbHashObject, cbHashObject, pbSecret, cbSecret, dwFlags));
    return h;
}

void BCryptHashData(BCRYPT_HASH_HANDLE hHash, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptHashData>(slotHashData, u"BCryptHashData");
    CheckBCryptError(u"BCryptHashData", fn(hHash, pbInput, cbInput, dwFlags));
}

void BCryptFinishHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptFinishHash>(slotFinishHash, u"BCryptFinishHash");
    CheckBCryptError(u"BCryptFinishHash", fn(hHash, pbOutput, cbOutput, dwFlags));
}

BCRYPT_HASH_HANDLE BCryptDuplicateHash(BCRYPT_HASH_HANDLE hHash, PUCHAR pbHashObject, ULONG cbHashObject,
                                       ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptDuplicateHash>(slotDuplicateHash, u"BCryptDuplicateHash");
    BCRYPT_HASH_HANDLE h = nullptr;
    CheckBCryptError(u"BCryptDuplicateHash", fn(hHash, &h, pbHashObject, cbHashObject, dwFlags));
    return h;
}

void BCryptDestroyHash(BCRYPT_HASH_HANDLE hHash)
{
    auto fn = Bound<PFN_BCryptDestroyHash>(slotDestroyHash, u"BCryptDestroyHash");
    CheckBCryptError(u"BCryptDestroyHash", fn(hHash));
}

ULONG BCryptEncrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo, PUCHAR pbIV,
                    ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptEncrypt>(slotEncrypt, u"BCryptEncrypt");
    ULONG size = 0;
    CheckBCryptError(u"BCryptEncrypt", fn(hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput,
                                          cbOutput, &size, dwFlags));
    return size;
}

ULONG BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo, PUCHAR pbIV,
                    ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    NTSTATUS status = 0;
    ULONG size =
        BCryptDecrypt(hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, dwFlags, status);
    CheckBCryptError(u"BCryptDecrypt", status);
    return size;
}

ULONG BCryptDecrypt(BCRYPT_KEY_HANDLE hKey, PUCHAR pbInput, ULONG cbInput, PVOID pPaddingInfo, PUCHAR pbIV,
                    ULONG cbIV, PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags, NTSTATUS& status)
{
    auto fn = Bound<PFN_BCryptDecrypt>(slotDecrypt, u"BCryptDecrypt");
    ULONG size = 0;
    status = fn(hKey, pbInput, cbInput, pPaddingInfo, pbIV, cbIV, pbOutput, cbOutput, &size, dwFlags);
    return size;
}

ULONG BCryptSignHash(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbInput, ULONG cbInput,
                     PUCHAR pbOutput, ULONG cbOutput, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptSignHash>(slotSignHash, u"BCryptSignHash");
    ULONG size = 0;
    CheckBCryptError(u"BCryptSignHash",
                     fn(hKey, pPaddingInfo, pbInput, cbInput, pbOutput, cbOutput, &size, dwFlags));
    return size;
}

bool BCryptVerifySignature(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHash, ULONG cbHash,
                           PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags)
{
    auto fn = Bound<PFN_BCryptVerifySignature>(slotVerifySignature, u"BCryptVerifySignature");
    NTSTATUS status = fn(hKey, pPaddingInfo, pbHash, cbHash, pbSignature, cbSignature, dwFlags);
    if (status == STATUS_INVALID_SIGNATURE) return false;
    CheckBCryptError(u"BCryptVerifySignature", status);
    return true;
}

void BCryptFreeBuffer(PVOID pvBuffer)
{
    auto fn = Bound<PFN_BCryptFreeBuffer>(slotFreeBuffer, u"BCryptFreeBuffer");
    fn(pvBuffer);
}

} // namespace kz
