// Certificates with keys from PEM and DER, and PFX files, crossing with the openssl command.
#include "Support.h"

#include <uKzWinCrypt.h>

#include <kz/rtl/Streams.h>

namespace kz::cng::test {
namespace {

Integer CountOf(IKzCertStore& store)
{
    Integer n = 0;
    Ref<IKzCertificateEnumerator> walk = store.GetEnumerator();
    while (walk->MoveNext())
        ++n;
    return n;
}

class ImportTest : public CertTest
{
protected:
    /// An RSA certificate and key made by openssl.
    void MakeOpensslPair(const std::string& cn)
    {
        int status = 0;
        Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=" + cn + " -days 2 -keyout " +
                  Path("k.pem") + " -out " + Path("c.pem") + " 2>/dev/null && openssl rsa -in " +
                  Path("k.pem") + " -out " + Path("rsa.pem") +
                  " -traditional 2>/dev/null && openssl x509 -in " + Path("c.pem") + " -outform DER -out " +
                  Path("c.der"),
              &status);
        ASSERT_EQ(status, 0);
    }
};

TEST_F(ImportTest, DerAndPemWithKeys)
{
    MakeOpensslPair("import.example");
    TFileStream der(FromUtf8(Path("c.der")), fmOpenRead);
    Ref<IKzCertificate> fromDer = Store->AddCertificate(der, true);
    EXPECT_EQ(Hex(fromDer->ToBytes(expCert)), Hex(BytesOfFile(Path("c.der"))));
    EXPECT_FALSE(fromDer->HasAssociatedPrivateKey());

    for (const std::string key : {"k.pem", "rsa.pem"}) {
        Ref<IKzCertificate> cert =
            Store->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))), FromUtf8(ReadFile(Path(key))), true);
        ASSERT_TRUE(cert->HasAssociatedPrivateKey()) << key;
        const TKzBytes blob = Store->SignMessage(TKzBytes::Create("abc", 3), cert, calgSHA256, false);
        WriteBytes(Path("s.p7s"), blob);
        EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in " + Path("s.p7s") + " 2>/dev/null"),
                  "abc");
    }
    EXPECT_EQ(CountOf(*Store), 1); // the same certificate each time
}

TEST_F(ImportTest, Utf16PemWithAnEcdsaKey)
{
    Ref<IKzCertificate> made = SelfSigned("p384.example", 384);
    const String pem = made->ToPEM(expCert) + made->GetPrivKey(true)->ToPEM(caktPrivate);
    EXPECT_NE(pem.find(u"ECDSA_P384 PRIVATE KEY"), String::npos);
    TMemoryStream utf16;
    const char16_t bom = 0xFEFF;
    utf16.WriteBuffer(&bom, 2);
    utf16.WriteBuffer(pem.data(), pem.size() * 2);
    utf16.SetPosition(0);
    Ref<IKzMemoryCertStore> other = TKzNCrypt::OpenCertStore();
    Ref<IKzCertificate> cert = other->AddCertificate(utf16, true);
    EXPECT_EQ(cert->GetPrivKey(true)->GetAlgorithm(), calgECDSA_P384);
    const TKzBytes signature = other->SignMessage(TKzBytes::Create("x", 1), cert, calgSHA384, true);
    EXPECT_TRUE(Store->VerifyDetachedMessageSignature(TKzBytes::Create("x", 1), signature));
}

TEST_F(ImportTest, EcKeysAsOpensslWritesThem)
{
    // The SEC 1 block that `openssl ecparam -genkey` writes, and the PKCS #8 form of the same key.
    const std::pair<const char*, TKzCryptAlgorithm> curves[] = {
        {"prime256v1", calgECDSA_P256}, {"secp384r1", calgECDSA_P384}, {"secp521r1", calgECDSA_P521}};
    for (const auto& [curve, algorithm] : curves) {
        int status = 0;
        Shell(std::string("openssl ecparam -name ") + curve + " -genkey -noout -out " + Path("ec.pem") +
                  " && openssl req -x509 -key " + Path("ec.pem") + " -subj /CN=ec -days 2 -out " +
                  Path("c.pem") + " && openssl pkcs8 -topk8 -nocrypt -in " + Path("ec.pem") + " -out " +
                  Path("p8.pem"),
              &status);
        ASSERT_EQ(status, 0);
        for (const char* key : {"ec.pem", "p8.pem"}) {
            SCOPED_TRACE(std::string(curve) + " " + key);
            Ref<IKzMemoryCertStore> store = TKzNCrypt::OpenCertStore();
            Ref<IKzCertificate> cert =
                store->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))), FromUtf8(ReadFile(Path(key))), true);
            ASSERT_TRUE(cert->HasAssociatedPrivateKey());
            EXPECT_EQ(cert->GetPrivKey(true)->GetAlgorithm(), algorithm);
            WriteBytes(Path("s.p7s"), store->SignMessage(TKzBytes::Create("ec", 2), cert, calgSHA256, false));
            EXPECT_EQ(
                Shell("openssl cms -verify -noverify -inform DER -in " + Path("s.p7s") + " 2>/dev/null"),
                "ec");
        }
    }
}

