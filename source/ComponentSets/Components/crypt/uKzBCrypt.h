#pragma once
// The CNG primitive objects: providers, hashes and HMACs, reference counted and reached by hosts
// through the interfaces of uKzCNG.
#include "uKzCNG.h"

#include <functional>

namespace kz::cng {

/// One CNG algorithm provider, opened on construction and closed with the last reference. A
/// failing open raises EKzBCryptException from the constructor. One thread at a time.
class KZ_EXPORT TKzBCryptProvider : public TInterfaced<IKzBCryptProvider, IKzObject>
{
public:
    /// An empty `AProvider` means "Microsoft Primitive Provider".
    TKzBCryptProvider(const String& AProvider, TKzCryptAlgorithm ACryptAlgorithm, LongWord AFlags);
    ~TKzBCryptProvider() override;

    BCRYPT_ALG_HANDLE GetHandle() override { return FProvider; }
    TKzCryptAlgorithm GetAlgorithm() override { return FAlgorithm; }
    TObject* Implementor() override { return this; }
    const String& GetProviderName() const { return FProviderName; }

protected:
    /// Reads a 4-byte property of the algorithm handle.
    LongWord GetDWordProperty(const char16_t* name);

private:
    String FProviderName;
    TKzCryptAlgorithm FAlgorithm;
    BCRYPT_ALG_HANDLE FProvider = nullptr;
};

/// Digests data with one algorithm. Reusable: every call starts afresh, so nothing carries from
/// one call to the next. One thread at a time.
class KZ_EXPORT TKzBCryptHash : public TInterfacedExtend<TKzBCryptProvider, IKzBCryptHash>
{
public:
    /// Feeds the data into the CNG hash handle; setting the flag cancels the digest.
    using THashProc = std::function<void(BCRYPT_HASH_HANDLE hash, bool& cancel)>;

    TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm);
    ~TKzBCryptHash() override;

    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }

    TKzBytes HashBuffer(const void* ABuffer, NativeUInt ABufSize) override;
    TKzBytes HashBytes(const TKzBytes& b) override;
    TKzBytes HashString(const String& s, bool AUTF8Encode) override;
    TKzBytes HashString(const std::string& s) override;
    /// Memory streams at position 0 are hashed in place; other streams in pieces of 1 MiB.
    TKzBytes HashStream(TStream& s, bool AResetStreamPos) override;

    /// Runs one digest: takes a fresh hash object, lets `AProc` feed it, finishes it. A hash
    /// object that failed or was cancelled is released; a finished one starts afresh and is kept
    /// for the next call. A cancelled digest is empty.
    TKzBytes Hash(const THashProc& AProc);

protected:
    TKzBCryptHash(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, LongWord AFlags);
    /// The HMAC secret; empty for a plain hash.
    TKzBytes FKey;

private:
    /// The runner itself, over any feeder; the public forms hand their feeder straight to it.
    template <class Feed>
    TKzBytes RunHash(Feed& AFeed);

    // The provider's object and digest lengths never change, so they are read once. One reusable
    // hash object, in FHashObject's memory, is kept between calls; FSpareBusy says a call has it.
    LongWord FObjectLength = 0;
    LongWord FDigestLength = 0;
    std::vector<Byte> FHashObject;
    BCRYPT_HASH_HANDLE FSpareHash = nullptr;
    bool FSpareBusy = false;
};

/// An HMAC: a hash whose provider is opened for HMAC use, with a secret.
class KZ_EXPORT TKzBCryptHMAC : public TKzBCryptHash
{
public:
    /// Raises "No data supplied!" for an empty key before any provider is opened.
    TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, const TKzBytes& AKey);
    /// The secret is the password's UTF-8 bytes.
    TKzBCryptHMAC(const String& AProvider, TKzCryptHashAlgorithm AHashAlgorithm, const String& APassword);
};

/// The CNG RSA blob of a CryptoAPI RSA blob: exponent, modulus and (private) the two primes,
/// big-endian. Raises "Invalid KeyLength" for a blob shorter than its header says.
KZ_EXPORT TKzBytes CngRsaBlobOfCapi(const TKzBytes& capi, bool isPrivate);

