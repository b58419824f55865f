// The object encoder and decoder, judged by OpenSSL's parsers and by certificates of the openssl command.

#include "CertSupport.h"
#include "CryptoApi.h"
#include "WinEncode.h"

#include <gtest/gtest.h>
#include <kz/rtl/System.h>
#include <openssl/x509v3.h>

#include <algorithm>

#include <cstring>
#include <string>

namespace kz::cng::test {
namespace {

// Encodes and decodes certificate structures and compares the results with fixed DER bytes,
// OpenSSL's parser and the output of the openssl command; a last test looks up object identifiers.
// EncodeAs and DecodeAs call the API twice, first for the size and then for the bytes, and return
// an empty vector, with the error if asked for, when the size call fails. Decoded records are read
// in place through As, so the vector that holds one must live as long as the record is used. Many
// tests encode a decoded record again and expect the very same bytes.
Bytes EncodeAs(LPCSTR type, const void* info, DWORD* error = nullptr)
{
    DWORD size = 0;
    if (!CryptEncodeObjectEx(X509_ASN_ENCODING, type, info, 0, nullptr, nullptr, &size)) {
        if (error != nullptr) *error = kz::GetLastError();
        return {};
    }
    Bytes out(size);
    EXPECT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, type, info, 0, nullptr, out.data(), &size));
    // Trims to the size the second call reports, so that a generous first answer leaves no
    // trailing zeros to upset the byte comparisons.
    out.resize(size);
    return out;
}

/// The decoded record in a buffer of its own; empty with `error` set when decoding fails.
Bytes DecodeAs(LPCSTR type, const Bytes& der, DWORD flags = 0, DWORD* error = nullptr)
{
    DWORD size = 0;
    if (!capi::CryptDecodeObjectEx(X509_ASN_ENCODING, type, der.data(), static_cast<DWORD>(der.size()), flags,
                                   nullptr, nullptr, &size)) {
        if (error != nullptr) *error = kz::GetLastError();
        return {};
    }
    Bytes out(size);
    EXPECT_TRUE(capi::CryptDecodeObjectEx(X509_ASN_ENCODING, type, der.data(), static_cast<DWORD>(der.size()),
                                          flags, nullptr, out.data(), &size));
    // The record's pointers lead into this buffer. Returning the vector keeps the buffer, but a
    // copy of it would still point into the original.
    return out;
}

// Structure numbers travel in the pointer argument itself, as Win32 does with small integers, so
// the result must never be read as a string.
LPCSTR Type(uintptr_t number)
{
    return reinterpret_cast<LPCSTR>(number);
}

// Views the start of the buffer as a T without copying. The reference dies with the vector, so
// give it a named vector and not a temporary.
template <class T>
const T& As(const Bytes& record)
{
    return *reinterpret_cast<const T*>(record.data());
}

Bytes Of(const CRYPTOAPI_BLOB& blob)
{
    return Bytes(blob.pbData, blob.pbData + blob.cbData);
}

// Takes whole bytes only; the count of unused bits in the last byte is not part of the comparison.
Bytes Of(const CRYPT_BIT_BLOB& bits)
{
    return Bytes(bits.pbData, bits.pbData + bits.cbData);
}

// FILETIME counts 100-nanosecond ticks from 1601; this is the tick count at the start of 1970,
// 11644473600 seconds later.
constexpr int64_t kFileTimeOf1970 = 116444736000000000LL;

