// Certificates of a store, decoded and exported, judged against the openssl command.
#include "Support.h"
#include "SysCert.h"

#include <uKzCryptUtils.h>

#include <filesystem>

namespace kz::capi::test {

namespace {

// Gives each case a new certificate made by openssl and an active, empty memory store. FCert keeps
// both the PEM text and the file's path, so the store and the openssl command read the same
// certificate and their answers can be compared.
class CertificateTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FCert = MakeSelfSigned(Home(), "ann", "/C=US/O=Org/CN=Ann", 1024, "-set_serial 0x010203 -days 30");
        FStore.SetActive(true);
    }
    // The certificate belongs to FStore; cases use the bare pointer while the store lives and do
    // not delete it.
    TKzCertificate* Add() { return FStore.AddCertificate(FCert.CertPem); }
    std::string OpensslOf(const std::string& args)
    {
        return Shell("openssl x509 -in '" + FCert.CertPath + "' " + args + " 2>/dev/null");
    }

    TTestCert FCert;
    TKzMemoryCertStore FStore{nullptr};
};

// ExportToPEM ends its lines with CR LF, openssl with LF alone, so the expected text is converted
// first. Input that already has CR LF would get a second CR.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

} // namespace

TEST_F(CertificateTest, PublicKeyByteLenIsTheModulusLength)
{
    for (int bits : {1024, 2048, 3072}) {
        TTestCert made = MakeSelfSigned(Home(), "rsa" + std::to_string(bits), "/CN=Rsa", bits);
        EXPECT_EQ(FStore.AddCertificate(made.CertPem)->GetPublicKeyByteLen(), LongWord(bits / 8)) << bits;
    }
    Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-384 -nodes -subj /CN=Ec -keyout '" +
          Path("ec.key") + "' -out '" + Path("ec.crt") + "' 2>/dev/null");
    // For an elliptic curve key the length is that of the field, 384 / 8 = 48, not that of the
    // encoded point, which holds two coordinates.
    EXPECT_EQ(FStore.AddCertificate(ReadText(Path("ec.crt")))->GetPublicKeyByteLen(), 48u);
}

TEST_F(CertificateTest, DecodedFieldsMatchWhatOpensslReads)
{
    TKzCertificate* cert = Add();
    EXPECT_EQ(Hex(cert->GetSerialNumber()), "010203");
    EXPECT_EQ(cert->GetVersion(), V3);
    // The subject was given as C, O, CN; the text lists it from the last part to the first. The
    // lookup below also shows that attribute names ignore case.
    EXPECT_EQ(cert->GetSubject()->Text(), u"CN=Ann\r\nO=Org\r\nC=US\r\n");
    EXPECT_EQ(cert->GetSubject()->GetValue(u"cn"), u"Ann");
    EXPECT_EQ(cert->GetIssuer()->AsDistinguishedName(), u"Ann, Org, US");
    EXPECT_EQ(cert->GetPublicKeyByteLen(), 128u);
    // The difference is in days; the tolerance of a millionth of a day, about 0.09 seconds,
    // absorbs rounding.
    EXPECT_NEAR(cert->GetValidTo() - cert->GetValidFrom(), 30.0, 1e-6);
    std::string fingerprint = OpensslOf("-noout -fingerprint -sha1");
    std::string digits;
    // openssl prints a label, an equals sign and pairs split by colons. Cutting the label off
    // first matters, as its letters may be hex digits too, like the A in SHA1.
    for (char c : fingerprint.substr(fingerprint.find('=') + 1))
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    EXPECT_EQ(Hex(cert->GetThumbPrint()), Upper(digits));
}

