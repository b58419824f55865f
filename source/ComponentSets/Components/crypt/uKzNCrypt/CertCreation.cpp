#include "../uKzBCrypt/KeyKinds.h"
#include "../uKzCertCommon/Extensions.h"
#include "../uKzCertCommon/Names.h"
#include "../uKzCertCommon/Pem.h"
#include "CertRecords.h"
#include "Flags.h"

#include <kz/rtl/DateTime.h>

#include <cstring>

namespace kz::cng {

namespace {

constexpr DWORD kCertVersion3 = 2;
constexpr Cardinal kSha1RsaLimit = 1024;

/// The signature algorithm that a signing key calls for, with its DER parameters.
struct TSignatureAlgorithm
{
    std::string Oid;
    TBytes Parameters;
    TCRYPT_ALGORITHM_IDENTIFIER Record() { return {Oid.data(), BlobOf(Parameters)}; }
};

TBytes EncodeObject(DWORD encoding, const char* type, const void* info)
{
    return BytesOf(CryptEncodeObjectEx(encoding, type, info, 0, nullptr));
}

/// ecdsa-with-SHA256, -SHA384 and -SHA512, for the three curves; empty for any other key.
const char* EcdsaSignatureOid(TKzCryptAlgorithm AAlgorithm)
{
    switch (AAlgorithm) {
    case calgECDSA_P256:
        return "1.2.840.10045.4.3.2";
    case calgECDSA_P384:
        return "1.2.840.10045.4.3.3";
    case calgECDSA_P521:
        return "1.2.840.10045.4.3.4";
    default:
        return "";
    }
}

TSignatureAlgorithm SignatureAlgorithmOf(IKzNCryptKey& key)
{
    const TKzCryptAlgorithm algorithm = key.GetAlgorithm();
    if (algorithm == calgRSA)
        return {key.GetKeyBitLen() > kSha1RsaLimit ? "1.2.840.113549.1.1.11" : "1.2.840.113549.1.1.5", {}};
    // The hash named in the algorithm itself, without parameters, as validators expect.
    const std::string ecdsa = EcdsaSignatureOid(algorithm);
    if (ecdsa.empty()) throw Exception(u"An invalid Algorithm is used!");
    return {ecdsa, {}};
}

Ref<IKzNCryptKey> KeyOfLength(IKzNCryptKeyStore& store, Integer bits)
{
    switch (bits) {
    case 256:
        return store.GenerateKey(calgECDSA_P256, 0, true);
    case 384:
        return store.GenerateKey(calgECDSA_P384, 0, true);
    case 521:
        return store.GenerateKey(calgECDSA_P521, 0, true);
    default:
        return store.GenerateKey(calgRSA, static_cast<Cardinal>(bits), true);
    }
}

TSYSTEMTIME SystemTimeOf(TDateTime t)
{
    Word year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    DecodeDate(t, year, month, day);
    DecodeTime(t, hour, minute, second, ms);
    return {year, month, 0, day, hour, minute, second, ms};
}

TFILETIME FileTimeOf(TDateTime t)
{
    const UInt64 ticks = DateTimeToFileTime(t);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

TBytes EncodedName(DWORD encoding, const String& text)
{
    return BytesOf(CertStrToName(encoding, text, CERT_X500_NAME_STR));
}

/// The Name=Value parts of a distinguished name, in order.
std::vector<certcommon::TNamePart> PartsOf(const TKzDN& dn)
{
    std::vector<certcommon::TNamePart> parts;
    for (Integer i = 0; i < dn.Count(); ++i)
        parts.emplace_back(dn.Names(i), dn.Values(i));
    return parts;
}

/// The public half of a key in a certificate, and the identifier of the key.
struct TSubjectKey
{
    std::string AlgorithmOid;
    TBytes AlgorithmParameters;
    TBytes Bits;
    TBytes KeyId;
    TBytes EncodedKeyId;
    TCERT_PUBLIC_KEY_INFO Record()
    {
        return {{AlgorithmOid.data(), BlobOf(AlgorithmParameters)},
                {static_cast<DWORD>(Bits.size()), Bits.data(), 0}};
    }
};

const char* CurveOid(TKzCryptAlgorithm a)
{
    if (a == calgECDSA_P384) return "1.3.132.0.34";
    if (a == calgECDSA_P521) return "1.3.132.0.35";
    return "1.2.840.10045.3.1.7";
}

TSubjectKey SubjectKeyOf(IKzNCryptKey& key)
{
    TSubjectKey out;
    const TKzCryptAlgorithm algorithm = key.GetAlgorithm();
    TKzBytes blob;
    if (IsRsa(algorithm)) {
        blob = key.ToBytes(caktPublic, cakfCSP);
        out.AlgorithmOid = "1.2.840.113549.1.1.1";
        out.Bits = EncodeObject(X509_ASN_ENCODING, RSA_CSP_PUBLICKEYBLOB_TYPE, blob.GetBuffer());
    } else if (IsEcc(algorithm)) {
        blob = key.ToBytes(caktPublic, cakfCNG);
        out.AlgorithmOid = "1.2.840.10045.2.1";
        const char* curve = CurveOid(algorithm);
        out.AlgorithmParameters = EncodeObject(kCertMsgEncoding, X509_OBJECT_IDENTIFIER, &curve);
        LongWord n = 0;
        std::memcpy(&n, blob.GetBuffer() + 4, 4);
        out.Bits.push_back(4);
        out.Bits.insert(out.Bits.end(), blob.GetBuffer() + 8, blob.GetBuffer() + 8 + 2 * std::size_t{n});
    } else {
        throw Exception(u"An invalid Algorithm is used!");
    }
    out.KeyId = Digest(calgSHA1, blob.GetBuffer(), blob.GetSize()).ToArray();
    TCRYPTOAPI_BLOB id = BlobOf(out.KeyId);
    out.EncodedKeyId = EncodeObject(X509_ASN_ENCODING, kSubjectKeyIdentifierOID, &id);
    return out;
}

/// The fields that roots and issued certificates share: version 3, serial, signature algorithm,
/// names, validity, public key and the encoded key identifier as the subject's unique identifier.
/// The record points into the arguments, which must outlive it.
TCERT_INFO CommonInfo(TBytes& serial, TSignatureAlgorithm& algorithm, TBytes& issuer, TBytes& subject,
                      TDateTime from, TDateTime to, TSubjectKey& key)
{
    TCERT_INFO info{};
    info.dwVersion = kCertVersion3;
    info.SerialNumber = BlobOf(serial);
    info.SignatureAlgorithm = algorithm.Record();
    info.Issuer = BlobOf(issuer);
    info.Subject = BlobOf(subject);
    info.NotBefore = FileTimeOf(from);
    info.NotAfter = FileTimeOf(to);
    info.SubjectPublicKeyInfo = key.Record();
    info.SubjectUniqueId = {static_cast<DWORD>(key.EncodedKeyId.size()), key.EncodedKeyId.data(), 0};
    return info;
}

/// Signs the certificate information with the key and makes a context of the result.
PCCERT_CONTEXT SignCertificate(TCERT_INFO& info, IKzNCryptKey& key, TSignatureAlgorithm& algorithm)
{
    const TBytes toBeSigned = EncodeObject(X509_ASN_ENCODING, X509_CERT_TO_BE_SIGNED, &info);
    TCRYPT_ALGORITHM_IDENTIFIER id = algorithm.Record();
    const TBytes signature =
        BytesOf(CryptSignCertificate(key.GetHandle(), 0, X509_ASN_ENCODING, toBeSigned.data(),
                                     static_cast<DWORD>(toBeSigned.size()), &id));
    TCERT_SIGNED_CONTENT_INFO signed_{
        BlobOf(toBeSigned),
        id,
        {static_cast<DWORD>(signature.size()), const_cast<Byte*>(signature.data()), 0}};
    const TBytes encoded = EncodeObject(X509_ASN_ENCODING, X509_CERT, &signed_);
    return CertCreateCertificateContext(kCertMsgEncoding, encoded.data(), static_cast<DWORD>(encoded.size()));
}

/// Adds a context made here to the store and frees it when the store took a copy.
Ref<IKzCertificate> AddMade(TKzCertStore& store, PCCERT_CONTEXT context, const Ref<IKzNCryptKey>& key)
{
    TContextHolder made(context);
    return store.AddCertificateToStore(made.Context, key);
}

} // namespace

Ref<IKzCertificate> TKzCertStore::CreateSelfSignedCertificate(const TKzDN& ASubjectDN, TDateTime AValidFrom,
                                                              TDateTime AValidTo, Integer AKeyBitLen)
{
    return CreateSelfSignedCertificate(ASubjectDN, String(), AValidFrom, AValidTo, AKeyBitLen);
}

Ref<IKzCertificate> TKzCertStore::CreateSelfSignedCertificate(const TKzDN& ASubjectDN,
                                                              const String& ADNSNames, TDateTime AValidFrom,
                                                              TDateTime AValidTo, Integer AKeyBitLen)
{
    Ref<IKzNCryptKey> key = KeyOfLength(*KeyStore(), AKeyBitLen);
    TBytes subject = EncodedName(X509_ASN_ENCODING, ASubjectDN.ToString());
    TCRYPTOAPI_BLOB subjectBlob = BlobOf(subject);
    TSYSTEMTIME start = SystemTimeOf(AValidFrom), end = SystemTimeOf(AValidTo);
    const String name = key->GetKeyName();
    String provider = MS_KEY_STORAGE_PROVIDER;
    TCRYPT_KEY_PROV_INFO info{const_cast<char16_t*>(name.c_str()),
                              provider.data(),
                              0,
                              NCRYPT_SILENT_FLAG | (key->GetIsMachineKey() ? NCRYPT_MACHINE_KEY_FLAG : 0),
                              0,
                              nullptr,
                              0};
    TSignatureAlgorithm algorithm = SignatureAlgorithmOf(*key);
    TCRYPT_ALGORITHM_IDENTIFIER id = algorithm.Record();
    TBytes names;
    TCERT_EXTENSION extension{};
    TCERT_EXTENSIONS extensions{0, &extension};
    if (!ADNSNames.empty()) names = certcommon::EncodeAlternateNames(ADNSNames);
    if (!names.empty()) {
        extension = {const_cast<char*>(kAlternateNameOID), 0, BlobOf(names)};
        extensions.cExtension = 1;
    }
    PCCERT_CONTEXT context =
        CertCreateSelfSignCertificate(key->GetHandle(), subjectBlob, 0, &info, &id, &start, &end,
                                      extensions.cExtension ? &extensions : nullptr);
    return AddMade(*this, context, key);
}

Ref<IKzCertificate> TKzCertStore::CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                                        TDateTime ValidFrom, TDateTime ValidTo,
                                                        Integer AKeyBitLen)
{
    return CreateRootCertificate(ASerialNumber, ASubjectDN, ValidFrom, ValidTo,
                                 KeyOfLength(*KeyStore(), AKeyBitLen));
}

Ref<IKzCertificate> TKzCertStore::CreateRootCertificate(Int64 ASerialNumber, const TKzDN& ASubjectDN,
                                                        TDateTime ValidFrom, TDateTime ValidTo,
                                                        const Ref<IKzNCryptKey>& AKey)
{
    TBytes serial = certcommon::SerialNumberBytes(ASerialNumber);
    TSignatureAlgorithm algorithm = SignatureAlgorithmOf(*AKey);
    const String nameText = certcommon::SubjectText(PartsOf(ASubjectDN), false);
    TBytes subject = EncodedName(X509_ASN_ENCODING, nameText),
           issuer = EncodedName(X509_ASN_ENCODING, nameText);
    TSubjectKey key = SubjectKeyOf(*AKey);
    TBytes constraints = certcommon::CaBasicConstraints();
    TCERT_EXTENSION extensions[2] = {
        {const_cast<char*>(kSubjectKeyIdentifierOID), 0, BlobOf(key.EncodedKeyId)},
        {const_cast<char*>(certcommon::kBasicConstraintsOID), 1, BlobOf(constraints)}};
    TCERT_INFO info = CommonInfo(serial, algorithm, issuer, subject, ValidFrom, ValidTo, key);
    info.cExtension = 2;
    info.rgExtension = extensions;
    return AddMade(*this, SignCertificate(info, *AKey, algorithm), AKey);
}

Ref<IKzCertificate> TKzCertStore::CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                                    const TKzDN& ASubjectDN, TDateTime ValidFrom,
                                                    TDateTime ValidTo, Integer AKeyBitLen,
                                                    const String& AAlternateNames)
{
    return CreateCertificate(ARootCert, ASerialNumber, ASubjectDN, ValidFrom, ValidTo,
                             KeyOfLength(*KeyStore(), AKeyBitLen), AAlternateNames);
}

