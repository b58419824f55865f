#pragma once
// Persisted keys of a CNG key storage provider and the provider that keeps them, reached by hosts
// through IKzNCryptKey and IKzNCryptKeyStore.
#include "uKzCNG.h"
#include "uKzNCryptH.h"

namespace kz::cng {

class TKzNCryptKeyStore;

/// One key in a key storage provider. It holds its store, so the provider outlives every key.
/// A key known by name opens itself on its first handle-using call. One thread at a time.
class KZ_EXPORT TKzNCryptKey : public TInterfaced<IKzNCryptKey, IKzObject>
{
public:
    /// A key from enumeration; takes ownership of the record (freed with NCryptFreeBuffer).
    TKzNCryptKey(TKzNCryptKeyStore* AStore, PNCryptKeyName AKeyInfo);
    /// A key from a handle; reads its name and algorithm. With `AOwnsHandle` False the handle
    /// stays its owner's (a certificate context's) and is never freed here.
    TKzNCryptKey(TKzNCryptKeyStore* AStore, NativeUInt AKeyHandle, bool AOwnsHandle = true);
    ~TKzNCryptKey() override;

    NativeUInt GetHandle() override;
    String GetKeyName() override;
    TKzCryptAlgorithm GetAlgorithm() override;
    Cardinal GetLegacyId() override { return FKeyInfo->dwLegacyKeySpec; }
    bool GetIsMachineKey() override;
    Cardinal GetKeyBitLen() override;
    TKzBytes DeriveKey_PBKDF2(Integer AIterationCount, TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes DeriveKey_PBKDF2(const TKzBytes& ASalt, Integer AIterationCount,
                              TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes DeriveKey_CAPI(TKzCryptAlgorithm ATargetCipher, TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes SignHash(const TKzBytes& AHashDigest, TKzCryptAlgorithm AHashAlgorith) override;
    TKzBytes ToBytes(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat) override;
    String ToPEM(TKzCryptASymKeyType AExportType) override;
    TObject* Implementor() override { return this; }

    /// Runs the key's own derivation with the parameters; the two algorithms are not consulted.
    TKzBytes DeriveKey(TKzCryptAlgorithm ADerivationAlgorithm, TKzCryptAlgorithm AHashAlgorithm,
                       PNCryptBufferDesc AParameters, Cardinal AFlags);

private:
    /// The blob type of a CNG or CryptoAPI export; raises for what the algorithm cannot give.
    const char16_t* BlobType(TKzCryptASymKeyType AExportType, TKzCryptASymKeyFormat AFormat);
    TKzBytes Export(const char16_t* ABlobType);
    TKzBytes ToDER(TKzCryptASymKeyType AExportType);

    Ref<TKzNCryptKeyStore> FStore;
    NativeUInt FHandle = 0;
    bool FOwnsHandle = true;
    PNCryptKeyName FKeyInfo = nullptr;
    bool FIsNCryptKeyInfo = false;
    TKzBytes FAlgId;
    TKzBytes FName;
};

/// One key storage provider, opened on construction and closed with the last reference (every
/// key holds one). Generated and imported keys are named "K" and a number, starting from the
/// local time in milliseconds since 30 December 1899; when that name is taken the number moves
/// on until a free one is found, so keys made in the same millisecond, in this process or
/// another, get names of their own. One thread at a time.
class KZ_EXPORT TKzNCryptKeyStore : public TInterfaced<IKzNCryptKeyStore, IKzObject>
{
public:
    /// An empty name means "Microsoft Software Key Storage Provider".
    TKzNCryptKeyStore(const String& AKeyStoreName, bool AIsMachineKeyStore);
    ~TKzNCryptKeyStore() override;

    NativeUInt GetHandle() override { return FHandle; }
    Ref<IKzNCryptKey> FindKey(const String& AKeyName) override;
    Ref<IKzNCryptKey> OpenKey(const String& AKeyName) override;
    Ref<IKzNCryptKey> OpenKey(NativeUInt AKeyHandle) override;
    /// Wraps a handle that stays its owner's: the key never frees it.
    Ref<IKzNCryptKey> OpenBorrowedKey(NativeUInt AKeyHandle);
    Ref<IKzNCryptKey> ImportOpaqueKey(const TKzBytes& AKeyData) override;
    Ref<IKzNCryptKey> ImportKey(TKzCryptAlgorithm AAlgorithm, TKzCryptASymKeyFormat AKeyDataFormat,
                                const TKzBytes& AKeyData) override;
    Ref<IKzNCryptKey> GenerateKey(TKzCryptAlgorithm AAlgorithm, Cardinal AKeyBitLen,
                                  bool AExportable) override;
    TObject* Implementor() override { return this; }
    /// As ImportKey; with `AExportable` False the private key can never be exported.
    Ref<IKzNCryptKey> ImportKey(TKzCryptAlgorithm AAlgorithm, TKzCryptASymKeyFormat AKeyDataFormat,
                                const TKzBytes& AKeyData, bool AExportable);

    const String& GetKeyStoreName() const { return FKeyStoreName; }
    bool GetIsMachineKeyStore() const { return FIsMachineKeyStore; }

private:
    /// 0x20 for the machine's key set, else 0.
    ULONG MachineFlag() const;
    NativeUInt ImportNamed(TKzCryptAlgorithm AAlgorithm, const char16_t* ABlobType, const TKzBytes& ABlob,
                           bool AExportable);

    String FKeyStoreName;
    bool FIsMachineKeyStore;
    NativeUInt FHandle = 0;
};

class TKzCertStore;

/// The fields of a certificate-information record held in its own bytes (a recipient's issuer and
/// serial number, say), read on demand. One thread at a time.
class KZ_EXPORT TKzCertificateInfo : public TInterfaced<IKzCertificateInfo, IKzObject>
{
public:
    /// `ACertInfo` starts with a certificate-information record and holds what it points to.
    explicit TKzCertificateInfo(const TKzBytes& ACertInfo);

    TKzCertificateVersion GetVersion() override;
    TKzBytes GetSerialNumber() override;
    TKzDN GetIssuer() override;
    TKzDN GetSubject() override;
    TDateTime GetValidFrom() override;
    TDateTime GetValidTill() override;
    String GetSignatureAlgName() override;
    TKzBytes GetSignatureAlgParams() override;
    String GetSubjectPublicKeyAlgName() override;
    TKzBytes GetSubjectPublicKey() override;
    Integer GetPublicKeyByteLen() override;
    TKzBytes GetIssuerUniqueId() override;
    TKzBytes GetSubjectUniqueId() override;
    Integer GetExtensions(TKzCertificateExtensions& AExtensions) override;
    TObject* Implementor() override { return this; }

    /// The record the getters read.
    virtual PCERT_INFO CertInfo();

private:
    TKzBytes FCERT_INFO;
    TKzDN FSubject;
    TKzDN FIssuer;
};

/// One certificate of a store: its context (owned) and the store it came from (held). The private
/// key is looked up once and kept; a failed lookup is tried again on the next call.
class KZ_EXPORT TKzCertificate : public TInterfacedExtend<TKzCertificateInfo, IKzCertificate>
{
public:
    /// Takes over the context and holds the store.
    TKzCertificate(TKzCertStore* AStore, PCCERT_CONTEXT AContext);
    ~TKzCertificate() override;

    // The fields come from the one implementation in TKzCertificateInfo.
    TKzCertificateVersion GetVersion() override { return TKzCertificateInfo::GetVersion(); }
    TKzBytes GetSerialNumber() override { return TKzCertificateInfo::GetSerialNumber(); }
    TKzDN GetIssuer() override { return TKzCertificateInfo::GetIssuer(); }
    TKzDN GetSubject() override { return TKzCertificateInfo::GetSubject(); }
    TDateTime GetValidFrom() override { return TKzCertificateInfo::GetValidFrom(); }
    TDateTime GetValidTill() override { return TKzCertificateInfo::GetValidTill(); }
    String GetSignatureAlgName() override { return TKzCertificateInfo::GetSignatureAlgName(); }
    TKzBytes GetSignatureAlgParams() override { return TKzCertificateInfo::GetSignatureAlgParams(); }
    String GetSubjectPublicKeyAlgName() override { return TKzCertificateInfo::GetSubjectPublicKeyAlgName(); }
    TKzBytes GetSubjectPublicKey() override { return TKzCertificateInfo::GetSubjectPublicKey(); }
    Integer GetPublicKeyByteLen() override { return TKzCertificateInfo::GetPublicKeyByteLen(); }
    TKzBytes GetIssuerUniqueId() override { return TKzCertificateInfo::GetIssuerUniqueId(); }
    TKzBytes GetSubjectUniqueId() override { return TKzCertificateInfo::GetSubjectUniqueId(); }
    Integer GetExtensions(TKzCertificateExtensions& AExtensions) override
    {
        return TKzCertificateInfo::GetExtensions(AExtensions);
    }

    String GetFriendlyName() override;
    TKzBytes GetThumbPrint() override;
    TKzBytes GetSignature() override;
    void SetFriendlyName(const String& AValue) override;
    bool HasAssociatedPrivateKey() override;
    Ref<IKzNCryptKey> GetPrivKey(bool ARaiseWhenNotFound) override;
    TKzBytes GetFingerprint(TKzCryptAlgorithm AHashAlgorithm) override;
    String GetFingerprint(TKzCryptAlgorithm AHashAlgorithm, TKzBinEncoding AEncoding) override;
    PCCERT_CONTEXT CertContext(bool ADuplicate) override;
    TKzBytes ToBytes(TKzCertificateExportType AExportType) override;
    String ToPEM(TKzCertificateExportType AExportType) override;
    void SaveToFile(const String& AFileName, TKzCertificateEncoding AEncoding) override;
    void SaveToStream(TStream& AStream, TKzCertificateEncoding AEncoding) override;
    Integer GetUsages(TKzCertificateUsages& AUsages) override;
    String Usages() override;
    TObject* Implementor() override { return this; }

    PCERT_INFO CertInfo() override;
    /// Keeps `AKey` as the certificate's private key.
    void SetPrivKey(const Ref<IKzNCryptKey>& AKey) { FPrivKey = AKey; }

private:
    /// The key found through CryptAcquireCertificatePrivateKey; nil when the certificate has no key
    /// property.
    Ref<IKzNCryptKey> AcquiredKey();
    /// The key reached through the context's handle properties; nil when there is none.
    Ref<IKzNCryptKey> FallbackKey();
    TBytes Encoded() const;

    Ref<TKzCertStore> FStore;
    PCCERT_CONTEXT FContext = nullptr;
    Ref<IKzNCryptKey> FPrivKey;
};

/// An open certificate store handle, closed (forced) with the object.
class KZ_EXPORT TKzCertStoreBase : public TInterfaced<IKzObject>
{
public:
    TKzCertStoreBase(HCERTSTORE AStore, TKzCertStoreType AStoreType);
    ~TKzCertStoreBase() override;
    HCERTSTORE GetStoreHandle() const { return FStoreHandle; }
    TObject* Implementor() override { return this; }

protected:
    HCERTSTORE FStoreHandle;
    TKzCertStoreType FStoreType;
};

/// Walks the certificates of a store, holding it.
class KZ_EXPORT TKzCertificatesEnumerator : public TInterfaced<IKzCertificateEnumerator, IKzCertificates>
{
public:
    explicit TKzCertificatesEnumerator(TKzCertStore* AStore);
    Ref<IKzCertificate> GetCurrent() override { return FCur2; }
    bool MoveNext() override;
    void Reset() override;
    bool Eof() override;
    void First() override;
    void Next() override { MoveNext(); }

private:
    void SetCurrent(PCCERT_CONTEXT AContext);

    Ref<TKzCertStore> FStore;
    TKzCertificate* FCur1 = nullptr;
    Ref<IKzCertificate> FCur2;
    bool FInitialized = false;
};
using TKzCertificatesEnumeratorEx = TKzCertificatesEnumerator;

/// One store, reached as IKzCertStore, IKzSystemCertStore or IKzMemoryCertStore whatever its type.
/// One thread at a time.
class KZ_EXPORT TKzCertStore
    : public TInterfacedExtend<TKzCertStoreBase, IKzMemoryCertStore, IKzSystemCertStore>
{
public:
    /// Takes over the handle.
    TKzCertStore(HCERTSTORE AStore, TKzCertStoreType AStoreType);

    TKzCertStoreType GetStoreType() override { return FStoreType; }
    Ref<IKzCertificateEnumerator> GetEnumerator() override;
    bool GetCertificates(Ref<IKzCertificates>& Certificates) override;
    Ref<IKzCertificate> CreateSelfSignedCertificate(const TKzDN& ASubjectDN, TDateTime AValidFrom,
                                                    TDateTime AValidTo, Integer AKeyBitLen) override;
    Ref<IKzCertificate> CreateSelfSignedCertificate(const TKzDN& ASubjectDN, const String& ADNSNames,
                                                    TDateTime AValidFrom, TDateTime AValidTo,
                                                    Integer AKeyBitLen) override;
    Ref<IKzCertificate> CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                              TDateTime ValidFrom, TDateTime ValidTo,
                                              Integer AKeyBitLen) override;
    Ref<IKzCertificate> CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                              TDateTime ValidFrom, TDateTime ValidTo,
                                              const Ref<IKzNCryptKey>& AKey) override;
    TKzCertificateRequest CreateCertificateRequest(const TKzDN& ASubjectDN, Integer AKeyBitLen) override;
    TKzCertificateRequest CreateCertificateRequest(const TKzDN& ASubjectDN,
                                                   const Ref<IKzNCryptKey>& AKey) override;
    Ref<IKzCertificate> CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                          const TKzDN& ASubjectDN, TDateTime ValidFrom, TDateTime ValidTo,
                                          Integer AKeyBitLen, const String& AAlternateNames) override;
    Ref<IKzCertificate> CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                          const TKzDN& ASubjectDN, TDateTime ValidFrom, TDateTime ValidTo,
                                          const Ref<IKzNCryptKey>& AKey,
                                          const String& AAlternateNames) override;
    TKzCertVerificationResults VerifyCertificate(const Ref<IKzCertificate>& ARootCert,
                                                 const Ref<IKzCertificate>& ACert) override;
    bool VerifyCertificate(const Ref<IKzCertificate>& ARootCert, const Ref<IKzCertificate>& ACert,
                           bool ACheckRevokation, bool ACheckSignature, bool ACheckValidity) override;
    void DeleteCertificate(Ref<IKzCertificate>& ACertificate) override;
    Ref<IKzCertificate> AddCertificate(const String& ACertData) override;
    Ref<IKzCertificate> AddCertificate(const String& ACertData, const String& APrivKeyData,
                                       bool AExportableKey) override;
    Ref<IKzCertificate> AddCertificate(const String& AFileName, Word Mode, bool AExportableKey) override;
    Ref<IKzCertificate> AddCertificate(TStream& AStream, bool AExportableKey) override;
    void ImportPFX(TStream& APFXData, const String& APassword) override;
    void ImportPFX(const String& APFXFileName, Word AMode, const String& APassword) override;
    TKzBytes EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                            const std::vector<Ref<IKzCertificate>>& ACertArray,
                            const char* AKeyEncryptAlg) override;
    TKzBytes EncryptMessage(const TKzBytes& ASource, TKzCryptAlgorithm AMsgEncryptAlg,
                            const std::vector<Ref<IKzCertificate>>& ACertArray) override;
    TKzBytes DecryptMessage(const TKzBytes& ASource) override;
    TKzBytes DecryptMessage(const TKzBytes& ASource, Ref<IKzCertificate>& ACertificate) override;
    Ref<IKzCertificate> DecryptMessage(TStream& ASource, TStream& ADest) override;
    TKzBytes SignMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                         TKzCryptAlgorithm AHashAlgorithm, bool ADetachedSignature) override;
    TKzBytes VerifyMessage(const TKzBytes& ASource) override;
    TKzBytes VerifyMessage(const TKzBytes& ASource, std::vector<Ref<IKzCertificate>>& ACertArray) override;
    bool VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature) override;
    bool VerifyDetachedMessageSignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                                        std::vector<Ref<IKzCertificate>>& ACertArray) override;
    TDateTime VerifyMessageTimeStamp(const TKzBytes& ASource) override;
    TKzBytes CreateSignature(const TKzBytes& ASource, const Ref<IKzCertificate>& ACertificate,
                             TKzCryptAlgorithm AHashAlgorithm) override;
    bool VerifySignature(const TKzBytes& ASource, const TKzBytes& ASignature,
                         const Ref<IKzCertificate>& ACertificate, TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes SignMessageWithKey(const TKzBytes& ASource, const Ref<IKzCertificate>& ACert,
                                TKzCryptAlgorithm AHashAlgorithm) override;
    TKzBytes SignAndEncryptMessage(const TKzBytes& ASource, const Ref<IKzCertificate>& ASigningCert,
                                   TKzCryptAlgorithm AHashAlgorithm, TKzCryptAlgorithm AEncryptAlg,
                                   const std::vector<Ref<IKzCertificate>>& ACertArray) override;
    void ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys) override;
    void ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys) override;
    TObject* Implementor() override { return this; }

    /// Adds the context (replacing an equal certificate) and links `AKey` to it: the key context
    /// for this process and, for a named key, the key-provider information that later processes
    /// read. `AContext` becomes nil when the new certificate took it over.
    Ref<IKzCertificate> AddCertificateToStore(PCCERT_CONTEXT& AContext, const Ref<IKzNCryptKey>& AKey);
    /// The key storage provider for keys of this store's certificates: the machine's key set for a
    /// local-machine store.
    Ref<IKzNCryptKeyStore> KeyStore();

private:
    /// Links `AKey` to the context as AddCertificateToStore does.
    void LinkKey(PCCERT_CONTEXT AContext, const Ref<IKzNCryptKey>& AKey);
    /// Names a named key in the context's key-provider information; nothing for a key without one.
    void NameKey(PCCERT_CONTEXT AContext, const Ref<IKzNCryptKey>& AKey);
    Ref<IKzCertificate> IssueCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                         const TKzDN& ASubjectDN, TDateTime ValidFrom, TDateTime ValidTo,
                                         const Ref<IKzNCryptKey>& AKey, const String& AAlternateNames);
    bool TryDecrypt(HCRYPTMSG AMsg, Ref<IKzCertificate>& ACertificate);

    /// Keys without a name, linked to certificates of this store by their handle alone: the store
    /// keeps them, so that the handle stays valid for as long as its certificates can be read.
    std::vector<Ref<IKzNCryptKey>> FLinkedKeys;
};

/// The number a generated key name starts from: the local time in whole milliseconds since
/// 30 December 1899, but never below one past the last number this process handed out.
KZ_EXPORT Int64 NextKeyNumber();

} // namespace kz::cng
