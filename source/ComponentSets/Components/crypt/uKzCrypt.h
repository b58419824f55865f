#pragma once
// The CryptoAPI provider component TKzCSP: a provider context that a host makes or streams, with its
// key objects, hashing, HMAC, signing, key generation, import, derivation and encryption.
//
//     TKzCSP csp(nullptr);                  // a temporary context of the default RSA provider
//     csp.SetActive(true);
//     std::string digest = csp.HashString(u"text", TKzBinEncoding::beHex, haSHA1);
//
// A component and its keys are used by one thread at a time; nothing is locked. The class is not
// registered for form streaming; a host that reads forms holding one registers it
// (RegisterClass<TKzCSP>()).
#include "uKzWinCrypt.h"

#include <kz/rtl/Classes.h>

#include <functional>

namespace kz::capi {

// ---- vocabulary

enum TKzKeyCreationOption : Byte
{
    kcArchivable,
    kcCreateSalt,
    kcExportable,
    kcForceHighProtection,
    kcNoSalt,
    kcUserProtected
};
using TKzKeyCreationOptions = Set<TKzKeyCreationOption, 8>;

enum TKzKeyImportOption : Byte
{
    kiExportable,
    kiOAEP,
    kiNoSalt,
    kiUserProtected,
    kiIPSecHMACKey
};
using TKzKeyImportOptions = Set<TKzKeyImportOption, 8>;

enum TKzDecryptOption : Byte
{
    dcoNone,
    dcoOAEP,
    dcoRSANoPaddingCheck
};

enum TKzKeyPermission : Byte
{
    kpEncrypt,
    kpDecrypt,
    kpArchive,
    kpExport,
    kpImport,
    kpMAC,
    kpRead,
    kpWrite
};
using TKzKeyPermissions = Set<TKzKeyPermission, 8>;

// The members of these carry the CryptoAPI numbers themselves, so that a member converts to the
// system's value without a table.

enum TKzHashingAlgorithm : Word
{
    haMD2 = 0x8001,
    haMD4 = 0x8002,
    haMD5 = 0x8003,
    haSHA1 = 0x8004,
    haSHA_256 = 0x800C,
    haSHA_384 = 0x800D,
    haSHA_512 = 0x800E
};

enum TKzDataEncryptAlgorithm : Word
{
    deDES = 0x6601,
    deRC2 = 0x6602,
    de3DES = 0x6603,
    deDESX = 0x6604,
    de3DES_112 = 0x6609,
    deSKIPJACK = 0x660A,
    deTEK = 0x660B,
    deCYLINK_MEK = 0x660C,
    deRC5 = 0x660D,
    deAES_128 = 0x660E,
    deAES_192 = 0x660F,
    deAES_256 = 0x6610,
    deAES = 0x6611,
    deRC4 = 0x6801,
    deSEAL = 0x6802
};

/// Key algorithms of generation, import and derivation; the two key specs name the container's pairs.
enum TKzAlgorithm : Word
{
    algAT_KEYEXCHANGE = 1,
    algAT_SIGNATURE = 2,
    algDES = 0x6601,
    algRC2 = 0x6602,
    alg3DES = 0x6603,
    alg3DES_112 = 0x6609,
    algAES_128 = 0x660E,
    algAES_192 = 0x660F,
    algAES_256 = 0x6610,
    algAES = 0x6611,
    algRC4 = 0x6801,
    algRSA_SIGN = 0x2400,
    algRSA_KEYX = 0xA400
};

enum TKzSignatureAlgorithm : Word
{
    saRSA_SIGN = 0x2400,
    saDSS_SIGN = 0x2200,
    saECDSA = 0x2203
};

/// The message-encryption class of algorithm identifiers has no algorithm of these providers.
enum TKzMsgEncryptAlgorithm : Word
{
};

enum TKzKeyExchangeAlgorithm : Word
{
    kxRSA_KEYX = 0xA400,
    kxDH_SF = 0xAA01,
    kxDH_EPHEM = 0xAA02,
    kxECDH = 0xAA05
};

enum TKzProviderType : Byte
{
    ptRSA_FULL = 1,
    ptRSA_SIG = 2,
    ptDSS = 3,
    ptFORTEZZA = 4,
    ptMS_EXCHANGE = 5,
    ptSSL = 6,
    ptRSA_SCHANNEL = 12,
    ptDSS_DH = 13,
    ptDH_SCHANNEL = 18,
    ptRSA_AES = 24
};

enum TKzCryptMode : Byte
{
    cmCBC = 1,
    cmECB = 2,
    cmOFB = 3,
    cmCFB = 4,
    cmCTS = 5
};

class TKzCSP;

/// Called while a stream is hashed with the bytes hashed so far.
using TKzCSPHashProgress = std::function<void(TKzCSP* Sender, const UInt64 BytesRead)>;

// ---- options

/// The acquisition options of a TKzCSP. A temporary (verify) context is the default; naming a
/// container, or asking to use, create or delete one, turns the component to a persisted container,
/// and clearing PersistContainer turns it back and forgets the container's options and name.
class KZ_EXPORT TKzCspOptions : public TPersistent
{
public:
    explicit TKzCspOptions(TKzCSP* AOwner);
    ~TKzCspOptions() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    /// From another TKzCspOptions the seven switches are copied as they stand, without coupling.
    void Assign(const TPersistent* ASource) override;
    /// The flags of CryptAcquireContext.
    LongWord GetFlags() const;

