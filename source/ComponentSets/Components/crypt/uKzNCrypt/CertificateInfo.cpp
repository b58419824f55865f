#include "../uKzBCrypt.h"
#include "CertRecords.h"

#include <cstring>

namespace kz::cng {

namespace {

constexpr DWORD kNameStrType = CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG;
/// CryptoAPI public-key blobs carry an 8-byte header and a 4-byte exponent before the modulus.
/// The blob header and the RSA public-key record in front of the modulus.
constexpr Integer kPublicBlobOverhead = 8 + 12;
constexpr Byte kContextTag1 = 0x81;

UInt64 FileTimeValue(const TFILETIME& t)
{
    return (UInt64{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

TKzDN NameOf(const TCRYPTOAPI_BLOB& name)
{
    return TKzDN::Parse(CertNameToStr(kCertMsgEncoding, name, kNameStrType));
}

String OidName(const char* oid)
{
    PCCRYPT_OID_INFO info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, oid, 0);
    return info && info->pwszName ? String(reinterpret_cast<const char16_t*>(info->pwszName)) : String();
}

TKzBytes BitsOf(const TCRYPT_BIT_BLOB& b)
{
    return TKzBytes::Create(b.pbData, b.cbData);
}

/// Destroys a primitive key in every case.
struct TScopedPublicKey
{
    BCRYPT_KEY_HANDLE Handle = nullptr;
    ~TScopedPublicKey()
    {
        try {
            if (Handle) BCryptDestroyKey(Handle);
        } catch (const std::exception&) {
        }
    }
};

/// The text of a first general name of context tag 1 (an e-mail address), when the value holds one.
bool FirstTaggedName(const TKzBytes& value, String& text)
{
    if (value.GetSize() <= 4 || value.GetByte(2) != kContextTag1) return false;
    const std::size_t length = value.GetByte(3);
    if (length == 0 || 4 + length > value.GetSize()) return false;
    text.clear();
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(value.GetByte(4 + i)));
    return true;
}

/// Moves a pointer that points into [from, from + size) to the same place in `to`.
template <class P>
void Rebase(P*& p, const Byte* from, std::size_t size, Byte* to)
{
    const auto* at = reinterpret_cast<const Byte*>(p);
    if (at >= from && at < from + size) p = reinterpret_cast<P*>(to + (at - from));
}

} // namespace

void RebaseCertInfo(const Byte* from, std::size_t size, Byte* to)
{
    if (size < sizeof(TCERT_INFO)) return;
    auto* info = reinterpret_cast<PCERT_INFO>(to);
    for (Byte** p :
         {&info->SerialNumber.pbData, &info->SignatureAlgorithm.Parameters.pbData, &info->Issuer.pbData,
          &info->Subject.pbData, &info->SubjectPublicKeyInfo.Algorithm.Parameters.pbData,
          &info->SubjectPublicKeyInfo.PublicKey.pbData, &info->IssuerUniqueId.pbData,
          &info->SubjectUniqueId.pbData})
        Rebase(*p, from, size, to);
    Rebase(info->SignatureAlgorithm.pszObjId, from, size, to);
    Rebase(info->SubjectPublicKeyInfo.Algorithm.pszObjId, from, size, to);
    Rebase(info->rgExtension, from, size, to);
    for (DWORD i = 0; info->rgExtension && i < info->cExtension; ++i) {
        Rebase(info->rgExtension[i].pszObjId, from, size, to);
        Rebase(info->rgExtension[i].Value.pbData, from, size, to);
    }
}

TKzCertificateInfo::TKzCertificateInfo(const TKzBytes& ACertInfo) : FCERT_INFO(ACertInfo)
{
    // The copy's pointers still point into the bytes given.
    RebaseCertInfo(ACertInfo.GetBuffer(), ACertInfo.GetSize(), FCERT_INFO.GetBuffer());
}

PCERT_INFO TKzCertificateInfo::CertInfo()
{
    KZ_ASSERT(FCERT_INFO.GetSize() >= sizeof(TCERT_INFO), u"No certificate information");
    return reinterpret_cast<PCERT_INFO>(FCERT_INFO.GetBuffer());
}

TKzCertificateVersion TKzCertificateInfo::GetVersion()
{
    return static_cast<TKzCertificateVersion>(CertInfo()->dwVersion & 0xFF);
}

TKzBytes TKzCertificateInfo::GetSerialNumber()
{
    const TCRYPTOAPI_BLOB& serial = CertInfo()->SerialNumber;
    TKzBytes result = TKzBytes::Create(serial.cbData);
    for (DWORD i = 0; i < serial.cbData; ++i)
        result.SetByte(i, serial.pbData[serial.cbData - 1 - i]);
    return result;
}

TKzDN TKzCertificateInfo::GetIssuer()
{
    if (FIssuer.IsEmpty()) FIssuer = NameOf(CertInfo()->Issuer);
    return FIssuer;
}

TKzDN TKzCertificateInfo::GetSubject()
{
    if (FSubject.IsEmpty()) FSubject = NameOf(CertInfo()->Subject);
    return FSubject;
}

TDateTime TKzCertificateInfo::GetValidFrom()
{
    return KzUTCToLocal(KzFileTimeToDateTime(FileTimeValue(CertInfo()->NotBefore)));
}

TDateTime TKzCertificateInfo::GetValidTill()
{
    return KzUTCToLocal(KzFileTimeToDateTime(FileTimeValue(CertInfo()->NotAfter)));
}

String TKzCertificateInfo::GetSignatureAlgName()
{
    return OidName(CertInfo()->SignatureAlgorithm.pszObjId);
}

TKzBytes TKzCertificateInfo::GetSignatureAlgParams()
{
    const TCRYPTOAPI_BLOB& p = CertInfo()->SignatureAlgorithm.Parameters;
    return TKzBytes::Create(p.pbData, p.cbData);
}

String TKzCertificateInfo::GetSubjectPublicKeyAlgName()
{
    return OidName(CertInfo()->SubjectPublicKeyInfo.Algorithm.pszObjId);
}

TKzBytes TKzCertificateInfo::GetSubjectPublicKey()
{
    TScopedPublicKey key;
    key.Handle = CryptImportPublicKeyInfoEx2(kCertMsgEncoding, &CertInfo()->SubjectPublicKeyInfo, 0, nullptr);
    ULONG size = BCryptExportKey(key.Handle, nullptr, u"CAPIPUBLICBLOB", nullptr, 0, 0);
    TKzBytes blob = TKzBytes::Create(size);
    size = BCryptExportKey(key.Handle, nullptr, u"CAPIPUBLICBLOB", blob.GetBuffer(), size, 0);
    blob.SetSize(size);
    return blob;
}

Integer TKzCertificateInfo::GetPublicKeyByteLen()
{
    return static_cast<Integer>(GetSubjectPublicKey().GetSize()) - kPublicBlobOverhead;
}

TKzBytes TKzCertificateInfo::GetIssuerUniqueId()
{
    return BitsOf(CertInfo()->IssuerUniqueId);
}

TKzBytes TKzCertificateInfo::GetSubjectUniqueId()
{
    return BitsOf(CertInfo()->SubjectUniqueId);
}

Integer TKzCertificateInfo::GetExtensions(TKzCertificateExtensions& AExtensions)
{
    AExtensions.clear();
    const PCERT_INFO info = CertInfo();
    const auto n = static_cast<Integer>(info->cExtension);
    AExtensions.resize(n);
    for (Integer i = 0; i < n; ++i) {
        const TCERT_EXTENSION& e = info->rgExtension[i];
        TKzCertificateExtension& out = AExtensions[i];
        out.ObjectID = e.pszObjId ? e.pszObjId : "";
        out.Critical = e.fCritical != 0;
        out.Value = TKzBytes::Create(e.Value.pbData, e.Value.cbData);
        out.StrValue = u"ASN Encoded";
        if (CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, e.pszObjId, 0) == nullptr) {
            out.Name = FromUtf8(out.ObjectID);
            continue;
        }
        out.Name = OidName(e.pszObjId);
        FirstTaggedName(out.Value, out.StrValue);
    }
    return n;
}

} // namespace kz::cng
