// PFX files and PKCS #7 certificate bundles, crossing with the openssl command.
#include "Support.h"

#include <algorithm>

namespace kz::capi::test {

namespace {

class PfxTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FAnn = MakeSelfSigned(Home(), "ann", "/CN=Ann", 1024);
        FBob = MakeSelfSigned(Home(), "bob", "/CN=Bob", 1024);
        FCarol = MakeSelfSigned(Home(), "carol", "/CN=Carol", 1024);
        FStore.SetActive(true);
        FStore.AddCertificate(FAnn.CertPem);
    }
    /// Bob's certificate and key with Carol's certificate, as openssl writes a PFX.
    TBytesStream BobsPfx()
    {
        Shell("openssl pkcs12 -export -in '" + FBob.CertPath + "' -inkey '" + FBob.KeyPath + "' -certfile '" +
              FCarol.CertPath + "' -passout pass:secret -out '" + Path("bob.pfx") + "'");
        std::string pfx = ReadText(Path("bob.pfx"));
        return TBytesStream(TBytes(pfx.begin(), pfx.end()));
    }
    std::vector<String> Names()
    {
        std::vector<String> names;
        TKzCertificateList& list = FStore.GetCertificates();
        for (Integer i = 0; i < list.Count(); ++i)
            names.push_back(list.GetCertificate(i)->GetSubject()->GetValue(u"CN"));
        std::sort(names.begin(), names.end());
        return names;
    }

    TTestCert FAnn, FBob, FCarol;
    TKzMemoryCertStore FStore{nullptr};
};

} // namespace

TEST_F(PfxTest, AnImportReplacesTheStoreOnlyWhenItSucceeds)
{
    TBytesStream pfx = BobsPfx();
    EXPECT_THROW(FStore.ImportFromPFX(pfx, u"wrong", TKzPFXImportOptions{}), EKzCryptException);
    EXPECT_EQ(Names(), std::vector<String>{u"Ann"});
    TBytesStream empty;
    EXPECT_THROW(FStore.ImportFromPFX(empty, u"secret", TKzPFXImportOptions{}), EAssertionFailed);
    EXPECT_EQ(Names(), std::vector<String>{u"Ann"});

    pfx.SetPosition(0);
    FStore.ImportFromPFX(pfx, u"secret", TKzPFXImportOptions{pioExportableKeys});
    EXPECT_EQ(Names(), (std::vector<String>{u"Bob", u"Carol"}));

    // A key added after the import gets a container of the store's own.
    TKzCertificate* ann = FStore.AddCertificate(FAnn.CertPem, FAnn.KeyPem, true);
    EXPECT_TRUE(ann->HasAssociatedPrivateKey());
    EXPECT_EQ(ann->GetSubjectPrivateKey(), KeyBlobOf(FAnn.KeyPem));
}

TEST_F(PfxTest, StoresExportTheirCertificatesForOpenssl)
{
    FStore.AddCertificate(FBob.CertPem);
    const String file = FromUtf8(Path("out.pfx"));
    FStore.ExportToPFX(file, u"pw", false);
    std::string listed =
        Shell("openssl pkcs12 -in '" + Path("out.pfx") + "' -passin pass:pw -nokeys 2>/dev/null");
    EXPECT_NE(listed.find("CN = Ann"), std::string::npos) << listed;
    EXPECT_NE(listed.find("CN = Bob"), std::string::npos) << listed;

    TKzMemoryCertStore empty(nullptr);
    empty.SetActive(true);
    TMemoryStream out;
    empty.ExportToPFX(out, u"pw", false);
    const std::string bytes(static_cast<const char*>(out.GetMemory()),
                            static_cast<std::size_t>(out.GetSize()));
    WriteText(Path("empty.pfx"), bytes);
    int status = 0;
    listed =
        Shell("openssl pkcs12 -in '" + Path("empty.pfx") + "' -passin pass:pw -nokeys 2>/dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed.find("BEGIN CERTIFICATE"), std::string::npos);

    TKzCertificate* bare = FStore.GetCertificates().GetCertificate(0);
    TMemoryStream unused;
    EXPECT_EQ(ErrorOf([&] { bare->ExportToPFX(unused, u"pw", false); }), "There is no private key data!");
}

TEST_F(PfxTest, APkcs7BundleBecomesTheStore)
{
    Shell("openssl crl2pkcs7 -nocrl -certfile '" + FBob.CertPath + "' -certfile '" + FCarol.CertPath +
          "' -outform DER -out '" + Path("bundle.p7b") + "'");
    std::string p7 = ReadText(Path("bundle.p7b"));
    TBytesStream bundle(TBytes(p7.begin(), p7.end()));
    FStore.ImportFromP7S(bundle);
    EXPECT_EQ(Names(), (std::vector<String>{u"Bob", u"Carol"}));
    TBytesStream garbage(TBytes{1, 2, 3});
    EXPECT_THROW(FStore.ImportFromP7S(garbage), EKzCryptException);
    EXPECT_EQ(Names(), (std::vector<String>{u"Bob", u"Carol"}));
    TKzCertificate* ann = FStore.AddCertificate(FAnn.CertPem, FAnn.KeyPem, true);
    EXPECT_TRUE(ann->HasAssociatedPrivateKey());
}

} // namespace kz::capi::test
