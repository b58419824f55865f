// Self-signed, root and issued certificates and requests, as the openssl command judges them.
#include "Support.h"

#include <uKzWinCrypt.h>

namespace kz::cng::test {
namespace {

TKzDN Named(const String& cn)
{
    TKzDN dn;
    dn.Add(u"CN", cn);
    return dn;
}

std::string Text(const std::string& pem)
{
    return Shell("openssl x509 -noout -text -in " + pem + " 2>&1");
}

TEST_F(CertTest, KeyLengthChoosesKeyAndSignature)
{
    struct Case
    {
        Integer bits;
        TKzCryptAlgorithm key;
        const char* signature;
    };
    for (const Case& c :
         {Case{2048, calgRSA, "sha256WithRSAEncryption"}, Case{1024, calgRSA, "sha1WithRSAEncryption"},
          Case{256, calgECDSA_P256, "ecdsa-with-SHA256"}, Case{384, calgECDSA_P384, "ecdsa-with-SHA384"},
          Case{521, calgECDSA_P521, "ecdsa-with-SHA512"}}) {
        Ref<IKzCertificate> cert = SelfSigned("bits" + std::to_string(c.bits), c.bits);
        EXPECT_EQ(cert->GetPrivKey(true)->GetAlgorithm(), c.key) << c.bits;
        const std::string text = Text(SavePem(cert, "c.pem"));
        EXPECT_NE(text.find(std::string("Signature Algorithm: ") + c.signature), std::string::npos) << text;
        int status = 0;
        Shell("openssl verify -CAfile " + Path("c.pem") + " " + Path("c.pem") + " >/dev/null 2>&1", &status);
        EXPECT_EQ(status, 0) << c.bits;
    }
}

TEST_F(CertTest, AlternateNamesOfThreeKinds)
{
    Ref<IKzCertificate> cert = Store->CreateSelfSignedCertificate(
        Named(u"alt.example"), u"host.example;10.0.0.1;1.2.3", Days(-1), Days(3), 2048);
    const std::string text = Text(SavePem(cert, "c.pem"));
    EXPECT_NE(text.find("DNS:host.example, IP Address:10.0.0.1, DNS:1.2.3"), std::string::npos) << text;
    // A text that names nothing gives no extension, which may not be empty.
    Ref<IKzCertificate> none =
        Store->CreateSelfSignedCertificate(Named(u"none.example"), u";", Days(-1), Days(3), 2048);
    Ref<IKzCertificate> root = Store->CreateRootCertificate(4, Named(u"alt root"), Days(-1), Days(3), 2048);
    Ref<IKzCertificate> issued =
        Store->CreateCertificate(root, 5, Named(u"issued.example"), Days(-1), Days(3), 2048, u";");
    for (const Ref<IKzCertificate>& c : {none, issued}) {
        const std::string shown = Text(SavePem(c, "none.pem"));
        EXPECT_EQ(shown.find("Alternative Name"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Validity"), std::string::npos) << shown;
    }
}

TEST_F(CertTest, SerialNumbersAsWritten)
{
    struct Case
    {
        Int64 serial;
        const char* bytes;   // most significant first
        const char* printed; // as openssl shows a positive number
    };
    Int64 n = 10;
    for (const Case& c : {Case{1, "01", "01"}, Case{0x1234, "1234", "1234"}, Case{0xABC, "0ABC", "0ABC"},
                          Case{0x80, "0080", "80"}, Case{0x8001, "008001", "8001"}}) {
        Ref<IKzCertificate> root = Store->CreateRootCertificate(
            c.serial, Named(u"Serial " + FromUtf8(std::to_string(++n))), Days(-1), Days(3), 2048);
        EXPECT_EQ(Hex(root->GetSerialNumber()), c.bytes);
        const std::string serial = Shell("openssl x509 -noout -serial -in " + SavePem(root, "r.pem"));
        EXPECT_EQ(serial, "serial=" + std::string(c.printed) + "\n") << c.serial;
        EXPECT_EQ(Text(Path("r.pem")).find("Serial Number: -"), std::string::npos)
            << c.serial; // not negative
    }
}

TEST_F(CertTest, IssuedCertificateChainsToItsRoot)
{
    TKzDN rootName;
    rootName.Add(u"CN", u"Kz Test Root");
    rootName.Add(u"O", u"Kz");
    for (Integer bits : {2048, 384, 256, 521}) {
        SCOPED_TRACE(bits);
        Ref<IKzCertificate> root = Store->CreateRootCertificate(7, rootName, Days(-1), Days(30), bits);
        Ref<IKzCertificate> leaf = Store->CreateCertificate(
            root, 8, Named(u"leaf.example"), Days(-1), Days(10), bits == 2048 ? 256 : 2048, u"leaf.example");
        const std::string rootPem = SavePem(root, "root.pem"), leafPem = SavePem(leaf, "leaf.pem");
        // A chain made wholly here passes a standard validator.
        int status = 0;
        const std::string verdict =
            Shell("openssl verify -CAfile " + rootPem + " " + leafPem + " 2>&1", &status);
        EXPECT_EQ(status, 0) << verdict;
        EXPECT_TRUE(OpensslSignatureVerifies(leafPem, rootPem));
        EXPECT_FALSE(OpensslSignatureVerifies(leafPem, leafPem));
        const std::string rootText = Text(rootPem);
        EXPECT_NE(rootText.find("X509v3 Basic Constraints: critical\n                CA:TRUE"),
                  std::string::npos)
            << rootText;
        EXPECT_TRUE(Store->VerifyCertificate(root, leaf, false, true, true)) << bits;
        // The issuer is the root's subject byte for byte.
        const TCERT_INFO* r = root->CertContext(false)->pCertInfo;
        const TCERT_INFO* l = leaf->CertContext(false)->pCertInfo;
        EXPECT_EQ(std::string(reinterpret_cast<char*>(l->Issuer.pbData), l->Issuer.cbData),
                  std::string(reinterpret_cast<char*>(r->Subject.pbData), r->Subject.cbData));
        const std::string text = Text(leafPem);
        EXPECT_NE(text.find("2.5.29.1:"), std::string::npos) << text; // the obsolete form, as before
        EXPECT_NE(text.find("X509v3 Authority Key Identifier"), std::string::npos) << text;
        EXPECT_NE(text.find("X509v3 Subject Key Identifier"), std::string::npos);
        EXPECT_NE(text.find("DNS:leaf.example"), std::string::npos);
        EXPECT_FALSE(root->GetSubjectUniqueId().IsEmpty());
        EXPECT_EQ(Hex(leaf->GetIssuerUniqueId()).empty(), false);
    }
}

TEST_F(CertTest, EcdsaP521RootCarriesTheWholePoint)
{
    Ref<IKzCertificate> root = Store->CreateRootCertificate(5, Named(u"P521"), Days(-1), Days(3), 521);
    const TCERT_INFO* info = root->CertContext(false)->pCertInfo;
    ASSERT_EQ(info->SubjectPublicKeyInfo.PublicKey.cbData, 133u);
    const TKzBytes blob = root->GetPrivKey(true)->ToBytes(caktPublic, cakfCNG);
    const Byte* point = info->SubjectPublicKeyInfo.PublicKey.pbData;
    EXPECT_EQ(point[0], 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(point + 1), 132),
              std::string(reinterpret_cast<const char*>(blob.GetBuffer() + 8), 132));
    int status = 0;
    Shell("openssl verify -CAfile " + SavePem(root, "r.pem") + " " + Path("r.pem") + " >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);
}

TEST_F(CertTest, QuoteInANameValueAddsNoAttribute)
{
    TKzDN dn;
    dn.Add(u"CN", u"a\", O=\"evil");
    Ref<IKzCertificate> root = Store->CreateRootCertificate(9, dn, Days(-1), Days(3), 2048);
    const std::string subject =
        Shell("openssl x509 -noout -subject -nameopt RFC2253 -in " + SavePem(root, "r.pem"));
    EXPECT_EQ(subject.find("O=evil"), std::string::npos) << subject;
    EXPECT_EQ(root->GetSubject().Value(u"O"), u"");
    EXPECT_EQ(root->GetSubject().Value(u"CN"), u"a\", O=\"evil");
}

TEST_F(CertTest, RequestVerifiesAndIsArmoured)
{
    TKzDN dn;
    dn.Add(u"CN", u"request.example");
    dn.Add(u"X500UniqueIdentifier", u"u1");
    TKzCertificateRequest request = Store->CreateCertificateRequest(dn, 2048);
    ASSERT_TRUE(request.FKey);
    const std::string pem = ToUtf8(request.ExportToPEM());
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE REQUEST-----\r\n", 0), 0u);
    // Every Base64 line but the last has 64 characters.
    const std::string body = pem.substr(pem.find("\r\n") + 2);
    EXPECT_EQ(body.find("\r\n"), 64u);
    WriteFile(Path("req.pem"), pem);
    int status = 0;
    const std::string out =
        Shell("openssl req -verify -noout -subject -in " + Path("req.pem") + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("request.example"), std::string::npos) << out;
    // The request's key signs what openssl then issues.
    Ref<IKzCertificate> root = Store->CreateRootCertificate(11, Named(u"Req Root"), Days(-1), Days(3), 2048);
    Shell("openssl x509 -req -in " + Path("req.pem") + " -CA " + SavePem(root, "root.pem") + " -CAkey " +
              SaveKeyPem(root, "root.key") + " -set_serial 5 -days 2 -out " + Path("issued.pem") +
              " 2>/dev/null",
          &status);
    ASSERT_EQ(status, 0);
    Ref<IKzCertificate> issued = Store->AddCertificate(FromUtf8(ReadFile(Path("issued.pem"))));
    EXPECT_EQ(Store->VerifyCertificate(root, issued), TKzCertVerificationResults{vrRevoked});
}

TEST_F(CertTest, EcdsaRequestsNameTheirOwnSignatureAlgorithm)
{
    Ref<IKzNCryptKeyStore> keys = TKzNCrypt::OpenKeyStore(u"", false);
    const std::pair<TKzCryptAlgorithm, const char*> cases[] = {{calgECDSA_P256, "ecdsa-with-SHA256"},
                                                               {calgECDSA_P384, "ecdsa-with-SHA384"},
                                                               {calgECDSA_P521, "ecdsa-with-SHA512"}};
    for (const auto& [curve, name] : cases) {
        SCOPED_TRACE(name);
        TKzCertificateRequest request =
            Store->CreateCertificateRequest(Named(u"ec request"), keys->GenerateKey(curve, 0, true));
        WriteFile(Path("ec.csr"), ToUtf8(request.ExportToPEM()));
        int status = 0;
        const std::string out =
            Shell("openssl req -verify -noout -text -in " + Path("ec.csr") + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        EXPECT_NE(out.find(std::string("Signature Algorithm: ") + name), std::string::npos) << out;
    }
}

TEST_F(CertTest, UnusableSigningKeysRaise)
{
    Ref<IKzNCryptKeyStore> keys = TKzNCrypt::OpenKeyStore(u"", false);
    Ref<IKzNCryptKey> agreement = keys->GenerateKey(calgECDH_P256, 0, true);
    EXPECT_EQ(ErrorOf([&] { Store->CreateRootCertificate(1, Named(u"ecdh"), Days(-1), Days(1), agreement); }),
              "An invalid Algorithm is used!");
    SavePem(SelfSigned("x"), "x.pem");
    Ref<IKzMemoryCertStore> other = TKzNCrypt::OpenCertStore();
    Ref<IKzCertificate> noKey = other->AddCertificate(FromUtf8(ReadFile(Path("x.pem"))));
    EXPECT_EQ(ErrorOf([&] { other->CreateCertificate(noKey, 2, Named(u"y"), Days(-1), Days(1), 2048, u""); }),
              "The certificate has no private key, or the private key could not be accessed.");
}

} // namespace
} // namespace kz::cng::test