/// The DER form of a CryptoAPI RSA blob: a PKCS #1 RSAPrivateKey, or a SubjectPublicKeyInfo.
KZ_EXPORT TKzBytes RsaCapiBlobToDER(const TKzBytes& capi, bool isPrivate);

/// Raises the assertion failure "No data supplied!" when `empty`.
KZ_EXPORT void RequireData(bool empty, const char* file, int line);

/// The engine's own hold on a key: marking it spent.
struct KZ_EXPORT IKzBCryptBaseKeyEx : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{F8DE44D8-40BB-4CE2-88DE-D4B188037F85}");
    virtual void InvalidateKey() = 0;

protected:
    ~IKzBCryptBaseKeyEx() = default;
};

/// A CNG key handle with a counted reference on the cipher that made it, so that the cipher
/// outlives it, and a one-way mark that the key is spent.
class KZ_EXPORT TKzBCryptBaseKey : public TInterfaced<IKzBCryptBaseKeyEx, IKzBCryptBaseKey>
{
public:
    TKzBCryptBaseKey(TKzBCryptProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle);
    ~TKzBCryptBaseKey() override;

    TKzCryptAlgorithm GetAlgorithm() override;
    /// Raises "The key has been invalidated! ..." once the key is spent.
    BCRYPT_KEY_HANDLE GetKeyHandle() override;
    void InvalidateKey() override { FInvalidated = true; }
    /// The handle whether spent or not, for exports and queries.
    BCRYPT_KEY_HANDLE HandleOfKey() const { return FKeyHandle; }

protected:
    void DestroyHandle();
    /// Takes ownership of the handle of a key that was made before its handle.
    void AttachHandle(BCRYPT_KEY_HANDLE AKeyHandle) { FKeyHandle = AKeyHandle; }
    Ref<TKzBCryptProvider> FProvider;

private:
    BCRYPT_KEY_HANDLE FKeyHandle;
    bool FInvalidated = false;
};

class TKzBCryptBaseCipher;
class TKzBCryptSymmetricCipherGCM;
class TKzBCryptASymmetricKeyProvider;
class TKzBCryptSignature;

/// A symmetric key and the key object memory it lives in; the memory is wiped after the handle goes.
/// The key is made first, with its key object memory inside it, and its handle is then made into that
/// memory and attached, so that a key takes one allocation.
class KZ_EXPORT TKzBCryptSymKey : public TKzBCryptBaseKey
{
public:
    TKzBCryptSymKey(TKzBCryptBaseCipher* AProvider, LongWord AKeyObjLength);
    ~TKzBCryptSymKey() override;
    /// The CNG "KeyDataBlob"; works on a spent key.
    TKzBytes ExportKey();

protected:
    TKzBCryptBaseCipher& Cipher() const;

private:
    friend class TKzBCryptSymmetricCipher; // makes the handle into the key object memory
    /// The key object memory that the handle is made into, of the provider's object length.
    PUCHAR KeyObject() const { return FKeyObj; }
    LongWord KeyObjectLength() const { return FKeyObjLength; }
    using TKzBCryptBaseKey::AttachHandle;

    static constexpr LongWord kInlineKeyObject = 64;
    LongWord FKeyObjLength;
    PUCHAR FKeyObj; // the key object memory: FKeyObjInline, or FKeyObjHeap for a longer object; nil for none
    Byte FKeyObjInline[kInlineKeyObject] = {};
    TKzBytes FKeyObjHeap;
};

