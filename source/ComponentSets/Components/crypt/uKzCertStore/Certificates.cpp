/*
 * Turns a CryptoAPI certificate context into an object of plain values and exports it as DER, PEM
 * or PVK. The context is decoded once, at construction; the encoded bytes kept in FCertData serve
 * to find or rebuild a context when a property, signature or key is asked for. FStore steers much
 * of this: with a store, the context is looked up there by hash and interface references are
 * refused; without one, references are counted and the last release deletes the object unless a
 * list owns it. A private key is read on first demand and cached.
 */
#include "../uKzCertCommon/CertRecords.h"
#include "../uKzCertCommon/Extensions.h"
#include "../uKzCertCommon/Pem.h"
#include "../uKzCertStore.h"
#include "../uKzCryptUtils.h"
#include "MessageData.h"

#include <kz/base/Utils.h>

#include <cstring>

namespace kz::capi {

using namespace sys;

namespace {

constexpr DWORD kNameFlags = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
constexpr LongWord kPvkMagic = 0xB0B5F11E;
constexpr LongWord kPvkKeyTypeExchange = 2;
/// The provider type that key-provider information names for a key of the key storage.
constexpr DWORD kKeyStorageProviderType = 0;
const char16_t* const SNoPrivateKeyData = u"There is no private key data!";
const char16_t* const SNoContext = u"Failed to calculate the certificate context!";

// The length is tested first because an empty blob may carry a null pointer. The result is a copy,
// so it outlives the context it came from.
TBytes BlobBytes(const TCRYPTOAPI_BLOB& b)
{
    return b.cbData ? TBytes(b.pbData, b.pbData + b.cbData) : TBytes();
}

TBytes BitBlobBytes(const TCRYPT_BIT_BLOB& b)
{
    return b.cbData ? TBytes(b.pbData, b.pbData + b.cbData) : TBytes();
}

// The strict form, for values that must be whole bytes: a string of 9 bits arrives as cbData 2
// with cUnusedBits 7 and is rejected with the caller's message.
TBytes BitBlobBytes(const TCRYPT_BIT_BLOB& b, const char16_t* error)
{
    if (b.cUnusedBits != 0) throw Exception(error);
    return BitBlobBytes(b);
}

TDateTime LocalTime(const TFILETIME& t)
{
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 5 give 4294967301 ticks.
    UInt64 ticks = (UInt64(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return KzUTCToLocal(KzFileTimeToDateTime(ticks));
}

/// The name and CryptoAPI identifier the system registers for an algorithm; the identifier text
/// and 0 when it knows none.
void LookUpAlgorithm(const TCRYPT_ALGORITHM_IDENTIFIER& AAlgorithm, AnsiString& AOID, String& AName,
                     LongWord& AId)
{
    AOID = AAlgorithm.pszObjId ? AAlgorithm.pszObjId : "";
    AName = FromUtf8(AOID);
    AId = 0;
    // Group 0 searches across the OID groups, so one call serves signature and public key
    // algorithms alike.
    PCCRYPT_OID_INFO known = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, AOID.c_str(), 0);
    if (!known) return;
    if (known->pwszName) AName = known->pwszName;
    AId = known->Algid;
}

/// An extension with its registered name. The text of a first element of context tag 1 (such as
/// the e-mail address of an alternative name) stands for the value; anything else reads "ASN Encoded".
TKzCertificateExtension DecodeExtension(const TCERT_EXTENSION& AExtension)
{
    TKzCertificateExtension ext;
    ext.ObjectID = AExtension.pszObjId ? AExtension.pszObjId : "";
    ext.Critical = AExtension.fCritical != 0;
    ext.Value = BlobBytes(AExtension.Value);
    ext.StrValue = "ASN Encoded";
    PCCRYPT_OID_INFO known = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, ext.ObjectID.c_str(), 0);
    ext.Name = known && known->pwszName ? String(known->pwszName) : FromUtf8(ext.ObjectID);
    const std::size_t size = ext.Value.size();
    // Reads by position, with one-byte lengths: byte 2 is the tag of the first element inside the
    // outer sequence, byte 3 its length. For 30 05 81 03 61 2E 62 the size is 7 and Value[3] is 3,
    // so the last three bytes, "a.b", become the text. The comparison with size keeps the start of
    // the copy inside the buffer.
    if (known && size > 4 && ext.Value[2] == 0x81 && ext.Value[3] > 0 && ext.Value[3] < size)
        ext.StrValue.assign(ext.Value.end() - ext.Value[3], ext.Value.end());
    return ext;
}

} // namespace

using certcommon::Armour;

// Reads just the serial number and the issuer, which is what the recipient information of a
// message provides; GetRecipientCertInfo relies on this form.
TKzCertificate::TKzCertificate(const TCERT_INFO* AInfo) : FIssuer(std::make_unique<TKzRDNStrings>())
{
    FSerialNumber = BlobBytes(AInfo->SerialNumber);
    // CryptoAPI stores the number with its lowest byte first; the reversal gives the usual reading
    // order, so 01 02 becomes 02 01. AuthorityKeyId in Creation.cpp has to reverse it back.
    ReverseBytes(FSerialNumber);
    FIssuer = std::make_unique<TKzRDNStrings>(CertNameToStr(FCertEncodingType, AInfo->Issuer, kNameFlags));
}

// AContext is not kept: the decoding copies what it needs, so the caller may free the context
// afterwards. A null AStore makes a free-standing certificate that can be reference counted.
TKzCertificate::TKzCertificate(TKzCustomCertStore* AStore, const TCERT_CONTEXT* AContext)
    : TKzCertificate(AContext->pCertInfo)
{
    FStore = AStore;
    DecodeContext(AContext);
}

// Meant to run once per object, from the constructor: extensions and usages are appended without
// clearing what is there.
void TKzCertificate::DecodeContext(const TCERT_CONTEXT* AContext)
{
    const TCERT_INFO& info = *AContext->pCertInfo;
    FVersion = static_cast<TKzCertificateVersion>(info.dwVersion);
    // Must be set before the subject is converted, because CertNameToStr takes the encoding type
    // from this field.
    FCertEncodingType = AContext->dwCertEncodingType;
    FCertData.assign(AContext->pbCertEncoded, AContext->pbCertEncoded + AContext->cbCertEncoded);
    LookUpAlgorithm(info.SignatureAlgorithm, FSignatureAlgOID, FSignatureAlgName, FSignatureAlg);
    FSignatureAlgParams = BlobBytes(info.SignatureAlgorithm.Parameters);
    FValidFrom = LocalTime(info.NotBefore);
    FValidTo = LocalTime(info.NotAfter);
    FSubject = std::make_unique<TKzRDNStrings>(CertNameToStr(FCertEncodingType, info.Subject, kNameFlags));
    const TCRYPT_ALGORITHM_IDENTIFIER& keyAlg = info.SubjectPublicKeyInfo.Algorithm;
    LookUpAlgorithm(keyAlg, FSubjectPublicKeyAlgOID, FSubjectPublicKeyAlgName, FSubjectPublicKeyAlg);
    FSubjectPublicKeyAlgParams = BlobBytes(keyAlg.Parameters);
    FSubjectPublicKey = BitBlobBytes(info.SubjectPublicKeyInfo.PublicKey, u"Invalid PublicKey");
    // A unique identifier is a string of any number of bits, unlike the key: its bytes, the last one
    // padded, whatever the count of unused bits.
    FIssuerUniqueId = BitBlobBytes(info.IssuerUniqueId);
    FSubjectUniqueId = BitBlobBytes(info.SubjectUniqueId);
    for (DWORD i = 0; i < info.cExtension; ++i)
        FExtensions.push_back(DecodeExtension(info.rgExtension[i]));
    DecodeUsages(AContext);
}

void TKzCertificate::DecodeUsages(const TCERT_CONTEXT* AContext)
{
    Integer count = 0;
    PCCERT_CONTEXT certs[] = {AContext};
    TObjIds oids = CertGetValidUsages(1, certs, count);
    // A count of -1 means that the certificate is not limited to particular purposes. It becomes
    // one entry with the identifier "-1", which tells it apart from a certificate with no valid
    // usage, whose list stays empty.
    if (count == -1) {
        FUsages.Add(std::make_unique<TKzCertificateUsage>("-1", u"<All>"));
        return;
    }
    for (const AnsiString& oid : oids) {
        PCCRYPT_OID_INFO known = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, oid.c_str(), 0);
        FUsages.Add(std::make_unique<TKzCertificateUsage>(
            oid, known && known->pwszName ? String(known->pwszName) : FromUtf8(oid)));
    }
}