    bool GetPersistContainer() const { return FPersistContainer; }
    bool GetUseExisting() const { return FUseExisting; }
    bool GetCanCreateNewContainer() const { return FCRYPT_NEWKEYSET; }
    bool GetMachineContainer() const { return FCRYPT_MACHINE_KEYSET; }
    bool GetSilent() const { return FCRYPT_SILENT; }
    bool GetDeleteContainerAfterClose() const { return FDeleteContainerAfterClose; }
    bool GetVerifyContext() const { return FCRYPT_VERIFYCONTEXT; }
    void SetPersistContainer(bool Value);
    void SetUseExisting(bool Value);
    void SetCanCreateNewContainer(bool Value);
    void SetMachineContainer(bool Value) { FCRYPT_MACHINE_KEYSET = Value; }
    void SetSilent(bool Value) { FCRYPT_SILENT = Value; }
    void SetDeleteContainerAfterClose(bool Value);

private:
    TKzCSP* FOwner;
    bool FCRYPT_VERIFYCONTEXT = true;
    bool FCRYPT_NEWKEYSET = false;
    bool FCRYPT_MACHINE_KEYSET = false;
    bool FCRYPT_SILENT = false;
    bool FUseExisting = false;
    bool FDeleteContainerAfterClose = false;
    bool FPersistContainer = false;
};

// ---- lists

class KZ_EXPORT TKzCSPProviderType
{
public:
    TKzCSPProviderType(TKzProviderType AType, const String& AName)
        : FProviderType(AType), FProviderTypeName(AName)
    {
    }
    TKzProviderType ProviderType() const { return FProviderType; }
    const String& ProviderTypeName() const { return FProviderTypeName; }

private:
    TKzProviderType FProviderType;
    String FProviderTypeName;
};

class KZ_EXPORT TKzCSPProvider
{
public:
    TKzCSPProvider(const String& AName, TKzProviderType AType, const String& ATypeName)
        : FProviderName(AName), FProviderType(AType), FProviderTypeName(ATypeName)
    {
    }
    const String& ProviderName() const { return FProviderName; }
    TKzProviderType ProviderType() const { return FProviderType; }
    const String& ProviderTypeName() const { return FProviderTypeName; }

private:
    String FProviderName;
    TKzProviderType FProviderType;
    String FProviderTypeName;
};

/// One algorithm of the open provider; key lengths in bits as the provider reports them.
class KZ_EXPORT TKzCSPAlgorithm
{
public:
    explicit TKzCSPAlgorithm(const TPROV_ENUMALGS_EX& ARecord);
    LongWord AlgorithmID() const { return FAlgorithmID; }
    LongWord DefaultKeyLen() const { return FDefaultKeyLen; }
    LongWord MinKeyLen() const { return FMinKeyLen; }
    LongWord MaxKeyLen() const { return FMaxKeyLen; }
    LongWord Protocols() const { return FProtocols; }
    const AnsiString& ShortName() const { return FShortName; }
    const AnsiString& LongName() const { return FLongName; }

private:
    LongWord FAlgorithmID, FDefaultKeyLen, FMinKeyLen, FMaxKeyLen, FProtocols;
    AnsiString FShortName, FLongName;
};

/// A list that owns its items and frees them from the last to the first. An index out of range
/// raises EListError.
template <class T>
class TKzCSPList
{
public:
    Integer Count() const { return FList.Count(); }
    T* GetItem(Integer Index) const { return FList[Index]; }
    T* operator[](Integer Index) const { return FList[Index]; }
    void Add(std::unique_ptr<T> AItem) { FList.Add(std::move(AItem)); }

protected:
    TObjectList<T> FList;
};

class KZ_EXPORT TKzCSPProviderTypeList : public TKzCSPList<TKzCSPProviderType>
{
};
class KZ_EXPORT TKzCSPProviderList : public TKzCSPList<TKzCSPProvider>
{
};
class KZ_EXPORT TKzCSPAlgorithmList : public TKzCSPList<TKzCSPAlgorithm>
{
public:
    /// The first item with that identifier, or null.
    TKzCSPAlgorithm* Find(LongWord AAlg) const;
};

// ---- key objects

/// A CryptoAPI key made from a TKzCSP. The key handle is destroyed exactly once: when the component
/// closes its context or when the last reference goes, whichever comes first. A key closed with its
/// component keeps its object; its operations then fail in the system call.
struct KZ_EXPORT IKzCspKey : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{3ACD9E3B-D0BA-46C6-B5BC-F6DD32F8A92A}");
    virtual TKzKeyPermissions GetPermissions() = 0;
    /// In bits.
    virtual LongWord GetKeyLen() = 0;
    virtual HCRYPTKEY GetHandle() = 0;
    virtual TKzAlgorithm GetAlgorithm() = 0;
    /// In bits; 0 for a stream cipher.
    virtual LongWord GetBlockSize() = 0;
    virtual TKzCSP* GetCSP() = 0;
    virtual HCRYPTPROV GetProvider() = 0;
    /// A plain-text key blob.
    virtual TBytes ExportKey(const Ref<IKzCspKey>& AEncryptKey) = 0;
    virtual void ExportKey(TStream& AStream, const Ref<IKzCspKey>& AEncryptKey) = 0;
    virtual String ExportPrivateKeyToPEM(const Ref<IKzCspKey>& AEncryptKey) = 0;
    /// The private-key blob, or the DER RSAPrivateKey for kfDER and kfPEM.
    virtual TBytes ExportPrivateKey(TKzKeyFormat AFormat, const Ref<IKzCspKey>& AEncryptKey) = 0;
    /// kfPEM writes PEM text with the label RSA PRIVATE KEY.
    virtual void ExportPrivateKey(TStream& AStream, TKzKeyFormat AFormat,
                                  const Ref<IKzCspKey>& AEncryptKey) = 0;
    virtual AnsiString ExportPublicKeyToPEM() = 0;
    /// The public-key blob, or the DER SubjectPublicKeyInfo for kfDER and kfPEM.
    virtual TBytes ExportPublicKey(TKzKeyFormat AFormat) = 0;
    /// kfPEM writes PEM text with the label PUBLIC KEY.
    virtual void ExportPublicKey(TStream& AStream, TKzKeyFormat AFormat) = 0;
    /// The key encrypted under a key-exchange key (a simple blob).
    virtual TBytes ExportSessionKey(const Ref<IKzCspKey>& AEncryptKey) = 0;

protected:
    ~IKzCspKey() = default;
};

