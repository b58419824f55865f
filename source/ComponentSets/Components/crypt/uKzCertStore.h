#pragma once
// CryptoAPI certificate stores as streamable components: the certificate, name and list classes
// they hand out, chains and decoded messages, the store base with its provider component, its
// message operations and certificate creation, and the system and memory stores.
//
//     TKzMemoryCertStore store(nullptr);
//     store.SetActive(true);
//     TKzCertificate* cert = store.AddCertificate(certPem, keyPem, true);
//     AnsiString pem = cert->ExportToPEM();
//
// Certificates and lists that a store hands out belong to it; callers never free them. Every
// certificate that comes with a private key keeps it in a key container of its own: the first in
// the store's own container, each further one in a container named after the first with a suffix.
#include "uKzCrypt.h"
#include "uKzCryptUtils.h"

#include <vector>

#include <kz/rtl/Classes.h>

namespace kz::capi {

namespace sys {
using kz::HCERTSTORE;
using kz::TCERT_CONTEXT;
using kz::TCERT_INFO;
using kz::TCRYPT_KEY_PROV_INFO;
} // namespace sys

class TKzCustomCertStore;
class TKzCertificate;
struct IKzCertificateChain;

enum TKzChainEngine : Byte
{
    ceCurrentUser,
    ceLocalMachine
};

enum TKzChainRevocationCheck : Byte
{
    crcNone,
    crcEndCert,
    crcChain,
    crcExludeRoot
};

/// The error bits of a chain's trust status; `cteNO_ERROR` alone when there is none.
enum TKzCertTrustErrorStatusFlag : Byte
{
    cteNO_ERROR,
    cteIS_NOT_TIME_VALID,
    cteIS_REVOKED,
    cteIS_NOT_SIGNATURE_VALID,
    cteIS_NOT_VALID_FOR_USAGE,
    cteIS_UNTRUSTED_ROOT,
    cteREVOCATION_STATUS_UNKNOWN,
    cteIS_CYCLIC,
    cteINVALID_EXTENSION,
    cteINVALID_POLICY_CONSTRAINTS,
    cteINVALID_BASIC_CONSTRAINTS,
    cteINVALID_NAME_CONSTRAINTS,
    cteHAS_NOT_SUPPORTED_NAME_CONSTRAINT,
    cteHAS_NOT_DEFINED_NAME_CONSTRAINT,
    cteHAS_NOT_PERMITTED_NAME_CONSTRAINT,
    cteHAS_EXCLUDED_NAME_CONSTRAINT,
    cteIS_OFFLINE_REVOCATION,
    cteNO_ISSUANCE_CHAIN_POLICY,
    cteIS_EXPLICIT_DISTRUST,
    cteHAS_NOT_SUPPORTED_CRITICAL_EXT,
    cteHAS_WEAK_SIGNATURE
};
using TKzCertTrustErrorStatus = Set<TKzCertTrustErrorStatusFlag>;

enum TKzCertTrustInfoStatusFlag : Byte
{
    ctiHAS_EXACT_MATCH_ISSUER,
    ctiHAS_KEY_MATCH_ISSUER,
    ctiHAS_NAME_MATCH_ISSUER,
    ctiIS_SELF_SIGNED,
    ctiHAS_PREFERRED_ISSUER,
    ctiHAS_ISSUANCE_CHAIN_POLICY,
    ctiHAS_VALID_NAME_CONSTRAINTS,
    ctiIS_PEER_TRUSTED,
    ctiHAS_CRL_VALIDITY_EXTENDED,
    ctiIS_FROM_EXCLUSIVE_TRUST_STORE,
    ctiIS_COMPLEX_CHAIN,
    ctiIS_CA_TRUSTED
};
using TKzCertTrustInfoStatus = Set<TKzCertTrustInfoStatusFlag>;

struct TKzCertTrustStatus
{
    TKzCertTrustErrorStatus ErrorStatus;
    TKzCertTrustInfoStatus InfoStatus;
};

/// The system's trust bits as the two sets; bits without a member are dropped.
KZ_EXPORT TKzCertTrustStatus KzMapTrustStatus(LongWord AErrorStatus, LongWord AInfoStatus);

/// The values are the system's message type numbers.
enum TKzCryptMessageType : Byte
{
    mtData = 1,
    mtSigned = 2,
    mtEnveloped = 3,
    mtSignedAndEnveloped = 4,
    mtHashed = 5,
    mtEncrypted = 6
};

enum TKzCertificateVersion : Byte
{
    V1,
    V2,
    V3
};

enum TKzCertEncoding : Byte
{
    cePEM,
    ceDER
};

struct TKzCertificateExtension
{
    AnsiString ObjectID;
    String Name;
    bool Critical = false;
    TBytes Value;
    AnsiString StrValue;
};
using TKzCertificateExtensions = std::vector<TKzCertificateExtension>;

class KZ_EXPORT TKzCertificateUsage
{
public:
    TKzCertificateUsage(const AnsiString& AOID, const String& AName) : FOID(AOID), FName(AName) {}
    const AnsiString& GetOID() const { return FOID; }
    const String& Name() const { return FName; }

private:
    AnsiString FOID;
    String FName;
};

/// A distinguished name as Name=Value lines, first attribute of the text first.
class KZ_EXPORT TKzRDNStrings
{
public:
    /// Parses the system's name text. A value in double quotes may hold commas, and a doubled
    /// double quote inside it stands for one double quote of the value.
    explicit TKzRDNStrings(const String& AValue = String());
    void Assign(const TKzRDNStrings& Source);
    /// The value of the first line whose name equals `Name`, ignoring case; empty when none.
    String GetValue(const String& Name) const;
    /// The values alone, in line order, joined by ", ".
    String AsDistinguishedName() const;
    /// The lines from last to first as Name="Value", joined by ", "; a double quote in a value is
    /// doubled, so the text parses back to the same lines.
    String AsRDN() const;
    /// Every line followed by CR LF.
    String Text() const;
    TStringList& Values() { return FValues; }
    const TStringList& Values() const { return FValues; }

private:
    TStringList FValues;
};

/// The interface a certificate without a store is held by.
struct KZ_EXPORT IKzCertInfo : IInterface
{
    using Parent = IInterface;
    static constexpr TGUID IID = TGUID::Parse("{8A1E537D-925C-4813-BF8C-1B2130FE52B1}");
    virtual TBytes GetSerialNumber() = 0;
    virtual TKzRDNStrings* GetIssuer() = 0;

protected:
    ~IKzCertInfo() = default;
};

/// An X.509 certificate decoded once into plain fields. A certificate of a store belongs to the
/// store's list: it must not be freed or held by interface (_AddRef raises). A certificate that a
/// list owns is never freed by an interface release. Only a certificate that neither a store nor a
/// list owns lives by its interface references.
class KZ_EXPORT TKzCertificate : public TObject, public IKzCertInfo
{
public:
    /// Serial number and issuer only, from a bare certificate information record.
    explicit TKzCertificate(const sys::TCERT_INFO* AInfo);
    TKzCertificate(TKzCustomCertStore* AStore, const sys::TCERT_CONTEXT* AContext);
    ~TKzCertificate() override;

    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override;
    LongWord _Release() override;