TKzCertificate::~TKzCertificate()
{
    // A store certificate can never hold interface references (_AddRef refuses), so the list
    // that frees it never finds any outstanding.
    if (FCertContext) CertFreeCertificateContext(FCertContext);
}

HRESULT TKzCertificate::QueryInterface(const TGUID& iid, void** out)
{
    if (iid == IInterface::IID || iid == IKzCertInfo::IID) {
        *out = static_cast<IKzCertInfo*>(this);
        // For a certificate with a store this call throws, so asking for a supported interface
        // then ends in an exception and not in a result code.
        _AddRef();
        return 0;
    }
    *out = nullptr;
    return static_cast<HRESULT>(0x80004002); // E_NOINTERFACE
}

LongWord TKzCertificate::_AddRef()
{
    // The list decides how long a store certificate lives, so a counted reference could outlast
    // the object; handing one out is refused.
    if (FStore)
        throw Exception(u"Do not access the Certificate by interface, when the Certificate is in a "
                        u"Certificate Store!");
    return static_cast<LongWord>(++FRefCount);
}

LongWord TKzCertificate::_Release()
{
    Integer count = --FRefCount;
    // For an object in a list the count may drop to zero without consequence. The list is its
    // owner, and deleting it here too would free it twice.
    if (count == 0 && !FStore && !FOwnedByList) delete this;
    return static_cast<LongWord>(count);
}