/// The methods of IKzBCryptKey over a symmetric key: each goes to the cipher's engine with the key.
template <class Base>
class TKzBCryptKeyMethods : public Base
{
public:
    using Base::Base;
    TKzCryptAlgorithm GetAlgorithm() override { return this->TKzBCryptBaseKey::GetAlgorithm(); }
    BCRYPT_KEY_HANDLE GetKeyHandle() override { return this->TKzBCryptBaseKey::GetKeyHandle(); }
    TKzBytes ExportKey() override { return this->TKzBCryptSymKey::ExportKey(); }
    TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize, const TBytes& AIV) override
    {
        return this->Cipher().EncryptBuffer(Self(), ABuffer, ABufSize, AIV);
    }
    TKzBytes EncryptBytes(const TKzBytes& b, const TBytes& AIV) override
    {
        return this->Cipher().EncryptBytes(Self(), b, AIV);
    }
    void EncryptStream(TStream& ASource, TStream& ADest, const TBytes& AIV) override
    {
        this->Cipher().EncryptStream(Self(), ASource, ADest, AIV);
    }
    TKzBytes EncryptString(const String& s, bool AUTF8Encode, const TBytes& AIV) override
    {
        return this->Cipher().EncryptString(Self(), s, AUTF8Encode, AIV);
    }
    TKzBytes DecryptBytes(const TKzBytes& b, const TBytes& AIV) override
    {
        return this->Cipher().DecryptBytes(Self(), b, AIV);
    }
    void DecryptStream(TStream& ASource, TStream& ADest, const TBytes& AIV) override
    {
        this->Cipher().DecryptStream(Self(), ASource, ADest, AIV);
    }
    String DecryptString(const TKzBytes& s, bool AUTF8Decode, const TBytes& AIV) override
    {
        return this->Cipher().DecryptString(Self(), s, AUTF8Decode, AIV);
    }
    String DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode,
                         const TBytes& AIV) override
    {
        return this->Cipher().DecryptString(Self(), s, AStringEncoding, AUTF8Decode, AIV);
    }

private:
    IKzBCryptKey* Self() { return static_cast<IKzBCryptKey*>(this); }
};

/// A key for ECB, CBC, CFB or the provider's mode; single use.
class KZ_EXPORT TKzBCryptKey : public TKzBCryptKeyMethods<TInterfacedExtend<TKzBCryptSymKey, IKzBCryptKey>>
{
public:
    TKzBCryptKey(TKzBCryptBaseCipher* AProvider, LongWord AKeyObjLength);
};

/// A key of an AES-GCM cipher; single use. Its IKzBCryptKey goes to the cipher's base methods, so
/// that it decrypts without a tag.
class KZ_EXPORT TKzBCryptGCMKey
    : public TKzBCryptKeyMethods<TInterfacedExtend<TKzBCryptSymKey, IKzBCryptGCMKey, IKzBCryptKey>>
{
public:
    TKzBCryptGCMKey(TKzBCryptSymmetricCipherGCM* AProvider, LongWord AKeyObjLength);
    using TKzBCryptKeyMethods::DecryptBytes;
    using TKzBCryptKeyMethods::DecryptStream;
    using TKzBCryptKeyMethods::DecryptString;
    using TKzBCryptKeyMethods::EncryptBuffer;
    using TKzBCryptKeyMethods::EncryptBytes;
    using TKzBCryptKeyMethods::EncryptStream;
    using TKzBCryptKeyMethods::EncryptString;
    TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize, const TBytes& ANonce,
                           TKzBytes& AuthTag) override;
    TKzBytes EncryptBytes(const TKzBytes& b, const TBytes& ANonce, TKzBytes& AuthTag) override;
    void EncryptStream(TStream& ASource, TStream& ADest, const TBytes& ANonce, TKzBytes& AuthTag) override;
    TKzBytes EncryptString(const String& s, bool AUTF8Encode, const TBytes& ANonce,
                           TKzBytes& AuthTag) override;
    TKzBytes DecryptBytes(const TKzBytes& AAuthTag, const TKzBytes& b, const TBytes& ANonce) override;
    void DecryptStream(const TKzBytes& AAuthTag, TStream& ASource, TStream& ADest,
                       const TBytes& ANonce) override;
    String DecryptString(const TKzBytes& AAuthTag, const TKzBytes& s, bool AUTF8Decode,
                         const TBytes& ANonce) override;
    String DecryptString(const TKzBytes& AAuthTag, const String& s, TKzBinEncoding AStringEncoding,
                         bool AUTF8Decode, const TBytes& ANonce) override;

private:
    TKzBCryptSymmetricCipherGCM& GCM() const;
};

