// The provider, key, hash and signature wrappers of "Advapi32.dll" and the object decoder of
// "Crypt32.dll".
#include "../uKzWinCrypt.h"

#include "Binding.h"

namespace kz {

namespace {

using namespace wincrypt;

enum TAdvapiSlot : int
{
    slotAcquireContext = kAdvapiFirstSlot,
    slotReleaseContext,
    slotGetDefaultProvider,
    slotEnumProviderTypes,
    slotEnumProviders,
    slotGetProvParam,
    slotCreateHash,
    slotDestroyHash,
    slotHashData,
    slotHashSessionKey,
    slotGetHashParam,
    slotSetHashParam,
    slotDuplicateHash,
    slotGenRandom,
    slotGenKey,
    slotDestroyKey,
    slotGetKeyParam,
    slotSetKeyParam,
    slotGetUserKey,
    slotExportKey,
    slotImportKey,
    slotDeriveKey,
    slotEncrypt,
    slotDecrypt,
    slotSignHash,
    slotVerifySignature,
    slotDecodeObjectEx,
    slotAdvapiEnd
};
static_assert(slotAdvapiEnd - kAdvapiFirstSlot == kAdvapiSlotCount);
static_assert(slotAdvapiEnd <= kCryptSlotCount);

constexpr DWORD kNameCharacters = 1024;

template <class F>
F Advapi(TAdvapiSlot slot, const char16_t* name)
{
    return BoundCrypt<F>(libAdvapi32, slot, name);
}

using PFN_CryptAcquireContextW = BOOL(KZ_WINAPI*)(HCRYPTPROV*, const char16_t*, const char16_t*, DWORD,
                                                  DWORD);
using PFN_CryptReleaseContext = BOOL(KZ_WINAPI*)(HCRYPTPROV, DWORD);
using PFN_CryptGetDefaultProviderW = BOOL(KZ_WINAPI*)(DWORD, DWORD*, DWORD, char16_t*, DWORD*);
using PFN_CryptEnumProvidersW = BOOL(KZ_WINAPI*)(DWORD, DWORD*, DWORD, DWORD*, char16_t*, DWORD*);
using PFN_CryptGetProvParam = BOOL(KZ_WINAPI*)(HCRYPTPROV, DWORD, Byte*, DWORD*, DWORD);
using PFN_CryptCreateHash = BOOL(KZ_WINAPI*)(HCRYPTPROV, ALG_ID, HCRYPTKEY, DWORD, HCRYPTHASH*);
using PFN_CryptDestroyHandle = BOOL(KZ_WINAPI*)(NativeUInt);
using PFN_CryptHashData = BOOL(KZ_WINAPI*)(HCRYPTHASH, const Byte*, DWORD, DWORD);
using PFN_CryptHashSessionKey = BOOL(KZ_WINAPI*)(HCRYPTHASH, HCRYPTKEY, DWORD);
using PFN_CryptGetParam = BOOL(KZ_WINAPI*)(NativeUInt, DWORD, Byte*, DWORD*, DWORD);
using PFN_CryptSetParam = BOOL(KZ_WINAPI*)(NativeUInt, DWORD, const Byte*, DWORD);
using PFN_CryptDuplicate = BOOL(KZ_WINAPI*)(NativeUInt, DWORD*, DWORD, NativeUInt*);
using PFN_CryptGenRandom = BOOL(KZ_WINAPI*)(HCRYPTPROV, DWORD, Byte*);
using PFN_CryptGenKey = BOOL(KZ_WINAPI*)(HCRYPTPROV, ALG_ID, DWORD, HCRYPTKEY*);
using PFN_CryptGetUserKey = BOOL(KZ_WINAPI*)(HCRYPTPROV, DWORD, HCRYPTKEY*);
using PFN_CryptExportKey = BOOL(KZ_WINAPI*)(HCRYPTKEY, HCRYPTKEY, DWORD, DWORD, Byte*, DWORD*);
using PFN_CryptImportKey = BOOL(KZ_WINAPI*)(HCRYPTPROV, const Byte*, DWORD, HCRYPTKEY, DWORD, HCRYPTKEY*);
using PFN_CryptDeriveKey = BOOL(KZ_WINAPI*)(HCRYPTPROV, ALG_ID, HCRYPTHASH, DWORD, HCRYPTKEY*);
using PFN_CryptEncrypt = BOOL(KZ_WINAPI*)(HCRYPTKEY, HCRYPTHASH, BOOL, DWORD, Byte*, DWORD*, DWORD);
using PFN_CryptDecrypt = BOOL(KZ_WINAPI*)(HCRYPTKEY, HCRYPTHASH, BOOL, DWORD, Byte*, DWORD*);
using PFN_CryptSignHashW = BOOL(KZ_WINAPI*)(HCRYPTHASH, DWORD, const char16_t*, DWORD, Byte*, DWORD*);
using PFN_CryptVerifySignatureW = BOOL(KZ_WINAPI*)(HCRYPTHASH, const Byte*, DWORD, HCRYPTKEY, const char16_t*,
                                                   DWORD);
using PFN_CryptDecodeObjectEx = BOOL(KZ_WINAPI*)(DWORD, const char*, const Byte*, DWORD, DWORD,
                                                 PCRYPT_DECODE_PARA, void*, DWORD*);

const char16_t* OrNull(const String& s)
{
    return s.empty() ? nullptr : s.c_str();
}

/// The characters of a wide name that the system wrote with its terminating zero, `bytes` long.
String CutName(const char16_t* buffer, DWORD bytes)
{
    const std::size_t characters = bytes / 2;
    return String(buffer, characters > 0 ? characters - 1 : 0);
}

// The two provider enumerations share one shape; `function` is the wrapper's name, bound with its W.
bool EnumName(TAdvapiSlot slot, const String& function, DWORD dwIndex, DWORD& pdwProvType, String& name,
              bool moreDataEnds)
{
    auto fn = Advapi<PFN_CryptEnumProvidersW>(slot, (function + u"W").c_str());
    name.clear();
    char16_t buffer[kNameCharacters] = {};
    DWORD size = sizeof buffer;
    if (fn(dwIndex, nullptr, 0, &pdwProvType, buffer, &size)) {
        name = CutName(buffer, size);
        return true;
    }
    DWORD code = GetLastError();
    if (code == ERROR_NO_MORE_ITEMS || (moreDataEnds && code == ERROR_MORE_DATA)) return false;
    CheckCryptError(function);
    return false;
}

} // namespace

HCRYPTPROV CryptAcquireContext(const String& ContainerName, const String& ProviderName, DWORD dwProvType,
                               DWORD dwFlags, bool OpenOrCreate)
{
    auto fn = Advapi<PFN_CryptAcquireContextW>(slotAcquireContext, u"CryptAcquireContextW");
    if ((dwFlags & CRYPT_VERIFYCONTEXT) == CRYPT_VERIFYCONTEXT) {
        if (!ContainerName.empty())
            throw EKzCryptException(
                u"The ContainerName must be empty when using the CRYPT_VERIFYCONTEXT flag!",
                static_cast<Integer>(NTE_BAD_FLAGS));
    } else if (ContainerName.empty()) {
        throw EKzCryptException(u"The ContainerName must be specified when using a persisted container!",
                                static_cast<Integer>(NTE_BAD_FLAGS));
    }
    const bool mayCreate = (dwFlags & CRYPT_NEWKEYSET) != 0;
    DWORD flags = OpenOrCreate ? dwFlags & ~CRYPT_NEWKEYSET : dwFlags;
    HCRYPTPROV provider = 0;
    if (fn(&provider, OrNull(ContainerName), OrNull(ProviderName), dwProvType, flags)) return provider;
    if (GetLastError() == NTE_BAD_KEYSET && OpenOrCreate && mayCreate) {
        // The container does not exist yet: make it.
        if (fn(&provider, OrNull(ContainerName), OrNull(ProviderName), dwProvType, flags | CRYPT_NEWKEYSET))
            return provider;
    }
    CheckCryptError(u"CryptAcquireContext");
    return 0;
}

void CryptReleaseContext(HCRYPTPROV hProv)
{
    auto fn = Advapi<PFN_CryptReleaseContext>(slotReleaseContext, u"CryptReleaseContext");
    if (!fn(hProv, 0)) CheckCryptError(u"CryptReleaseContext");
}

String CryptGetDefaultProvider(DWORD dwProvType, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptGetDefaultProviderW>(slotGetDefaultProvider, u"CryptGetDefaultProviderW");
    char16_t buffer[kNameCharacters] = {};
    DWORD size = sizeof buffer;
    if (fn(dwProvType, nullptr, dwFlags, buffer, &size)) return CutName(buffer, size);
    CheckCryptError(u"CryptGetDefaultProvider");
    return String();
}

bool CryptEnumProviderTypes(DWORD dwIndex, DWORD& pdwProvType, String& TypeName)
{
    pdwProvType = 0;
    return EnumName(slotEnumProviderTypes, u"CryptEnumProviderTypes", dwIndex, pdwProvType, TypeName, true);
}

bool CryptEnumProviders(DWORD dwIndex, DWORD& pdwProvType, String& ProviderName)
{
    return EnumName(slotEnumProviders, u"CryptEnumProviders", dwIndex, pdwProvType, ProviderName, false);
}

bool CryptGetProvParam(HCRYPTPROV hProv, DWORD dwParam, DWORD dwFlags, Byte* pbData, DWORD& pdwDataLen)
{
    auto fn = Advapi<PFN_CryptGetProvParam>(slotGetProvParam, u"CryptGetProvParam");
    if (fn(hProv, dwParam, pbData, &pdwDataLen, dwFlags)) return true;
    const DWORD code = GetLastError();
    if (code == ERROR_NO_MORE_ITEMS || (code == NTE_BAD_FLAGS && dwFlags == CRYPT_NEXT)) {
        pdwDataLen = 0;
        return false;
    }
    CheckCryptError(u"CryptGetProvParam");
    return false;
}

HCRYPTHASH CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey)
{
    auto fn = Advapi<PFN_CryptCreateHash>(slotCreateHash, u"CryptCreateHash");
    HCRYPTHASH hash = 0;
    if (!fn(hProv, Algid, hKey, 0, &hash)) CheckCryptError(u"CryptCreateHash");
    return hash;
}