// Copies the decoded values and the cached private key. Store, reference count and list ownership
// are left alone, as they describe this object's own place.
void TKzCertificate::Assign(const TKzCertificate& Source)
{
    FVersion = Source.FVersion;
    FSerialNumber = Source.FSerialNumber;
    FSignatureAlg = Source.FSignatureAlg;
    FSignatureAlgOID = Source.FSignatureAlgOID;
    FSignatureAlgName = Source.FSignatureAlgName;
    FSignatureAlgParams = Source.FSignatureAlgParams;
    if (!FIssuer) FIssuer = std::make_unique<TKzRDNStrings>();
    FIssuer->Assign(*Source.FIssuer);
    FValidFrom = Source.FValidFrom;
    FValidTo = Source.FValidTo;
    if (!FSubject) FSubject = std::make_unique<TKzRDNStrings>();
    // The constructor that takes a bare TCERT_INFO gives its object no subject, hence the test.
    if (Source.FSubject) FSubject->Assign(*Source.FSubject);
    FSubjectPublicKeyAlg = Source.FSubjectPublicKeyAlg;
    FSubjectPublicKeyAlgOID = Source.FSubjectPublicKeyAlgOID;
    FSubjectPublicKeyAlgName = Source.FSubjectPublicKeyAlgName;
    FSubjectPublicKeyAlgParams = Source.FSubjectPublicKeyAlgParams;
    FSubjectPublicKey = Source.FSubjectPublicKey;
    FCertEncodingType = Source.FCertEncodingType;
    FCertData = Source.FCertData;
    FIssuerUniqueId = Source.FIssuerUniqueId;
    FSubjectUniqueId = Source.FSubjectUniqueId;
    FExtensions = Source.FExtensions;
    FPrivateKey = Source.FPrivateKey;
    // Usage entries have a single owner, so they are created anew and the two certificates share
    // none.
    FUsages.Clear();
    for (Integer i = 0; i < Source.FUsages.Count(); ++i)
        FUsages.Add(
            std::make_unique<TKzCertificateUsage>(Source.FUsages[i]->GetOID(), Source.FUsages[i]->Name()));
}

String TKzCertificate::GetCertHash() const
{
    KZ_ASSERT(FStore != nullptr, SAssertionFailed);
    return KzHashBuffer(FCertData.data(), FCertData.size(), TKzBinEncoding::beBase64);
}

// The context is cached and stays the property of this object, whose destructor frees it; callers
// must not free it. A context from GetContext, in contrast, belongs to the caller.
const TCERT_CONTEXT* TKzCertificate::GetCertContext()
{
    if (!FCertContext) FCertContext = GetContext(true);
    return FCertContext;
}

