// Certificate contexts and names: what a certificate made by the openssl command decodes to, and names
// between text and their encoding.

#include "CertSupport.h"

#include <kz/rtl/System.h>

#include <openssl/x509.h>

namespace kz::cng::test {
namespace {

// Certificates and names are checked against openssl in both directions: what its command makes is
// decoded here, and what is made here is read by it. Encode turns X.500 text into bytes with two
// calls, one for the size and one for the data; refused text gives an empty result, with the error
// code and position if the caller asks for them. The certificate tests share a user folder, in
// which the shell commands run and through which files are passed. The name tests need no folder
// and mostly turn the encoding back into text with NameText.
Bytes Encode(const std::u16string& text, DWORD type, SECURITY_STATUS* error = nullptr,
             std::size_t* errorAt = nullptr)
{
    DWORD size = 0;
    LPCWSTR bad = nullptr;
    if (!CertStrToNameW(X509_ASN_ENCODING, text.c_str(), type, nullptr, nullptr, &size, &bad)) {
        if (error) *error = static_cast<SECURITY_STATUS>(kz::GetLastError());
        if (errorAt && bad) *errorAt = static_cast<std::size_t>(bad - text.c_str());
        return {};
    }
    Bytes out(size);
    EXPECT_TRUE(CertStrToNameW(X509_ASN_ENCODING, text.c_str(), type, nullptr, out.data(), &size, nullptr));
    return out;
}

using Certificates = DataFolders;

TEST_F(Certificates, ACertificateOfTheOpensslCommandDecodesFieldByField)
{
    // The inputs are picked for their edge cases: a comma and quotes in the subject, which force
    // quoting in the text form, and a serial number whose top bit is set.
    ASSERT_TRUE(Shell(user_,
                      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                      "-keyout k.pem -subj '/C=DE/O=Example, Inc/CN=Test \"Q\"' -days 30 -set_serial 0x80AB "
                      "-addext subjectAltName=DNS:example.org -outform DER -out c.der"));
    const Bytes der = ReadFile(user_ + "/c.der");
    Context c(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size())));
    ASSERT_NE(c.Get(), nullptr);
    const CERT_INFO& info = *c.Get()->pCertInfo;
    EXPECT_EQ(info.dwVersion, 2u);
    // DER stores 0x80AB as 00 80 AB, since without the zero byte the number would be negative;
    // reversed, that gives AB 80 00.
    EXPECT_EQ(Bytes(info.SerialNumber.pbData, info.SerialNumber.pbData + info.SerialNumber.cbData),
              (Bytes{0xAB, 0x80, 0x00})); // least significant first, with the sign byte
    EXPECT_STREQ(info.SignatureAlgorithm.pszObjId, "1.2.840.10045.4.3.2");
    EXPECT_EQ(info.SignatureAlgorithm.Parameters.cbData, 0u);
    EXPECT_STREQ(info.SubjectPublicKeyInfo.Algorithm.pszObjId, "1.2.840.10045.2.1");
    const CRYPT_OBJID_BLOB& curve = info.SubjectPublicKeyInfo.Algorithm.Parameters;
    EXPECT_EQ(Bytes(curve.pbData, curve.pbData + curve.cbData),
              (Bytes{0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07}));
    // An uncompressed P-256 point is one leading byte and two coordinates of 32 bytes each: 1 + 32
    // + 32 = 65.
    EXPECT_EQ(info.SubjectPublicKeyInfo.PublicKey.cbData, 65u);
    // Only the high halves of the times are subtracted. One unit there is 2^32 ticks of 100 ns,
    // about 429 seconds, and the division by the ticks of a day rounds down. Thirty days can
    // therefore come out as 29, when the halves differ by 6034, or as 30, when they differ by
    // 6035, which is why the check allows one day either way.
    const int64_t days =
        (static_cast<int64_t>(info.NotAfter.dwHighDateTime - info.NotBefore.dwHighDateTime) << 32) /
        (864000000000LL);
    EXPECT_NEAR(static_cast<double>(days), 30.0, 1.0);
    EXPECT_EQ(NameText(info.Subject, CERT_X500_NAME_STR), u"C=DE, O=\"Example, Inc\", CN=\"Test \"\"Q\"\"\"");
    // The certificate is self-signed, so the issuer equals the subject, and the flag turns only
    // the order of the parts around.
    EXPECT_EQ(NameText(info.Issuer, CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG),
              u"CN=\"Test \"\"Q\"\"\", O=\"Example, Inc\", C=DE");
    bool alternateNames = false;
    // The list is searched because openssl adds extensions of its own, so the position is not
    // fixed.
    for (DWORD i = 0; i < info.cExtension; ++i)
        alternateNames |= std::string(info.rgExtension[i].pszObjId) == "2.5.29.17";
    EXPECT_TRUE(alternateNames);