void CryptDestroyHash(HCRYPTHASH hHash)
{
    auto fn = Advapi<PFN_CryptDestroyHandle>(slotDestroyHash, u"CryptDestroyHash");
    if (!fn(hHash)) CheckCryptError(u"CryptDestroyHash");
}

void CryptHashData(HCRYPTHASH hHash, const Byte* pbData, DWORD dwDataLen, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptHashData>(slotHashData, u"CryptHashData");
    if (!fn(hHash, pbData, dwDataLen, dwFlags)) CheckCryptError(u"CryptHashData");
}

void CryptHashSessionKey(HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptHashSessionKey>(slotHashSessionKey, u"CryptHashSessionKey");
    if (!fn(hHash, hKey, dwFlags)) CheckCryptError(u"CryptHashSessionKey");
}

void CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, Byte* pbData, DWORD& pdwDataLen)
{
    auto fn = Advapi<PFN_CryptGetParam>(slotGetHashParam, u"CryptGetHashParam");
    if (!fn(hHash, dwParam, pbData, &pdwDataLen, 0)) CheckCryptError(u"CryptGetHashParam");
}

void CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const Byte* pbData, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptSetParam>(slotSetHashParam, u"CryptSetHashParam");
    if (!fn(hHash, dwParam, pbData, dwFlags)) CheckCryptError(u"CryptSetHashParam");
}

