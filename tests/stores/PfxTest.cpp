// PFX files and PKCS #7 certificate bundles, crossing with the openssl command.
#include "Support.h"

#include <algorithm>

namespace kz::capi::test {

namespace {

// Moves certificates and keys into and out of a memory store as PFX and PKCS #7, with the openssl
// command writing the inputs and reading the outputs, so neither side is checked only against
// itself. SetUp makes three self-signed certificates on disk and opens a store holding Ann's
// without its key. The tests import over that store or export from it, and read its content
// through a sorted list of CN values. Ann's presence or absence then tells whether an import
// failed or replaced the content.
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
        // Carol comes in through -certfile and so without a key: an import of this file yields two
        // certificates but one private key. The password here must match the one given to
        // ImportFromPFX.
        Shell("openssl pkcs12 -export -in '" + FBob.CertPath + "' -inkey '" + FBob.KeyPath + "' -certfile '" +
              FCarol.CertPath + "' -passout pass:secret -out '" + Path("bob.pfx") + "'");
        std::string pfx = ReadText(Path("bob.pfx"));
        return TBytesStream(TBytes(pfx.begin(), pfx.end()));
    }
    // The list is fetched from the store on each call, so the result reflects an import made since
    // the last one. Sorting keeps the comparisons free of the order in which the store lists its
    // certificates.
    std::vector<String> Names()
    {
        std::vector<String> names;
        TKzCertificateList& list = FStore.GetCertificates();
        for (Integer i = 0; i < list.Count(); ++i)
            names.push_back(list.GetCertificate(i)->GetSubject()->GetValue(u"CN"));
        std::sort(names.begin(), names.end());
        return names;
    }

    /// Every operation that needs the certificate's key, on Bob's certificate imported alone.
    void ExpectEveryOperationWithTheKey(TKzPFXImportOptions AOptions);

    TTestCert FAnn, FBob, FCarol;
    TKzMemoryCertStore FStore{nullptr};
};

} // namespace

TEST_F(PfxTest, AnImportReplacesTheStoreOnlyWhenItSucceeds)
{
    TBytesStream pfx = BobsPfx();
    EXPECT_THROW(FStore.ImportFromPFX(pfx, u"wrong", TKzPFXImportOptions{}), EKzCryptException);
    EXPECT_EQ(Names(), std::vector<String>{u"Ann"});
    // An empty stream is refused with a different exception than a wrong password, before the
    // content is replaced.
    TBytesStream empty;
    EXPECT_THROW(FStore.ImportFromPFX(empty, u"secret", TKzPFXImportOptions{}), EAssertionFailed);
    EXPECT_EQ(Names(), std::vector<String>{u"Ann"});

    // The attempt with the wrong password may have moved the stream, so it is rewound for the
    // import to see the whole file.
    pfx.SetPosition(0);
    FStore.ImportFromPFX(pfx, u"secret", TKzPFXImportOptions{pioExportableKeys});
    // Ann is gone: the import replaces the content, where a merge would give three names.
    EXPECT_EQ(Names(), (std::vector<String>{u"Bob", u"Carol"}));

    // A key added after the import gets a container of the store's own.
    TKzCertificate* ann = FStore.AddCertificate(FAnn.CertPem, FAnn.KeyPem, true);
    EXPECT_TRUE(ann->HasAssociatedPrivateKey());
    EXPECT_EQ(ann->GetSubjectPrivateKey(), KeyBlobOf(FAnn.KeyPem));
}

TEST_F(PfxTest, AKeyImportedWithItsCertificateServesEveryOperation)
{
    // There is no -certfile here, so the PFX holds exactly one certificate and index 0 in the
    // helper can only be Bob's.
    Shell("openssl pkcs12 -export -in '" + FBob.CertPath + "' -inkey '" + FBob.KeyPath +
          "' -passout pass:secret -out '" + Path("bob-only.pfx") + "'");
    // The key persisted in the key storage by name, or held by handle for this process only.
    for (TKzPFXImportOptions options :
         {TKzPFXImportOptions{pioExportableKeys}, TKzPFXImportOptions{pioExportableKeys, pioNoPersistKey}}) {
        // Both option sets run through the same assertions; the trace tells which of them failed.
        SCOPED_TRACE(options.Contains(pioNoPersistKey) ? "not persisted" : "persisted");
        ExpectEveryOperationWithTheKey(options);
    }
}