    char16_t name[64];
    // The count includes the terminating null: eight characters and one. The display form gives
    // the bare value, without the doubled quotes of the X.500 text.
    EXPECT_EQ(CertGetNameStringW(c.Get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 64), 9u);
    EXPECT_EQ(std::u16string(name), u"Test \"Q\"");
}

TEST_F(Certificates, MalformedEncodingsGiveNoContext)
{
    const Bytes good = MakeCertificate("whole");
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, good.size() / 2, good.size() - 1}) {
        // The error is cleared in each round, so a code left by the previous size cannot satisfy
        // the check.
        kz::SetLastError(0);
        EXPECT_EQ(CertCreateCertificateContext(X509_ASN_ENCODING, good.data(), static_cast<DWORD>(size)),
                  nullptr);
        EXPECT_EQ(kz::GetLastError(), CRYPT_E_ASN1_BADTAG) << size;
    }
    // One byte too many is refused as well: the input has to be exactly one certificate, with
    // nothing after it.
    Bytes longer = good;
    longer.push_back(0);
    EXPECT_EQ(
        CertCreateCertificateContext(X509_ASN_ENCODING, longer.data(), static_cast<DWORD>(longer.size())),
        nullptr);
}

TEST_F(Certificates, SelfSignedCertificatesOfStoredKeysAreReadAndVerifiedByOpenssl)
{
    Handle provider(OpenProvider());
    for (const char16_t* algorithm : {u"RSA", u"ECDSA_P256"}) {
        // RSA needs a key length, while the name ECDSA_P256 already fixes it, so 0 is passed
        // there.
        Handle key(MakeKey(provider.Get(), algorithm, nullptr, algorithm[0] == u'R' ? 2048 : 0, 0));
        const Bytes name = Encode(u"CN=Made Here, O=Kz", CERT_X500_NAME_STR);
        // The blob borrows the bytes of name, so name must live until the certificate is made. The
        // cast is needed because the structure has no const pointer.
        CERT_NAME_BLOB blob{static_cast<DWORD>(name.size()), const_cast<uint8_t*>(name.data())};
        Context made(
            CertCreateSelfSignCertificate(key.Get(), &blob, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(made.Get(), nullptr);
        EXPECT_EQ(NameText(made.Get()->pCertInfo->Issuer, CERT_X500_NAME_STR), u"CN=Made Here, O=Kz");
        WriteFile(user_ + "/made.der",
                  Bytes(made.Get()->pbCertEncoded, made.Get()->pbCertEncoded + made.Get()->cbCertEncoded));
        // The certificate is given as its own CA because nothing else issued it, and the commands
        // are chained so that a failure of any one fails the test.
        EXPECT_TRUE(Shell(user_,
                          "openssl x509 -inform DER -in made.der -out made.pem && "
                          "openssl verify -CAfile made.pem made.pem && "
                          "openssl x509 -in made.pem -noout -subject | grep -q 'CN = Made Here, O = Kz'"));
    }
}

// Validity times after 2038 do not fit a 32-bit time_t; they must survive making, decoding and openssl's
// reading at every width.
TEST_F(Certificates, ValidityTimesAfter2038AreKept)
{
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, 0));
    const Bytes name = Encode(u"CN=Long Lived", CERT_X500_NAME_STR);
    CERT_NAME_BLOB blob{static_cast<DWORD>(name.size()), const_cast<uint8_t*>(name.data())};
    // The third field is the day of the week, left at 0 in both times, so this one reads
    // 2001-02-03 04:05:06.
    SYSTEMTIME start{2001, 2, 0, 3, 4, 5, 6, 0};
    // X.509 writes years up to 2049 as UTCTime and later ones as GeneralizedTime, so the two dates
    // cover both forms.
    SYSTEMTIME end{2099, 12, 0, 31, 23, 59, 58, 0};
    Context made(CertCreateSelfSignCertificate(key.Get(), &blob, 0, nullptr, nullptr, &start, &end, nullptr));
    ASSERT_NE(made.Get(), nullptr);
    const auto unixSecondsOf = [](const FILETIME& t) {
        // A FILETIME counts 100 ns ticks from 1601. Ten million of them make a second, and
        // 11644473600 seconds lie between 1601 and 1970.
        const uint64_t ticks = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        return static_cast<int64_t>(ticks / 10000000) - 11644473600;
    };
    EXPECT_EQ(unixSecondsOf(made.Get()->pCertInfo->NotBefore), 981173106);
    // This is two seconds before the start of 2100, and well above 2147483647, the largest 32-bit
    // signed value.
    EXPECT_EQ(unixSecondsOf(made.Get()->pCertInfo->NotAfter), 4102444798);
    WriteFile(user_ + "/long.der",
              Bytes(made.Get()->pbCertEncoded, made.Get()->pbCertEncoded + made.Get()->cbCertEncoded));
    EXPECT_TRUE(Shell(user_, "openssl x509 -inform DER -in long.der -noout -dates | "
                             "grep -qx 'notAfter=Dec 31 23:59:58 2099 GMT'"));
}