// With AFromStore, which requires a store, the certificate is found there by the SHA-1 of its
// encoded bytes, so the context comes with the properties the store keeps, such as the key
// information. If that finds nothing, or the store is not wanted, a context is built from
// FCertData and lacks those properties. Without encoded bytes the result is null.
const TCERT_CONTEXT* TKzCertificate::GetContext(bool AFromStore) const
{
    const TCERT_CONTEXT* context = nullptr;
    if (AFromStore) {
        KZ_ASSERT(FStore != nullptr, SAssertionFailed);
        TBytes digest = KzSHA1(FCertData.data(), FCertData.size());
        TCRYPTOAPI_BLOB hash{static_cast<DWORD>(digest.size()), digest.data()};
        context = CertFindCertificateInStore(FStore->GetCERTSTORE(), kCertEncoding, 0, CERT_FIND_SHA1_HASH,
                                             &hash, nullptr);
    }
    if (!context && !FCertData.empty())
        context = CertCreateCertificateContext(kCertEncoding, FCertData.data(),
                                               static_cast<DWORD>(FCertData.size()));
    return context;
}

// AOwned tells the caller whether to free the result: true for a context that GetContext handed
// over, false for the cached FCertContext used as a fallback. Callers give TContextHolder a null
// pointer in the second case, or the cached context would be freed under this object.
const TCERT_CONTEXT* TKzCertificate::PropertyContext(bool& AOwned)
{
    const TCERT_CONTEXT* context = GetContext(FStore != nullptr);
    AOwned = context != nullptr;
    if (!context) context = FCertContext;
    if (!context) throw Exception(SNoContext);
    return context;
}

String TKzCertificate::GetFriendlyName()
{
    bool owned = false;
    const TCERT_CONTEXT* context = PropertyContext(owned);
    TContextHolder holder(owned ? context : nullptr);
    TBytes value = CertGetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID);
    // The property is UTF-16 delivered as bytes, so 10 bytes make 5 characters. An empty value
    // skips the copy.
    String name(value.size() / 2, u'\0');
    if (!name.empty()) std::memcpy(name.data(), value.data(), name.size() * 2);
    return name;
}

void TKzCertificate::SetFriendlyName(const String& Value)
{
    bool owned = false;
    const TCERT_CONTEXT* context = PropertyContext(owned);
    TContextHolder holder(owned ? context : nullptr);
    TCRYPTOAPI_BLOB blob{static_cast<DWORD>(Value.size() * 2),
                         reinterpret_cast<Byte*>(const_cast<char16_t*>(Value.data()))};
    CertSetCertificateContextProperty(context, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob);
}

TBytes TKzCertificate::GetThumbPrint()
{
    bool owned = false;
    const TCERT_CONTEXT* context = PropertyContext(owned);
    TContextHolder holder(owned ? context : nullptr);
    return CertGetCertificateContextProperty(context, CERT_SHA1_HASH_PROP_ID);
}

TBytes TKzCertificate::GetSignature()
{
    TContextHolder context(GetContext(true));
    if (!context) throw Exception(SNoContext);
    // The flag keeps the signature in its encoded byte order; without it CryptoAPI returns the
    // bytes reversed.
    Ref<IKzMemoryBuffer> decoded = CryptDecodeObjectEx(
        X509_ASN_ENCODING, reinterpret_cast<const char*>(certcommon::X509_CERT), context->pbCertEncoded,
        context->cbCertEncoded, certcommon::CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG, nullptr);
    const auto* content = static_cast<const certcommon::TCERT_SIGNED_CONTENT_INFO*>(decoded->GetMemory());
    // The signature lies inside the decoded buffer, so it is copied out while that buffer is still
    // held.
    return TBytes(content->Signature.pbData, content->Signature.pbData + content->Signature.cbData);
}

namespace {

/// The modulus length of an RSAPublicKey (SEQUENCE of the modulus and the exponent) without the
/// sign octet; 0 when the bits are no such structure.
std::size_t RsaModulusLength(const TBytes& AKey)
{
    std::size_t at = 0;
    certcommon::TDerElement sequence, modulus;
    if (!certcommon::NextDerElement(AKey, at, sequence) || sequence.Tag != 0x30) return 0;
    const TBytes content(sequence.Content, sequence.Content + sequence.Length);
    // The second walk runs over the content of the sequence alone, so the position starts again at
    // 0. The first element there has to be an INTEGER, tag 0x02.
    at = 0;
    if (!certcommon::NextDerElement(content, at, modulus) || modulus.Tag != 0x02) return 0;
    std::size_t length = modulus.Length, skip = 0;
    // DER puts a zero octet before a modulus whose top bit is set. A 2048-bit key thus has a
    // Length of 257, and one skip brings it to 256. The loop leaves at least one byte.
    while (length > 1 && modulus.Content[skip] == 0) {
        ++skip;
        --length;
    }
    return length;
}

constexpr Byte kUncompressedPoint = 4;

} // namespace