/// The cipher engine shared by every CNG cipher. Kept as the system and stored data expect: the IV
/// and nonce default to zero bytes; GCM tags cover 16 zero bytes of additional data; every
/// encryption or decryption spends its key. The GCM tag is one per cipher, shared by its keys, so
/// concurrent GCM operations on one cipher interfere. Streams go from the source's position to its
/// end (64-bit lengths) in pieces of (1 MiB div block) blocks, never holding more than one piece.
class KZ_EXPORT TKzBCryptBaseCipher : public TInterfacedExtend<TKzBCryptProvider, IKzBCryptBaseCipher>
{
public:
    TKzBCryptBaseCipher(const String& AProvider, TKzCryptCipherAlgorithm ACryptAlgorithm,
                        TKzBCryptChainingMode AChainingMode);

    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }
    /// Both raise "The AuthTag is only supported by the GCM Chaining Mode" outside GCM.
    TKzBytes GetAuthTag();
    void SetAuthTag(const TKzBytes& Value);
    Integer GetIVSize() const { return FIVSize; }
    TKzBCryptChainingMode GetChainingMode() const { return FChainingMode; }

    TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                           const TBytes& AIV) override;
    TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                           const TBytes& AIV) override;
    TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                         const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const String& s, TKzBinEncoding AStringEncoding,
                         bool AUTF8Decode, const TBytes& AIV) override;

protected:
    /// For key-pair providers, whose algorithms lie outside the cipher range: no mode, no IV.
    TKzBCryptBaseCipher(const String& AProvider, TKzCryptAlgorithm AAlgorithm);
    ULONG PaddingFlag() const;
    void Crypt(bool AEncrypt, IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV);
    /// A buffer beyond one system call, through the stream pieces; refused where no mode can go on.
    TKzBytes CryptBuffer(bool AEncrypt, IKzBCryptBaseKey* AKey, const void* ABuffer, UInt64 ASize,
                         const TBytes& AIV);
    /// Raises the authentication failure for a tag mismatch when a tag was set, and other statuses.
    void CheckDecryptStatus(NTSTATUS AStatus);

    /// The provider's longest tag (GCM), read once.
    ULONG TagLength();

    TKzBytes FAuthTag;
    Integer FIVSize = 0;
    TKzBCryptChainingMode FChainingMode = bccmNA;
    ULONG FTagLength = 0;
};

/// Makes keys in the provider's lengths: random, imported, or derived from a secret.
class KZ_EXPORT TKzBCryptSymmetricCipher : public TKzBCryptBaseCipher
{
public:
    /// `AKeyByteLen` 0 means the provider's largest key; other lengths are checked when a key is made.
    TKzBCryptSymmetricCipher(const String& AProvider, TKzCryptSymmetricEncryptionAlgorithm ACryptAlgorithm,
                             TKzBCryptChainingMode AChainingMode, LongWord AKeyByteLen);
    TKzBCryptKeySize GetKeySizeOfProvider() const { return FKeySize; }
    LongWord GetKeyByteLen() const { return FKeyByteLen; }

protected:
    /// Makes a key of the cipher's kind, with key object memory of the given length and no handle yet.
    using TKeyMaker = Ref<TKzBCryptSymKey> (*)(TKzBCryptSymmetricCipher* ACipher, LongWord AKeyObjLength);
    Ref<TKzBCryptSymKey> _GenerateKey(TKeyMaker AMaker);
    Ref<TKzBCryptSymKey> _ImportKey(TKeyMaker AMaker, const String& APassword);
    Ref<TKzBCryptSymKey> _ImportKey(TKeyMaker AMaker, const TKzBytes& AKey);
    Ref<TKzBCryptSymKey> _DeriveKey(TKeyMaker AMaker, TKzCryptAlgorithm AKdf, const TKzBytes& AInput,
                                    TBCryptBufferDesc& AParameters);
    Ref<TKzBCryptSymKey> _DeriveKey_CSP(TKeyMaker AMaker, const TKzBytes& AInput,
                                        TKzCryptHashAlgorithm AHash);
    Ref<TKzBCryptSymKey> _DeriveKey_PBKDF2(TKeyMaker AMaker, const TKzBytes& AInput, const TKzBytes& ASalt,
                                           Integer AIterationCount, TKzCryptHashAlgorithm AHash);
    Ref<TKzBCryptSymKey> _DeriveKey_CAPI(TKeyMaker AMaker, const TKzBytes& AInput,
                                         TKzCryptHashAlgorithm AHash);

private:
    Ref<TKzBCryptSymKey> MakeKey(TKeyMaker AMaker, const TKzBytes& ASecret);
    /// A new key without its handle, with key object memory of the provider's object length (read once).
    Ref<TKzBCryptSymKey> NewKey(TKeyMaker AMaker);