    void Assign(const TKzCertificate& Source);
    /// Base64 of the SHA-1 digest of the encoded certificate. Needs a store.
    String GetCertHash() const;
    /// The cached context, owned by the certificate.
    const sys::TCERT_CONTEXT* GetCertContext();
    /// A new context that the caller frees, or nil: from the store by SHA-1 digest when
    /// `AFromStore` (needs a store), else made from the encoded bytes.
    const sys::TCERT_CONTEXT* GetContext(bool AFromStore) const;

    String GetFriendlyName();
    /// Renames the stored certificate when it belongs to a system store.
    void SetFriendlyName(const String& Value);
    TBytes GetThumbPrint();
    /// The signature bits of the encoded certificate, in encoding order.
    TBytes GetSignature();
    TKzCertificateVersion GetVersion() const { return FVersion; }
    TBytes GetSerialNumber() override { return FSerialNumber; }
    LongWord GetSignatureAlg() const { return FSignatureAlg; }
    const String& GetSignatureAlgName() const { return FSignatureAlgName; }
    const TBytes& GetSignatureAlgParams() const { return FSignatureAlgParams; }
    TKzRDNStrings* GetIssuer() override { return FIssuer.get(); }
    TKzRDNStrings* GetSubject() const { return FSubject.get(); }
    TDateTime GetValidFrom() const { return FValidFrom; }
    TDateTime GetValidTo() const { return FValidTo; }
    const TBytes& GetSubjectPublicKey() const { return FSubjectPublicKey; }
    const TBytes& GetSubjectPrivateKey() const { return FPrivateKey; }
    const String& GetSubjectPublicKeyAlgName() const { return FSubjectPublicKeyAlgName; }
    const AnsiString& GetSubjectPublicKeyAlgOID() const { return FSubjectPublicKeyAlgOID; }
    const TBytes& GetIssuerUniqueId() const { return FIssuerUniqueId; }
    const TBytes& GetSubjectUniqueId() const { return FSubjectUniqueId; }
    const TKzCertificateExtensions& GetExtensions() const { return FExtensions; }
    const TBytes& GetCertData() const { return FCertData; }
    TKzCustomCertStore* GetStore() const { return FStore; }
    /// The modulus length in bytes of an RSA key; of an elliptic-curve key, the length of one
    /// coordinate of its point.
    LongWord GetPublicKeyByteLen() const;
    String GetUsages() const;
    bool SupportsUsage(const AnsiString& AOID) const;
    bool HasAssociatedPrivateKey() const;
    /// The PRIVATEKEYBLOB of the user key that `AInfo` names, exported from `AProv`; empty when the
    /// container holds no such key.
    TBytes _GetPrivateKey(HCRYPTPROV AProv, const sys::TCRYPT_KEY_PROV_INFO* AInfo);
    /// The key blob that the store set, or the one fetched from the certificate's key container.
    TBytes GetPrivateKey();
    /// The certificate and its key as PFX. Kept as it always was: a certificate without a private
    /// key raises "There is no private key data!", even when no key is to be exported.
    void ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys);
    void ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys);

    void SaveToStream(TStream& AStream, TKzCertEncoding AEncoding);
    /// The bytes are made before the file is touched, so a failure leaves no file behind.
    void SaveToFile(const String& AFileName, TKzCertEncoding AEncoding);
    AnsiString ExportToPEM();
    /// Kept as it always was: the bare RSAPublicKey bits under the label PUBLIC KEY, not a
    /// SubjectPublicKeyInfo.
    AnsiString ExportPublicKeyToPEM() const;
    /// "There is no private key data!" when no key can be had.
    AnsiString ExportPrivateKeyToPEM();
    /// The PVK header and the key blob; "There is no private key data!" when no key can be had.
    TBytes ExportPrivateKeyToPVK();

    /// The chain of the certificate, built now from its encoded bytes; the store's certificates
    /// are searched for issuers besides the system's stores.
    Ref<IKzCertificateChain> GetCertificateChain(const TKzChainRevocationCheck ARevocationCheck,
                                                 const TKzChainEngine AChainEngine);

    void SetPrivateKey(const TBytes& ABlob) { FPrivateKey = ABlob; }
    /// Marks the certificate as owned by a list: interface releases never free it.
    void SetOwnedByList(bool Value) { FOwnedByList = Value; }