/// An object made from a component: it registers with the component, which finalizes it on close.
class KZ_EXPORT TKzInterfacedCspObject : public TInterfacedObject
{
public:
    explicit TKzInterfacedCspObject(TKzCSP* ACSP);
    ~TKzInterfacedCspObject() override;
    /// Marks the object finalized; subclasses release their handles first.
    virtual void Finalize();
    bool Finalized() const { return FFinalized; }

protected:
    TKzCSP* FCSP;
    bool FFinalized = false;

private:
    friend class TKzCSP;
};

class KZ_EXPORT TKzCspKey : public TKzInterfacedCspObject, public IKzCspKey
{
public:
    explicit TKzCspKey(TKzCSP* ACSP);
    /// Wraps a key handle of the host's own, which the object then owns.
    TKzCspKey(TKzCSP* ACSP, HCRYPTKEY AKey);
    ~TKzCspKey() override;

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return AddRefCore(); }
    LongWord _Release() override { return ReleaseCore(); }

    /// Destroys the key handle once; a failing destroy is swallowed and the handle forgotten.
    void Finalize() override;

    TKzKeyPermissions GetPermissions() override;
    LongWord GetKeyLen() override;
    HCRYPTKEY GetHandle() override { return FKey; }
    TKzAlgorithm GetAlgorithm() override;
    LongWord GetBlockSize() override;
    TKzCSP* GetCSP() override { return FCSP; }
    HCRYPTPROV GetProvider() override;
    TBytes ExportKey(LongWord ABlobType, const Ref<IKzCspKey>& AEncryptKey);
    TBytes ExportKey(const Ref<IKzCspKey>& AEncryptKey) override;
    void ExportKey(TStream& AStream, const Ref<IKzCspKey>& AEncryptKey) override;
    String ExportPrivateKeyToPEM(const Ref<IKzCspKey>& AEncryptKey) override;
    TBytes ExportPrivateKey(TKzKeyFormat AFormat, const Ref<IKzCspKey>& AEncryptKey) override;
    void ExportPrivateKey(TStream& AStream, TKzKeyFormat AFormat, const Ref<IKzCspKey>& AEncryptKey) override;
    AnsiString ExportPublicKeyToPEM() override;
    TBytes ExportPublicKey(TKzKeyFormat AFormat) override;
    void ExportPublicKey(TStream& AStream, TKzKeyFormat AFormat) override;
    TBytes ExportSessionKey(const Ref<IKzCspKey>& AEncryptKey) override;

    HCRYPTKEY FKey = 0;
    /// The algorithm once known; 0 until it is read from the key.
    LongWord FAlgorithm = 0;

