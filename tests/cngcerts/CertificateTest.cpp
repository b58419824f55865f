// The fields and exports of one certificate, against what the openssl command reads.
#include "Support.h"

#include <kz/rtl/Streams.h>

#include <algorithm>
#include <cctype>

namespace kz::cng::test {
namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

TEST_F(CertTest, FieldsMatchWhatOpensslReads)
{
    Ref<IKzCertificate> cert = SelfSigned("fields.example");
    const std::string pem = SavePem(cert, "c.pem");
    int status = 0;
    const std::string text =
        Shell("openssl x509 -noout -subject -serial -fingerprint -sha1 -in " + pem, &status);
    ASSERT_EQ(status, 0) << text;

    EXPECT_EQ(cert->GetVersion(), V3);
    EXPECT_EQ(ToUtf8(cert->GetSubject().Value(u"CN")), "fields.example");
    EXPECT_EQ(ToUtf8(cert->GetIssuer().Value(u"CN")), "fields.example");
    // openssl leaves out the zero byte that keeps a serial number positive.
    std::string serial = ToUtf8(cert->GetSerialNumber().Encode(TKzBinEncoding::beHex));
    while (serial.rfind("00", 0) == 0 && serial.size() > 2)
        serial.erase(0, 2);
    EXPECT_NE(text.find("serial=" + serial + "\n"), std::string::npos) << text;
    std::string sha1 = Lower(ToUtf8(cert->GetThumbPrint().Encode(TKzBinEncoding::beHex)));
    std::string printed = Lower(text.substr(text.find("Fingerprint=") + 12));
    printed.erase(
        std::remove_if(printed.begin(), printed.end(), [](char c) { return c == ':' || c == '\n'; }),
        printed.end());
    EXPECT_EQ(printed, sha1);
    EXPECT_EQ(cert->GetSignatureAlgName(), u"sha256RSA");
    EXPECT_EQ(cert->GetSubjectPublicKeyAlgName(), u"RSA");
    // A CryptoAPI public-key blob of a 2048-bit key: 20 header bytes and the modulus.
    EXPECT_EQ(cert->GetSubjectPublicKey().GetSize(), 20u + 256u);
    EXPECT_EQ(cert->GetPublicKeyByteLen(), 256);
    EXPECT_EQ(SelfSigned("short.example", 1024)->GetPublicKeyByteLen(), 128);
    EXPECT_EQ(SelfSigned("long.example", 3072)->GetPublicKeyByteLen(), 384);
    EXPECT_LT(cert->GetValidFrom(), Now());
    EXPECT_GT(cert->GetValidTill(), Now() + 29);
    // The Base64 fingerprint loses its padding: 27 characters for 20 bytes.
    EXPECT_EQ(cert->GetFingerprint(calgSHA1, TKzBinEncoding::beBase64).size(), 27u);
    EXPECT_EQ(cert->GetFingerprint(calgSHA256).GetSize(), 32u);
}

TEST_F(CertTest, ExportsCrossWithOpenssl)
{
    Ref<IKzCertificate> cert = SelfSigned("exports.example");
    const std::string pem = ToUtf8(cert->ToPEM(expCert));
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----\r\n", 0), 0u);
    WriteFile(Path("c.pem"), pem);
    Shell("openssl x509 -in " + Path("c.pem") + " -outform DER -out " + Path("c.der"));
    EXPECT_EQ(Hex(BytesOfFile(Path("c.der"))), Hex(cert->ToBytes(expCert)));

    for (TKzCertificateEncoding encoding : {ceDER, cePEM}) {
        const std::string file = Path(encoding == ceDER ? "saved.der" : "saved.pem");
        cert->SaveToFile(FromUtf8(file), encoding);
        int status = 0;
        Shell("openssl x509 -noout -inform " + std::string(encoding == ceDER ? "DER" : "PEM") + " -in " +
                  file,
              &status);
        EXPECT_EQ(status, 0) << file;
    }
    // The private key that openssl reads belongs to the certificate.
    const std::string key = SaveKeyPem(cert, "k.pem");
    const std::string fromKey = Shell("openssl rsa -in " + key + " -pubout 2>/dev/null");
    const std::string fromCert = Shell("openssl x509 -in " + Path("c.pem") + " -noout -pubkey");
    EXPECT_EQ(fromKey, fromCert);
    EXPECT_EQ(cert->ToBytes(expPublicKey).GetSize(), cert->GetSubjectPublicKey().GetSize());
}

TEST_F(CertTest, FriendlyNameAndUsages)
{
    Ref<IKzCertificate> cert = SelfSigned("names.example");
    EXPECT_EQ(cert->GetFriendlyName(), u"");
    cert->SetFriendlyName(u"My ключ");
    EXPECT_EQ(cert->GetFriendlyName(), u"My ключ");
    TKzCertificateUsages usages;
    EXPECT_EQ(cert->GetUsages(usages), -1);
    ASSERT_EQ(usages.size(), 1u);
    EXPECT_EQ(usages[0].OID, "-1");
    EXPECT_EQ(cert->Usages(), u"<All>");
    TKzCertificateExtensions extensions{{}};
    EXPECT_EQ(cert->GetExtensions(extensions), 0);
    EXPECT_TRUE(extensions.empty());
    EXPECT_EQ(cert->GetSignature().GetSize(), 256u);
}

TEST_F(CertTest, ExtensionsOfAnOpensslCertificate)
{
    int status = 0;
    Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=ext -days 2 -keyout " + Path("k.pem") +
              " -out " + Path("c.pem") +
              " -addext subjectAltName=email:a@b.c -addext extendedKeyUsage=serverAuth,clientAuth" +
              " 2>/dev/null",
          &status);
    ASSERT_EQ(status, 0);
    Ref<IKzCertificate> cert = Store->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))));
    TKzCertificateExtensions extensions;
    const Integer n = cert->GetExtensions(extensions);
    ASSERT_EQ(n, static_cast<Integer>(extensions.size()));
    auto find = [&](const std::string& oid) {
        return std::find_if(extensions.begin(), extensions.end(), [&](auto& e) { return e.ObjectID == oid; });
    };
    auto names = find("2.5.29.17");
    ASSERT_NE(names, extensions.end());
    EXPECT_EQ(names->StrValue, u"a@b.c"); // 30 07 81 05 and the five letters
    EXPECT_FALSE(names->Critical);
    auto usage = find("2.5.29.37");
    ASSERT_NE(usage, extensions.end());
    EXPECT_EQ(usage->StrValue, u"ASN Encoded");
    TKzCertificateUsages usages;
    cert->GetUsages(usages);
    ASSERT_EQ(usages.size(), 2u);
    EXPECT_EQ(usages[0].OID, "1.3.6.1.5.5.7.3.1");
    EXPECT_EQ(cert->Usages(), usages[0].Name + u"," + usages[1].Name);
}

TEST_F(CertTest, PrivateKeyLookup)
{
    Ref<IKzCertificate> cert = SelfSigned("key.example");
    EXPECT_TRUE(cert->HasAssociatedPrivateKey());
    EXPECT_EQ(cert->GetPrivKey(true)->GetAlgorithm(), calgRSA);

    int status = 0;
    Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=nokey -days 2 -keyout " + Path("k.pem") +
              " -out " + Path("c.pem") + " 2>/dev/null",
          &status);
    Ref<IKzCertificate> bare = Store->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))));
    EXPECT_FALSE(bare->HasAssociatedPrivateKey());
    EXPECT_EQ(bare->GetPrivKey(false), nullptr);
    EXPECT_EQ(ErrorOf([&] { bare->GetPrivKey(true); }),
              "The certificate has no private key, or the private key could not be accessed.");
    EXPECT_NE(ErrorOf([&] { bare->ToPEM(expPrivateKey); }), "");
}

} // namespace
} // namespace kz::cng::test