    TKzBCryptKeySize FKeySize;
    LongWord FKeyByteLen = 0;
    LongWord FKeyObjectLength = 0;
};

/// A symmetric cipher whose keys are IKzBCryptKey (ECB, CBC, CFB, or the provider's mode).
class KZ_EXPORT TKzBCryptSymmetricCipherXXX
    : public TInterfacedExtend<TKzBCryptSymmetricCipher, IKzBCryptSymmetricCipher>
{
public:
    using TInterfacedExtend::TInterfacedExtend;
    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }
    TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                           const TBytes& AIV) override;
    TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                           const TBytes& AIV) override;
    TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                         const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const String& s, TKzBinEncoding AStringEncoding,
                         bool AUTF8Decode, const TBytes& AIV) override;

    TKzBCryptKeySize GetKeySize() override { return GetKeySizeOfProvider(); }
    Ref<IKzBCryptKey> GenerateKey() override;
    Ref<IKzBCryptKey> ImportKey(const String& APassword) override;
    Ref<IKzBCryptKey> ImportKey(const TKzBytes& AKey) override;
    Ref<IKzBCryptKey> DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                    TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_CSP(const TKzBytes& AInput, TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_PBKDF2(const String& APassword, Integer AIterationCount,
                                       TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_PBKDF2(const TKzBytes& AInput, Integer AIterationCount,
                                       TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_PBKDF2(const String& APassword, const TKzBytes& ASalt,
                                       Integer AIterationCount,
                                       TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_PBKDF2(const TKzBytes& AInput, const TKzBytes& ASalt, Integer AIterationCount,
                                       TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_CAPI(const String& APassword, TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptKey> DeriveKey_CAPI(const TKzBytes& AInput, TKzCryptHashAlgorithm AHashAlgorithm) override;

private:
    static Ref<TKzBCryptSymKey> MakeKey(TKzBCryptSymmetricCipher* ACipher, LongWord AKeyObjLength);
    static Ref<IKzBCryptKey> AsKey(const Ref<TKzBCryptSymKey>& AKey);
};

/// An AES-GCM cipher whose keys are IKzBCryptGCMKey. Its GCM operations always authenticate.
class KZ_EXPORT TKzBCryptSymmetricCipherGCM
    : public TInterfacedExtend<TKzBCryptSymmetricCipher, IKzBCryptSymmetricCipherGCM>
{
public:
    using TInterfacedExtend::TInterfacedExtend;
    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }
    TKzBytes GetAuthTag() override { return TKzBCryptBaseCipher::GetAuthTag(); }
    void SetAuthTag(const TKzBytes& Value) override { TKzBCryptBaseCipher::SetAuthTag(Value); }

    TKzBCryptKeySize GetKeySize() override { return GetKeySizeOfProvider(); }
    Ref<IKzBCryptGCMKey> GenerateKey() override;
    Ref<IKzBCryptGCMKey> ImportKey(const String& APassword) override;
    Ref<IKzBCryptGCMKey> ImportKey(const TKzBytes& AKey) override;
    Ref<IKzBCryptGCMKey> DeriveKey_CSP(const String& APassword, bool AUTF8Password,
                                       TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_CSP(const TKzBytes& AInput, TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const String& APassword, Integer AIterationCount,
                                          TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const TKzBytes& AInput, Integer AIterationCount,
                                          TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const String& APassword, const TKzBytes& ASalt,
                                          Integer AIterationCount,
                                          TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_PBKDF2(const TKzBytes& AInput, const TKzBytes& ASalt,
                                          Integer AIterationCount,
                                          TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_CAPI(const String& APassword,
                                        TKzCryptHashAlgorithm AHashAlgorithm) override;
    Ref<IKzBCryptGCMKey> DeriveKey_CAPI(const TKzBytes& AInput,
                                        TKzCryptHashAlgorithm AHashAlgorithm) override;

    TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                           const TBytes& ANonce, TKzBytes& AuthTag) override;
    TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& ANonce,
                          TKzBytes& AuthTag) override;
    void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& ANonce,
                       TKzBytes& AuthTag) override;
    TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode, const TBytes& ANonce,
                           TKzBytes& AuthTag) override;
    TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const TKzBytes& b,
                          const TBytes& ANonce) override;
    void DecryptStream(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, TStream& ASource, TStream& ADest,
                       const TBytes& ANonce) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const TKzBytes& s,
                         bool AUTF8Decode, const TBytes& ANonce) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& AAuthTag, const String& s,
                         TKzBinEncoding AStringEncoding, bool AUTF8Decode, const TBytes& ANonce) override;

private:
    static Ref<TKzBCryptSymKey> MakeKey(TKzBCryptSymmetricCipher* ACipher, LongWord AKeyObjLength);
    static Ref<IKzBCryptGCMKey> AsKey(const Ref<TKzBCryptSymKey>& AKey);
    void RequireGCM();
    void TakeTag(const TKzBytes& AAuthTag);
};

