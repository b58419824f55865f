// Raw signatures by a certificate's key and a certificate checked against its issuer.
#include "Support.h"

#include <algorithm>

namespace kz::capi::test {

namespace {

// Checks signatures made with a certificate's key, both raw and as messages, and the validation of
// a certificate against its issuer. SetUp creates a root marked as a CA, a leaf issued by it and
// an open, empty memory store; each test then adds or imports just the certificates it needs. How
// many are in the store matters, since raw signatures are verified only while it holds a single
// one. The openssl command serves as the independent second party that verifies signatures and
// encrypts data.
class SignatureTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FRoot = MakeSelfSigned(Home(), "root", "/CN=Root", 2048, "-addext basicConstraints=critical,CA:true");
        FLeaf = MakeIssued(Home(), "leaf", "/CN=Leaf", FRoot);
        FStore.SetActive(true);
    }

    /// The certificate and its key as a PFX file under the password pw.
    std::string PfxOf(const TTestCert& cert)
    {
        // The PFX is written beside the certificate, under its path with ".pfx" appended.
        const std::string path = cert.CertPath + ".pfx";
        Shell("openssl pkcs12 -export -in '" + cert.CertPath + "' -inkey '" + cert.KeyPath +
              "' -passout pass:pw -out '" + path + "'");
        return path;
    }

    TTestCert FRoot, FLeaf;
    TKzMemoryCertStore FStore{nullptr};
};

} // namespace

TEST_F(SignatureTest, CertificatesAreCheckedAgainstTheirIssuer)
{
    // The -1 makes the certificate expired from the start, while its signature by the root stays
    // valid.
    TTestCert expired = MakeIssued(Home(), "expired", "/CN=Old", FRoot, -1);
    TTestCert other = MakeSelfSigned(Home(), "other", "/CN=Other");
    TKzCertificate* root = FStore.AddCertificate(FRoot.CertPem);
    TKzCertificate* leaf = FStore.AddCertificate(FLeaf.CertPem);
    TKzCertificate* old = FStore.AddCertificate(expired.CertPem);
    TKzCertificate* stranger = FStore.AddCertificate(other.CertPem);

    // The issuer has no revocation list: nothing says that any of them was revoked.
    EXPECT_EQ(FStore.VerifyCertificate(root, leaf), TKzCertVerificationResults{});
    // This overload returns the set of failed checks, and an empty set means success. The old
    // certificate reports only its expiry because the root did sign it; the stranger reports only
    // the signature because the leaf is still within its period.
    EXPECT_EQ(FStore.VerifyCertificate(root, old), TKzCertVerificationResults{vrExpired});
    EXPECT_EQ(FStore.VerifyCertificate(stranger, leaf), TKzCertVerificationResults{vrInvalidSignature});

    EXPECT_TRUE(FStore.VerifyCertificate(root, leaf, false, true, true));
    EXPECT_TRUE(FStore.VerifyCertificate(root, leaf, true, true, true));
    // This call and the next differ only in the last flag: with true the expired certificate
    // fails, with false it passes. That flag therefore governs the validity period, and the
    // stranger below fails without it because the signature is still checked.
    EXPECT_FALSE(FStore.VerifyCertificate(root, old, false, true, true));
    EXPECT_TRUE(FStore.VerifyCertificate(root, old, false, true, false));
    EXPECT_FALSE(FStore.VerifyCertificate(stranger, leaf, false, true, false));
}

TEST_F(SignatureTest, ACertificateOfNoStoreIsChecked)
{
    TKzCertificate* root = FStore.AddCertificate(FRoot.CertPem);
    TKzMemoryCertStore signer(nullptr);
    signer.ImportFromPFX(FromUtf8(PfxOf(FLeaf)), u"pw", TKzPFXImportOptions{});
    LongWord size = 0;
    // The leaf signs in a store of its own, so FStore knows only the root and must take the
    // signer's certificate from the message.
    TKzCryptBuffer blob =
        signer.SignMessage("x", 1, signer.GetCertificates().GetCertificate(0), size, "1.3.14.3.2.26", false);
    TKzCertificateList signers;
    FStore.VerifyMessage(blob.get(), size, size, &signers);
    // The checks below read index 0, so a wrong count has to end the test here.
    ASSERT_EQ(signers.Count(), 1);
    // Signers returned by VerifyMessage belong to no store, and VerifyCertificate must cope with
    // that for the subject it is given.
    ASSERT_EQ(signers.GetCertificate(0)->GetStore(), nullptr);
    EXPECT_TRUE(FStore.VerifyCertificate(root, signers.GetCertificate(0), false, true, true));
    EXPECT_EQ(FStore.VerifyCertificate(root, signers.GetCertificate(0)), TKzCertVerificationResults{});
}