TEST_F(Certificates, ThePrivateKeyIsAcquiredByHandleOrByName)
{
    Handle provider(OpenProvider());
    Handle named(MakeKey(provider.Get(), u"ECDSA_P256", u"acquired", 0, 0));
    const Bytes name = Encode(u"CN=Keyed", CERT_X500_NAME_STR);
    CERT_NAME_BLOB blob{static_cast<DWORD>(name.size()), const_cast<uint8_t*>(name.data())};
    char16_t container[] = u"acquired";
    char16_t providerName[] = u"Microsoft Software Key Storage Provider";
    CRYPT_KEY_PROV_INFO info{container, providerName, 0, 0, 0, nullptr, 0};
    // No key handle is passed; the key is found through the container and provider names in info,
    // and those names are what the acquisition below has to work from.
    Context byName(CertCreateSelfSignCertificate(0, &blob, 0, &info, nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(byName.Get(), nullptr);
    uintptr_t key = 0;
    DWORD spec = 0;
    BOOL callerFrees = 0;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(byName.Get(), CRYPT_ACQUIRE_PREFER_NCRYPT_KEY_FLAG, nullptr,
                                                  &key, &spec, &callerFrees));
    EXPECT_EQ(spec, CERT_NCRYPT_KEY_SPEC);
    EXPECT_TRUE(callerFrees);
    const Bytes hash = Sha256({'k'});
    // The signature is made with the acquired handle and checked with the public half of the named
    // key, which proves that both are the same key.
    EXPECT_TRUE(OpenSslVerifies(Export(named.Get(), u"ECCPUBLICBLOB"), hash, Sign(key, hash)));
    // The key was opened for this call and callerFrees was set, so the test has to release it.
    EXPECT_EQ(NCryptFreeObject(key), ERROR_SUCCESS);

    // The handle set here still belongs to named. The flag tells the context not to release it, as
    // it would otherwise be freed twice.
    CERT_KEY_CONTEXT held{sizeof held, named.Get(), CERT_NCRYPT_KEY_SPEC};
    ASSERT_TRUE(CertSetCertificateContextProperty(byName.Get(), CERT_KEY_CONTEXT_PROP_ID,
                                                  CERT_STORE_NO_CRYPT_RELEASE_FLAG, &held));
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(byName.Get(), 0, nullptr, &key, &spec, &callerFrees));
    EXPECT_EQ(key, named.Get());
    EXPECT_FALSE(callerFrees) << "the context keeps the handle set on it";

    const Bytes bare = MakeCertificate("bare");
    Context keyless(
        CertCreateCertificateContext(X509_ASN_ENCODING, bare.data(), static_cast<DWORD>(bare.size())));
    // A context made from encoded bytes alone has no key property, so there is nothing to acquire
    // a key from.
    EXPECT_FALSE(CryptAcquireCertificatePrivateKey(keyless.Get(), 0, nullptr, &key, &spec, &callerFrees));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NO_KEY_PROPERTY);
}