/// The engine of key pairs: generation within the length limits of each algorithm (RSA and DSA
/// default to 1024 bits, DH to 512), import and export in CNG, CryptoAPI, DER, PEM and opaque forms.
/// Handles it returns belong to the caller.
class KZ_EXPORT TKzBCryptASymmetricKeyProvider : public TKzBCryptBaseCipher
{
public:
    TKzBCryptASymmetricKeyProvider(const String& AProvider, TKzCryptAlgorithm AAlgorithm);

    BCRYPT_KEY_HANDLE _GenerateKeyPair(Word AKeyBitLen);
    BCRYPT_KEY_HANDLE _ImportPrivateKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat);
    BCRYPT_KEY_HANDLE _ImportPrivateKey(const String& APEMData);
    BCRYPT_KEY_HANDLE _ImportPublicKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat);
    BCRYPT_KEY_HANDLE _ImportPublicKey(const String& APEMData);
    TKzBytes _ToBytes(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyType AExportType,
                      TKzCryptASymKeyFormat AFormat);
    String _ToPEM(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyType AExportType);
    TKzBytes _ExportKeyPair(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyFormat AFormat);
    TKzBytes _ExportPrivateKey(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyFormat AFormat);
    TKzBytes _ExportPublicKey(BCRYPT_KEY_HANDLE AKeyHandle, TKzCryptASymKeyFormat AFormat);
    String _ExportPrivateKeyToPEM(BCRYPT_KEY_HANDLE AKeyHandle);
    String _ExportPublicKeyToPEM(BCRYPT_KEY_HANDLE AKeyHandle);

private:
    BCRYPT_KEY_HANDLE Import(TKzCryptASymKeyType AType, const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat);
    const char16_t* BlobType(TKzCryptASymKeyType AType, TKzCryptASymKeyFormat AFormat, bool AExport) const;
    TKzBytes Export(BCRYPT_KEY_HANDLE AKeyHandle, const char16_t* ABlobType);
};

/// A key pair (or half of one) whose exports go through its provider; they work on a spent key.
class KZ_EXPORT TKzBCryptKeyPair : public TInterfacedExtend<TKzBCryptBaseKey, IKzBCryptKeyPair>
{
public:
    TKzBCryptKeyPair(TKzBCryptASymmetricKeyProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle);
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptBaseKey::GetAlgorithm(); }
    BCRYPT_KEY_HANDLE GetKeyHandle() override { return TKzBCryptBaseKey::GetKeyHandle(); }
    LongWord GetKeyStrength() override;
    TKzBytes ExportKeyPair(TKzCryptASymKeyFormat AFormat) override;
    TKzBytes ExportPublicKey(TKzCryptASymKeyFormat AFormat) override;
    TKzBytes ExportPrivateKey(TKzCryptASymKeyFormat AFormat) override;
    String ExportPublicKeyToPEM() override;
    String ExportPrivateKeyToPEM() override;
    TKzBytes ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat) override;
    String ToPEM(TKzCryptASymKeyType AExportType) override;

protected:
    TKzBCryptASymmetricKeyProvider& KeyProvider() const;
};