Ref<IKzCertificate> TKzCertStore::CreateCertificate(const Ref<IKzCertificate>& ARootCert, Int64 ASerialNumber,
                                                    const TKzDN& ASubjectDN, TDateTime ValidFrom,
                                                    TDateTime ValidTo, const Ref<IKzNCryptKey>& AKey,
                                                    const String& AAlternateNames)
{
    Ref<IKzNCryptKey> signer = ARootCert->GetPrivKey(true);
    TSignatureAlgorithm algorithm = SignatureAlgorithmOf(*signer);
    TBytes serial = certcommon::SerialNumberBytes(ASerialNumber);
    // The issuer is the root's subject exactly as the root encodes it.
    const PCERT_INFO root = CertificateOf(ARootCert).CertInfo();
    TBytes issuer = BytesOf(root->Subject);
    TBytes subject = EncodedName(X509_ASN_ENCODING, ASubjectDN.ToString());
    TSubjectKey key = SubjectKeyOf(*AKey);

    TBytes rootSerial = BytesOf(root->SerialNumber);
    TCERT_AUTHORITY_KEY_ID_INFO authority{};
    Ref<IKzMemoryBuffer> rootKeyId;
    if (root->SubjectUniqueId.cbData != 0) {
        rootKeyId =
            CryptDecodeObjectEx(X509_ASN_ENCODING, kSubjectKeyIdentifierOID, root->SubjectUniqueId.pbData,
                                root->SubjectUniqueId.cbData, 0, nullptr);
        authority.KeyId = *static_cast<const TCRYPTOAPI_BLOB*>(rootKeyId->GetMemory());
    } else {
        authority.CertIssuer = BlobOf(issuer);
        authority.CertSerialNumber = BlobOf(rootSerial);
    }
    TBytes authorityId = EncodeObject(X509_ASN_ENCODING, kAuthorityKeyIdentifierOID, &authority);
    TBytes names = AAlternateNames.empty() ? TBytes() : certcommon::EncodeAlternateNames(AAlternateNames);
    // Validators match the current form of the authority key identifier against the issuer's.
    TBytes authority2 = certcommon::AuthorityKeyIdentifier(certcommon::IssuerKeyId(
        certcommon::ExtensionValue(root->rgExtension, root->cExtension, kSubjectKeyIdentifierOID),
        root->SubjectPublicKeyInfo.PublicKey.pbData, root->SubjectPublicKeyInfo.PublicKey.cbData));
    std::vector<TCERT_EXTENSION> extensions = {
        {const_cast<char*>(kAuthorityKeyIdentifierOID), 0, BlobOf(authorityId)},
        {const_cast<char*>(kSubjectKeyIdentifierOID), 0, BlobOf(key.EncodedKeyId)}};
    if (!names.empty()) extensions.push_back({const_cast<char*>(kAlternateNameOID), 0, BlobOf(names)});
    extensions.push_back({const_cast<char*>(certcommon::kAuthorityKeyIdentifier2OID), 0, BlobOf(authority2)});
    TCERT_INFO info = CommonInfo(serial, algorithm, issuer, subject, ValidFrom, ValidTo, key);
    info.IssuerUniqueId = {static_cast<DWORD>(authorityId.size()), authorityId.data(), 0};
    info.cExtension = static_cast<DWORD>(extensions.size());
    info.rgExtension = extensions.data();
    return AddMade(*this, SignCertificate(info, *signer, algorithm), AKey);
}

