// Certificates and requests that the store components make, judged by the openssl command.
#include "Support.h"

namespace kz::capi::test {

namespace {

class CreationTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FStore.SetActive(true);
    }
    TStringList Subject(std::initializer_list<const char16_t*> lines)
    {
        TStringList list;
        for (const char16_t* line : lines)
            list.Add(line);
        return list;
    }
    /// `openssl x509 -text` of a certificate.
    std::string Text(TKzCertificate* cert)
    {
        WriteText(Path("shown.crt"), cert->ExportToPEM());
        return Shell("openssl x509 -noout -text -nameopt RFC2253 -in '" + Path("shown.crt") + "' 2>&1");
    }
    /// The exit status of `openssl verify` of `cert` against the root.
    int Verify(TKzCertificate* root, TKzCertificate* cert)
    {
        WriteText(Path("root.crt"), root->ExportToPEM());
        WriteText(Path("cert.crt"), cert->ExportToPEM());
        int status = 0;
        Shell("openssl verify -CAfile '" + Path("root.crt") + "' '" + Path("cert.crt") + "' >/dev/null 2>&1",
              &status);
        return status;
    }

    /// openssl judges the signature of `cert` by the public key of `issuer` with the digest.
    bool OpensslVerifiesSignature(TKzCertificate* issuer, TKzCertificate* cert, const std::string& digest)
    {
        std::string der(cert->GetCertData().begin(), cert->GetCertData().end());
        // Certificate ::= SEQUENCE { tbsCertificate, signatureAlgorithm, signatureValue BIT STRING }
        std::size_t at = 0;
        auto element = [&](std::size_t& from) {
            const std::size_t start = from;
            ++from;
            std::size_t length = static_cast<unsigned char>(der[from++]);
            if (length & 0x80) {
                const std::size_t bytes = length & 0x7F;
                length = 0;
                for (std::size_t i = 0; i < bytes; ++i)
                    length = (length << 8) | static_cast<unsigned char>(der[from++]);
            }
            const std::size_t content = from;
            from += length;
            return std::make_pair(start, content);
        };
        element(at);
        at = 0;
        std::size_t inner = element(at).second;
        const auto tbs = element(inner);
        const std::size_t tbsEnd = inner;
        element(inner);
        const auto signature = element(inner);
        WriteText(Path("tbs.der"), der.substr(tbs.first, tbsEnd - tbs.first));
        WriteText(Path("sig.bin"), der.substr(signature.second + 1, inner - signature.second - 1));
        WriteText(Path("issuer.crt"), issuer->ExportToPEM());
        Shell("openssl x509 -in '" + Path("issuer.crt") + "' -pubkey -noout > '" + Path("issuer.pub") + "'");
        int status = 0;
        Shell("openssl dgst -" + digest + " -verify '" + Path("issuer.pub") + "' -signature '" +
                  Path("sig.bin") + "' '" + Path("tbs.der") + "' >/dev/null 2>&1",
              &status);
        return status == 0;
    }

    TKzMemoryCertStore FStore{nullptr};
    const TDateTime FFrom = NowUTC() - 1, FTo = NowUTC() + 365;
};

} // namespace