TEST_F(SignatureTest, RawSignaturesCrossWithOpenssl)
{
    TKzCertificate* cert = FStore.AddCertificate(FLeaf.CertPem, FLeaf.KeyPem, true);
    AnsiString forward =
        FStore.CreateSignature(AnsiString("payload"), cert, haSHA1, TKzBinEncoding::beHex, true);
    EXPECT_TRUE(OpensslVerifies(Home(), FLeaf, "payload", forward));
    AnsiString backward =
        FStore.CreateSignature(AnsiString("payload"), cert, haSHA1, TKzBinEncoding::beHex, false);
    TBytes bytes = TKzNetEncoding::Hex().DecodeStringToBytes(FromUtf8(backward));
    // With false the bytes come in the opposite order, for example 03 02 01 for 01 02 03.
    // Reversing them must give the first signature exactly, which works because signing the same
    // text twice with this key yields the same bytes.
    std::reverse(bytes.begin(), bytes.end());
    EXPECT_EQ(Hex(bytes), Upper(forward));
}

TEST_F(SignatureTest, ACertificateWithoutKeyCannotSign)
{
    TKzCertificate* cert = FStore.AddCertificate(FLeaf.CertPem);
    EXPECT_EQ(
        ErrorOf([&] { FStore.CreateSignature(AnsiString("x"), cert, haSHA1, TKzBinEncoding::beHex, false); }),
        "You must first load a certificate which can be used to create the signature!");
}

TEST_F(SignatureTest, AKeyHeldByTheCertificateSignsAndOutlivesTheSignature)
{
    // A key that lives only in this process, and may not be exported, is held by the certificate,
    // not handed to the caller.
    FStore.ImportFromPFX(FromUtf8(PfxOf(FLeaf)), u"pw", TKzPFXImportOptions{pioNoPersistKey});
    TKzCertificate* cert = FStore.GetCertificates().GetCertificate(0);
    EXPECT_TRUE(cert->HasAssociatedPrivateKey());
    // Signing comes before decrypting on purpose: if CreateSignature released the key handle held
    // by the certificate, DecryptMessage below would have no key left to use.
    const AnsiString signature =
        FStore.CreateSignature(AnsiString("x"), cert, haSHA1, TKzBinEncoding::beHex, true);
    EXPECT_TRUE(OpensslVerifies(Home(), FLeaf, "x", signature));
    WriteText(Path("plain.txt"), "still here");
    // The file is encrypted to the leaf's certificate, so only the leaf's key opens it. -binary
    // keeps openssl from converting line endings, so the text returns unchanged.
    Shell("openssl cms -encrypt -aes128 -binary -outform DER -in '" + Path("plain.txt") + "' -out '" +
          Path("env.p7") + "' '" + FLeaf.CertPath + "'");
    TFileStream enveloped(FromUtf8(Path("env.p7")), fmOpenRead);
    TMemoryStream plain;
    FStore.DecryptMessage(enveloped, plain, nullptr);
    EXPECT_EQ(
        std::string(static_cast<const char*>(plain.GetMemory()), static_cast<std::size_t>(plain.GetSize())),
        "still here");
}