TKzCertificateRequest TKzCertStore::CreateCertificateRequest(const TKzDN& ASubjectDN, Integer AKeyBitLen)
{
    return CreateCertificateRequest(
        ASubjectDN, KeyStore()->GenerateKey(calgRSA, static_cast<Cardinal>(AKeyBitLen), true));
}

TKzCertificateRequest TKzCertStore::CreateCertificateRequest(const TKzDN& ASubjectDN,
                                                             const Ref<IKzNCryptKey>& AKey)
{
    TBytes subject = EncodedName(kCertMsgEncoding, certcommon::SubjectText(PartsOf(ASubjectDN), true));
    const DWORD size = CryptExportPublicKeyInfo(AKey->GetHandle(), 0, X509_ASN_ENCODING, nullptr, 0);
    std::vector<Byte> publicKey(size);
    CryptExportPublicKeyInfo(AKey->GetHandle(), 0, X509_ASN_ENCODING,
                             reinterpret_cast<PCERT_PUBLIC_KEY_INFO>(publicKey.data()), size);
    TCERT_REQUEST_INFO info{0, BlobOf(subject), *reinterpret_cast<PCERT_PUBLIC_KEY_INFO>(publicKey.data()), 0,
                            nullptr};
    // An RSA request keeps SHA-1 with RSA; an ECDSA request names its own signature algorithm.
    std::string oid = EcdsaSignatureOid(AKey->GetAlgorithm());
    if (oid.empty()) oid = "1.3.14.3.2.29";
    TCRYPT_ALGORITHM_IDENTIFIER algorithm{oid.data(), {0, nullptr}};
    DWORD encodedSize = 0;
    TKzCryptBuffer encoded =
        CryptSignAndEncodeCertificate(AKey->GetHandle(), 0, X509_ASN_ENCODING, X509_CERT_REQUEST_TO_BE_SIGNED,
                                      &info, &algorithm, encodedSize);
    return TKzCertificateRequest(TKzBytes::Create(encoded.get(), encodedSize), AKey);
}

} // namespace kz::cng

namespace kz {

String TKzCertificateRequest::ExportToPEM() const
{
    return FromUtf8(certcommon::Armour("CERTIFICATE REQUEST", FData.ToArray()));
}

} // namespace kz