// Scales seconds to ticks, shifts the epoch and splits the sum into halves. For example, 1 becomes
// 116444736010000000, whose low 32 bits go to the first field and the rest to the second.
FILETIME FileTimeOf(int64_t unixSeconds)
{
    const auto ticks = static_cast<uint64_t>(unixSeconds * 10000000 + kFileTimeOf1970);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int64_t UnixSecondsOf(const FILETIME& t)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    const auto ticks = static_cast<int64_t>((uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime);
    return (ticks - kFileTimeOf1970) / 10000000;
}

TEST(Encoding, AlternateNamesAreReadByOpensslAndDecodeBack)
{
    char16_t dns[] = u"host.example", mail[] = u"ann@example.org";
    uint8_t ip[] = {10, 0, 0, 1};
    CERT_ALT_NAME_ENTRY entries[3]{};
    entries[0].dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
    entries[0].pwszDNSName = dns;
    entries[1].dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
    entries[1].IPAddress = {4, ip};
    entries[2].dwAltNameChoice = CERT_ALT_NAME_RFC822_NAME;
    entries[2].pwszRfc822Name = mail;
    CERT_ALT_NAME_INFO info{3, entries};
    // Encodes under the extension's identifier and later decodes under X509_ALTERNATE_NAME, so
    // both ways of naming the structure must lead to the same format.
    const Bytes der = EncodeAs("2.5.29.17", &info);

    const unsigned char* p = der.data();
    // The parser moves the pointer it is given past what it has read, hence the separate variable
    // p.
    GENERAL_NAMES* names = d2i_GENERAL_NAMES(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(names, nullptr);
    ASSERT_EQ(sk_GENERAL_NAME_num(names), 3);
    EXPECT_EQ(sk_GENERAL_NAME_value(names, 0)->type, GEN_DNS);
    EXPECT_EQ(sk_GENERAL_NAME_value(names, 1)->type, GEN_IPADD);
    EXPECT_EQ(sk_GENERAL_NAME_value(names, 2)->type, GEN_EMAIL);
    GENERAL_NAMES_free(names);

    const Bytes back = DecodeAs(Type(X509_ALTERNATE_NAME), der);
    const auto& decoded = As<CERT_ALT_NAME_INFO>(back);
    ASSERT_EQ(decoded.cAltEntry, 3u);
    EXPECT_EQ(std::u16string(decoded.rgAltEntry[0].pwszDNSName), dns);
    EXPECT_EQ(Of(decoded.rgAltEntry[1].IPAddress), Bytes(ip, ip + 4));
    EXPECT_EQ(std::u16string(decoded.rgAltEntry[2].pwszRfc822Name), mail);
    // Every pointer of the record points into its own buffer.
    const auto* end = back.data() + back.size();
    EXPECT_TRUE(reinterpret_cast<const uint8_t*>(decoded.rgAltEntry) > back.data() &&
                reinterpret_cast<const uint8_t*>(decoded.rgAltEntry[2].pwszRfc822Name) < end);
}

TEST(Encoding, IntegersAndTimesTakeTheirDerForms)
{
    struct Case
    {
        // Input is little-endian two's complement, while DER wants the shortest big-endian form.
        // 34 12 00 00 turns into 00 00 12 34 and loses both zeros, since 12 has its top bit clear.
        // 80 00 turns into 00 80 and keeps its zero, without which it would read as negative.
        Bytes little;
        Bytes der;
    };
    const Case cases[] = {
        {{0x01}, {0x02, 0x01, 0x01}},
        {{0x80}, {0x02, 0x01, 0x80}},                         // negative in two's complement
        {{0x80, 0x00}, {0x02, 0x02, 0x00, 0x80}},             // positive with the top bit set
        {{0x34, 0x12, 0x00, 0x00}, {0x02, 0x02, 0x12, 0x34}}, // redundant sign bytes go
        {{0xFF, 0xFF}, {0x02, 0x01, 0xFF}},
    };
    for (const Case& c : cases) {
        CRYPT_INTEGER_BLOB blob{static_cast<DWORD>(c.little.size()), const_cast<uint8_t*>(c.little.data())};
        EXPECT_EQ(EncodeAs(Type(X509_MULTI_BYTE_INTEGER), &blob), c.der);
    }
    // 2049 is the last year of UTCTime; later years need the choice of time, and come back as they went.
    const FILETIME late = FileTimeOf(2524608000); // 2050-01-01
    // One second earlier, the last second of 2049, and so still within UTCTime.
    const FILETIME early = FileTimeOf(2524607999);
    DWORD error = 0;
    EXPECT_TRUE(EncodeAs(Type(PKCS_UTC_TIME), &late, &error).empty());
    EXPECT_EQ(error, CRYPT_E_BAD_ENCODE);
    // 0x17 is the tag of UTCTime and 0x18, expected below for the later date, that of
    // GeneralizedTime.
    EXPECT_EQ(EncodeAs("1.2.840.113549.1.9.5", &early)[0], 0x17);
    const Bytes general = EncodeAs(Type(X509_CHOICE_OF_TIME), &late);
    EXPECT_EQ(general[0], 0x18);
    const Bytes back = DecodeAs(Type(X509_CHOICE_OF_TIME), general);
    EXPECT_EQ(UnixSecondsOf(As<FILETIME>(back)), 2524608000);
}

TEST(Encoding, SizesErrorsAndUnknownTypesFollowTheSystemsRules)
{
    CRYPT_DATA_BLOB id{3, const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("abc"))};
    DWORD size = 2;
    uint8_t small[2];
    EXPECT_FALSE(CryptEncodeObjectEx(X509_ASN_ENCODING, "2.5.29.14", &id, 0, nullptr, small, &size));
    EXPECT_EQ(kz::GetLastError(), ERROR_MORE_DATA);
    // Tag, length and the three bytes of "abc" make five. The size went in as the room available,
    // 2, and comes back as the room needed.
    EXPECT_EQ(size, 5u);

    DWORD error = 0;
    // An OCTET STRING that announces five bytes of content but carries one.
    EXPECT_TRUE(DecodeAs("2.5.29.14", Bytes{0x04, 0x05, 0x01}, 0, &error).empty());
    EXPECT_EQ(error, CRYPT_E_ASN1_BADTAG);
    EXPECT_TRUE(DecodeAs("1.2.3.4", Bytes{0x04, 0x00}, 0, &error).empty());
    EXPECT_EQ(error, 2u); // no decoder for that structure
    EXPECT_TRUE(EncodeAs(Type(9999), &id, &error).empty());
    EXPECT_EQ(error, 2u);

    // The allocation flag hands out memory that LocalFree releases.
    void* block = nullptr;
    // With the allocation flag the output argument is the address of a pointer and not a buffer.
    size = 0;
    ASSERT_TRUE(CryptEncodeObjectEx(X509_ASN_ENCODING, "2.5.29.14", &id, CRYPT_ENCODE_ALLOC_FLAG, nullptr,
                                    &block, &size));
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(static_cast<uint8_t*>(block)[0], 0x04);
    // LocalFree returns null when it has released the block.
    EXPECT_EQ(kz::LocalFree(block), nullptr);
}

/// A certificate with the usual extensions, made by the openssl command.
Bytes CommandCertificate(const std::string& folder)
{
    // The extension test counts on these values: path length 3, the two key usages, the two
    // extended usages in this order, and a subject of two parts. Change them together.
    const bool made =
        Shell(folder, "openssl req -x509 -newkey rsa:2048 -nodes -keyout k.pem -subj '/CN=ext/O=Big, Inc'"
                      " -days 2 -addext 'basicConstraints=critical,CA:TRUE,pathlen:3'"
                      " -addext 'keyUsage=digitalSignature,keyCertSign'"
                      " -addext 'extendedKeyUsage=serverAuth,emailProtection'"
                      " -addext 'subjectAltName=DNS:a.example,IP:192.168.1.2' -outform DER -out c.der");
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(made);
    return ReadFile(folder + "/c.der");
}

// Returns the first match as a pointer into the info's own array, or null when the extension is
// absent, so callers assert before using it.
const CERT_EXTENSION* FindExtension(const CERT_INFO& info, const char* oid)
{
    for (DWORD i = 0; i < info.cExtension; ++i)
        if (std::strcmp(info.rgExtension[i].pszObjId, oid) == 0) return &info.rgExtension[i];
    return nullptr;
}

TEST(Encoding, TheExtensionsOfAnOpensslCertificateDecodeAndEncodeToTheSameBytes)
{
    const Bytes certificate = CommandCertificate(ScratchFolder("kz-encoding-ext"));
    // The whole signed certificate goes in although the type names only its inner part; the
    // decoder has to reach through the signed wrapper.
    const Bytes record = DecodeAs(Type(X509_CERT_TO_BE_SIGNED), certificate);
    ASSERT_FALSE(record.empty());
    const auto& info = As<CERT_INFO>(record);
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    EXPECT_EQ(info.dwVersion, 2u);

    const CERT_EXTENSION* basic = FindExtension(info, "2.5.29.19");
    ASSERT_NE(basic, nullptr);
    EXPECT_TRUE(basic->fCritical);
    const Bytes constraints = DecodeAs("2.5.29.19", Of(basic->Value));
    EXPECT_TRUE(As<CERT_BASIC_CONSTRAINTS2_INFO>(constraints).fCA);
    EXPECT_EQ(As<CERT_BASIC_CONSTRAINTS2_INFO>(constraints).dwPathLenConstraint, 3u);
    EXPECT_EQ(EncodeAs("2.5.29.19", constraints.data()), Of(basic->Value));

    const CERT_EXTENSION* usage = FindExtension(info, "2.5.29.37");
    ASSERT_NE(usage, nullptr);
    const Bytes usages = DecodeAs(Type(X509_ENHANCED_KEY_USAGE), Of(usage->Value));
    const auto& eku = As<CERT_ENHKEY_USAGE>(usages);
    ASSERT_EQ(eku.cUsageIdentifier, 2u);
    EXPECT_STREQ(eku.rgpszUsageIdentifier[0], "1.3.6.1.5.5.7.3.1");
    EXPECT_STREQ(eku.rgpszUsageIdentifier[1], "1.3.6.1.5.5.7.3.4");
    EXPECT_EQ(EncodeAs(Type(X509_ENHANCED_KEY_USAGE), usages.data()), Of(usage->Value));

    const CERT_EXTENSION* keyUsage = FindExtension(info, "2.5.29.15");
    ASSERT_NE(keyUsage, nullptr);
    const Bytes bits = DecodeAs(Type(X509_KEY_USAGE), Of(keyUsage->Value));
    // DER numbers bits from the most significant end: digitalSignature is bit 0, or 0x80, and
    // keyCertSign is bit 5, or 0x04, which together give 0x84.
    EXPECT_EQ(As<CRYPT_BIT_BLOB>(bits).pbData[0], 0x84); // digitalSignature and keyCertSign
    EXPECT_EQ(EncodeAs(Type(X509_KEY_USAGE), bits.data()), Of(keyUsage->Value));

    // The whole part signed encodes back to its own bytes, and so does its name.
    const Bytes tbs = EncodeAs(Type(X509_CERT_TO_BE_SIGNED), record.data());
    const Bytes signedWhole =
        DecodeAs(Type(X509_CERT), certificate, CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG);
    // The signature covers exactly these bytes, so an encoding that differed anywhere would no
    // longer match it.
    EXPECT_EQ(tbs, Of(As<CERT_SIGNED_CONTENT_INFO>(signedWhole).ToBeSigned));
    const Bytes name = DecodeAs(Type(X509_NAME), Of(info.Subject));
    // CN and O are one part each; the comma inside "Big, Inc" must not split the value.
    ASSERT_EQ(As<CERT_NAME_INFO>(name).cRDN, 2u);
    EXPECT_EQ(EncodeAs(Type(X509_NAME), name.data()), Of(info.Subject));
}

// Decodes one certificate both ways. Without the flag the signature comes out back to front, in
// CryptoAPI's little-endian order, and it is this record that encodes back to the original
// certificate.
TEST(Encoding, SignatureBytesAreReversedUnlessTheFlagSaysNot)
{
    const Bytes certificate = MakeCertificate("sig");
    const Bytes plain = DecodeAs(Type(X509_CERT), certificate, CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG);
    const Bytes reversed = DecodeAs(Type(X509_CERT), certificate);
    Bytes a = Of(As<CERT_SIGNED_CONTENT_INFO>(plain).Signature);
    const Bytes b = Of(As<CERT_SIGNED_CONTENT_INFO>(reversed).Signature);
    std::reverse(a.begin(), a.end());
    EXPECT_EQ(a, b);
    // The encoder takes the CryptoAPI order back.
    EXPECT_EQ(EncodeAs(Type(X509_CERT), reversed.data()), certificate);
}

TEST(Encoding, RsaKeysCrossBetweenBlobsAndTheOpensslCommand)
{
    const std::string folder = ScratchFolder("kz-encoding-rsa");
    // The -traditional option yields the bare PKCS#1 private key rather than a PKCS#8 wrapper, and
    // -RSAPublicKey_out does the same for the public key. The decoders below are given those bare
    // forms.
    ASSERT_TRUE(Shell(folder, "openssl genrsa -traditional -out k.pem 1024 && "
                              "openssl rsa -in k.pem -traditional -outform DER -out k.der && "
                              "openssl rsa -in k.pem -RSAPublicKey_out -outform DER -out p.der"));
    const Bytes privateDer = ReadFile(folder + "/k.der"), publicDer = ReadFile(folder + "/p.der");
    const Bytes privateBlob = DecodeAs(Type(PKCS_RSA_PRIVATE_KEY), privateDer);
    ASSERT_FALSE(privateBlob.empty());
    EXPECT_EQ(privateBlob[0], 0x07); // PRIVATEKEYBLOB
    // Equal only if every number of the key survives the trip through the blob: modulus,
    // exponents, primes and coefficient.
    EXPECT_EQ(EncodeAs(Type(PKCS_RSA_PRIVATE_KEY), privateBlob.data()), privateDer);
    const Bytes publicBlob = DecodeAs(Type(RSA_CSP_PUBLICKEYBLOB), publicDer);
    EXPECT_EQ(publicBlob[0], 0x06); // PUBLICKEYBLOB
    EXPECT_EQ(EncodeAs("1.2.840.113549.1.1.1", publicBlob.data()), publicDer);
}

TEST(ObjectIdentifiers, AreFoundByIdentifierNameAndAlgorithm)
{
    const CRYPT_OID_INFO* info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, "1.2.840.113549.1.1.11", 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::u16string(info->pwszName), u"sha256RSA");
    EXPECT_EQ(info->dwGroupId, CRYPT_SIGN_ALG_OID_GROUP_ID);
    // For a signature entry this field holds the hash algorithm, here SHA-256.
    EXPECT_EQ(info->Algid, 0x800Cu);

    info = CryptFindOIDInfo(CRYPT_OID_INFO_NAME_KEY, u"SHA1", CRYPT_HASH_ALG_OID_GROUP_ID);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->pszOID, "1.3.14.3.2.26");
    const ALG_ID pair[2] = {0x800C, 0xA400}; // SHA-256 with an RSA key
    // The sign key is a pair, hash algorithm first and public key algorithm second.
    info = CryptFindOIDInfo(CRYPT_OID_INFO_SIGN_KEY, pair, 0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->pszOID, "1.2.840.113549.1.1.11");
    info = CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, "2.5.29.17", 0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::u16string(info->pwszName), u"Subject Alternative Name");
    EXPECT_EQ(CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, "1.2.3.4.5", 0), nullptr);
    // A group other than the entry's finds nothing.
    EXPECT_EQ(CryptFindOIDInfo(CRYPT_OID_INFO_OID_KEY, "1.3.14.3.2.26", CRYPT_SIGN_ALG_OID_GROUP_ID),
              nullptr);

    struct Case
    {
        DWORD algid;
        const char* oid;
    };
    for (const Case c : {Case{0x6601, "1.3.14.3.2.7"}, Case{0x6603, "1.2.840.113549.3.7"},
                         Case{0x660E, "2.16.840.1.101.3.4.1.2"}, Case{0x6610, "2.16.840.1.101.3.4.1.42"},
                         Case{0x8004, "1.3.14.3.2.26"}, Case{0xA400, "1.2.840.113549.1.1.1"}})
        EXPECT_STREQ(CertAlgIdToOID(c.algid), c.oid);
    // An unknown algorithm gives null and sets the last error, which is why the error is read
    // straight afterwards.
    EXPECT_EQ(CertAlgIdToOID(1), nullptr);
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_UNKNOWN_ALGO);
}

} // namespace
} // namespace kz::cng::test