private:
    void DecodeContext(const sys::TCERT_CONTEXT* AContext);
    void DecodeUsages(const sys::TCERT_CONTEXT* AContext);
    /// A context for the property operations; `AOwned` tells whether the caller frees it.
    const sys::TCERT_CONTEXT* PropertyContext(bool& AOwned);

    Integer FRefCount = 0;
    TKzCustomCertStore* FStore = nullptr;
    bool FOwnedByList = false;
    TKzCertificateVersion FVersion = V1;
    TBytes FSerialNumber;
    LongWord FSignatureAlg = 0;
    AnsiString FSignatureAlgOID;
    String FSignatureAlgName;
    TBytes FSignatureAlgParams;
    std::unique_ptr<TKzRDNStrings> FIssuer;
    TDateTime FValidFrom = 0;
    TDateTime FValidTo = 0;
    std::unique_ptr<TKzRDNStrings> FSubject;
    LongWord FSubjectPublicKeyAlg = 0;
    AnsiString FSubjectPublicKeyAlgOID;
    String FSubjectPublicKeyAlgName;
    TBytes FSubjectPublicKeyAlgParams;
    TBytes FSubjectPublicKey;
    LongWord FCertEncodingType = 0x10001;
    TBytes FCertData;
    const sys::TCERT_CONTEXT* FCertContext = nullptr;
    TBytes FIssuerUniqueId;
    TBytes FSubjectUniqueId;
    TKzCertificateExtensions FExtensions;
    TObjectList<TKzCertificateUsage> FUsages;
    TBytes FPrivateKey;
};

/// The certificates of a store, which it owns.
class KZ_EXPORT TKzCertificateList
{
public:
    TKzCertificateList() = default;
    ~TKzCertificateList();
    Integer Count() const { return FList.Count(); }
    /// Raises the list-index error out of range.
    TKzCertificate* GetCertificate(Integer Idx) const;
    TKzCertificate* Add(std::unique_ptr<TKzCertificate> ACertificate);
    /// Frees the certificate when the list holds it.
    void Remove(TKzCertificate* ACertificate);
    Integer IndexOf(const TKzCertificate* ACertificate) const { return FList.IndexOf(ACertificate); }

private:
    TObjectList<TKzCertificate> FList;
};

/// The address of a certificate variable that an operation may set, or nil.
using PKzCertificate = TKzCertificate**;

/// True when both thumbprints have the same bytes.
KZ_EXPORT bool IsSameCert(TKzCertificate* ACert1, TKzCertificate* ACert2);

// ---- chains and decoded messages

