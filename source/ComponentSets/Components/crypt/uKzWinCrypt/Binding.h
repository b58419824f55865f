#pragma once
// The binding state of the CryptoAPI wrappers: four libraries and one slot per bound function, and
// the error map. Private to the library: nothing here is exported.
#include "../uKzWinCrypt.h"

#include <atomic>

namespace kz {
/// Reads the calling thread's last error; returns when it is 0, else raises by the error map:
/// the row's class with "The following error was raised while trying to execute " + `funcName`
/// + CR LF + the row's text, or "Unknown crypt error %d" for a code without a row.
void CheckCryptError(const String& funcName);
} // namespace kz

namespace kz::wincrypt {

enum TCryptLibrary : int
{
    libCrypt32 = 0,
    libAdvapi32 = 1,
    libSoftPub = 2,
    libMsSign32 = 3
};

/// One slot for each of the 88 bound functions.
constexpr int kCryptSlotCount = 88;

/// Slots 60 to 86: the provider, key, hash and signature functions of "Advapi32.dll" and the object
/// decoder of "Crypt32.dll" (uKzWinCrypt/Advapi.cpp).
constexpr int kAdvapiFirstSlot = 60;
constexpr int kAdvapiSlotCount = 27;
std::atomic<void*>& CryptSlot(int index);

/// Slot 45: the object encoder of "Crypt32.dll" (uKzWinCrypt/Encoding.cpp).
constexpr int slotCryptEncodeObjectEx = 45;

/// The slots of the certificate, message, data-protection and signer functions. Their numbers are
/// fixed: the store functions keep 30 to 39.
enum TCryptSlot : int
{
    slotCryptFindOIDInfo = 0,
    slotCertAlgIdToOID = 1,
    slotCryptProtectData = 2,
    slotCryptUnprotectData = 3,
    slotCryptExportPublicKeyInfo = 4,
    slotCryptExportPublicKeyInfoEx = 5,
    slotCryptImportPKCS8 = 6,
    slotCryptImportPublicKeyInfo = 7,
    slotCryptImportPublicKeyInfoEx2 = 8,
    slotCryptSignMessage = 9,
    slotCryptSignMessageWithKey = 10,
    slotCryptSignAndEncryptMessage = 11,
    slotCryptDecryptAndVerifyMessageSignature = 12,
    slotCryptGetMessageSignerCount = 13,
    slotCryptVerifyMessageSignature = 14,
    slotCryptVerifyDetachedMessageSignature = 15,
    slotCryptSignCertificate = 16,
    slotCryptSignAndEncodeCertificate = 17,
    slotCryptGetMessageCertificates = 18,
    slotCertOpenSystemStore = 19,
    slotCertEnumSystemStoreLocation = 20,
    slotCertEnumSystemStore = 21,
    slotCertDuplicateCertificateContext = 22,
    slotCertAddCertificateContextToStore = 23,
    slotCertAddSerializedElementToStore = 24,
    slotCertDeleteCertificateFromStore = 25,
    slotPFXImportCertStore = 26,
    slotPFXExportCertStoreEx = 27,
    slotCertGetSubjectCertificateFromStore = 28,
    slotCertGetNameString = 29,
    slotCertOpenStore = 30,
    slotCertCloseStore = 31,
    slotCertEnumCertificatesInStore = 32,
    slotCertAddEncodedCertificateToStore = 33,
    slotCertCreateCertificateContext = 34,
    slotCertFreeCertificateContext = 35,
    slotCertFindCertificateInStore = 36,
    slotCertGetCertificateContextProperty = 37,
    slotCertSetCertificateContextProperty = 38,
    slotCertNameToStr = 39,
    slotCertStrToName = 40,
    slotCertGetValidUsages = 41,
    slotCertCreateSelfSignCertificate = 42,
    slotCertVerifySubjectCertificateContext = 43,
    slotCryptAcquireCertificatePrivateKey = 44,
    slotCryptQueryObject = 46,
    slotCryptMsgCalculateEncodedLength = 47,
    slotCryptMsgOpenToEncode = 48,
    slotCryptMsgOpenToDecode = 49,
    slotCryptMsgClose = 50,
    slotCryptMsgUpdate = 51,
    slotCryptMsgGetParam = 52,
    slotCryptMsgControl = 53,
    slotCryptEncryptMessage = 54,
    slotCryptDecryptMessage = 55,
    slotCertGetCertificateChain = 56,
    slotCertFreeCertificateChain = 57,
    slotSignerSignEx = 58,
    slotSignerTimeStampEx = 59,
    slotSignerFreeSignerContext = 87
};
static_assert(slotSignerTimeStampEx < kAdvapiFirstSlot && slotSignerFreeSignerContext == kCryptSlotCount - 1);

/// Binds `name` from the library of `libraryIndex` into `slot`. An index outside 0 to 3 loads
/// nothing; an unbound name is an assertion failure.
void BindCryptProc(int libraryIndex, std::atomic<void*>& slot, const String& name);

template <class F>
F BoundCrypt(int libraryIndex, int slotIndex, const char16_t* name)
{
    std::atomic<void*>& slot = CryptSlot(slotIndex);
    if (void* p = slot.load(std::memory_order_acquire)) return reinterpret_cast<F>(p);
    BindCryptProc(libraryIndex, slot, name);
    return reinterpret_cast<F>(slot.load(std::memory_order_acquire));
}

/// A function of "Crypt32.dll" bound into its slot.
template <class F>
F Crypt32(TCryptSlot slot, const char16_t* name)
{
    return BoundCrypt<F>(libCrypt32, slot, name);
}

/// The allocated two-call shape: `call(buffer, &size)` once for the size and once into a new buffer.
/// A size query that fails without an error code gives an empty result when `emptyOnSilentQuery`,
/// else the second call goes on with the size that the system left.
template <class Call>
TKzCryptBuffer AllocatedTwoCall(const char16_t* name, DWORD& size, Call&& call,
                                bool emptyOnSilentQuery = false)
{
    size = 0;
    if (!call(static_cast<Byte*>(nullptr), &size)) {
        CheckCryptError(name);
        if (emptyOnSilentQuery) return nullptr;
    }
    TKzCryptBuffer buffer(new Byte[size ? size : 1]());
    if (!call(buffer.get(), &size)) CheckCryptError(name);
    return buffer;
}

/// The memory-buffer two-call shape: the same into a memory buffer sized to the result; empty when
/// the size query fails without an error code.
template <class Call>
Ref<IKzMemoryBuffer> MemoryTwoCall(const char16_t* name, Call&& call)
{
    DWORD size = 0;
    if (!call(static_cast<Byte*>(nullptr), &size)) {
        CheckCryptError(name);
        return nullptr;
    }
    Ref<IKzMemoryBuffer> buffer = KzCreateMemoryBuffer(size);
    if (!call(static_cast<Byte*>(buffer->GetMemory()), &size)) CheckCryptError(name);
    buffer->SetSize(size);
    return buffer;
}

} // namespace kz::wincrypt