private:
    LongWord DWordParam(DWORD AParam);
};

// ---- the component

/// A CryptoAPI provider context as a streamable component. Setting Active acquires the context;
/// clearing it finalizes every key made from the component, releases the context and, when asked,
/// deletes the container. Active is streamed last and applied as soon as it is read.
class KZ_EXPORT TKzCSP : public TComponent
{
public:
    explicit TKzCSP(TComponent* AOwner);
    ~TKzCSP() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool GetActive() const { return FProvider != 0; }
    void SetActive(bool Value);
    TKzCspOptions& GetOptions() const { return *FFlags; }
    void SetFlags(const TKzCspOptions* Value) { FFlags->Assign(Value); }
    /// While open, the provider's own name ("(Default)" stands for the type's default provider).
    String GetProviderName() const;
    /// Raises "There is no provider with the name "%s"!" for a name that is not installed.
    void SetProviderName(const String& Value);
    /// While open on a persisted container, the provider's own container name.
    String GetContainerName() const;
    void SetContainerName(const String& Value);
    TKzProviderType GetProviderType() const { return FProviderType; }

    HCRYPTPROV CRYPTPROV() const { return FProvider; }
    /// The component treats a handle written here as its own: closing releases it.
    void SetCRYPTPROV(HCRYPTPROV Value) { FProvider = Value; }

    // The lists belong to the component.
    TKzCSPProviderTypeList& GetProviderTypeList();
    TKzCSPProviderList& GetProviderList();
    TKzCSPAlgorithmList& GetAlgorithmList();
    TStringList& GetContainerList();
    TKzCSPProviderList& AvailableProviders() { return GetProviderList(); }
    TKzCSPProviderTypeList& AvailableProviderTypes() { return GetProviderTypeList(); }
    TStringList& AvailableContainers() { return GetContainerList(); }
    TKzCSPAlgorithmList& SupportedAlgorithms() { return GetAlgorithmList(); }

    String DefaultProvider(TKzProviderType AProvType);
    bool Supports(LongWord AAlgorithm);
    bool Supports(TKzSignatureAlgorithm AAlgorithm) { return Supports(static_cast<LongWord>(AAlgorithm)); }
    bool Supports(TKzMsgEncryptAlgorithm AAlgorithm) { return Supports(static_cast<LongWord>(AAlgorithm)); }
    bool Supports(TKzDataEncryptAlgorithm AAlgorithm) { return Supports(static_cast<LongWord>(AAlgorithm)); }
    bool Supports(TKzHashingAlgorithm AAlgorithm) { return Supports(static_cast<LongWord>(AAlgorithm)); }
    bool Supports(TKzKeyExchangeAlgorithm AAlgorithm) { return Supports(static_cast<LongWord>(AAlgorithm)); }
    TBytes Random(LongWord AByteLen);