// The forwarders that a key-pair class with further interfaces needs, each to TKzBCryptKeyPair.
#define KZ_KEY_PAIR_FORWARDERS                                                                               \
    TKzCryptAlgorithm GetAlgorithm() override                                                                \
    {                                                                                                        \
        return TKzBCryptKeyPair::GetAlgorithm();                                                             \
    }                                                                                                        \
    BCRYPT_KEY_HANDLE GetKeyHandle() override                                                                \
    {                                                                                                        \
        return TKzBCryptKeyPair::GetKeyHandle();                                                             \
    }                                                                                                        \
    LongWord GetKeyStrength() override                                                                       \
    {                                                                                                        \
        return TKzBCryptKeyPair::GetKeyStrength();                                                           \
    }                                                                                                        \
    TKzBytes ExportKeyPair(TKzCryptASymKeyFormat f) override                                                 \
    {                                                                                                        \
        return TKzBCryptKeyPair::ExportKeyPair(f);                                                           \
    }                                                                                                        \
    TKzBytes ExportPublicKey(TKzCryptASymKeyFormat f) override                                               \
    {                                                                                                        \
        return TKzBCryptKeyPair::ExportPublicKey(f);                                                         \
    }                                                                                                        \
    TKzBytes ExportPrivateKey(TKzCryptASymKeyFormat f) override                                              \
    {                                                                                                        \
        return TKzBCryptKeyPair::ExportPrivateKey(f);                                                        \
    }                                                                                                        \
    String ExportPublicKeyToPEM() override                                                                   \
    {                                                                                                        \
        return TKzBCryptKeyPair::ExportPublicKeyToPEM();                                                     \
    }                                                                                                        \
    String ExportPrivateKeyToPEM() override                                                                  \
    {                                                                                                        \
        return TKzBCryptKeyPair::ExportPrivateKeyToPEM();                                                    \
    }                                                                                                        \
    TKzBytes ToBytes(TKzCryptASymKeyType t, TKzCryptASymKeyFormat f) override                                \
    {                                                                                                        \
        return TKzBCryptKeyPair::ToBytes(t, f);                                                              \
    }                                                                                                        \
    String ToPEM(TKzCryptASymKeyType t) override                                                             \
    {                                                                                                        \
        return TKzBCryptKeyPair::ToPEM(t);                                                                   \
    }

/// An RSA key for one encryption or one decryption (PKCS #1 v1.5), then only exports.
class KZ_EXPORT TKzBCryptASymKey
    : public TInterfacedExtend<TKzBCryptKeyPair, IKzBCryptASymKey, IKzBCryptASymPrivKey, IKzBCryptASymPubKey>
{
public:
    TKzBCryptASymKey(TKzBCryptASymmetricKeyProvider* AProvider, BCRYPT_KEY_HANDLE AKeyHandle);
    KZ_KEY_PAIR_FORWARDERS
    TKzBytes EncryptBuffer(const void* ABuffer, NativeUInt ABufSize) override;
    TKzBytes EncryptBytes(const TKzBytes& b) override;
    void EncryptStream(TStream& ASource, TStream& ADest) override;
    TKzBytes EncryptString(const String& s, bool AUTF8Encode) override;
    TKzBytes DecryptBytes(const TKzBytes& b) override;
    void DecryptStream(TStream& ASource, TStream& ADest) override;
    String DecryptString(const TKzBytes& s, bool AUTF8Decode) override;
    String DecryptString(const String& s, TKzBinEncoding AStringEncoding, bool AUTF8Decode) override;

private:
    TBytes FEmptyIV;
};

/// The RSA cipher.
class KZ_EXPORT TKzBCryptASymmetricCipher
    : public TInterfacedExtend<TKzBCryptASymmetricKeyProvider, IKzBCryptASymmetricCipher>
{
public:
    TKzBCryptASymmetricCipher(const String& AProvider, TKzCryptASymmetricEncryptionAlgorithm ACryptAlgorithm);
    BCRYPT_ALG_HANDLE GetHandle() override { return TKzBCryptProvider::GetHandle(); }
    TKzCryptAlgorithm GetAlgorithm() override { return TKzBCryptProvider::GetAlgorithm(); }
    TKzBytes EncryptBuffer(IKzBCryptBaseKey* AKey, const void* ABuffer, NativeUInt ABufSize,
                           const TBytes& AIV) override;
    TKzBytes EncryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void EncryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    TKzBytes EncryptString(IKzBCryptBaseKey* AKey, const String& s, bool AUTF8Encode,
                           const TBytes& AIV) override;
    TKzBytes DecryptBytes(IKzBCryptBaseKey* AKey, const TKzBytes& b, const TBytes& AIV) override;
    void DecryptStream(IKzBCryptBaseKey* AKey, TStream& ASource, TStream& ADest, const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const TKzBytes& s, bool AUTF8Decode,
                         const TBytes& AIV) override;
    String DecryptString(IKzBCryptBaseKey* AKey, const String& s, TKzBinEncoding AStringEncoding,
                         bool AUTF8Decode, const TBytes& AIV) override;

    Ref<IKzBCryptASymKey> GenerateKeyPair(Word AKeyBitLen) override;
    Ref<IKzBCryptASymPrivKey> ImportPrivateKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat) override;
    Ref<IKzBCryptASymPrivKey> ImportPrivateKey(const String& APEMData) override;
    Ref<IKzBCryptASymPubKey> ImportPublicKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat) override;
    Ref<IKzBCryptASymPubKey> ImportPublicKey(const String& APEMData) override;
};