struct KZ_EXPORT IKzCertificateChain : IInterface
{
    using Parent = IInterface;
    static constexpr TGUID IID = TGUID::Parse("{1D98664A-2F75-4F49-8D9B-31943DA0F7A0}");
    /// The number of simple chains.
    virtual Integer Count() = 0;
    virtual TKzCertTrustStatus GetTrustStatus() = 0;

protected:
    ~IKzCertificateChain() = default;
};

/// A certificate's chain with its trust status. It keeps no reference to the certificate, so it
/// stays valid once the certificate or its store is gone.
class KZ_EXPORT TKzCertificateChain : public TInterfaced<IKzCertificateChain>
{
public:
    /// "Failed to calculate the certificate context!" for a certificate without encoded bytes.
    TKzCertificateChain(TKzCertificate* ACert, const TKzChainRevocationCheck ARevocationCheck,
                        const TKzChainEngine AChainEngine);
    ~TKzCertificateChain() override;
    Integer Count() override;
    TKzCertTrustStatus GetTrustStatus() override;

private:
    const void* FCertChain = nullptr;
};

struct KZ_EXPORT IKzCryptMessage : IInterface
{
    using Parent = IInterface;
    static constexpr TGUID IID = TGUID::Parse("{C1EE8273-15E7-46B2-B866-06DDF933136B}");
    virtual TKzCryptMessageType GetMessageType() = 0;
    virtual LongWord RecipientCount() = 0;
    /// Issuer and serial number of a recipient (0-based); "Not an enveloped message" for a
    /// message of another type.
    virtual Ref<IKzCertInfo> GetRecipientCertInfo(Integer idx) = 0;

protected:
    ~IKzCryptMessage() = default;
};

/// A decoded PKCS #7 message; data that is not one fails as the system reports it.
class KZ_EXPORT TKzCryptMessage : public TInterfaced<IKzCryptMessage>
{
public:
    TKzCryptMessage(const void* AMsgData, LongWord AMsgDataSize);
    ~TKzCryptMessage() override;
    TKzCryptMessageType GetMessageType() override;
    LongWord RecipientCount() override;
    Ref<IKzCertInfo> GetRecipientCertInfo(Integer idx) override;

private:
    void* FCRYPTMSG = nullptr;
};

/// The message of encoded text; CR LF pairs in it are ignored.
KZ_EXPORT Ref<IKzCryptMessage> GetCryptMessage(const AnsiString& AMsgData, TKzBinEncoding AEncoding);
/// The message of the stream's readable content.
KZ_EXPORT Ref<IKzCryptMessage> GetCryptMessage(TStream& AStream);
KZ_EXPORT Ref<IKzCryptMessage> GetCryptMessage(const void* AMsgData, LongWord AMsgDataSize);

// ---- the store components

class KZ_EXPORT TKzCustomCertStoreOptions : public TPersistent
{
public:
    explicit TKzCustomCertStoreOptions(TKzCustomCertStore* AOwner) : FOwner(AOwner) {}
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Assign(const TPersistent* ASource) override;
    LongWord GetFlags() const;
    /// Takes bits 9, 11, 13, 14 and 15; the others are ignored.
    void SetFlags(LongWord AFlags);

    bool FCERT_STORE_ENUM_ARCHIVED_FLAG = false;
    bool FCERT_STORE_BACKUP_RESTORE_FLAG = false;
    bool FCERT_STORE_CREATE_NEW_FLAG = false;
    bool FCERT_STORE_OPEN_EXISTING_FLAG = false;
    bool FCERT_STORE_READONLY_FLAG = false;

private:
    TKzCustomCertStore* FOwner;
};

class KZ_EXPORT TKzMemoryCertStoreOptions : public TKzCustomCertStoreOptions
{
public:
    using TKzCustomCertStoreOptions::TKzCustomCertStoreOptions;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};

enum TKzCertVerificationResult : Byte
{
    vrRevoked,
    vrInvalidSignature,
    vrExpired
};
using TKzCertVerificationResults = Set<TKzCertVerificationResult>;

/// The common base of the store components: an open CryptoAPI store, its certificate list (built
/// on first read) and the provider component whose containers hold the certificates' keys.
class KZ_EXPORT TKzCustomCertStore : public TComponent
{
public:
    explicit TKzCustomCertStore(TComponent* AOwner);
    ~TKzCustomCertStore() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    bool GetActive() const { return FStore != nullptr; }
    virtual void SetActive(bool Value);
    virtual void InitializeCSP() = 0;
    virtual void CloseStore();
    virtual void OpenStore() = 0;