    // ---- hashing. Texts: an 8-bit string gives its bytes, a string its UTF-16LE bytes.

    /// Into the caller's buffer of exactly the digest's length (another length is an assertion failure).
    void HashBuffer(const void* Data, LongWord Size, void* Digest, LongWord DigestSize,
                    TKzHashingAlgorithm Alg);
    TKzCryptBuffer HashBuffer(const void* Data, LongWord Size, LongWord& DigestSize, TKzHashingAlgorithm Alg);
    AnsiString HashAnsiString(const AnsiString& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg);
    TBytes HashAnsiString(const AnsiString& S, TKzHashingAlgorithm Alg);
    TKzCryptBuffer HashAnsiString(const AnsiString& S, LongWord& Size, TKzHashingAlgorithm Alg);
    LongWord HashAnsiString(const AnsiString& S, TStream& AStream, TKzHashingAlgorithm Alg);
    AnsiString HashWideString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg);
    TBytes HashWideString(const String& S, TKzHashingAlgorithm Alg);
    TKzCryptBuffer HashWideString(const String& S, LongWord& Size, TKzHashingAlgorithm Alg);
    LongWord HashWideString(const String& S, TStream& AStream, TKzHashingAlgorithm Alg);
    AnsiString HashString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg);
    TBytes HashString(const String& S, TKzHashingAlgorithm Alg);
    TKzCryptBuffer HashString(const String& S, LongWord& Size, TKzHashingAlgorithm Alg);
    LongWord HashString(const String& S, TStream& AStream, TKzHashingAlgorithm Alg);
    /// A stream no larger than `ChunkSize` is hashed in one piece, whole and from its start; a larger
    /// one from its position in chunks, until a read returns nothing. `OnProgress` hears 0 first and
    /// then the bytes hashed. A ChunkSize of 0 raises EArgumentException.
    TKzCryptBuffer HashStream(TStream& AStream, LongWord& Size, TKzHashingAlgorithm Alg,
                              const LongWord ChunkSize, const TKzCSPHashProgress& OnProgress);
    AnsiString HashStream(TStream& AStream, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                          const LongWord ChunkSize, const TKzCSPHashProgress& OnProgress);
    TBytes HashStream(TStream& AStream, TKzHashingAlgorithm Alg, const LongWord ChunkSize,
                      const TKzCSPHashProgress& OnProgress);
    LongWord HashStream(TStream& AStream, TStream& ADest, TKzHashingAlgorithm Alg, const LongWord ChunkSize,
                        const TKzCSPHashProgress& OnProgress);

    // ---- HMAC with a session key's bytes

    void HMACBuffer(const void* Data, LongWord Size, const Ref<IKzCspKey>& Key, void* Digest,
                    LongWord DigestSize, TKzHashingAlgorithm Alg);
    TKzCryptBuffer HMACBuffer(const void* Data, LongWord Size, const Ref<IKzCspKey>& Key,
                              LongWord& DigestSize, TKzHashingAlgorithm Alg);
    AnsiString HMACAnsiString(const AnsiString& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                              TKzHashingAlgorithm Alg);
    AnsiString HMACWideString(const String& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                              TKzHashingAlgorithm Alg);
    AnsiString HMACString(const String& S, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                          TKzHashingAlgorithm Alg);
    AnsiString HMACStream(TStream& AStream, const Ref<IKzCspKey>& Key, TKzBinEncoding Encoding,
                          TKzHashingAlgorithm Alg);

    // ---- signing with the container's key-exchange pair, verifying with a public key

    /// The signature in the CryptoAPI's byte order (least significant first) or reversed.
    TKzCryptBuffer SignBuffer(const void* Data, LongWord Size, LongWord& SigSize, TKzHashingAlgorithm Alg,
                              TKzByteOrder ByteOrder, bool AIncludeHashOID);
    AnsiString SignAnsiString(const AnsiString& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                              TKzByteOrder ByteOrder, bool AIncludeHashOID);
    AnsiString SignWideString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                              TKzByteOrder ByteOrder, bool AIncludeHashOID);
    AnsiString SignString(const String& S, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                          TKzByteOrder ByteOrder, bool AIncludeHashOID);
    AnsiString SignStream(TStream& AStream, TKzBinEncoding Encoding, TKzHashingAlgorithm Alg,
                          TKzByteOrder ByteOrder, bool AIncludeHashOID);
    /// The signature in the CryptoAPI's byte order with the hash identifier; a mismatch is False.
    bool VerifyBuffer(const void* Data, LongWord Size, const void* Sig, LongWord SigSize,
                      const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg);
    bool VerifyAnsiString(const AnsiString& S, const String& Signature, TKzBinEncoding Encoding,
                          const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder);
    bool VerifyWideString(const String& S, const String& Signature, TKzBinEncoding Encoding,
                          const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder);
    bool VerifyString(const String& S, const String& Signature, TKzBinEncoding Encoding,
                      const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder);
    bool VerifyStream(TStream& AStream, const String& Signature, TKzBinEncoding Encoding,
                      const Ref<IKzCspKey>& Key, TKzHashingAlgorithm Alg, TKzByteOrder ByteOrder);

    // ---- key generation, import and derivation

    /// A key or key pair; an RSA key-exchange pair becomes the container's pair. 0 bits: the default.
    Ref<IKzCspKey> GenerateKey(TKzAlgorithm AAlgorithm, TKzKeyCreationOptions AOptions, LongWord AKeyBitLen);
    /// A key blob, optionally behind a PVK header; `ADecryptKey` (may be empty) decrypts it.
    Ref<IKzCspKey> ImportKey(const TBytes& AKey, TKzKeyImportOptions AOptions,
                             const Ref<IKzCspKey>& ADecryptKey);
    Ref<IKzCspKey> ImportKey(const String& AKey, TKzBinEncoding AKeyEncoding, TKzKeyImportOptions AOptions,
                             const Ref<IKzCspKey>& ADecryptKey);
    /// A raw key given as text, wrapped into a plain-text blob without checks.
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, TKzBinEncoding AKeyEncoding,
                             TKzKeyImportOptions AOptions, const Ref<IKzCspKey>& ADecryptKey);
    /// A raw symmetric key, checked against the algorithm's key lengths; the mode set on the key.
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const TBytes& AKey, TKzCryptMode AMode);
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const AnsiString& AKey, TKzCryptMode AMode);
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, TKzCryptMode AMode);
    /// The raw key, then the IV (skipped when `AIV` is empty).
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const TBytes& AKey, const TBytes& AIV,
                             TKzCryptMode AMode);
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const AnsiString& AKey, const AnsiString& AIV,
                             TKzCryptMode AMode);
    Ref<IKzCspKey> ImportKey(TKzAlgorithm AAlgorithm, const String& AKey, const String& AIV,
                             TKzCryptMode AMode);
    Ref<IKzCspKey> ImportPubKey(const TBytes& AKey, TKzKeyFormat AKeyFormat);
    Ref<IKzCspKey> ImportPubKey(const String& AKeyPEDMData);
    Ref<IKzCspKey> ImportPrivKey(const TBytes& AKey, TKzKeyFormat AKeyFormat, TKzKeyImportOptions AOptions,
                                 const Ref<IKzCspKey>& ADecryptKey);
    Ref<IKzCspKey> ImportPrivKey(const String& AKeyPEDMData, TKzKeyImportOptions AOptions,
                                 const Ref<IKzCspKey>& ADecryptKey);
    /// A key derived from the hash of `AData`; `AMode` is set on the key.
    Ref<IKzCspKey> DeriveKey(const TKzAlgorithm AAlgorithm, TKzAlgorithm AHashAlgorithm, const TBytes& AData,
                             TKzKeyCreationOptions AOptions, TKzCryptMode AMode);
    /// A key derived from the SHA-1 hash of the password's UTF-16LE bytes.
    Ref<IKzCspKey> DeriveKey(TKzAlgorithm AAlgorithm, const String& APassword, TKzKeyCreationOptions AOptions,
                             LongWord AKeyBitLen);
    /// The first PBKDF2 block (as long as the digest); 0 iterations raise EArgumentException.
    TBytes PBKDF2(const TKzHashingAlgorithm AHashAlgorithm, const AnsiString& APassword,
                  const AnsiString& ASalt, const LongWord AIterations);

    // ---- encryption and decryption

    /// The source beyond 4 GiB - 1 raises EArgumentException.
    TKzCryptBuffer EncryptBuffer(const void* ASource, LongWord ASourceSize, const bool AFinal,
                                 const Ref<IKzCspKey>& AKey, LongWord& EncryptedSize, const bool AUseOAEP);
    AnsiString EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding);
    TKzCryptBuffer EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize);
    LongWord EncryptAnsiString(const AnsiString& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream);
    AnsiString EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding);
    TKzCryptBuffer EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize);
    LongWord EncryptWideString(const String& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream);
    AnsiString EncryptString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding);
    TKzCryptBuffer EncryptString(const String& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize);
    LongWord EncryptString(const String& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream);
    /// The rest of the stream (from its position) in one piece; beyond 4 GiB - 1 raises
    /// EArgumentException before anything is read.
    AnsiString EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding,
                             const bool AUseOAEP);
    TKzCryptBuffer EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, LongWord& BufSize,
                                 const bool AUseOAEP);
    /// The rest of the stream chunk by chunk, the key's chaining carried from chunk to chunk, so the
    /// result equals a one-piece encryption. Short reads are continued until a chunk is full; a
    /// source that ends before its size said raises EReadError. Returns the bytes written.
    Int64 EncryptStream(TStream& s, const Ref<IKzCspKey>& AKey, TStream& ADestStream, const bool AUseOAEP);
    AnsiString DecryptAnsiString(const String& s, TKzBinEncoding AEncoding, const Ref<IKzCspKey>& AKey,
                                 const TKzDecryptOption ADecryptOption);
    AnsiString DecryptAnsiString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                                 const TKzDecryptOption ADecryptOption);
    String DecryptWideString(const String& s, TKzBinEncoding AEncoding, const Ref<IKzCspKey>& AKey,
                             const TKzDecryptOption ADecryptOption);
    String DecryptWideString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                             const TKzDecryptOption ADecryptOption);
    /// Note the argument order: the key before the encoding.
    String DecryptString(const String& s, const Ref<IKzCspKey>& AKey, TKzBinEncoding AEncoding,
                         const TKzDecryptOption ADecryptOption);
    String DecryptString(const void* s, LongWord ABufSize, const Ref<IKzCspKey>& AKey,
                         const TKzDecryptOption ADecryptOption);
    String DecryptStream(TStream& s, const Ref<IKzCspKey>& AKey, const TKzDecryptOption ADecryptOption);
    void DecryptStream(TStream& ASource, const Ref<IKzCspKey>& AKey, TStream& ADest,
                       const TKzDecryptOption ADecryptOption);

