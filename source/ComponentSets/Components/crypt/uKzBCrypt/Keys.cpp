#include "../uKzBCrypt.h"

namespace kz::cng {

namespace {
const char16_t* const SKeyInvalidated =
    u"The key has been invalidated! You must import/derive the key again for another operation.";
}

TKzBCryptBaseKey::TKzBCryptBaseKey(TKzBCryptProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle)
    : FProvider(AProvider), FKeyHandle(AKeyHandle)
{
}

TKzBCryptBaseKey::~TKzBCryptBaseKey()
{
    DestroyHandle();
}

void TKzBCryptBaseKey::DestroyHandle()
{
    if (!FKeyHandle) return;
    try {
        BCryptDestroyKey(FKeyHandle);
    } catch (const std::exception&) {
        // A destructor cannot report; the handle is gone either way.
    }
    FKeyHandle = nullptr;
}

TKzCryptAlgorithm TKzBCryptBaseKey::GetAlgorithm()
{
    return FProvider->GetAlgorithm();
}

BCRYPT_KEY_HANDLE TKzBCryptBaseKey::GetKeyHandle()
{
    if (FInvalidated) throw Exception(SKeyInvalidated);
    return FKeyHandle;
}

TKzBCryptSymKey::TKzBCryptSymKey(TKzBCryptBaseCipher* AProvider, LongWord AKeyObjLength)
    : TKzBCryptBaseKey(AProvider, nullptr), FKeyObjLength(AKeyObjLength), FKeyObj(FKeyObjInline)
{
    if (AKeyObjLength > kInlineKeyObject) {
        FKeyObjHeap = TKzBytes::Create(AKeyObjLength);
        FKeyObj = FKeyObjHeap.GetBuffer();
    } else if (AKeyObjLength == 0) {
        FKeyObj = nullptr;
    }
}

TKzBCryptSymKey::~TKzBCryptSymKey()
{
    // The handle goes before the memory it lives in; the heap memory wipes itself.
    DestroyHandle();
    KzWipeMemory(FKeyObjInline, sizeof FKeyObjInline);
}

TKzBCryptBaseCipher& TKzBCryptSymKey::Cipher() const
{
    return static_cast<TKzBCryptBaseCipher&>(*FProvider);
}

TKzBytes TKzBCryptSymKey::ExportKey()
{
    ULONG size = BCryptExportKey(HandleOfKey(), nullptr, u"KeyDataBlob", nullptr, 0, 0);
    TKzBytes blob = TKzBytes::Create(size);
    size = BCryptExportKey(HandleOfKey(), nullptr, u"KeyDataBlob", blob.GetBuffer(), size, 0);
    blob.SetSize(size);
    return blob;
}

// ---- keys of ECB, CBC and CFB

TKzBCryptKey::TKzBCryptKey(TKzBCryptBaseCipher* AProvider, LongWord AKeyObjLength)
    : TKzBCryptKeyMethods(AProvider, AKeyObjLength)
{
}

// ---- keys of GCM

TKzBCryptGCMKey::TKzBCryptGCMKey(TKzBCryptSymmetricCipherGCM* AProvider, LongWord AKeyObjLength)
    : TKzBCryptKeyMethods(AProvider, AKeyObjLength)
{
}

TKzBCryptSymmetricCipherGCM& TKzBCryptGCMKey::GCM() const
{
    return static_cast<TKzBCryptSymmetricCipherGCM&>(Cipher());
}

TKzBytes TKzBCryptGCMKey::EncryptBuffer(const void* ABuffer, NativeUInt ABufSize, const TBytes& ANonce,
                                        TKzBytes& AuthTag)
{
    return GCM().EncryptBuffer(static_cast<IKzBCryptGCMKey*>(this), ABuffer, ABufSize, ANonce, AuthTag);
}

TKzBytes TKzBCryptGCMKey::EncryptBytes(const TKzBytes& b, const TBytes& ANonce, TKzBytes& AuthTag)
{
    return GCM().EncryptBytes(static_cast<IKzBCryptGCMKey*>(this), b, ANonce, AuthTag);
}

void TKzBCryptGCMKey::EncryptStream(TStream& ASource, TStream& ADest, const TBytes& ANonce, TKzBytes& AuthTag)
{
    GCM().EncryptStream(static_cast<IKzBCryptGCMKey*>(this), ASource, ADest, ANonce, AuthTag);
}

TKzBytes TKzBCryptGCMKey::EncryptString(const String& s, bool AUTF8Encode, const TBytes& ANonce,
                                        TKzBytes& AuthTag)
{
    return GCM().EncryptString(static_cast<IKzBCryptGCMKey*>(this), s, AUTF8Encode, ANonce, AuthTag);
}

TKzBytes TKzBCryptGCMKey::DecryptBytes(const TKzBytes& AAuthTag, const TKzBytes& b, const TBytes& ANonce)
{
    return GCM().DecryptBytes(static_cast<IKzBCryptGCMKey*>(this), AAuthTag, b, ANonce);
}

void TKzBCryptGCMKey::DecryptStream(const TKzBytes& AAuthTag, TStream& ASource, TStream& ADest,
                                    const TBytes& ANonce)
{
    GCM().DecryptStream(static_cast<IKzBCryptGCMKey*>(this), AAuthTag, ASource, ADest, ANonce);
}

String TKzBCryptGCMKey::DecryptString(const TKzBytes& AAuthTag, const TKzBytes& s, bool AUTF8Decode,
                                      const TBytes& ANonce)
{
    return GCM().DecryptString(static_cast<IKzBCryptGCMKey*>(this), AAuthTag, s, AUTF8Decode, ANonce);
}

String TKzBCryptGCMKey::DecryptString(const TKzBytes& AAuthTag, const String& s,
                                      TKzBinEncoding AStringEncoding, bool AUTF8Decode, const TBytes& ANonce)
{
    return GCM().DecryptString(static_cast<IKzBCryptGCMKey*>(this), AAuthTag, s, AStringEncoding, AUTF8Decode,
                               ANonce);
}

} // namespace kz::cng