TEST_F(ImportTest, KeyExportFollowsTheFlag)
{
    MakeOpensslPair("export.example");
    const String certPem = FromUtf8(ReadFile(Path("c.pem"))), keyPem = FromUtf8(ReadFile(Path("k.pem")));
    Ref<IKzMemoryCertStore> locked = TKzNCrypt::OpenCertStore();
    Ref<IKzCertificate> cert = locked->AddCertificate(certPem, keyPem, false);
    EXPECT_THROW(cert->ToBytes(expPrivateKey), EKzNCryptException);
    EXPECT_FALSE(locked->SignMessage(TKzBytes::Create("x", 1), cert, calgSHA256, false).IsEmpty());
    Ref<IKzCertificate> open = Store->AddCertificate(certPem, keyPem, true);
    EXPECT_FALSE(open->ToBytes(expPrivateKey).IsEmpty());
}

TEST_F(ImportTest, MachineStoreKeysGoToTheMachineKeySet)
{
    MakeOpensslPair("machine.example");
    Ref<IKzSystemCertStore> machine = TKzNCrypt::OpenCertStore(u"LocalMachine", u"MY");
    Ref<IKzCertificate> cert =
        machine->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))), FromUtf8(ReadFile(Path("k.pem"))), true);
    EXPECT_TRUE(cert->GetPrivKey(true)->GetIsMachineKey());
    Ref<IKzNCryptKeyStore> machineKeys = TKzNCrypt::OpenKeyStore(u"", true);
    EXPECT_TRUE(machineKeys->FindKey(cert->GetPrivKey(true)->GetKeyName()));
    TKzDN dn;
    dn.Add(u"CN", u"made.machine");
    Ref<IKzCertificate> made = machine->CreateSelfSignedCertificate(dn, Days(-1), Days(2), 2048);
    EXPECT_TRUE(made->GetPrivKey(true)->GetIsMachineKey());

    // Opened afresh, the certificates still find their keys by the key-provider information.
    Ref<IKzSystemCertStore> reopened = TKzNCrypt::OpenCertStore(u"LocalMachine", u"MY");
    Ref<IKzCertificateEnumerator> walk = reopened->GetEnumerator();
    int withKeys = 0;
    while (walk->MoveNext())
        withKeys += walk->GetCurrent()->HasAssociatedPrivateKey() ? 1 : 0;
    EXPECT_EQ(withKeys, 2);
}

TEST_F(ImportTest, BadInputLeavesTheStoreAsItWas)
{
    MakeOpensslPair("bad.example");
    EXPECT_THROW(
        Store->AddCertificate(u"-----BEGIN CERTIFICATE-----\r\nAAAA\r\n-----END CERTIFICATE-----\r\n"),
        EKzCryptException);
    EXPECT_EQ(ErrorOf([&] {
                  Store->AddCertificate(
                      u"-----BEGIN PUBLIC KEY-----\r\nAAAA\r\n-----END PUBLIC KEY-----\r\n");
              }),
              "The PEM file contains no certificate data");
    TMemoryStream empty;
    EXPECT_EQ(ErrorOf([&] { Store->AddCertificate(empty, true); }), "No certificate data provided!");
    // A key that cannot be read adds no certificate either.
    EXPECT_NE(ErrorOf([&] {
                  Store->AddCertificate(
                      FromUtf8(ReadFile(Path("c.pem"))),
                      u"-----BEGIN RSA PRIVATE KEY-----\r\nAAAA\r\n-----END RSA PRIVATE KEY-----\r\n", true);
              }),
              "");
    EXPECT_EQ(CountOf(*Store), 0);
}