/// Signs and verifies hash values; its keys are not spent by use.
class KZ_EXPORT TKzBCryptSignature
    : public TInterfacedExtend<TKzBCryptASymmetricKeyProvider, IKzBCryptSignature>
{
public:
    TKzBCryptSignature(const String& AProvider, TKzCryptSignatureAlgorithm ASignatureAlgorithm);
    String GetECCurveName() override { return FCurveName; }
    void SetECCurveName(const String& AName) override;
    Ref<IKzBCryptSignVerifyKey> GenerateKeyPair(Word AKeyBitLen) override;
    Ref<IKzBCryptSignPrivKey> ImportPrivateKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat) override;
    Ref<IKzBCryptSignPrivKey> ImportPrivateKey(const String& APEMData) override;
    Ref<IKzBCryptVerifyPubKey> ImportPublicKey(const TKzBytes& AKey, TKzCryptASymKeyFormat AFormat) override;
    Ref<IKzBCryptVerifyPubKey> ImportPublicKey(const String& APEMData) override;
    TKzBytes SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash) override;
    TKzBytes SignHash(IKzBCryptKeyPair* AKey, const TKzBytes& AHash, TKzCryptHashAlgorithm APaddingInfo,
                      LongWord ASaltLength) override;
    bool VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash, const TKzBytes& ASignature) override;
    bool VerifySignature(IKzBCryptKeyPair* AKey, const TKzBytes& AHash, const TKzBytes& ASignature,
                         TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) override;

protected:
    TKzBytes _SignHash(IKzBCryptKeyPair* AKey, const void* AHash, ULONG AHashLen, const char16_t* AHashName,
                       LongWord ASaltLength);
    bool _VerifySignature(IKzBCryptKeyPair* AKey, const void* AHash, ULONG AHashLen, const void* ASignature,
                          ULONG ASignatureLen, const char16_t* AHashName, LongWord ASaltLength);

private:
    /// The padding record and flags for the name and salt; raises for arguments the algorithm takes not.
    ULONG Padding(const char16_t* AHashName, LongWord ASaltLength, bool AVerify,
                  TBCRYPT_PKCS1_PADDING_INFO& APkcs1, TBCRYPT_PSS_PADDING_INFO& APss, void*& AInfo);
    String FCurveName;
};

/// A key that signs and verifies through its signature object.
class KZ_EXPORT TKzBCryptSignVerifyKey : public TInterfacedExtend<TKzBCryptKeyPair, IKzBCryptSignVerifyKey,
                                                                  IKzBCryptVerifyPubKey, IKzBCryptSignPrivKey>
{
public:
    TKzBCryptSignVerifyKey(TKzBCryptSignature* AProvider, BCRYPT_KEY_HANDLE AKeyHandle);
    KZ_KEY_PAIR_FORWARDERS
    TKzBytes SignHash(const TKzBytes& AHash) override;
    TKzBytes SignHash(const TKzBytes& AHash, TKzCryptHashAlgorithm APaddingInfo,
                      LongWord ASaltLength) override;
    bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature) override;
    bool VerifySignature(const TKzBytes& AHash, const TKzBytes& ASignature,
                         TKzCryptHashAlgorithm APaddingInfo, LongWord ASaltLength) override;

private:
    TKzBCryptSignature& Signer() const;
};

#undef KZ_KEY_PAIR_FORWARDERS

} // namespace kz::cng