private:
    friend class TKzCspOptions;
    friend class TKzInterfacedCspObject;
    /// Raises the general exception `AMessage` while the component is closed.
    void RequireActive(const char16_t* AMessage) const;
    Ref<IKzCspKey> NewKey(HCRYPTKEY AHandle, LongWord AAlgorithm);
    Ref<IKzCspKey> ImportBlob(const TBytes& ABlob, DWORD AFlags, const Ref<IKzCspKey>& ADecryptKey);
    Ref<IKzCspKey> ImportRaw(TKzAlgorithm AAlgorithm, const TBytes& AKey, TKzCryptMode AMode);
    DWORD HashLength(TKzHashingAlgorithm Alg) const;
    TBytes Decrypt(TBytes AData, const Ref<IKzCspKey>& AKey, TKzDecryptOption AOption, bool ACheckLength);

    HCRYPTPROV FProvider = 0;
    String FContainerName;
    String FProviderName;
    TKzProviderType FProviderType = ptRSA_FULL;
    std::unique_ptr<TKzCspOptions> FFlags;
    TList<TKzInterfacedCspObject*> FCspObjects;
    std::unique_ptr<TStringList> FContainerList;
    std::unique_ptr<TKzCSPProviderTypeList> FProviderTypeList;
    std::unique_ptr<TKzCSPProviderList> FProviderList;
    std::unique_ptr<TKzCSPAlgorithmList> FAlgorithmList;
};

} // namespace kz::capi