TEST_F(CertificateTest, AlgorithmsExtensionsAndUsagesGoByTheirRegisteredNames)
{
    TKzCertificate* plain = Add();
    EXPECT_EQ(plain->GetSignatureAlgName(), u"sha256RSA");
    EXPECT_EQ(plain->GetSignatureAlg(), 0x800Cu);
    EXPECT_EQ(plain->GetSubjectPublicKeyAlgName(), u"RSA");
    // Without usage restrictions every usage is valid.
    EXPECT_EQ(plain->GetUsages(), u"<All>");
    // GetUsages says "<All>" when nothing is listed, but SupportsUsage answers true only for a
    // usage that is listed, so the two differ for this certificate.
    EXPECT_FALSE(plain->SupportsUsage("1.3.6.1.5.5.7.3.4"));

    TTestCert mail = MakeSelfSigned(Home(), "mail", "/CN=Mail", 1024,
                                    "-addext extendedKeyUsage=emailProtection,1.2.3.4.5 "
                                    "-addext subjectAltName=email:ann@example.org");
    TKzCertificate* cert = FStore.AddCertificate(mail.CertPem);
    // A usage with a registered name appears under that name, an unknown one under its dotted
    // number.
    EXPECT_EQ(cert->GetUsages(), u"Secure Email, 1.2.3.4.5");
    EXPECT_TRUE(cert->SupportsUsage("1.3.6.1.5.5.7.3.4"));
    // This is only the beginning of the listed identifier; whole identifiers have to match.
    EXPECT_FALSE(cert->SupportsUsage("1.3.6.1.5.5.7.3"));
    // Without this flag, a certificate lacking the extension would go through the loop with its
    // name and text unchecked.
    bool sawAlternateName = false;
    for (const TKzCertificateExtension& e : cert->GetExtensions())
        if (e.ObjectID == "2.5.29.17") {
            sawAlternateName = true;
            EXPECT_EQ(e.Name, u"Subject Alternative Name");
            EXPECT_EQ(e.StrValue, "ann@example.org");
        } else {
            EXPECT_EQ(e.StrValue, "ASN Encoded") << e.ObjectID;
        }
    EXPECT_TRUE(sawAlternateName);
}

TEST_F(CertificateTest, ExportsAreTheCertificateOpensslMade)
{
    TKzCertificate* cert = Add();
    EXPECT_EQ(cert->ExportToPEM(), WithCrLf(FCert.CertPem));
    TMemoryStream der;
    cert->SaveToStream(der, ceDER);
    std::string expected = OpensslOf("-outform DER");
    // The sizes must agree before the next line, which reads expected.size() bytes from the
    // stream's memory and would run past the end of a shorter one.
    ASSERT_EQ(static_cast<std::size_t>(der.GetSize()), expected.size());
    EXPECT_EQ(std::string(static_cast<const char*>(der.GetMemory()), expected.size()), expected);
    cert->SaveToFile(FromUtf8(Path("saved.pem")), cePEM);
    EXPECT_EQ(Shell("openssl x509 -in '" + Path("saved.pem") + "' -noout -serial"), "serial=010203\n");
}

TEST_F(CertificateTest, FriendlyNamesAndThumbprintComparison)
{
    TKzCertificate* cert = Add();
    EXPECT_EQ(cert->GetFriendlyName(), u"");
    cert->SetFriendlyName(u"Ann's key");
    EXPECT_EQ(cert->GetFriendlyName(), u"Ann's key");

    // A second store gives a separate object for the same certificate, so equal pointers cannot
    // explain the match. The friendly name was set on the first object only and must not count.
    TKzMemoryCertStore other(nullptr);
    other.SetActive(true);
    TKzCertificate* copy = other.AddCertificate(FCert.CertPem);
    TKzCertificate* stranger = other.AddCertificate(MakeSelfSigned(Home(), "bob", "/CN=Bob", 1024).CertPem);
    EXPECT_TRUE(IsSameCert(cert, copy));
    EXPECT_FALSE(IsSameCert(cert, stranger));
}

