#include "../uKzBCrypt.h"
#include "Pieces.h"

#include <cstring>

namespace kz::cng {

namespace {

constexpr ULONG KDF_HASH_ALGORITHM = 0;
constexpr ULONG KDF_SALT = 15;
constexpr ULONG KDF_ITERATION_COUNT = 16;

/// A provider opened for the call and closed on every path.
struct TScopedProvider
{
    BCRYPT_ALG_HANDLE Handle = nullptr;
    TScopedProvider(TKzCryptAlgorithm AAlgorithm, const String& AProvider, ULONG AFlags)
        : Handle(BCryptOpenAlgorithmProvider(KzCryptAlgorithm[AAlgorithm], AProvider.c_str(), AFlags))
    {
    }
    ~TScopedProvider()
    {
        try {
            BCryptCloseAlgorithmProvider(Handle, 0);
        } catch (const std::exception&) {
        }
    }
};

struct TScopedKey
{
    BCRYPT_KEY_HANDLE Handle = nullptr;
    ~TScopedKey()
    {
        try {
            if (Handle) BCryptDestroyKey(Handle);
        } catch (const std::exception&) {
        }
    }
};

TKzBytes Utf8(const String& s)
{
    return TKzBytes::Create(s, true);
}

} // namespace

TKzBCryptSymmetricCipher::TKzBCryptSymmetricCipher(const String& AProvider,
                                                   TKzCryptSymmetricEncryptionAlgorithm ACryptAlgorithm,
                                                   TKzBCryptChainingMode AChainingMode, LongWord AKeyByteLen)
    : TKzBCryptBaseCipher(AProvider, TKzCryptCipherAlgorithm(ACryptAlgorithm), AChainingMode)
{
    TBCRYPT_KEY_LENGTHS_STRUCT lengths{};
    BCryptGetProperty(GetHandle(), BCRYPT_KEY_LENGTHS, reinterpret_cast<PUCHAR>(&lengths), sizeof lengths, 0);
    FKeySize = {lengths.dwMinLength, lengths.dwMaxLength, lengths.dwIncrement};
    FKeyByteLen = AKeyByteLen != 0 ? AKeyByteLen : FKeySize.MaxLength / 8;
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::NewKey(TKeyMaker AMaker)
{
    if (FKeyObjectLength == 0) FKeyObjectLength = GetDWordProperty(BCRYPT_OBJECT_LENGTH);
    return AMaker(this, FKeyObjectLength);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::MakeKey(TKeyMaker AMaker, const TKzBytes& ASecret)
{
    // A key whose handle is not made goes with its key object memory.
    Ref<TKzBCryptSymKey> key = NewKey(AMaker);
    key->AttachHandle(BCryptGenerateSymmetricKey(GetHandle(), key->KeyObject(), key->KeyObjectLength(),
                                                 const_cast<PUCHAR>(ASecret.GetBuffer()), FKeyByteLen, 0));
    return key;
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_GenerateKey(TKeyMaker AMaker)
{
    TKzBytes secret = TKzBytes::Create(FKeyByteLen);
    BCryptGenRandom(nullptr, secret.GetBuffer(), FKeyByteLen, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    return MakeKey(AMaker, secret);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_ImportKey(TKeyMaker AMaker, const String& APassword)
{
    RequireData(APassword.empty(), __FILE__, __LINE__);
    TKzBytes text = Utf8(APassword);
    TKzBytes secret = TKzBytes::Create(FKeyByteLen);
    text.CopyTo(secret.GetBuffer(), 0,
                static_cast<Int64>(std::min<std::size_t>(text.GetSize(), FKeyByteLen)));
    return MakeKey(AMaker, secret);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_ImportKey(TKeyMaker AMaker, const TKzBytes& AKey)
{
    RequireData(AKey.IsEmpty(), __FILE__, __LINE__);
    Ref<TKzBCryptSymKey> key = NewKey(AMaker);
    key->AttachHandle(BCryptImportKey(GetHandle(), nullptr, u"KeyDataBlob", key->KeyObject(),
                                      key->KeyObjectLength(), const_cast<PUCHAR>(AKey.GetBuffer()),
                                      static_cast<ULONG>(AKey.GetSize()), 0));
    return key;
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_DeriveKey(TKeyMaker AMaker, TKzCryptAlgorithm AKdf,
                                                          const TKzBytes& AInput,
                                                          TBCryptBufferDesc& AParameters)
{
    TKzBytes derived = TKzBytes::Create(FKeyByteLen);
    {
        TScopedProvider kdf(AKdf, GetProviderName(), 0);
        TScopedKey secret;
        secret.Handle = BCryptGenerateSymmetricKey(
            kdf.Handle, nullptr, 0, const_cast<PUCHAR>(AInput.GetBuffer()), WholeLength(AInput.GetSize()), 0);
        BCryptKeyDerivation(secret.Handle, &AParameters, derived.GetBuffer(), FKeyByteLen, 0);
    }
    return MakeKey(AMaker, derived);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_DeriveKey_CSP(TKeyMaker AMaker, const TKzBytes& AInput,
                                                              TKzCryptHashAlgorithm AHash)
{
    RequireData(AInput.IsEmpty(), __FILE__, __LINE__);
    TKzBytes derived = TKzBytes::Create(FKeyByteLen);
    Ref<TKzBCryptHash> hash(new TKzBCryptHash(GetProviderName(), AHash));
    hash->Hash([&](BCRYPT_HASH_HANDLE h, bool& cancel) {
        InPieces(AInput.GetSize(), [&](UInt64 at, ULONG n) {
            BCryptHashData(h, const_cast<PUCHAR>(AInput.GetBuffer()) + at, n, 0);
        });
        BCryptDeriveKeyCapi(h, GetHandle(), derived.GetBuffer(), FKeyByteLen, 0);
        cancel = true; // the derivation has taken the hash
    });
    return MakeKey(AMaker, derived);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_DeriveKey_PBKDF2(TKeyMaker AMaker, const TKzBytes& AInput,
                                                                 const TKzBytes& ASalt,
                                                                 Integer AIterationCount,
                                                                 TKzCryptHashAlgorithm AHash)
{
    RequireData(AInput.IsEmpty(), __FILE__, __LINE__);
    ULONG nameBytes = 0;
    const char16_t* name = KzCryptAlgorithmParam(AHash, nameBytes);
    Int64 iterations = AIterationCount;
    TBCryptBuffer buffers[] = {{nameBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(name)},
                               {WholeLength(ASalt.GetSize()), KDF_SALT, const_cast<Byte*>(ASalt.GetBuffer())},
                               {sizeof iterations, KDF_ITERATION_COUNT, &iterations}};
    TBCryptBufferDesc list{0, 3, buffers};
    return _DeriveKey(AMaker, calgPBKDF2, AInput, list);
}

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipher::_DeriveKey_CAPI(TKeyMaker AMaker, const TKzBytes& AInput,
                                                               TKzCryptHashAlgorithm AHash)
{
    RequireData(AInput.IsEmpty(), __FILE__, __LINE__);
    ULONG nameBytes = 0;
    const char16_t* name = KzCryptAlgorithmParam(AHash, nameBytes);
    TBCryptBuffer buffers[] = {{nameBytes, KDF_HASH_ALGORITHM, const_cast<char16_t*>(name)}};
    TBCryptBufferDesc list{0, 1, buffers};
    return _DeriveKey(AMaker, calgCAPI_KDF, AInput, list);
}

// ---- the cipher of IKzBCryptKey

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipherXXX::MakeKey(TKzBCryptSymmetricCipher* ACipher,
                                                          LongWord AKeyObjLength)
{
    return Ref<TKzBCryptSymKey>(new TKzBCryptKey(ACipher, AKeyObjLength));
}

Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::AsKey(const Ref<TKzBCryptSymKey>& AKey)
{
    return Ref<IKzBCryptKey>(static_cast<TKzBCryptKey*>(AKey.Get()));
}

TKzBytes TKzBCryptSymmetricCipherXXX::EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer,
                                                    NativeUInt ABufSize, const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptBuffer(AKey, ABuffer, ABufSize, AIV);
}
TKzBytes TKzBCryptSymmetricCipherXXX::EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b,
                                                   const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptBytes(AKey, b, AIV);
}
void TKzBCryptSymmetricCipherXXX::EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                                const TBytes& AIV)
{
    TKzBCryptBaseCipher::EncryptStream(AKey, ASource, ADest, AIV);
}
TKzBytes TKzBCryptSymmetricCipherXXX::EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                                    const TBytes& AIV)
{
    return TKzBCryptBaseCipher::EncryptString(AKey, s, AUTF8Encode, AIV);
}
TKzBytes TKzBCryptSymmetricCipherXXX::DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b,
                                                   const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptBytes(AKey, b, AIV);
}
void TKzBCryptSymmetricCipherXXX::DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                                const TBytes& AIV)
{
    TKzBCryptBaseCipher::DecryptStream(AKey, ASource, ADest, AIV);
}
String TKzBCryptSymmetricCipherXXX::DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                                                  const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AUTF8Decode, AIV);
}
String TKzBCryptSymmetricCipherXXX::DecryptString(IKzBCryptBaseKey* AKey, const String& s,
                                                  TKzBinEncoding AStringEncoding, bool AUTF8Decode,
                                                  const TBytes& AIV)
{
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AStringEncoding, AUTF8Decode, AIV);
}

Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::GenerateKey()
{
    return AsKey(_GenerateKey(MakeKey));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::ImportKey(const String& APassword)
{
    return AsKey(_ImportKey(MakeKey, APassword));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::ImportKey(const TKzBytes& AKey)
{
    return AsKey(_ImportKey(MakeKey, AKey));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                                             TKzCryptHashAlgorithm AHashAlgorithm)
{
    RequireData(APassword.empty(), __FILE__, __LINE__);
    return AsKey(_DeriveKey_CSP(MakeKey, TKzBytes::Create(APassword, AUTF8Password), AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_CSP(const TKzBytes& AInput,
                                                             TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CSP(MakeKey, AInput, AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_PBKDF2(const String& APassword,
                                                                Integer AIterationCount,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, Utf8(APassword), TKzBytes(), AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_PBKDF2(const TKzBytes& AInput,
                                                                Integer AIterationCount,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, AInput, TKzBytes(), AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_PBKDF2(const String& APassword,
                                                                const TKzBytes& ASalt,
                                                                Integer AIterationCount,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, Utf8(APassword), ASalt, AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_PBKDF2(const TKzBytes& AInput, const TKzBytes& ASalt,
                                                                Integer AIterationCount,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, AInput, ASalt, AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_CAPI(const String& APassword,
                                                              TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CAPI(MakeKey, Utf8(APassword), AHashAlgorithm));
}
Ref<IKzBCryptKey> TKzBCryptSymmetricCipherXXX::DeriveKey_CAPI(const TKzBytes& AInput,
                                                              TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CAPI(MakeKey, AInput, AHashAlgorithm));
}

// ---- the GCM cipher

Ref<TKzBCryptSymKey> TKzBCryptSymmetricCipherGCM::MakeKey(TKzBCryptSymmetricCipher* ACipher,
                                                          LongWord AKeyObjLength)
{
    return Ref<TKzBCryptSymKey>(
        new TKzBCryptGCMKey(static_cast<TKzBCryptSymmetricCipherGCM*>(ACipher), AKeyObjLength));
}

Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::AsKey(const Ref<TKzBCryptSymKey>& AKey)
{
    return Ref<IKzBCryptGCMKey>(static_cast<TKzBCryptGCMKey*>(AKey.Get()));
}

Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::GenerateKey()
{
    return AsKey(_GenerateKey(MakeKey));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::ImportKey(const String& APassword)
{
    return AsKey(_ImportKey(MakeKey, APassword));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::ImportKey(const TKzBytes& AKey)
{
    return AsKey(_ImportKey(MakeKey, AKey));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    RequireData(APassword.empty(), __FILE__, __LINE__);
    return AsKey(_DeriveKey_CSP(MakeKey, TKzBytes::Create(APassword, AUTF8Password), AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_CSP(const TKzBytes& AInput,
                                                                TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CSP(MakeKey, AInput, AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_PBKDF2(const String& APassword,
                                                                   Integer AIterationCount,
                                                                   TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, Utf8(APassword), TKzBytes(), AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_PBKDF2(const TKzBytes& AInput,
                                                                   Integer AIterationCount,
                                                                   TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, AInput, TKzBytes(), AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_PBKDF2(const String& APassword,
                                                                   const TKzBytes& ASalt,
                                                                   Integer AIterationCount,
                                                                   TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, Utf8(APassword), ASalt, AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_PBKDF2(const TKzBytes& AInput,
                                                                   const TKzBytes& ASalt,
                                                                   Integer AIterationCount,
                                                                   TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_PBKDF2(MakeKey, AInput, ASalt, AIterationCount, AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_CAPI(const String& APassword,
                                                                 TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CAPI(MakeKey, Utf8(APassword), AHashAlgorithm));
}
Ref<IKzBCryptGCMKey> TKzBCryptSymmetricCipherGCM::DeriveKey_CAPI(const TKzBytes& AInput,
                                                                 TKzCryptHashAlgorithm AHashAlgorithm)
{
    return AsKey(_DeriveKey_CAPI(MakeKey, AInput, AHashAlgorithm));
}

void TKzBCryptSymmetricCipherGCM::RequireGCM()
{
    if (FChainingMode != bccmGCM) throw EArgumentException(u"GCM Encryption requires the GCM Chaining Mode!");
}

void TKzBCryptSymmetricCipherGCM::TakeTag(const TKzBytes& AAuthTag)
{
    KZ_ASSERT(!AAuthTag.IsEmpty(), SAssertionFailed);
    FAuthTag = AAuthTag;
}

TKzBytes TKzBCryptSymmetricCipherGCM::EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer,
                                                    NativeUInt ABufSize, const TBytes& ANonce,
                                                    TKzBytes& AuthTag)
{
    RequireGCM();
    TKzBytes result = TKzBCryptBaseCipher::EncryptBuffer(AKey, ABuffer, ABufSize, ANonce);
    AuthTag = FAuthTag;
    return result;
}

TKzBytes TKzBCryptSymmetricCipherGCM::EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b,
                                                   const TBytes& ANonce, TKzBytes& AuthTag)
{
    RequireGCM();
    TKzBytes result = TKzBCryptBaseCipher::EncryptBytes(AKey, b, ANonce);
    AuthTag = FAuthTag;
    return result;
}

void TKzBCryptSymmetricCipherGCM::EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest,
                                                const TBytes& ANonce, TKzBytes& AuthTag)
{
    RequireGCM();
    TKzBCryptBaseCipher::EncryptStream(AKey, ASource, ADest, ANonce);
    AuthTag = FAuthTag;
}

TKzBytes TKzBCryptSymmetricCipherGCM::EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                                                    const TBytes& ANonce, TKzBytes& AuthTag)
{
    RequireGCM();
    TKzBytes result = TKzBCryptBaseCipher::EncryptString(AKey, s, AUTF8Encode, ANonce);
    AuthTag = FAuthTag;
    return result;
}

TKzBytes TKzBCryptSymmetricCipherGCM::DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag,
                                                   const TKzBytes& b, const TBytes& ANonce)
{
    RequireGCM();
    TakeTag(AAuthTag);
    return TKzBCryptBaseCipher::DecryptBytes(AKey, b, ANonce);
}

void TKzBCryptSymmetricCipherGCM::DecryptStream(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag,
                                                TStream& ASource, TStream& ADest, const TBytes& ANonce)
{
    RequireGCM();
    TakeTag(AAuthTag);
    TKzBCryptBaseCipher::DecryptStream(AKey, ASource, ADest, ANonce);
}

String TKzBCryptSymmetricCipherGCM::DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag,
                                                  const TKzBytes& s, bool AUTF8Decode, const TBytes& ANonce)
{
    RequireGCM();
    TakeTag(AAuthTag);
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AUTF8Decode, ANonce);
}

String TKzBCryptSymmetricCipherGCM::DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag,
                                                  const String& s, TKzBinEncoding AStringEncoding,
                                                  bool AUTF8Decode, const TBytes& ANonce)
{
    RequireGCM();
    TakeTag(AAuthTag);
    return TKzBCryptBaseCipher::DecryptString(AKey, s, AStringEncoding, AUTF8Decode, ANonce);
}

} // namespace kz::cng