    sys::HCERTSTORE GetCERTSTORE() const { return FStore; }
    /// Does not close the previous handle and does not rebuild the list.
    void SetCERTSTORE(sys::HCERTSTORE Value) { FStore = Value; }
    HCRYPTPROV GetCryptProv() const { return FCSP->CRYPTPROV(); }
    TKzCSP& GetCSP() const { return *FCSP; }
    TKzCertificateList& GetCertificates();

    /// A PEM or DER certificate from the stream's position, with an optional PEM private key,
    /// which goes into a key container of its own.
    TKzCertificate* AddCertificate(TStream& AStream, const bool AExportableKey);
    TKzCertificate* AddCertificate(const AnsiString& ACertData);
    TKzCertificate* AddCertificate(const AnsiString& ACertData, const AnsiString& APrivKeyData,
                                   const bool AExportableKey);
    TKzCertificate* AddCertificate(const String& AFileName, Word Mode, const bool AExportableKey);
    /// Removes the certificate from the CryptoAPI store and from the list, which frees it. A
    /// certificate without a store is found in the store by its bytes, and the list's entry for
    /// the same certificate goes.
    void DeleteCertificate(TKzCertificate* ACertificate);
    /// Ties the key container of `ACSP` to the context.
    void AddPrivateKey(const sys::TCERT_CONTEXT* AContext, TKzCSP& ACSP);

    // ---- messages. The core forms return a buffer that the caller owns, its size in DestSize.
    // A certificate without a store takes part through a context made from its bytes.

    /// A PKCS #7 signed message of the data; `AHashAlgorithm` is a dotted object identifier.
    TKzCryptBuffer SignMessage(const void* Source, LongWord ASourceSize, TKzCertificate* ACert,
                               LongWord& DestSize, const AnsiString& AHashAlgorithm,
                               const bool ADetachedSignature);
    AnsiString SignMessage(const AnsiString& ASource, TKzCertificate* ACert, const AnsiString& AHashAlgorithm,
                           TKzBinEncoding AEncoding, const bool ADetachedSignature);
    /// Signs the UTF-8 byte-order mark and the UTF-8 bytes of the text.
    AnsiString SignMessage(const String& ASource, TKzCertificate* ACert, const AnsiString& AHashAlgorithm,
                           TKzBinEncoding AEncoding, const bool ADetachedSignature);
    void SignMessage(TStream& ASource, TStream& ADest, TKzCertificate* ACert,
                     const AnsiString& AHashAlgorithm, const bool ADetachedSignature);
    /// The content of a signed message. With `ACertList` every signer's certificate is appended
    /// to it in signer order (the list owns them).
    TKzCryptBuffer VerifyMessage(const void* Source, LongWord ASourceSize, LongWord& DestSize,
                                 TKzCertificateList* ACertList);
    String VerifyMessage(const AnsiString& ASource, TKzBinEncoding AEncoding, TKzCertificateList* ACertList);
    void VerifyMessage(TStream& ASource, TStream& ADest, TKzCertificateList* ACertList);
    /// True when a signer's signature covers the content; every failure is False.
    bool VerifyDetachedMessageSignature(const void* Source, LongWord ASourceSize, const void* Signature,
                                        LongWord ASignatureSize, TKzCertificateList* ACertList);
    bool VerifyDetachedMessageSignature(const AnsiString& ASource, const AnsiString& ASignature,
                                        TKzBinEncoding AEncoding, TKzCertificateList* ACertList);
    bool VerifyDetachedMessageSignature(TStream& ASource, TStream& ASignature, TKzCertificateList* ACertList);
    /// A PKCS #7 enveloped message for the recipients. Needs an open store.
    TKzCryptBuffer EncryptMessage(const void* Source, LongWord ASourceSize,
                                  TKzDataEncryptAlgorithm AAlgorithm,
                                  const std::vector<TKzCertificate*>& ARecipients, LongWord& DestSize);
    /// The same with the key-encryption algorithm of every recipient named by its dotted object
    /// identifier. Works on a closed store too.
    TKzCryptBuffer EncryptMessage(const void* Source, LongWord ASourceSize,
                                  TKzDataEncryptAlgorithm AAlgorithm,
                                  const std::vector<TKzCertificate*>& ARecipients, LongWord& DestSize,
                                  const char* AKeyEncryptionAlgorithm);
    /// These forms take the key-encryption algorithm when one is given, else the system's choice.
    void EncryptMessage(TStream& ASource, TStream& ADest, TKzDataEncryptAlgorithm AAlgorithm,
                        const std::vector<TKzCertificate*>& ARecipients,
                        const char* AKeyEncryptionAlgorithm = nullptr);
    AnsiString EncryptMessage(TStream& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                              const std::vector<TKzCertificate*>& ARecipients, TKzBinEncoding AEncoding,
                              const char* AKeyEncryptionAlgorithm = nullptr);
    /// Encrypts the UTF-8 byte-order mark and the UTF-8 bytes of the text.
    AnsiString EncryptMessage(const String& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                              const std::vector<TKzCertificate*>& ARecipients, TKzBinEncoding AEncoding,
                              const char* AKeyEncryptionAlgorithm = nullptr);
    /// Decrypts with the key of the first recipient certificate that this store holds; with
    /// `ACertificate`, the variable receives that certificate of the store's list. The source is
    /// fed in pieces of 1 MiB and the plain text is written to `ADest` as it comes.
    void DecryptMessage(const void* Source, LongWord ASourceSize, TStream& ADest,
                        PKzCertificate ACertificate);
    void DecryptMessage(TStream& ASource, TStream& ADest, PKzCertificate ACertificate);
    String DecryptMessage(const AnsiString& ASource, TKzBinEncoding AEncoding, PKzCertificate ACertificate);