TEST_F(CertificateTest, PrivateKeyExportsNeedAKey)
{
    TKzCertificate* bare = Add();
    EXPECT_EQ(ErrorOf([&] { bare->ExportPrivateKeyToPVK(); }), "There is no private key data!");
    EXPECT_EQ(ErrorOf([&] { bare->ExportPrivateKeyToPEM(); }), "There is no private key data!");

    TKzCertificate* keyed = FStore.AddCertificate(FCert.CertPem, FCert.KeyPem, true);
    TBytes pvk = keyed->ExportPrivateKeyToPVK();
    // More than 24 bytes are needed for the steps below: the copy of the first four stays in
    // range, and the unsigned subtraction cannot wrap around.
    ASSERT_GT(pvk.size(), 24u);
    EXPECT_EQ(Hex(TBytes(pvk.begin(), pvk.begin() + 4)), "1EF1B5B0");
    // The file is a header of 24 bytes followed by the private key, so the rest must be as long as
    // the key itself.
    EXPECT_EQ(pvk.size() - 24, keyed->GetSubjectPrivateKey().size());
    WriteText(Path("exported.key"), keyed->ExportPrivateKeyToPEM());
    // An RSA key and its certificate share the modulus; equal output shows that the exported key
    // belongs to this certificate.
    EXPECT_EQ(Shell("openssl rsa -in '" + Path("exported.key") + "' -noout -modulus 2>/dev/null"),
              OpensslOf("-noout -modulus"));
    EXPECT_NE(keyed->ExportPublicKeyToPEM().find("-----BEGIN PUBLIC KEY-----\r\n"), std::string::npos);
}

TEST_F(CertificateTest, InterfaceReferencesFollowWhoOwnsTheCertificate)
{
    TKzCertificate* cert = Add();
    // Taking an interface reference to a certificate in a store raises, because the store and not
    // the reference count decides how long it lives.
    EXPECT_EQ(ErrorOf([&] { Ref<IKzCertInfo> held(cert); }),
              "Do not access the Certificate by interface, when the Certificate is in a Certificate Store!");

    // A certificate of a bare record lives by its references; one that a list owns does not.
    const sys::TCERT_CONTEXT* context = cert->GetCertContext();
    {
        Ref<IKzCertInfo> info(new TKzCertificate(context->pCertInfo));
        EXPECT_EQ(Hex(info->GetSerialNumber()), "010203");
        EXPECT_EQ(info->GetIssuer()->GetValue(u"O"), u"Org");
    }
    TKzCertificateList list;
    TKzCertificate* owned = list.Add(std::make_unique<TKzCertificate>(context->pCertInfo));
    {
        // This reference comes and goes while the list owns the certificate. If the count could
        // delete it here, the read through the list below would touch freed memory.
        Ref<IKzCertInfo> info(owned);
    }
    EXPECT_EQ(Hex(list.GetCertificate(0)->GetSerialNumber()), "010203");
    EXPECT_THROW(list.GetCertificate(1), EListError);
}

TEST_F(CertificateTest, ACertificateWithoutBytesWritesNoFile)
{
    const sys::TCERT_CONTEXT* context = Add()->GetCertContext();
    // Built from the decoded fields alone, this record lacks the encoded bytes that PEM needs. The
    // error has to come before the file is opened, or an empty file would stay behind.
    TKzCertificate record(context->pCertInfo);
    const std::string path = Path("never.pem");
    EXPECT_EQ(ErrorOf([&] { record.SaveToFile(FromUtf8(path), cePEM); }),
              "Failed to calculate the certificate context!");
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(CertificateTest, AQuotedSubjectCannotPoseAsAnotherAttribute)
{
    // The common name holds a quote, a comma and text that looks like an E attribute. Splitting
    // the subject's text without regard to doubled quotes would report an e-mail address; the
    // value has to come back whole, and E has to be empty.
    TTestCert crafted = MakeSelfSigned(Home(), "crafted", "/CN=x\", E=\"evil@x.org/O=Org", 1024);
    TKzCertificate* cert = FStore.AddCertificate(crafted.CertPem);
    EXPECT_EQ(cert->GetSubject()->GetValue(u"CN"), u"x\", E=\"evil@x.org");
    EXPECT_EQ(cert->GetSubject()->GetValue(u"E"), u"");
}

} // namespace kz::capi::test