void PfxTest::ExpectEveryOperationWithTheKey(TKzPFXImportOptions AOptions)
{
    TKzMemoryCertStore store(nullptr);
    // The store was never activated, yet GetCertificates works on the next line, which it refuses
    // on a closed store: the import leaves the store open.
    store.ImportFromPFX(FromUtf8(Path("bob-only.pfx")), u"secret", AOptions);
    ASSERT_EQ(store.GetCertificates().Count(), 1);
    TKzCertificate* bob = store.GetCertificates().GetCertificate(0);
    EXPECT_TRUE(bob->HasAssociatedPrivateKey());
    EXPECT_EQ(bob->GetPrivateKey(), KeyBlobOf(FBob.KeyPem));

    // The modulus identifies an RSA key whatever its file format, so the exported PEM and PFX can
    // be compared with the original without matching their encoding.
    const std::string modulus = Shell("openssl rsa -modulus -noout -in '" + FBob.KeyPath + "'");
    WriteText(Path("again.key"), bob->ExportPrivateKeyToPEM());
    EXPECT_EQ(Shell("openssl rsa -modulus -noout -in '" + Path("again.key") + "'"), modulus);
    bob->ExportToPFX(FromUtf8(Path("again.pfx")), u"pw", true);
    // With -nocerts only the key is passed down the pipe, so an equal modulus proves that the PFX
    // carried the private key and not just the certificate.
    EXPECT_EQ(Shell("openssl pkcs12 -in '" + Path("again.pfx") +
                    "' -passin pass:pw -nocerts -nodes 2>/dev/null | openssl rsa -modulus -noout"),
              modulus);

    // The final true asks for the byte order openssl verifies; false gives the same bytes
    // reversed.
    const AnsiString signature =
        store.CreateSignature(AnsiString("signed text"), bob, haSHA1, TKzBinEncoding::beHex, true);
    EXPECT_TRUE(OpensslVerifies(Home(), FBob, "signed text", signature));
    LongWord size = 0;
    // 8 is the byte count of "with key" without a terminator; size receives the length of the
    // resulting blob.
    TKzCryptBuffer signedBlob =
        store.SignMessageWithKey("with key", 8, bob, size, "1.3.14.3.2.26", "1.2.840.113549.1.1.1");
    WriteText(Path("with-key.p7"), std::string(reinterpret_cast<const char*>(signedBlob.get()), size));
    // -noverify skips only the check of the signer's certificate chain, which a self-signed Bob
    // would fail; the signature itself is still verified.
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in '" + Path("with-key.p7") +
                    "' -certfile '" + FBob.CertPath + "' 2>/dev/null"),
              "with key");

    TStringList subject;
    subject.Add(u"CN=Issued by Bob");
    TKzCertificate* issued =
        store.CreateCertificate(bob, 7, subject, NowUTC() - 1, NowUTC() + 30, 1024, String());
    WriteText(Path("issued.crt"), issued->ExportToPEM());
    // -partial_chain lets Bob's certificate end the chain although openssl has no further trust in
    // it. On success openssl prints the file's path followed by ": OK", hence the search for a
    // substring.
    EXPECT_NE(Shell("openssl verify -partial_chain -CAfile '" + FBob.CertPath + "' '" + Path("issued.crt") +
                    "' 2>&1")
                  .find(": OK"),
              std::string::npos);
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
    // The size is passed explicitly because a PFX is binary and may contain zero bytes.
    const std::string bytes(static_cast<const char*>(out.GetMemory()),
                            static_cast<std::size_t>(out.GetSize()));
    WriteText(Path("empty.pfx"), bytes);
    int status = 0;
    listed =
        Shell("openssl pkcs12 -in '" + Path("empty.pfx") + "' -passin pass:pw -nokeys 2>/dev/null", &status);
    // The status matters as much as the listing: an unreadable file would print no certificate
    // either.
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed.find("BEGIN CERTIFICATE"), std::string::npos);

    // A whole store exports without any keys, as above, but a single certificate that has none is
    // refused.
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
    // Input that does not parse must leave the earlier bundle in place, just as a failed PFX
    // import does.
    TBytesStream garbage(TBytes{1, 2, 3});
    EXPECT_THROW(FStore.ImportFromP7S(garbage), EKzCryptException);
    EXPECT_EQ(Names(), (std::vector<String>{u"Bob", u"Carol"}));
    TKzCertificate* ann = FStore.AddCertificate(FAnn.CertPem, FAnn.KeyPem, true);
    EXPECT_TRUE(ann->HasAssociatedPrivateKey());
}

} // namespace kz::capi::test