    /// The signing-time attribute of the first signer, in UTC; 0 when the data is no signed
    /// message or carries none. `ACertList` is not used.
    TDateTime VerifyMessageTimeStamp(const void* Source, LongWord ASourceSize, TKzCertificateList* ACertList);
    TDateTime VerifyMessageTimeStamp(const AnsiString& ASource, TKzBinEncoding AEncoding,
                                     TKzCertificateList* ACertList);
    TDateTime VerifyMessageTimeStamp(TStream& ASource, TKzCertificateList* ACertList);

    /// A signed message made with the certificate's key for the public-key algorithm `ASignAlgorithm`;
    /// it carries no certificate.
    TKzCryptBuffer SignMessageWithKey(const void* Source, LongWord ASourceSize, TKzCertificate* ACert,
                                      LongWord& DestSize, const AnsiString& AHashAlgorithm,
                                      const AnsiString& ASignAlgorithm);
    AnsiString SignMessageWithKey(const AnsiString& ASource, TKzCertificate* ACert,
                                  const AnsiString& AHashAlgorithm, const AnsiString& ASignAlgorithm,
                                  TKzBinEncoding AEncoding);
    /// Signs the UTF-8 byte-order mark and the UTF-8 bytes of the text.
    AnsiString SignMessageWithKey(const String& ASource, TKzCertificate* ACert,
                                  const AnsiString& AHashAlgorithm, const AnsiString& ASignAlgorithm,
                                  TKzBinEncoding AEncoding);

    /// A message signed by `ASigningCert` and enveloped for the recipients; `AEncryptAlg` is the
    /// dotted object identifier of the content cipher.
    TKzCryptBuffer SignAndEncryptMessage(const void* Source, LongWord ASourceSize,
                                         TKzCertificate* ASigningCert, const AnsiString& AHashAlgorithm,
                                         const AnsiString& AEncryptAlg,
                                         const std::vector<TKzCertificate*>& ACertArray, LongWord& DestSize);
    AnsiString SignAndEncryptMessage(const AnsiString& ASource, TKzCertificate* ASigningCert,
                                     const AnsiString& AHashAlgorithm, const AnsiString& AEncryptAlg,
                                     const std::vector<TKzCertificate*>& ACertArray,
                                     TKzBinEncoding AEncoding);
    /// Signs and encrypts the UTF-8 byte-order mark and the UTF-8 bytes of the text.
    AnsiString SignAndEncryptMessage(const String& ASource, TKzCertificate* ASigningCert,
                                     const AnsiString& AHashAlgorithm, const AnsiString& AEncryptAlg,
                                     const std::vector<TKzCertificate*>& ACertArray,
                                     TKzBinEncoding AEncoding);

    /// A raw signature of the data by the certificate's private key, in the system's byte order
    /// (least significant byte first) unless `AReverse`. "You must first load a certificate which
    /// can be used to create the signature!" when the certificate has no key.
    AnsiString CreateSignature(const void* Source, LongWord ASourceSize, TKzCertificate* ACert,
                               TKzHashingAlgorithm AHash, TKzBinEncoding AEncoding, bool AReverse);
    AnsiString CreateSignature(const AnsiString& ASource, TKzCertificate* ACert, TKzHashingAlgorithm AHash,
                               TKzBinEncoding AEncoding, bool AReverse);
    /// Signs the UTF-16 little-endian bytes of the text.
    AnsiString CreateSignature(const String& ASource, TKzCertificate* ACert, TKzHashingAlgorithm AHash,
                               TKzBinEncoding AEncoding, bool AReverse);
    /// True when the signature (system byte order) matches the data under the store's only
    /// certificate; False for a bad signature, and when `ACert` is given and is another
    /// certificate. "You must first load a certificate which can be used to verfiy the signature!"
    /// unless the store holds exactly one certificate.
    bool VerifySignature(const void* Source, LongWord ASourceSize, const AnsiString& ASignature,
                         TKzBinEncoding AEncoding, TKzCertificate* ACert, TKzHashingAlgorithm AHash);
    bool VerifySignature(const AnsiString& ASource, const AnsiString& ASignature, TKzBinEncoding AEncoding,
                         TKzCertificate* ACert, TKzHashingAlgorithm AHash);
    /// Verifies over the UTF-16 little-endian bytes of the text.
    bool VerifySignature(const String& ASource, const String& ASignature, TKzBinEncoding AEncoding,
                         TKzCertificate* ACert, TKzHashingAlgorithm AHash);