TEST_F(Certificates, ASubjectIsCheckedAgainstItsIssuerAndRevocationStaysUnknown)
{
    // Two unrelated self-signed certificates are made, then a leaf signed by the first; the second
    // serves as an issuer that did not sign it.
    ASSERT_TRUE(
        Shell(user_, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key "
                     "-subj /CN=ca -days 3 -outform DER -out ca.der && "
                     "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout other.key "
                     "-subj /CN=other -days 3 -outform DER -out other.der && "
                     "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout leaf.key "
                     "-subj /CN=leaf -out leaf.csr && openssl x509 -req -in leaf.csr -CA ca.der -CAform DER "
                     "-CAkey ca.key -CAcreateserial -days 2 -outform DER -out leaf.der"));
    auto load = [&](const char* file) {
        // The bytes are gone when the lambda returns, so the tests below rely on the context
        // holding its own copy.
        const Bytes der = ReadFile(user_ + "/" + file);
        return CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    };
    Context ca(load("ca.der")), other(load("other.der")), leaf(load("leaf.der"));
    // The flags go both ways: the caller sets the checks it wants, and the call clears those that
    // passed. It returns true even when a check fails, so the remaining bits are the result.
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(leaf.Get(), ca.Get(), &flags));
    // Signature and time passed and were cleared. Revocation stays set, joined by the bit that
    // says no revocation list was found.
    EXPECT_EQ(flags, CERT_STORE_REVOCATION_FLAG | CERT_STORE_NO_CRL_FLAG);
    // The variable now holds the previous result, so it has to be filled again before each call.
    flags = CERT_STORE_SIGNATURE_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(leaf.Get(), other.Get(), &flags));
    EXPECT_EQ(flags, CERT_STORE_SIGNATURE_FLAG);
    const Bytes old = MakeCertificate("expired", 1, -2);
    Context expired(
        CertCreateCertificateContext(X509_ASN_ENCODING, old.data(), static_cast<DWORD>(old.size())));
    flags = CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_SIGNATURE_FLAG;
    // The certificate is self-signed, so it is its own issuer: the signature bit is cleared and
    // only the validity time fails.
    ASSERT_TRUE(CertVerifySubjectCertificateContext(expired.Get(), expired.Get(), &flags));
    EXPECT_EQ(flags, CERT_STORE_TIME_VALIDITY_FLAG);
}

struct NameCase
{
    const char16_t* given;
    DWORD type;
    const char16_t* written; ///< CertNameToStr's X.500 form of the encoding
};