TEST_F(CreationTest, SelfSignedCertificatesCarryTheirNamesAndKey)
{
    TKzCertificate* cert = FStore.CreateSelfSignedCertificate(
        Subject({u"CN=host", u"O=Big, Inc"}), u"host1;10.0.0.1;300.1.1.1;1.2.3;;1.2.3.4.5", FFrom, FTo, 2048);
    ASSERT_EQ(FStore.GetCertificates().Count(), 1);
    std::string text = Text(cert);
    EXPECT_NE(text.find("CN=host"), std::string::npos) << text;
    EXPECT_NE(text.find("O=Big\\, Inc"), std::string::npos) << text;
    EXPECT_NE(text.find("DNS:host1, IP Address:10.0.0.1, DNS:300.1.1.1, DNS:1.2.3, DNS:1.2.3.4.5\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("sha256WithRSAEncryption"), std::string::npos);
    EXPECT_EQ(Verify(cert, cert), 0);
    EXPECT_TRUE(cert->HasAssociatedPrivateKey());

    WriteText(Path("key.pem"), cert->ExportPrivateKeyToPEM());
    EXPECT_EQ(Shell("openssl rsa -in '" + Path("key.pem") + "' -pubout 2>/dev/null"),
              Shell("openssl x509 -in '" + Path("shown.crt") + "' -pubkey -noout"));
}

TEST_F(CreationTest, ANameTextThatNamesNothingGivesNoExtension)
{
    TKzCertificate* self = FStore.CreateSelfSignedCertificate(Subject({u"CN=none"}), u";", FFrom, FTo, 1024);
    TKzCertificate* root = FStore.CreateRootCertificate(9, Subject({u"CN=Root"}), FFrom, FTo, 1024);
    TKzCertificate* issued =
        FStore.CreateCertificate(root, 10, Subject({u"CN=issued"}), FFrom, FTo, 1024, u";");
    for (TKzCertificate* cert : {self, issued}) {
        const std::string text = Text(cert);
        EXPECT_NE(text.find("Validity"), std::string::npos) << text;
        EXPECT_EQ(text.find("Alternative Name"), std::string::npos) << text;
    }
}

TEST_F(CreationTest, RootsAndIssuedCertificatesVerify)
{
    TKzCertificate* root =
        FStore.CreateRootCertificate(255, Subject({u"CN=Root", u"O=Trust"}), FFrom, FTo, 2048);
    TKzCertificate* leaf = FStore.CreateCertificate(root, 256, Subject({u"CN=leaf \"one\""}), FFrom, FTo,
                                                    1024, u"leaf.example;192.168.1.2");
    EXPECT_EQ(Verify(root, root), 0);
    // A chain made wholly here passes a standard validator.
    EXPECT_EQ(Verify(root, leaf), 0);
    EXPECT_TRUE(OpensslVerifiesSignature(root, leaf, "sha1"));
    EXPECT_TRUE(root->HasAssociatedPrivateKey());
    EXPECT_EQ(Hex(root->GetSerialNumber()), "00FF");
    EXPECT_EQ(Hex(leaf->GetSerialNumber()), "0100");
    EXPECT_EQ(leaf->GetSubject()->GetValue(u"CN"), u"leaf \"one\"");

    std::string rootText = Text(root), leafText = Text(leaf);
    EXPECT_EQ(rootText.find("sha1WithRSA"), std::string::npos);
    EXPECT_NE(rootText.find("sha256WithRSAEncryption"), std::string::npos);
    EXPECT_NE(leafText.find("sha1WithRSAEncryption"), std::string::npos);
    EXPECT_NE(leafText.find("DNS:leaf.example, IP Address:192.168.1.2"), std::string::npos) << leafText;
    EXPECT_NE(rootText.find("X509v3 Basic Constraints: critical\n                CA:TRUE"), std::string::npos)
        << rootText;
    EXPECT_NE(leafText.find("X509v3 Authority Key Identifier"), std::string::npos) << leafText;
    // The issuer is the root's subject, byte for byte, and the key identifiers chain up.
    EXPECT_EQ(leaf->GetIssuer()->Text(), root->GetSubject()->Text());
    const TBytes& rootKeyId = root->GetSubjectUniqueId(); // 04 14, then the identifier
    ASSERT_EQ(rootKeyId.size(), 22u);
    ASSERT_GE(leaf->GetExtensions().size(), 1u);
    const TKzCertificateExtension& authority = leaf->GetExtensions()[0];
    EXPECT_EQ(authority.ObjectID, "2.5.29.1");
    EXPECT_EQ(Hex(authority.Value), "30168014" + Hex(TBytes(rootKeyId.begin() + 2, rootKeyId.end())));
    EXPECT_EQ(FStore.GetCertificates().Count(), 2);
    EXPECT_EQ(leaf->GetStore(), nullptr);
    EXPECT_FALSE(leaf->GetSubjectPrivateKey().empty());
}

TEST_F(CreationTest, ARootWithoutKeyIdentifierIsNamedBySubjectAndSerial)
{
    TTestCert made = MakeSelfSigned(Home(), "plain", "/CN=Plain Root", 2048);
    TKzCertificate* root = FStore.AddCertificate(made.CertPem, made.KeyPem, true);
    root->SetPrivateKey(TBytes()); // fetched again from its container when needed
    TKzCertificate* leaf =
        FStore.CreateCertificate(root, -2, Subject({u"CN=under plain"}), FFrom, FTo, 2048, String());
    EXPECT_TRUE(OpensslVerifiesSignature(root, leaf, "sha256"));
    EXPECT_EQ(Hex(leaf->GetSerialNumber()), "FE"); // -2, in its shortest encoding
    std::string serial = Shell("openssl x509 -noout -serial -in '" + made.CertPath + "'");
    const TKzCertificateExtension& authority = leaf->GetExtensions()[0];
    EXPECT_NE(Hex(authority.Value).find(serial.substr(7, serial.size() - 8)), std::string::npos)
        << Hex(authority.Value) << " " << serial;
    EXPECT_EQ(leaf->GetIssuer()->Text(), root->GetSubject()->Text());
}

TEST_F(CreationTest, RequestsCarryTheirSubjectAndVerify)
{
    const TStringList subject = Subject({u"CN=req", u"X500UniqueIdentifier=42"});
    struct
    {
        TKzCryptEncoding Encoding;
        const char* Inform;
    } cases[] = {{kePEM, "PEM"}, {keNone, "DER"}, {keBase64, nullptr}, {keHexEncoded, nullptr}};
    for (const auto& c : cases) {
        TBytesStream request, key;
        FStore.CreateCertificateRequest(subject, request, key, c.Encoding, 1024);
        TBytes requestBytes = request.Bytes(), keyBlob = key.Bytes();
        std::string bytes(requestBytes.begin(), requestBytes.end()), keyBytes(keyBlob.begin(), keyBlob.end());
        TBytes der = c.Encoding == keBase64 ? TKzNetEncoding::Base64Ex().DecodeStringToBytes(FromUtf8(bytes))
                     : c.Encoding == keHexEncoded ? TKzNetEncoding::Hex().DecodeStringToBytes(FromUtf8(bytes))
                                                  : TBytes();
        if (!c.Inform) bytes.assign(der.begin(), der.end());
        WriteText(Path("req"), bytes);
        int status = 0;
        std::string shown =
            Shell("openssl req -verify -noout -text -inform " + std::string(c.Inform ? c.Inform : "DER") +
                      " -in '" + Path("req") + "' 2>&1",
                  &status);
        EXPECT_EQ(status, 0) << shown;
        EXPECT_NE(shown.find("x500UniqueIdentifier"), std::string::npos) << shown;
        if (c.Encoding == kePEM) {
            EXPECT_EQ(bytes.rfind("-----BEGIN CERTIFICATE REQUEST-----\r\n", 0), 0u);
            EXPECT_EQ(keyBytes.rfind("-----BEGIN RSA PRIVATE KEY-----", 0), 0u);
        }
        if (c.Encoding == keNone) {
            ASSERT_FALSE(keyBytes.empty());
            EXPECT_EQ(static_cast<Byte>(keyBytes[0]), 7) << "a PRIVATEKEYBLOB";
        }
    }
}

TEST_F(CreationTest, OnASystemStoreTheKeyStaysInTheStoreUnexportable)
{
    {
        TKzSystemCertStore my(nullptr);
        my.SetLocation(u"CurrentUser");
        my.SetSystemStoreName(u"MY");
        my.SetActive(true);
        TKzCertificate* made = my.CreateSelfSignedCertificate(Subject({u"CN=mine"}), FFrom, FTo, 1024);
        EXPECT_TRUE(made->HasAssociatedPrivateKey());
        // The key-length forms work on every store, with a temporary key container.
        TBytesStream request, key;
        my.CreateCertificateRequest(Subject({u"CN=asked"}), request, key, kePEM, 1024);
        EXPECT_GT(request.GetSize(), 0);
        TKzCertificate* root = my.CreateRootCertificate(7, Subject({u"CN=My Root"}), FFrom, FTo, 1024);
        TKzCertificate* issued =
            my.CreateCertificate(root, 8, Subject({u"CN=issued"}), FFrom, FTo, 1024, String());
        EXPECT_EQ(my.GetCertificates().IndexOf(issued), 2);
    }
    TKzSystemCertStore again(nullptr);
    again.SetLocation(u"CurrentUser");
    again.SetSystemStoreName(u"MY");
    again.SetActive(true);
    TKzCertificateList& list = again.GetCertificates();
    ASSERT_EQ(list.Count(), 2); // the issued certificate lived in the list only
    TKzCertificate* mine = list.GetCertificate(0)->GetSubject()->GetValue(u"CN") == u"mine"
                               ? list.GetCertificate(0)
                               : list.GetCertificate(1);
    EXPECT_TRUE(mine->HasAssociatedPrivateKey());
    EXPECT_NE(ErrorOf([&] { mine->GetPrivateKey(); }).find("NTE_BAD_KEY_STATE"), std::string::npos);
    // It still signs.
    LongWord size = 0;
    TKzCryptBuffer signedBlob = again.SignMessage("m", 1, mine, size, "1.3.14.3.2.26", false);
    EXPECT_GT(size, 0u);
}

TEST_F(CreationTest, AClosedStoreMakesNothing)
{
    TKzMemoryCertStore memory(nullptr);
    TKzSystemCertStore system(nullptr);
    const char* const closedList = "The GetCertificates can only be determined when the CertStore is active!";
    EXPECT_EQ(ErrorOf([&] { memory.CreateSelfSignedCertificate(Subject({u"CN=x"}), FFrom, FTo, 1024); }),
              closedList);
    EXPECT_EQ(ErrorOf([&] { system.CreateSelfSignedCertificate(Subject({u"CN=x"}), FFrom, FTo, 1024); }),
              "The AddCertificate can only be executed when the CertStore is active!");
    EXPECT_EQ(ErrorOf([&] { memory.CreateRootCertificate(1, Subject({u"CN=x"}), FFrom, FTo, 1024); }),
              closedList);
    TBytesStream request, key;
    EXPECT_EQ(
        ErrorOf([&] { memory.CreateCertificateRequest(Subject({u"CN=x"}), request, key, kePEM, 1024); }),
        closedList);
    EXPECT_EQ(request.GetSize(), 0);
}

} // namespace kz::capi::test