TEST_F(ImportTest, APfxWithItsChainBringsTheIssuersWithoutKeys)
{
    int status = 0;
    Shell(
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=ca -days 2 -keyout " + Path("ca.key") +
            " -out " + Path("ca.pem") +
            " 2>/dev/null && openssl req -newkey rsa:2048 -nodes -subj /CN=leaf -keyout " + Path("leaf.key") +
            " -out " + Path("leaf.csr") + " 2>/dev/null && openssl x509 -req -in " + Path("leaf.csr") +
            " -CA " + Path("ca.pem") + " -CAkey " + Path("ca.key") + " -set_serial 2 -days 2 -out " +
            Path("leaf.pem") + " 2>/dev/null && openssl pkcs12 -export -in " + Path("leaf.pem") + " -inkey " +
            Path("leaf.key") + " -certfile " + Path("ca.pem") + " -passout pass:pw -out " + Path("chain.pfx"),
        &status);
    ASSERT_EQ(status, 0);
    Store->ImportPFX(FromUtf8(Path("chain.pfx")), fmOpenRead, u"pw");
    ASSERT_EQ(CountOf(*Store), 2);
    Ref<IKzCertificateEnumerator> walk = Store->GetEnumerator();
    while (walk->MoveNext()) {
        Ref<IKzCertificate> cert = walk->GetCurrent();
        const bool leaf = cert->GetSubject().Value(u"CN") == u"leaf";
        EXPECT_EQ(cert->HasAssociatedPrivateKey(), leaf);
        if (!leaf) continue;
        WriteBytes(Path("s.p7s"), Store->SignMessage(TKzBytes::Create("chain", 5), cert, calgSHA256, false));
        EXPECT_EQ(Shell("openssl cms -verify -CAfile " + Path("ca.pem") + " -inform DER -in " +
                        Path("s.p7s") + " 2>/dev/null"),
                  "chain");
    }
}

TEST_F(ImportTest, PfxCrossesBothWays)
{
    MakeOpensslPair("pfx.example");
    int status = 0;
    Shell("openssl pkcs12 -export -in " + Path("c.pem") + " -inkey " + Path("k.pem") +
              " -passout pass:secret -out " + Path("theirs.pfx"),
          &status);
    ASSERT_EQ(status, 0);
    Store->ImportPFX(FromUtf8(Path("theirs.pfx")), fmOpenRead, u"secret");
    ASSERT_EQ(CountOf(*Store), 1);
    Ref<IKzCertificateEnumerator> walk = Store->GetEnumerator();
    walk->MoveNext();
    Ref<IKzCertificate> cert = walk->GetCurrent();
    ASSERT_TRUE(cert->HasAssociatedPrivateKey());
    EXPECT_FALSE(cert->GetPrivKey(true)->GetKeyName().empty()); // persisted under a name

    Store->ExportToPFX(FromUtf8(Path("ours.pfx")), u"other", true);
    const std::string info =
        Shell("openssl pkcs12 -in " + Path("ours.pfx") + " -passin pass:other -nodes 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(info.find("PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(info.find("CN = pfx.example"), std::string::npos) << info;

    Store->ExportToPFX(FromUtf8(Path("nokeys.pfx")), u"other", false);
    const std::string noKeys =
        Shell("openssl pkcs12 -in " + Path("nokeys.pfx") + " -passin pass:other -nodes 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(noKeys.find("PRIVATE KEY-----"), std::string::npos);
    EXPECT_NE(noKeys.find("BEGIN CERTIFICATE"), std::string::npos);
}

TEST_F(ImportTest, WrongPasswordAndFailedExport)
{
    MakeOpensslPair("wrong.example");
    int status = 0;
    Shell("openssl pkcs12 -export -in " + Path("c.pem") + " -inkey " + Path("k.pem") +
              " -passout pass:right -out " + Path("p.pfx"),
          &status);
    EXPECT_THROW(Store->ImportPFX(FromUtf8(Path("p.pfx")), fmOpenRead, u"wrong"), EKzCryptException);
    EXPECT_EQ(CountOf(*Store), 0);
    // A certificate without its key comes in without one.
    Shell("openssl pkcs12 -export -nokeys -in " + Path("c.pem") + " -passout pass:x -out " +
              Path("nokey.pfx"),
          &status);
    Store->ImportPFX(FromUtf8(Path("nokey.pfx")), fmOpenRead, u"x");
    ASSERT_EQ(CountOf(*Store), 1);
    Ref<IKzCertificateEnumerator> walk = Store->GetEnumerator();
    walk->MoveNext();
    EXPECT_FALSE(walk->GetCurrent()->HasAssociatedPrivateKey());

    // A PFX that cannot be made leaves the file that was there.
    Store->AddCertificate(FromUtf8(ReadFile(Path("c.pem"))), FromUtf8(ReadFile(Path("k.pem"))), false);
    WriteFile(Path("keep.pfx"), "earlier content");
    EXPECT_THROW(Store->ExportToPFX(FromUtf8(Path("keep.pfx")), u"p", true), EKzCryptException);
    EXPECT_EQ(ReadFile(Path("keep.pfx")), "earlier content");
}

} // namespace
} // namespace kz::cng::test