TEST(Names, TextRoundTripsThroughTheEncoding)
{
    // The cases cover what is normalised on the way: a semicolon comes back as a comma, lower-case
    // keys are matched and written in capitals, and a dotted number without a known name gains the
    // OID. prefix. The reverse flag is used only for encoding, so the stored order itself changes
    // and a plain read shows O before CN.
    const NameCase cases[] = {
        {u"CN=Alice, O=Org", CERT_X500_NAME_STR, u"CN=Alice, O=Org"},
        {u"CN=\"Smith, John\"; OU=R&D", CERT_X500_NAME_STR, u"CN=\"Smith, John\", OU=R&D"},
        {u"CN=\"say \"\"hi\"\"\"", CERT_X500_NAME_STR, u"CN=\"say \"\"hi\"\"\""},
        {u"CN=a + OU=b, C=DE", CERT_X500_NAME_STR, u"CN=a + OU=b, C=DE"},
        {u"CN=Alice, O=Org", CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG, u"O=Org, CN=Alice"},
        {u"OID.2.5.4.45=x, E=a@b.c", CERT_X500_NAME_STR, u"OID.2.5.4.45=x, E=a@b.c"},
        {u"1.2.3.4=v, cn=lower", CERT_X500_NAME_STR, u"OID.1.2.3.4=v, CN=lower"},
        {u"CN=Zoë", CERT_X500_NAME_STR, u"CN=Zoë"},
    };
    for (const NameCase& c : cases) {
        const Bytes encoded = Encode(c.given, c.type);
        ASSERT_FALSE(encoded.empty()) << std::string(c.given, c.given + 3);
        CERT_NAME_BLOB blob{static_cast<DWORD>(encoded.size()), const_cast<uint8_t*>(encoded.data())};
        EXPECT_EQ(NameText(blob, CERT_X500_NAME_STR), c.written);
    }
}

TEST(Names, AQuotedQuoteCannotAddAnAttribute)
{
    // A doubled quote inside a quoted value stands for one quote and does not close it, so
    // everything up to the last quote, with the comma and O=Evil, is a single CN value.
    const Bytes encoded = Encode(u"CN=\"x\"\", O=Evil\"", CERT_X500_NAME_STR);
    CERT_NAME_BLOB blob{static_cast<DWORD>(encoded.size()), const_cast<uint8_t*>(encoded.data())};
    EXPECT_EQ(NameText(blob, CERT_SIMPLE_NAME_STR), u"\"x\"\", O=Evil\"");
    // Without quoting, the text looks like two attributes, but only one carries an OID in front,
    // which shows that the encoding holds one.
    EXPECT_EQ(NameText(blob, CERT_OID_NAME_STR | CERT_NAME_STR_NO_QUOTING_FLAG), u"2.5.4.3=x\", O=Evil");
}

TEST(Names, BadTextIsRefusedWithItsPosition)
{
    struct Bad
    {
        const char16_t* text;
        // The position is the start of the part that cannot be read: the key when it is unknown or
        // has no equals sign, the opening quote when it is never closed, and the first stray
        // character after a closed value. In CN="a" b that is the b, at 7.
        std::size_t at;
    } cases[] = {{u"CN", 0}, {u"XX=1", 0}, {u"CN=a, ZZ=b", 6}, {u"CN=\"open", 3}, {u"CN=\"a\" b", 7}};
    for (const Bad& c : cases) {
        SECURITY_STATUS error = 0;
        // The start value lies beyond each expected position, so a position that was never written
        // fails the check.
        std::size_t at = 99;
        EXPECT_TRUE(Encode(c.text, CERT_X500_NAME_STR, &error, &at).empty());
        EXPECT_EQ(static_cast<DWORD>(error), CRYPT_E_INVALID_X500_STRING);
        EXPECT_EQ(at, c.at) << std::string(c.text, c.text + 2);
    }
}

TEST(Names, OpensslReadsTheEncoding)
{
    const Bytes encoded = Encode(u"C=DE, O=\"A, B\", CN=Zoë", CERT_X500_NAME_STR);
    // d2i_X509_NAME moves the pointer past what it read, so it gets a copy to move.
    const unsigned char* p = encoded.data();
    X509_NAME* name = d2i_X509_NAME(nullptr, &p, static_cast<long>(encoded.size()));
    ASSERT_NE(name, nullptr);
    char text[128];
    X509_NAME_oneline(name, text, sizeof text);
    // The one-line form separates parts with slashes, so the comma needs no quotes, and it writes
    // bytes outside printable ASCII as hex; C3 AB is the UTF-8 form of the last letter.
    EXPECT_STREQ(text, "/C=DE/O=A, B/CN=Zo\\xC3\\xAB");
    X509_NAME_free(name);
}

} // namespace
} // namespace kz::cng::test