    /// Which of the signature, validity and revocation checks of `ACert` against its issuer
    /// `ARootCert` failed. `vrRevoked` is said only of a certificate that a revocation list of the
    /// issuer names; without such a list the revocation check passes.
    TKzCertVerificationResults VerifyCertificate(TKzCertificate* ARootCert, TKzCertificate* ACert);
    /// True when every requested check passed.
    bool VerifyCertificate(TKzCertificate* ARootCert, TKzCertificate* ACert, const bool ACheckRevokation,
                           const bool ACheckSignature, const bool ACheckValidity);

    // ---- certificate creation. Subject lines are Name=Value; validity dates are read as UTC.
    // Every certificate made here belongs to the store's list.

    TKzCertificate* CreateSelfSignedCertificate(const TStringList& ASubjectDN, const TDateTime ValidFrom,
                                                const TDateTime ValidTo, const Integer AKeyBitLen);
    /// `ADNSNames` lists alternate names separated by ";": dotted IPv4 addresses and DNS names.
    /// On a store other than a memory store the certificate and its key are added as by
    /// AddCertificate, the key not exportable.
    TKzCertificate* CreateSelfSignedCertificate(const TStringList& ASubjectDN, const String& ADNSNames,
                                                const TDateTime ValidFrom, const TDateTime ValidTo,
                                                const Integer AKeyBitLen);
    /// A root certificate for a new RSA key pair; the key goes into a key container of the store.
    TKzCertificate* CreateRootCertificate(Int64 ASerialNumber, const TStringList& ASubjectDN,
                                          TDateTime ValidFrom, TDateTime ValidTo, Integer AKeyBitLen);
    TKzCertificate* CreateRootCertificate(Int64 ASerialNumber, const TStringList& ASubjectDN,
                                          TDateTime ValidFrom, TDateTime ValidTo, const Ref<IKzCspKey>& AKey);
    /// The DER PKCS #10 request for the key pair.
    Ref<IKzMemoryBuffer> CreateCertificateRequest(const TStringList& ASubjectDN, const Ref<IKzCspKey>& AKey);
    /// A request for a new key pair, written to `ACertRequest`, and the new private key, written to
    /// `APrivKey`, both in `AEncoding` (keNone: the DER request and the PRIVATEKEYBLOB).
    void CreateCertificateRequest(const TStringList& ASubjectDN, TStream& ACertRequest, TStream& APrivKey,
                                  TKzCryptEncoding AEncoding, Integer AKeyBitLen);
    /// A certificate issued by `ARootCert` (which needs its private key) for a new key pair.
    /// Kept as it always was: the issued certificate lives in the store's list only, not in the
    /// system store, and keeps its key only as bytes (`GetSubjectPrivateKey`).
    TKzCertificate* CreateCertificate(TKzCertificate* ARootCert, Int64 ASerialNumber,
                                      const TStringList& ASubjectDN, TDateTime ValidFrom, TDateTime ValidTo,
                                      Integer AKeyBitLen, const String& AAlternateNames);
    TKzCertificate* CreateCertificate(TKzCertificate* ARootCert, Int64 ASerialNumber,
                                      const TStringList& ASubjectDN, TDateTime ValidFrom, TDateTime ValidTo,
                                      const Ref<IKzCspKey>& AKey, const String& AAlternateNames);

    /// The whole store as a PFX file, with the private keys when `AExportPrivateKeys`. The bytes
    /// are made before the stream or file is touched.
    void ExportToPFX(TStream& AStream, const String& APassword, bool AExportPrivateKeys);
    void ExportToPFX(const String& AFilename, const String& APassword, bool AExportPrivateKeys);

protected:
    /// The container for the next private key: the store's own when it holds no key yet, else a
    /// further one named after it with a suffix, kept by the store. Switched on.
    TKzCSP& KeyContainerForNewKey();
    /// True when the named container already exists for the store's provider.
    bool ContainerExists(const String& AName);
    /// Frees the further key containers; each goes by its own options, as the store's own does.
    void ForgetKeyContainers();
    /// Decrypts an opened enveloped message with the key of the first recipient this store holds.
    void DecryptRecipient(void* AMsg, PKzCertificate ACertificate);