// Tries the RSA structure first, then an uncompressed curve point, and otherwise reports the size
// of the key bits as they are. The first two cannot be confused: an RSA key begins with 0x30, a
// point with 4.
LongWord TKzCertificate::GetPublicKeyByteLen() const
{
    if (const std::size_t modulus = RsaModulusLength(FSubjectPublicKey))
        return static_cast<LongWord>(modulus);
    // The leading byte is followed by two coordinates of equal length, so a point of 65 bytes
    // gives (65 - 1) / 2 = 32.
    if (!FSubjectPublicKey.empty() && FSubjectPublicKey[0] == kUncompressedPoint)
        return static_cast<LongWord>((FSubjectPublicKey.size() - 1) / 2);
    return static_cast<LongWord>(FSubjectPublicKey.size());
}

String TKzCertificate::GetUsages() const
{
    String text;
    for (Integer i = 0; i < FUsages.Count(); ++i)
        text += (i ? u", " : u"") + FUsages[i]->Name();
    return text;
}

bool TKzCertificate::SupportsUsage(const AnsiString& AOID) const
{
    for (Integer i = 0; i < FUsages.Count(); ++i)
        if (FUsages[i]->GetOID() == AOID) return true;
    return false;
}

bool TKzCertificate::HasAssociatedPrivateKey() const
{
    TContextHolder context(GetContext(true));
    if (!context) return false;
    detail::TKeyProvInfo info(context.get());
    // A key of the key storage may have a key specification of 0, so its provider type is accepted
    // as proof too; testing dwKeySpec alone would miss such keys.
    if (info && (info->dwKeySpec != 0 || info->dwProvType == kKeyStorageProviderType)) return true;
    // A key that lives only in this process, held by handle.
    return CertGetCertificateContextProperty(context.get(), CERT_KEY_CONTEXT_PROP_ID).size() != 0;
}

// Exports the key pair as a CryptoAPI private key blob. If the provider has no key of this
// specification the result is empty; other errors reach the caller. The key handle is destroyed on
// success and on failure, while the provider stays the caller's to release.
TBytes TKzCertificate::_GetPrivateKey(HCRYPTPROV AProv, const TCRYPT_KEY_PROV_INFO* AInfo)
{
    HCRYPTKEY key = 0;
    try {
        key = CryptGetUserKey(AProv, AInfo->dwKeySpec);
    } catch (const EKzCryptException& e) {
        if (static_cast<LongWord>(e.ErrorCode()) == NTE_NO_KEY) return {};
        throw;
    }
    TBytes blob;
    try {
        DWORD size = 0;
        // The first call passes no buffer and asks for the size. The second may report a smaller
        // one, hence the resize after it.
        CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, nullptr, size);
        if (size) {
            blob.resize(size);
            CryptExportKey(key, 0, PRIVATEKEYBLOB, 0, blob.data(), size);
            blob.resize(size);
        }
    } catch (...) {
        CryptDestroyKey(key);
        throw;
    }
    CryptDestroyKey(key);
    return blob;
}

TBytes TKzCertificate::GetPrivateKey()
{
    // A certificate without a store depends on this cache, filled through SetPrivateKey, because
    // GetContext(true) below asserts a store.
    if (!FPrivateKey.empty()) return FPrivateKey;
    TContextHolder context(GetContext(true));
    if (!context) return {};
    detail::TKeyProvInfo info(context.get());
    // Keys without provider information, or with a specification other than AT_KEYEXCHANGE, are
    // left to StorageKeyBlob and do not reach the provider code below.
    if (!info || info->dwKeySpec != AT_KEYEXCHANGE) {
        FPrivateKey = detail::StorageKeyBlob(context.get());
        return FPrivateKey;
    }
    String container = info->pwszContainerName ? String(info->pwszContainerName) : String();
    String provider = info->pwszProvName ? String(info->pwszProvName) : String();
    HCRYPTPROV prov = CryptAcquireContext(container, provider, info->dwProvType, info->dwFlags, false);
    TBytes blob;
    try {
        blob = _GetPrivateKey(prov, info.get());
    } catch (...) {
        CryptReleaseContext(prov);
        throw;
    }
    CryptReleaseContext(prov);
    // An empty blob does not count as cached in the test at the top, so a missing key is looked
    // for again on the next call.
    FPrivateKey = blob;
    return FPrivateKey;
}