HCRYPTHASH CryptDuplicateHash(HCRYPTHASH hHash, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptDuplicate>(slotDuplicateHash, u"CryptDuplicateHash");
    HCRYPTHASH copy = 0;
    if (!fn(hHash, nullptr, dwFlags, &copy)) CheckCryptError(u"CryptDuplicateHash");
    return copy;
}

void CryptGenRandom(HCRYPTPROV hProv, DWORD dwLen, Byte* pbBuffer)
{
    auto fn = Advapi<PFN_CryptGenRandom>(slotGenRandom, u"CryptGenRandom");
    if (!fn(hProv, dwLen, pbBuffer)) CheckCryptError(u"CryptGenRandom");
}

HCRYPTKEY CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptGenKey>(slotGenKey, u"CryptGenKey");
    HCRYPTKEY key = 0;
    if (!fn(hProv, Algid, dwFlags, &key)) CheckCryptError(u"CryptGenKey");
    return key;
}

void CryptDestroyKey(HCRYPTKEY hKey)
{
    auto fn = Advapi<PFN_CryptDestroyHandle>(slotDestroyKey, u"CryptDestroyKey");
    if (!fn(hKey)) CheckCryptError(u"CryptDestroyKey");
}

void CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, Byte* pbData, DWORD& pdwDataLen)
{
    auto fn = Advapi<PFN_CryptGetParam>(slotGetKeyParam, u"CryptGetKeyParam");
    if (!fn(hKey, dwParam, pbData, &pdwDataLen, 0)) CheckCryptError(u"CryptGetKeyParam");
}

void CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const Byte* pbData, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptSetParam>(slotSetKeyParam, u"CryptSetKeyParam");
    if (!fn(hKey, dwParam, pbData, dwFlags)) CheckCryptError(u"CryptSetKeyParam");
}

HCRYPTKEY CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec)
{
    auto fn = Advapi<PFN_CryptGetUserKey>(slotGetUserKey, u"CryptGetUserKey");
    HCRYPTKEY key = 0;
    if (!fn(hProv, dwKeySpec, &key)) CheckCryptError(u"CryptGetUserKey");
    return key;
}

void CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, Byte* pbData,
                    DWORD& pdwDataLen)
{
    auto fn = Advapi<PFN_CryptExportKey>(slotExportKey, u"CryptExportKey");
    if (fn(hKey, hExpKey, dwBlobType, dwFlags, pbData, &pdwDataLen)) return;
    const DWORD code = GetLastError();
    if (code == NTE_BAD_KEY)
        throw EKzCryptException(
            u"Failed to export the key. The specified EncryptKey is not a created using a "
            u"valid algorithm. Try algRSA_KEYX. (NTE_BAD_KEY)!",
            static_cast<Integer>(code));
    if (code == NTE_BAD_KEY_STATE)
        throw EKzCryptException(
            u"Failed to export the key. Check if Export or Archivable flag was set to create "
            u"or import the key (NTE_BAD_KEY_STATE)!",
            static_cast<Integer>(code));
    CheckCryptError(u"CryptExportKey");
}

HCRYPTKEY CryptImportKey(HCRYPTPROV hProv, const Byte* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                         DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptImportKey>(slotImportKey, u"CryptImportKey");
    HCRYPTKEY key = 0;
    if (!fn(hProv, pbData, dwDataLen, hPubKey, dwFlags, &key)) CheckCryptError(u"CryptImportKey");
    return key;
}

HCRYPTKEY CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptDeriveKey>(slotDeriveKey, u"CryptDeriveKey");
    HCRYPTKEY key = 0;
    if (!fn(hProv, Algid, hBaseData, dwFlags, &key)) CheckCryptError(u"CryptDeriveKey");
    return key;
}

void CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, Byte* pbData,
                  DWORD& pdwDataLen, DWORD dwBufLen)
{
    auto fn = Advapi<PFN_CryptEncrypt>(slotEncrypt, u"CryptEncrypt");
    if (!fn(hKey, hHash, Final, dwFlags, pbData, &pdwDataLen, dwBufLen)) CheckCryptError(u"CryptEncrypt");
}

void CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, Byte* pbData,
                  DWORD& pdwDataLen)
{
    auto fn = Advapi<PFN_CryptDecrypt>(slotDecrypt, u"CryptDecrypt");
    if (fn(hKey, hHash, Final, dwFlags, pbData, &pdwDataLen)) return;
    if (GetLastError() == NTE_BAD_DATA)
        throw EKzCryptException(
            u"Failed to decrypt the data. The data could not be decrypted using the provided "
            u"key. (NTE_BAD_DATA)!",
            static_cast<Integer>(NTE_BAD_DATA));
    CheckCryptError(u"CryptDecrypt");
}

TKzCryptBuffer CryptSignHash(HCRYPTHASH hHash, DWORD dwKeySpec, DWORD dwFlags, DWORD& pdwSigLen)
{
    auto fn = Advapi<PFN_CryptSignHashW>(slotSignHash, u"CryptSignHashW");
    pdwSigLen = 0;
    if (!fn(hHash, dwKeySpec, nullptr, dwFlags, nullptr, &pdwSigLen)) {
        CheckCryptError(u"CryptSignHash");
        return nullptr;
    }
    TKzCryptBuffer signature(new Byte[pdwSigLen]);
    if (!fn(hHash, dwKeySpec, nullptr, dwFlags, signature.get(), &pdwSigLen))
        CheckCryptError(u"CryptSignHash");
    return signature;
}

bool CryptVerifySignature(HCRYPTHASH hHash, const Byte* pbSignature, DWORD dwSigLen, HCRYPTKEY hPubKey,
                          DWORD dwFlags)
{
    auto fn = Advapi<PFN_CryptVerifySignatureW>(slotVerifySignature, u"CryptVerifySignatureW");
    if (fn(hHash, pbSignature, dwSigLen, hPubKey, nullptr, dwFlags)) return true;
    if (GetLastError() == static_cast<DWORD>(NTE_BAD_SIGNATURE)) return false;
    CheckCryptError(u"CryptVerifySignature");
    return false;
}

Ref<IKzMemoryBuffer> CryptDecodeObjectEx(DWORD dwCertEncodingType, const char* lpszStructType,
                                         const Byte* pbEncoded, DWORD cbEncoded, DWORD dwFlags,
                                         PCRYPT_DECODE_PARA pDecodePara)
{
    auto fn = BoundCrypt<PFN_CryptDecodeObjectEx>(libCrypt32, slotDecodeObjectEx, u"CryptDecodeObjectEx");
    return MemoryTwoCall(u"CryptDecodeObjectEx", [&](Byte* out, DWORD* size) {
        return fn(dwCertEncodingType, lpszStructType, pbEncoded, cbEncoded, dwFlags, pDecodePara, out, size);
    });
}

} // namespace kz
