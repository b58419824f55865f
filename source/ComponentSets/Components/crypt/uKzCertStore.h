#pragma once
// CryptoAPI certificate stores as streamable components: the certificate, name and list classes
// they hand out, the store base with its provider component, and the system and memory stores.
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
    /// Kept as it always was: the length of the public-key bits less 12, which is the modulus
    /// length only for the common 1024- and 2048-bit RSA keys with exponent 65537.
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

    void SetPrivateKey(const TBytes& ABlob) { FPrivateKey = ABlob; }
    /// Marks the certificate as owned by a list: interface releases never free it.
    void SetOwnedByList(bool Value) { FOwnedByList = Value; }

private:
    void DecodeContext(const sys::TCERT_CONTEXT* AContext);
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

/// True when both thumbprints have the same bytes.
KZ_EXPORT bool IsSameCert(TKzCertificate* ACert1, TKzCertificate* ACert2);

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
    void EncryptMessage(TStream& ASource, TStream& ADest, TKzDataEncryptAlgorithm AAlgorithm,
                        const std::vector<TKzCertificate*>& ARecipients);
    AnsiString EncryptMessage(TStream& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                              const std::vector<TKzCertificate*>& ARecipients, TKzBinEncoding AEncoding);
    /// Encrypts the UTF-8 byte-order mark and the UTF-8 bytes of the text.
    AnsiString EncryptMessage(const String& ASource, TKzDataEncryptAlgorithm AAlgorithm,
                              const std::vector<TKzCertificate*>& ARecipients, TKzBinEncoding AEncoding);
    /// Decrypts with the key of the first recipient certificate that this store holds; with
    /// `ACertificate`, the variable receives that certificate of the store's list.
    void DecryptMessage(const void* Source, LongWord ASourceSize, TStream& ADest,
                        TKzCertificate** ACertificate);
    void DecryptMessage(TStream& ASource, TStream& ADest, TKzCertificate** ACertificate);
    String DecryptMessage(const AnsiString& ASource, TKzBinEncoding AEncoding, TKzCertificate** ACertificate);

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