void TKzCertificate::SaveToStream(TStream& AStream, TKzCertEncoding AEncoding)
{
    bool owned = false;
    const TCERT_CONTEXT* context = PropertyContext(owned);
    TContextHolder holder(owned ? context : nullptr);
    TBytes der(context->pbCertEncoded, context->pbCertEncoded + context->cbCertEncoded);
    if (AEncoding == ceDER) {
        AStream.WriteBuffer(der.data(), der.size());
        return;
    }
    AnsiString pem = Armour("CERTIFICATE", der);
    AStream.WriteBuffer(pem.data(), pem.size());
}

void TKzCertificate::SaveToFile(const String& AFileName, TKzCertEncoding AEncoding)
{
    TMemoryStream bytes;
    // The export is completed in memory before fmCreate touches the disk, so a failure here
    // neither leaves an empty file nor destroys an existing one.
    SaveToStream(bytes, AEncoding);
    TFileStream file(AFileName, fmCreate);
    file.WriteBuffer(bytes.GetMemory(), static_cast<std::size_t>(bytes.GetSize()));
}

AnsiString TKzCertificate::ExportToPEM()
{
    TKzStringStream text(0);
    SaveToStream(text, cePEM);
    return text.GetAString();
}

AnsiString TKzCertificate::ExportPublicKeyToPEM() const
{
    return Armour("PUBLIC KEY", FSubjectPublicKey);
}

AnsiString TKzCertificate::ExportPrivateKeyToPEM()
{
    // Fills the cache on demand; if the key is still empty afterwards, the exception prevents an
    // empty PEM block.
    if (FPrivateKey.empty()) GetPrivateKey();
    if (FPrivateKey.empty()) throw Exception(SNoPrivateKeyData);
    std::unique_ptr<TDERStream> der = PrivKeyToDER(FPrivateKey);
    TBytes body(der->Memory(), der->Memory() + der->GetSize());
    AnsiString pem = Armour("RSA PRIVATE KEY", body);
    // Clears the plain key bytes before the vector gives its memory back. Armour has to be
    // finished by then.
    KzWipeMemory(body.data(), body.size());
    return pem;
}

TBytes TKzCertificate::ExportPrivateKeyToPVK()
{
    if (FPrivateKey.empty()) GetPrivateKey();
    if (FPrivateKey.empty()) throw Exception(SNoPrivateKeyData);
    // Six 32-bit words, 24 bytes, stand before the key blob, the last of them its length. They are
    // written byte by byte, lowest first, so the result does not depend on the machine: kPvkMagic
    // becomes 1E F1 B5 B0.
    const LongWord header[6] = {kPvkMagic, 0, kPvkKeyTypeExchange,
                                0,         0, static_cast<LongWord>(FPrivateKey.size())};
    TBytes pvk(sizeof(header));
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 4; ++b)
            pvk[i * 4 + b] = static_cast<Byte>(header[i] >> (8 * b));
    pvk.insert(pvk.end(), FPrivateKey.begin(), FPrivateKey.end());
    return pvk;
}

TKzCertificateList::~TKzCertificateList() = default;

TKzCertificate* TKzCertificateList::GetCertificate(Integer Idx) const
{
    if (Idx < 0 || Idx >= FList.Count()) throw EListError(Format(u"List index out of bounds (%d)", {Idx}));
    return FList[Idx];
}

TKzCertificate* TKzCertificateList::Add(std::unique_ptr<TKzCertificate> ACertificate)
{
    // Marked before the list takes over, so that a later _Release cannot delete an object the list
    // still holds. The returned pointer is a plain view for the caller, not ownership.
    ACertificate->SetOwnedByList(true);
    TKzCertificate* cert = ACertificate.get();
    FList.Add(std::move(ACertificate));
    return cert;
}

void TKzCertificateList::Remove(TKzCertificate* ACertificate)
{
    // A certificate that is not in the list is ignored.
    Integer i = FList.IndexOf(ACertificate);
    if (i >= 0) FList.Delete(i);
}

// Compares SHA-1 thumbprints and so the encoded content: two objects for the same certificate in
// different stores are equal.
bool IsSameCert(TKzCertificate* ACert1, TKzCertificate* ACert2)
{
    return ACert1->GetThumbPrint() == ACert2->GetThumbPrint();
}

} // namespace kz::capi