TEST_F(SignatureTest, SignaturesVerifyAgainstTheStoresOnlyCertificate)
{
    TKzCertificate* cert = FStore.AddCertificate(FLeaf.CertPem, FLeaf.KeyPem, true);
    for (TKzHashingAlgorithm hash : {haSHA1, haSHA_256, haSHA_512}) {
        AnsiString signature =
            FStore.CreateSignature(AnsiString("data"), cert, hash, TKzBinEncoding::beBase64, false);
        EXPECT_TRUE(
            FStore.VerifySignature(AnsiString("data"), signature, TKzBinEncoding::beBase64, cert, hash));
        // With no certificate given, the store's only one is used.
        EXPECT_TRUE(
            FStore.VerifySignature(AnsiString("data"), signature, TKzBinEncoding::beBase64, nullptr, hash));
        EXPECT_FALSE(
            FStore.VerifySignature(AnsiString("dat4"), signature, TKzBinEncoding::beBase64, cert, hash));
    }
    // Wide text is signed as its UTF-16 bytes.
    AnsiString wide = FStore.CreateSignature(String(u"d\u00e4ta"), cert, haSHA1, TKzBinEncoding::beHex, true);
    // The letters d, ä, t, a become 64 00 E4 00 74 00 61 00 in little-endian UTF-16. The length 8
    // is needed because the string would otherwise end at the first zero byte.
    EXPECT_TRUE(OpensslVerifies(Home(), FLeaf, std::string("d\0\xe4\0t\0a\0", 8), wide));
    AnsiString native =
        FStore.CreateSignature(String(u"d\u00e4ta"), cert, haSHA1, TKzBinEncoding::beHex, false);
    EXPECT_TRUE(
        FStore.VerifySignature(String(u"d\u00e4ta"), FromUtf8(native), TKzBinEncoding::beHex, cert, haSHA1));

    // Another certificate passed in does not make the store's one match.
    TKzMemoryCertStore other(nullptr);
    other.SetActive(true);
    // The stranger lives in a second store, so FStore still holds one certificate and the call
    // returns false instead of throwing.
    TKzCertificate* stranger = other.AddCertificate(FRoot.CertPem);
    AnsiString signature =
        FStore.CreateSignature(AnsiString("data"), cert, haSHA1, TKzBinEncoding::beHex, false);
    EXPECT_FALSE(
        FStore.VerifySignature(AnsiString("data"), signature, TKzBinEncoding::beHex, stranger, haSHA1));

    // A second certificate makes the store's choice ambiguous. Verification then throws, even
    // though the signer's own certificate is passed in and the signature is good.
    FStore.AddCertificate(FRoot.CertPem);
    EXPECT_EQ(ErrorOf([&] {
                  FStore.VerifySignature(AnsiString("data"), signature, TKzBinEncoding::beHex, cert, haSHA1);
              }),
              "You must first load a certificate which can be used to verfiy the signature!");
}

TEST_F(SignatureTest, MessagesSignedWithTheBareKeyCrossWithOpenssl)
{
    // The signer is named by its key identifier, which openssl finds in the certificate's extension.
    TKzCertificate* cert = FStore.AddCertificate(FRoot.CertPem, FRoot.KeyPem, true);
    LongWord size = 0;
    // The text is given as a pointer and its length without the terminator, 5 for "keyed".
    TKzCryptBuffer blob =
        FStore.SignMessageWithKey("keyed", 5, cert, size, "2.16.840.1.101.3.4.2.1", "1.2.840.113549.1.1.1");
    WriteText(Path("keyed.p7"), std::string(reinterpret_cast<const char*>(blob.get()), size));
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in '" + Path("keyed.p7") + "' -certfile '" +
                    FRoot.CertPath + "' 2>/dev/null"),
              "keyed");
    // The overload for wide text returns the message encoded as text, so it is decoded to DER
    // before openssl reads it.
    AnsiString text = FStore.SignMessageWithKey(String(u"w"), cert, "1.3.14.3.2.26", "1.2.840.113549.1.1.1",
                                                TKzBinEncoding::beBase64);
    TBytes der = TKzNetEncoding::Base64Ex().DecodeStringToBytes(FromUtf8(text));
    WriteText(Path("wide.p7"), std::string(der.begin(), der.end()));
    // Wide text is signed here as UTF-8 with a byte order mark: EF BB BF and then the one byte of
    // "w", four bytes in all. CreateSignature differs, as it signs the UTF-16 bytes without a
    // mark.
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in '" + Path("wide.p7") + "' -certfile '" +
                    FRoot.CertPath + "' 2>/dev/null"),
              "\xEF\xBB\xBFw");
}

} // namespace kz::capi::test
