/*
 * Creates self-signed certificates, roots, certificates signed by a root, and certificate
 * requests, with RSA keys. Overloads that take a key length generate an exportable key in a
 * temporary provider. Names, times and extensions are encoded first, gathered as blobs in a system
 * structure, then encoded and signed as a whole; the blobs merely point at local byte vectors,
 * which must live until that is done. Self-signed certificates and roots are put into the system
 * store with their key, while issued ones just join the certificate list.
 */
#include "../uKzCertCommon/CertRecords.h"
#include "../uKzCertCommon/Extensions.h"
#include "../uKzCertCommon/Names.h"
#include "../uKzCertCommon/Pem.h"
#include "MessageData.h"

#include <kz/base/Utils.h>

#include <cstring>

namespace kz::capi {

using namespace sys;
using namespace detail;
using namespace certcommon;

namespace {

// Requests name this algorithm whatever the key length; certificates take theirs from
// SignatureOID.
const char* const kRequestSignatureOID = "1.3.14.3.2.29";
// The one import error that RootSigner answers with a second attempt; others go on to the caller.
constexpr LongWord NTE_BAD_DATA_CODE = 0x80090005;
// The limit itself belongs to the lower class: 1024 bits still select SHA-1 and the base provider,
// 2048 bits SHA-256 and the enhanced one.
constexpr LongWord kLargeKeyBits = 1024;
// A TDateTime counts days, so Now() times this is a time in milliseconds, used for container
// names.
constexpr double kMillisecondsPerDay = 24.0 * 3600 * 1000;

const char* SignatureOID(LongWord AKeyBits)
{
    return AKeyBits > kLargeKeyBits ? kSha256RsaOID : kSha1RsaOID;
}

// CryptoAPI accepts a small number in place of the pointer to an OID string to name a structure
// type, hence the cast from integer to pointer.
const char* StructType(NativeUInt AType)
{
    return reinterpret_cast<const char*>(AType);
}

// Copies the content, so the result does not depend on the life of the buffer. A missing buffer
// gives no bytes.
TBytes BufferBytes(const Ref<IKzMemoryBuffer>& ABuffer)
{
    if (!ABuffer) return {};
    const auto* data = static_cast<const Byte*>(ABuffer->GetMemory());
    return TBytes(data, data + ABuffer->GetSize());
}

// A view and not a copy: ABytes must stay alive and must not be resized while the blob is in use.
// This is why the methods below keep their encodings in named locals and never pass a temporary.
TCRYPTOAPI_BLOB Blob(TBytes& ABytes)
{
    return TCRYPTOAPI_BLOB{static_cast<DWORD>(ABytes.size()), ABytes.empty() ? nullptr : ABytes.data()};
}

TBytes Encode(NativeUInt AType, const void* AInfo)
{
    return BufferBytes(CryptEncodeObjectEx(X509_ASN_ENCODING, StructType(AType), AInfo, 0, nullptr));
}

TBytes Encode(const char* AType, const void* AInfo)
{
    return BufferBytes(CryptEncodeObjectEx(X509_ASN_ENCODING, AType, AInfo, 0, nullptr));
}

std::vector<TNamePart> NameParts(const TStringList& ASubjectDN)
{
    std::vector<TNamePart> parts;
    for (Integer i = 0; i < ASubjectDN.Count(); ++i)
        parts.emplace_back(ASubjectDN.Names(i), ASubjectDN.ValueFromIndex(i));
    return parts;
}

// The parts are first joined to X.500 text, which the system then parses into an encoded name.
// ARequest goes through to SubjectText and is true just for certificate requests.
TBytes EncodeSubject(const TStringList& ASubjectDN, DWORD AEncoding, bool ARequest)
{
    return BufferBytes(
        CertStrToName(AEncoding, SubjectText(NameParts(ASubjectDN), ARequest), CERT_X500_NAME_STR));
}

TFILETIME FileTime(TDateTime AValue)
{
    const UInt64 ticks = DateTimeToFileTime(AValue);
    // The first cast keeps the low 32 bits, the shift supplies the high ones: 0x100000005 splits
    // into 5 and 1.
    return TFILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

TSYSTEMTIME SystemTime(TDateTime AValue)
{
    TSystemTime t = DateTimeToSystemTime(AValue);
    // Filled by position, in the member order of the system structure, where the day of the week
    // stands between month and day.
    return TSYSTEMTIME{t.Year, t.Month, t.DayOfWeek, t.Day, t.Hour, t.Minute, t.Second, t.Milliseconds};
}

/// The public parts of a key pair that a new certificate carries.
struct TKeyParts
{
    TBytes RsaPublicKey;         // the RSAPublicKey DER
    TBytes SubjectKeyIdentifier; // the encoded extension value
};

TKeyParts KeyParts(const Ref<IKzCspKey>& AKey)
{
    TKeyParts parts;
    TBytes blob = AKey->ExportPublicKey(kfCryptoAPI);
    parts.RsaPublicKey = Encode(RSA_CSP_PUBLICKEYBLOB, blob.data());
    // The identifier is the SHA-1 of the whole CryptoAPI public key blob, not of the DER key.
    // Hashing the DER would give another value, so AuthorityKeyId reads the stored identifier of a
    // root and does not compute it again.
    TBytes digest = KzSHA1(blob.data(), blob.size());
    TCRYPTOAPI_BLOB id = Blob(digest);
    parts.SubjectKeyIdentifier = Encode(kSubjectKeyIdentifierOID, &id);
    return parts;
}

/// The to-be-signed encoding, signed with the provider's exchange key, as an encoded certificate.
TBytes SignCertificate(HCRYPTPROV AProvider, TBytes& AToBeSigned, TCRYPT_ALGORITHM_IDENTIFIER& AAlgorithm)
{
    // AAlgorithm must be the one already named inside AToBeSigned, since X.509 requires the inner
    // and outer algorithm to agree. The callers ensure this by passing the same
    // info.SignatureAlgorithm that they encoded.
    TBytes signature =
        BufferBytes(CryptSignCertificate(AProvider, AT_KEYEXCHANGE, X509_ASN_ENCODING, AToBeSigned.data(),
                                         static_cast<DWORD>(AToBeSigned.size()), &AAlgorithm));
    TCERT_SIGNED_CONTENT_INFO content{};
    content.ToBeSigned = Blob(AToBeSigned);
    content.SignatureAlgorithm = AAlgorithm;
    content.Signature = TCRYPT_BIT_BLOB{static_cast<DWORD>(signature.size()), signature.data(), 0};
    // Encoding without special flags also turns the signature from the provider's low-byte-first
    // order into the order a certificate uses.
    return Encode(X509_CERT, &content);
}

/// A temporary provider on a verification context: nothing of it outlives the call.
std::unique_ptr<TKzCSP> TemporaryProvider(const String& AProviderName)
{
    auto csp = std::make_unique<TKzCSP>(nullptr);
    // Names and options are settled before SetActive(true), because they determine the provider
    // context that is opened.
    csp->SetProviderName(AProviderName);
    csp->SetContainerName(String());
    csp->GetOptions().SetPersistContainer(false);
    csp->GetOptions().SetSilent(true);
    csp->SetActive(true);
    return csp;
}

String ProviderForBits(LongWord ABits)
{
    return ABits > kLargeKeyBits ? SEnhancedProvider : SBaseProvider;
}

// The key must be exportable: the private part is taken out again to be kept with the certificate
// or written to a stream.
Ref<IKzCspKey> NewExchangeKey(TKzCSP& ACSP, Integer AKeyBitLen)
{
    return ACSP.GenerateKey(algRSA_KEYX, TKzKeyCreationOptions{kcExportable},
                            static_cast<LongWord>(AKeyBitLen));
}

/// The encoded subject of a certificate, byte for byte.
TBytes EncodedSubjectOf(TKzCertificate* ACert)
{
    // Taken from the certificate and not rebuilt from its displayed name. Issuer and subject are
    // matched by their encoding, and encoding the same text again could choose another string type
    // and break the match.
    TContextHolder context(ContextOf(ACert));
    const TCRYPTOAPI_BLOB& subject = context->pCertInfo->Subject;
    return TBytes(subject.pbData, subject.pbData + subject.cbData);
}

} // namespace

// ---- self-signed certificates

TKzCertificate* TKzCustomCertStore::CreateSelfSignedCertificate(const TStringList& ASubjectDN,
                                                                const TDateTime ValidFrom,
                                                                const TDateTime ValidTo,
                                                                const Integer AKeyBitLen)
{
    return CreateSelfSignedCertificate(ASubjectDN, String(), ValidFrom, ValidTo, AKeyBitLen);
}

TKzCertificate* TKzCustomCertStore::CreateSelfSignedCertificate(const TStringList& ASubjectDN,
                                                                const String& ADNSNames,
                                                                const TDateTime ValidFrom,
                                                                const TDateTime ValidTo,
                                                                const Integer AKeyBitLen)
{
    if (!dynamic_cast<TKzMemoryCertStore*>(this)) {
        // Made in a memory store, then added with its key as any certificate is.
        if (!FStore)
            throw Exception(u"The AddCertificate can only be executed when the CertStore is active!");
        TKzMemoryCertStore scratch(nullptr);
        scratch.SetActive(true);
        // The call on the memory store takes the lower part of this method. The new certificate
        // belongs to scratch, so both exports must be finished before scratch goes out of scope.
        TKzCertificate* made =
            scratch.CreateSelfSignedCertificate(ASubjectDN, ADNSNames, ValidFrom, ValidTo, AKeyBitLen);
        return AddCertificate(made->ExportToPEM(), made->ExportPrivateKeyToPEM(), false);
    }
    GetCertificates();
    TKzCSP temporary(nullptr);
    temporary.SetProviderName(AKeyBitLen > static_cast<Integer>(kLargeKeyBits)
                                  ? temporary.DefaultProvider(ptRSA_FULL)
                                  : String(SBaseProvider));
    TKzCspOptions& options = temporary.GetOptions();
    // The key information below refers to the key by container and provider name, so an unnamed
    // temporary context would not do here. The container is deleted when the provider closes,
    // which means the key has to be copied out before this method ends.
    options.SetPersistContainer(true);
    options.SetCanCreateNewContainer(true);
    options.SetDeleteContainerAfterClose(true);
    options.SetSilent(true);
    options.SetMachineContainer(false);
    // Names the container after the current time: a Now() of 45000.5 gives "Tmp3888043200000". If
    // that exists, ".1", ".2" and so on are tried, so that the key of another container is not
    // touched.
    const String base = u"Tmp" + IntToStr(static_cast<Int64>(Now() * kMillisecondsPerDay));
    String name = base;
    for (Integer n = 1; ContainerExists(name); ++n)
        name = base + u"." + IntToStr(n);
    temporary.SetContainerName(name);
    temporary.SetActive(true);
    temporary.GenerateKey(algAT_KEYEXCHANGE, TKzKeyCreationOptions{kcExportable},
                          static_cast<LongWord>(AKeyBitLen));

    TBytes subject = EncodeSubject(ASubjectDN, kCertMsgEncoding, false);
    TCERT_NAME_BLOB subjectBlob = Blob(subject);
    // The key information gets raw pointers into these two strings; they must stay unchanged until
    // the certificate has been created.
    String container = temporary.GetContainerName(), provider = temporary.GetProviderName();
    TCRYPT_KEY_PROV_INFO keyInfo{};
    keyInfo.pwszContainerName = container.data();
    keyInfo.pwszProvName = provider.data();
    keyInfo.dwProvType = PROV_RSA_FULL;
    keyInfo.dwKeySpec = AT_KEYEXCHANGE;
    TCRYPT_ALGORITHM_IDENTIFIER algorithm{};
    algorithm.pszObjId = const_cast<char*>(SignatureOID(static_cast<LongWord>(AKeyBitLen)));
    TSYSTEMTIME start = SystemTime(ValidFrom), end = SystemTime(ValidTo);
    TBytes alternate = ADNSNames.empty() ? TBytes() : EncodeAlternateNames(ADNSNames);
    TCERT_EXTENSION extension{const_cast<char*>(kAlternateNameOID), 0, Blob(alternate)};
    TCERT_EXTENSIONS extensions{1, &extension};
    // The system signs with the key that keyInfo describes, so container, provider and key
    // specification must match what was generated above. Without alternative names the extension
    // list is null, which avoids an extension with an empty value.
    TContextHolder created(CertCreateSelfSignCertificate(temporary.CRYPTPROV(), subjectBlob, 0, &keyInfo,
                                                         &algorithm, &start, &end,
                                                         alternate.empty() ? nullptr : &extensions));
    PCCERT_CONTEXT addedContext = nullptr;
    // The store makes its own entry and returns it in addedContext. Properties set on that entry
    // stay with the store, whereas created is a separate context, used below just as a substitute
    // when no entry came back.
    CertAddCertificateContextToStore(FStore, created.get(), CERT_STORE_ADD_REPLACE_EXISTING, &addedContext);
    TContextHolder added(addedContext);
    auto cert = std::make_unique<TKzCertificate>(this, added ? added.get() : created.get());
    TKeyProvInfo info(created.get());
    // Done while the temporary container still exists; the import further down takes the key from
    // the certificate.
    if (info) cert->SetPrivateKey(cert->_GetPrivateKey(temporary.CRYPTPROV(), info.get()));
    TKzCertificate* result = FCertificates->Add(std::move(cert));
    if (added) {
        // The temporary container disappears with this method, so the key is imported into the one
        // from KeyContainerForNewKey, and AddPrivateKey receives that provider with the store's
        // entry.
        TKzCSP& keys = KeyContainerForNewKey();
        keys.ImportKey(result->GetSubjectPrivateKey(), TKzKeyImportOptions{kiExportable}, nullptr);
        AddPrivateKey(added.get(), keys);
    }
    return result;
}

// ---- roots

TKzCertificate* TKzCustomCertStore::CreateRootCertificate(Int64 ASerialNumber, const TStringList& ASubjectDN,
                                                          TDateTime ValidFrom, TDateTime ValidTo,
                                                          Integer AKeyBitLen)
{
    // The provider must outlive the key made in it. It is destroyed after the inner call has
    // returned, so the key stays usable throughout.
    std::unique_ptr<TKzCSP> temporary = TemporaryProvider(ProviderForBits(static_cast<LongWord>(AKeyBitLen)));
    return CreateRootCertificate(ASerialNumber, ASubjectDN, ValidFrom, ValidTo,
                                 NewExchangeKey(*temporary, AKeyBitLen));
}

// Signs a certificate with the very key it contains. AKey must allow export of its private part
// and must be the exchange key of its provider, because SignCertificate signs with AT_KEYEXCHANGE.
TKzCertificate* TKzCustomCertStore::CreateRootCertificate(Int64 ASerialNumber, const TStringList& ASubjectDN,
                                                          TDateTime ValidFrom, TDateTime ValidTo,
                                                          const Ref<IKzCspKey>& AKey)
{
    GetCertificates();
    TBytes privateKey = AKey->ExportPrivateKey(kfCryptoAPI, nullptr);
    TKeyParts key = KeyParts(AKey);
    TBytes serial = SerialNumberBytes(ASerialNumber);
    TBytes name = EncodeSubject(ASubjectDN, X509_ASN_ENCODING, false);
    TBytes constraints = certcommon::CaBasicConstraints();
    // The middle value is the critical mark: set for the basic constraints, so that a reader
    // unable to interpret them must reject the certificate, and clear for the key identifier.
    TCERT_EXTENSION extensions[] = {
        {const_cast<char*>(kSubjectKeyIdentifierOID), 0, Blob(key.SubjectKeyIdentifier)},
        {const_cast<char*>(certcommon::kBasicConstraintsOID), 1, Blob(constraints)}};
    TCERT_INFO info{};
    // Versions are counted from 0, so 2 stands for X.509 version 3, the one that permits
    // extensions.
    info.dwVersion = 2;
    info.SerialNumber = Blob(serial);
    info.SignatureAlgorithm.pszObjId = const_cast<char*>(SignatureOID(AKey->GetKeyLen()));
    // One blob serves as issuer and subject, which is what makes this a root.
    info.Issuer = info.Subject = Blob(name);
    info.NotBefore = FileTime(ValidFrom);
    info.NotAfter = FileTime(ValidTo);
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = const_cast<char*>(kRsaKeyOID);
    info.SubjectPublicKeyInfo.PublicKey =
        TCRYPT_BIT_BLOB{static_cast<DWORD>(key.RsaPublicKey.size()), key.RsaPublicKey.data(), 0};
    // The encoded key identifier is stored a second time as unique identifier. AuthorityKeyId
    // reads it from there when this root issues a certificate.
    info.SubjectUniqueId = TCRYPT_BIT_BLOB{static_cast<DWORD>(key.SubjectKeyIdentifier.size()),
                                           key.SubjectKeyIdentifier.data(), 0};
    info.cExtension = 2;
    info.rgExtension = extensions;
    TBytes toBeSigned = Encode(X509_CERT_TO_BE_SIGNED, &info);
    TBytes encoded = SignCertificate(AKey->GetProvider(), toBeSigned, info.SignatureAlgorithm);

    TContextHolder created(
        CertCreateCertificateContext(kCertMsgEncoding, encoded.data(), static_cast<DWORD>(encoded.size())));
    PCCERT_CONTEXT addedContext = nullptr;
    CertAddCertificateContextToStore(FStore, created.get(), CERT_STORE_ADD_REPLACE_EXISTING, &addedContext);
    TContextHolder added(addedContext);
    if (added) {
        TKzCSP& keys = KeyContainerForNewKey();
        keys.ImportKey(privateKey, TKzKeyImportOptions{kiExportable}, nullptr);
        AddPrivateKey(added.get(), keys);
    } else {
        // With no entry from the store, the key is not imported anywhere; the separate context is
        // paired with the provider that AKey came from.
        AddPrivateKey(created.get(), *AKey->GetCSP());
    }
    auto cert = std::make_unique<TKzCertificate>(this, added ? added.get() : created.get());
    cert->SetPrivateKey(privateKey);
    // Clears the local copy. It has to stay behind the import and SetPrivateKey, which would
    // otherwise be given zeros.
    KzWipeMemory(privateKey.data(), privateKey.size());
    return FCertificates->Add(std::move(cert));
}

// ---- requests

Ref<IKzMemoryBuffer> TKzCustomCertStore::CreateCertificateRequest(const TStringList& ASubjectDN,
                                                                  const Ref<IKzCspKey>& AKey)
{
    GetCertificates();
    TBytes subject = EncodeSubject(ASubjectDN, kCertMsgEncoding, true);
    DWORD infoSize = 0;
    TKzCryptBuffer publicKey = CryptExportPublicKeyInfoEx(AKey->GetProvider(), AT_KEYEXCHANGE,
                                                          kCertMsgEncoding, nullptr, 0, infoSize);
    if (!publicKey) throw EKzCryptException(u"CryptExportPublicKeyInfoEx", 0);
    TCERT_REQUEST_INFO request{};
    request.Subject = Blob(subject);
    // Copies the structure but not the data it points to, which lies in the publicKey buffer. That
    // buffer must therefore live until the request is signed.
    request.SubjectPublicKeyInfo = *reinterpret_cast<const TCERT_PUBLIC_KEY_INFO*>(publicKey.get());
    TCRYPT_ALGORITHM_IDENTIFIER algorithm{};
    algorithm.pszObjId = const_cast<char*>(kRequestSignatureOID);
    DWORD size = 0;
    TKzCryptBuffer der =
        CryptSignAndEncodeCertificate(AKey->GetProvider(), AT_KEYEXCHANGE, kCertMsgEncoding,
                                      StructType(X509_CERT_REQUEST_TO_BE_SIGNED), &request, &algorithm, size);
    Ref<IKzMemoryBuffer> result = KzCreateMemoryBuffer(size);
    if (size) std::memcpy(result->GetMemory(), der.get(), size);
    return result;
}

namespace {

void WriteText(TStream& AStream, const AnsiString& AText)
{
    if (!AText.empty()) AStream.WriteBuffer(AText.data(), AText.size());
}

} // namespace

void TKzCustomCertStore::CreateCertificateRequest(const TStringList& ASubjectDN, TStream& ACertRequest,
                                                  TStream& APrivKey, TKzCryptEncoding AEncoding,
                                                  Integer AKeyBitLen)
{
    GetCertificates();
    // Declared before the key, so that on leaving the method the key is released first and its
    // provider after it.
    std::unique_ptr<TKzCSP> temporary = TemporaryProvider(ProviderForBits(static_cast<LongWord>(AKeyBitLen)));
    Ref<IKzCspKey> key = NewExchangeKey(*temporary, AKeyBitLen);
    Ref<IKzMemoryBuffer> request = CreateCertificateRequest(ASubjectDN, key);
    TBytes der = BufferBytes(request);
    TBytes blob = key->ExportPrivateKey(kfCryptoAPI, nullptr);
    // Request and private key are written in the same encoding. For PEM the key object produces
    // its own text; the other forms use the exported blob, and an encoding not listed here is
    // written as raw bytes.
    switch (AEncoding) {
    case keHexEncoded:
        WriteText(ACertRequest, ToUtf8(TKzNetEncoding::Hex().EncodeBytesToString(der)));
        WriteText(APrivKey, ToUtf8(TKzNetEncoding::Hex().EncodeBytesToString(blob)));
        break;
    case keBase64:
        WriteText(ACertRequest, ToUtf8(TKzNetEncoding::Base64Ex().EncodeBytesToString(der)));
        WriteText(APrivKey, ToUtf8(TKzNetEncoding::Base64Ex().EncodeBytesToString(blob)));
        break;
    case kePEM:
        WriteText(ACertRequest, certcommon::Armour("CERTIFICATE REQUEST", der));
        WriteText(APrivKey, ToUtf8(key->ExportPrivateKeyToPEM(nullptr)));
        break;
    default:
        ACertRequest.WriteBuffer(der.data(), der.size());
        APrivKey.WriteBuffer(blob.data(), blob.size());
        break;
    }
    KzWipeMemory(blob.data(), blob.size());
}

// ---- certificates issued by a root

TKzCertificate* TKzCustomCertStore::CreateCertificate(TKzCertificate* ARootCert, Int64 ASerialNumber,
                                                      const TStringList& ASubjectDN, TDateTime ValidFrom,
                                                      TDateTime ValidTo, Integer AKeyBitLen,
                                                      const String& AAlternateNames)
{
    std::unique_ptr<TKzCSP> temporary = TemporaryProvider(ProviderForBits(static_cast<LongWord>(AKeyBitLen)));
    return CreateCertificate(ARootCert, ASerialNumber, ASubjectDN, ValidFrom, ValidTo,
                             NewExchangeKey(*temporary, AKeyBitLen), AAlternateNames);
}

namespace {

/// The authority key identifier of a certificate that `ARootCert` issues: the root's key
/// identifier when it carries one, else its name and serial number.
TBytes AuthorityKeyId(TKzCertificate* ARootCert, TBytes& AIssuer)
{
    TCERT_AUTHORITY_KEY_ID_INFO info{};
    // Declared outside the branches because info points into them until the final Encode.
    TBytes keyId, serial;
    const TBytes& unique = ARootCert->GetSubjectUniqueId();
    if (!unique.empty()) {
        // The root's unique identifier holds an encoded value, as CreateRootCertificate wrote it,
        // so it is decoded to the bare identifier before it goes into another structure.
        Ref<IKzMemoryBuffer> decoded =
            CryptDecodeObjectEx(X509_ASN_ENCODING, kSubjectKeyIdentifierOID, unique.data(),
                                static_cast<DWORD>(unique.size()), 0, nullptr);
        const auto* blob = static_cast<const TCRYPTOAPI_BLOB*>(decoded->GetMemory());
        keyId.assign(blob->pbData, blob->pbData + blob->cbData);
        info.KeyId = Blob(keyId);
    } else {
        serial = ARootCert->GetSerialNumber();
        // Turns the reading order kept by TKzCertificate back into the lowest-byte-first order
        // that CryptoAPI expects. This works on a copy, so the root is unchanged.
        ReverseBytes(serial);
        info.CertIssuer = Blob(AIssuer);
        info.CertSerialNumber = Blob(serial);
    }
    return Encode(X509_AUTHORITY_KEY_ID, &info);
}

/// The root's private key in a temporary provider that can take it.
std::unique_ptr<TKzCSP> RootSigner(TKzCertificate* ARootCert, LongWord ANewKeyBits)
{
    TBytes rootKey = ARootCert->GetPrivateKey();
    if (rootKey.empty()) throw Exception(u"There is no private key data!");
    // The length of the new key picks the provider, as it picks the signature algorithm. For a new
    // key of 1024 bits that is the base provider; if it turns down a longer root key as bad data,
    // the import is repeated with SEnhancedProvider.
    std::unique_ptr<TKzCSP> signer = TemporaryProvider(ProviderForBits(ANewKeyBits));
    try {
        signer->ImportPrivKey(rootKey, kfCryptoAPI, TKzKeyImportOptions{kiExportable}, nullptr);
    } catch (const EKzCryptException& e) {
        if (static_cast<LongWord>(e.ErrorCode()) != NTE_BAD_DATA_CODE) throw;
        // The provider is closed before its name is changed and opened again afterwards, so the
        // second import runs in the new one.
        signer->SetActive(false);
        signer->SetProviderName(SEnhancedProvider);
        signer->SetActive(true);
        signer->ImportPrivKey(rootKey, kfCryptoAPI, TKzKeyImportOptions{kiExportable}, nullptr);
    }
    return signer;
}

} // namespace

// The root's key signs; AKey contributes the public key and the private key that the returned
// certificate carries.
TKzCertificate* TKzCustomCertStore::CreateCertificate(TKzCertificate* ARootCert, Int64 ASerialNumber,
                                                      const TStringList& ASubjectDN, TDateTime ValidFrom,
                                                      TDateTime ValidTo, const Ref<IKzCspKey>& AKey,
                                                      const String& AAlternateNames)
{
    GetCertificates();
    TKeyParts key = KeyParts(AKey);
    TBytes issuer = EncodedSubjectOf(ARootCert);
    TBytes authority = AuthorityKeyId(ARootCert, issuer);
    TBytes serial = SerialNumberBytes(ASerialNumber);
    TBytes subject = EncodeSubject(ASubjectDN, X509_ASN_ENCODING, false);
    TBytes alternate = AAlternateNames.empty() ? TBytes() : EncodeAlternateNames(AAlternateNames);
    // Validators match the current form of the authority key identifier against the issuer's.
    TBytes rootKeyId;
    // Stays empty if the root has no such extension; the root's public key is passed to
    // IssuerKeyId along with it.
    for (const TKzCertificateExtension& e : ARootCert->GetExtensions())
        if (e.ObjectID == kSubjectKeyIdentifierOID) rootKeyId = e.Value;
    const TBytes& rootKey = ARootCert->GetSubjectPublicKey();
    TBytes authority2 = certcommon::AuthorityKeyIdentifier(
        certcommon::IssuerKeyId(rootKeyId, rootKey.data(), rootKey.size()));
    std::vector<TCERT_EXTENSION> extensions = {
        {const_cast<char*>(kAuthorityKeyIdentifierOID), 0, Blob(authority)},
        {const_cast<char*>(kSubjectKeyIdentifierOID), 0, Blob(key.SubjectKeyIdentifier)}};
    if (!alternate.empty()) extensions.push_back({const_cast<char*>(kAlternateNameOID), 0, Blob(alternate)});
    extensions.push_back({const_cast<char*>(certcommon::kAuthorityKeyIdentifier2OID), 0, Blob(authority2)});
    TCERT_INFO info{};
    info.dwVersion = 2;
    info.SerialNumber = Blob(serial);
    info.SignatureAlgorithm.pszObjId = const_cast<char*>(SignatureOID(AKey->GetKeyLen()));
    info.Issuer = Blob(issuer);
    info.NotBefore = FileTime(ValidFrom);
    info.NotAfter = FileTime(ValidTo);
    info.Subject = Blob(subject);
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = const_cast<char*>(kRsaKeyOID);
    info.SubjectPublicKeyInfo.PublicKey =
        TCRYPT_BIT_BLOB{static_cast<DWORD>(key.RsaPublicKey.size()), key.RsaPublicKey.data(), 0};
    info.IssuerUniqueId = TCRYPT_BIT_BLOB{static_cast<DWORD>(authority.size()), authority.data(), 0};
    info.SubjectUniqueId = TCRYPT_BIT_BLOB{static_cast<DWORD>(key.SubjectKeyIdentifier.size()),
                                           key.SubjectKeyIdentifier.data(), 0};
    info.cExtension = static_cast<DWORD>(extensions.size());
    // Taken after the last push_back, since growing the vector may move its elements and leave an
    // earlier pointer dangling. There are 3 extensions, or 4 with alternative names.
    info.rgExtension = extensions.data();
    TBytes toBeSigned = Encode(X509_CERT_TO_BE_SIGNED, &info);
    TBytes encoded;
    {
        // The inner scope closes the provider with the root's key as soon as the signature has
        // been made.
        std::unique_ptr<TKzCSP> signer = RootSigner(ARootCert, AKey->GetKeyLen());
        encoded = SignCertificate(signer->CRYPTPROV(), toBeSigned, info.SignatureAlgorithm);
    }
    TContextHolder created(
        CertCreateCertificateContext(kCertMsgEncoding, encoded.data(), static_cast<DWORD>(encoded.size())));
    // Created without a store, because the certificate is not added to FStore. No store entry can
    // lead to its key later, so the private key is set on the object itself.
    auto cert = std::make_unique<TKzCertificate>(nullptr, created.get());
    TBytes privateKey = AKey->ExportPrivateKey(kfCryptoAPI, nullptr);
    cert->SetPrivateKey(privateKey);
    KzWipeMemory(privateKey.data(), privateKey.size());
    return FCertificates->Add(std::move(cert));
}

} // namespace kz::capi