    sys::HCERTSTORE FStore = nullptr;
    std::unique_ptr<TKzCertificateList> FCertificates;
    TKzCSP* FCSP;
    /// Further key containers, one per further private key.
    std::vector<TKzCSP*> FKeyCSPs;
};

class KZ_EXPORT TKzSystemCertStoreLocation
{
public:
    TKzSystemCertStoreLocation(LongWord AID, const String& AName) : FID(AID), FName(AName) {}
    LongWord ID() const { return FID; }
    const String& Name() const { return FName; }

private:
    LongWord FID;
    String FName;
};

class KZ_EXPORT TKzSystemCertStoreLocations
{
public:
    Integer Count() const { return FList.Count(); }
    TKzSystemCertStoreLocation* GetLocation(Integer Idx) const;
    TKzSystemCertStoreLocation* FindLocationByName(const String& AName) const;
    TKzSystemCertStoreLocation* FindLocationByID(LongWord AID) const;
    TKzSystemCertStoreLocation* LocationByName(const String& AName) const;
    TKzSystemCertStoreLocation* LocationByID(LongWord AID) const;
    void Add(LongWord AID, const String& AName);

private:
    TObjectList<TKzSystemCertStoreLocation> FList;
};

/// One of the system's certificate stores, by location and name. While a form loads, Active is
/// applied after Location and SystemStoreName, so the store named in the form is the one opened.
class KZ_EXPORT TKzSystemCertStore : public TKzCustomCertStore
{
public:
    explicit TKzSystemCertStore(TComponent* AOwner);
    ~TKzSystemCertStore() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void SetActive(bool Value) override;
    void InitializeCSP() override;
    void OpenStore() override;

    const String& GetLocation() const { return FLocation; }
    /// "There is no location %s!" for an unknown name, leaving everything as it was.
    void SetLocation(const String& Value);
    const String& GetSystemStoreName() const { return FSystemStoreName; }
    void SetSystemStoreName(const String& Value) { FSystemStoreName = Value; }
    LongWord GetLocationID() const;
    void SetLocationID(LongWord Value);
    TKzSystemCertStoreLocations& Locations() const { return *FLocations; }
    /// Appends the location's store names that the list lacks; the list's count.
    LongWord GetSystemStoreNames(const String& ALocation, TStringList& AStrings);
    /// The thumbprint of the first certificate whose subject E is the address, that serves e-mail
    /// protection and has a private key; empty when there is none. A closed store opens the
    /// current user's first store first.
    TBytes GetEMailSignCertThumb(const String& AEMailAddress);
    /// A detached signature of the body in Base64 by the certificate of the thumbprint (hex, any
    /// case); empty when no certificate has it. Kept as it always was: the digest is SHA-1.
    AnsiString SignEMailMessage(const AnsiString& AMsgBody, const AnsiString& AThumbPrint);

protected:
    void Loaded() override;

private:
    String FLocation;
    String FSystemStoreName;
    std::unique_ptr<TKzSystemCertStoreLocations> FLocations;
    bool FActiveWhenLoaded = false;
};

enum TKzPFXImportOption : Byte
{
    pioExportableKeys,
    pioUserProtected,
    pioMachineKeySet,
    pioUserKeySetSet,
    pioOverwriteKeys,
    pioNoPersistKey,
    pioIncludeExtendedProps
};
using TKzPFXImportOptions = Set<TKzPFXImportOption>;

/// A store in memory; its key containers go when the store's provider component closes.
class KZ_EXPORT TKzMemoryCertStore : public TKzCustomCertStore
{
public:
    explicit TKzMemoryCertStore(TComponent* AOwner);
    ~TKzMemoryCertStore() override;
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

    void InitializeCSP() override;
    void CloseStore() override;
    void OpenStore() override;
    TKzMemoryCertStoreOptions& GetOptions() const { return *FOptions; }
    void SetOptions(const TKzCustomCertStoreOptions* Value) { FOptions->Assign(Value); }
    /// The store becomes the PFX's certificates. The old store closes only once the import
    /// succeeded, so a wrong password or a damaged file leaves it as it was. Empty input is an
    /// assertion failure.
    void ImportFromPFX(const String& AFileName, const String& APassword, const TKzPFXImportOptions AOptions);
    void ImportFromPFX(TStream& AStream, const String& APassword, const TKzPFXImportOptions AOptions);
    /// The store becomes the certificates of a PKCS #7 message; the same rules.
    void ImportFromP7S(TStream& AStream);

private:
    std::unique_ptr<TKzMemoryCertStoreOptions> FOptions;
};

/// Registers the system store for form streaming; called once at module start.
void CertStoreStartup();

} // namespace kz::capi
