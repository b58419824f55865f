// Signed and enveloped messages of the store components, crossing with the openssl command.
#include "Support.h"

namespace kz::capi::test {

namespace {

const AnsiString kSHA256 = "2.16.840.1.101.3.4.2.1";

class MessageTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FAnn = MakeSelfSigned(Home(), "ann", "/CN=Ann", 2048);
        FBob = MakeSelfSigned(Home(), "bob", "/CN=Bob", 2048);
        Shell("openssl pkcs12 -export -in '" + FAnn.CertPath + "' -inkey '" + FAnn.KeyPath +
              "' -passout pass:pw -out '" + Path("ann.pfx") + "'");
        FStore.ImportFromPFX(FromUtf8(Path("ann.pfx")), u"pw", TKzPFXImportOptions{});
        FAnnCert = FStore.GetCertificates().GetCertificate(0);
    }
    std::string Bytes(const TKzCryptBuffer& buffer, LongWord size)
    {
        return std::string(reinterpret_cast<const char*>(buffer.get()), size);
    }
    TBytesStream StreamOf(const std::string& bytes)
    {
        return TBytesStream(TBytes(bytes.begin(), bytes.end()));
    }

    TTestCert FAnn, FBob;
    TKzMemoryCertStore FStore{nullptr};
    TKzCertificate* FAnnCert = nullptr;
};

} // namespace

TEST_F(MessageTest, SignedMessagesCrossWithOpenssl)
{
    LongWord size = 0;
    TKzCryptBuffer attached = FStore.SignMessage("hello", 5, FAnnCert, size, kSHA256, false);
    WriteText(Path("attached.p7"), Bytes(attached, size));
    EXPECT_EQ(
        Shell("openssl cms -verify -noverify -inform DER -in '" + Path("attached.p7") + "' 2>/dev/null"),
        "hello");
    EXPECT_NE(
        Shell("openssl cms -cmsout -print -inform DER -in '" + Path("attached.p7") + "'").find("signingTime"),
        std::string::npos);

    TKzCryptBuffer detached = FStore.SignMessage("hello", 5, FAnnCert, size, kSHA256, true);
    WriteText(Path("detached.p7"), Bytes(detached, size));
    WriteText(Path("content.txt"), "hello");
    int status = 0;
    Shell("openssl cms -verify -noverify -binary -inform DER -in '" + Path("detached.p7") + "' -content '" +
              Path("content.txt") + "' >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(FStore.VerifyDetachedMessageSignature("hello", 5, detached.get(), size, nullptr));
    EXPECT_FALSE(FStore.VerifyDetachedMessageSignature("hellO", 5, detached.get(), size, nullptr));
    EXPECT_FALSE(FStore.VerifyDetachedMessageSignature("hello", 5, "junk", 4, nullptr));
}

TEST_F(MessageTest, VerifyingReadsOpensslsMessagesAndNamesEverySigner)
{
    Shell("printf 'two signers' > '" + Path("in.txt") +
          "'; openssl cms -sign -binary -nodetach -md sha256 -in '" + Path("in.txt") + "' -signer '" +
          FAnn.CertPath + "' -inkey '" + FAnn.KeyPath + "' -signer '" + FBob.CertPath + "' -inkey '" +
          FBob.KeyPath + "' -outform DER -out '" + Path("two.p7") + "'");
    TBytesStream message = StreamOf(ReadText(Path("two.p7")));
    TMemoryStream content;
    TKzCertificateList signers;
    FStore.VerifyMessage(message, content, &signers);
    EXPECT_EQ(std::string(static_cast<const char*>(content.GetMemory()),
                          static_cast<std::size_t>(content.GetSize())),
              "two signers");
    ASSERT_EQ(signers.Count(), 2);
    EXPECT_EQ(signers.GetCertificate(0)->GetSubject()->GetValue(u"CN"), u"Ann");
    EXPECT_EQ(signers.GetCertificate(1)->GetSubject()->GetValue(u"CN"), u"Bob");

    // Text forms: what SignMessage gives as Base64 reads back as the same text.
    AnsiString signedText =
        FStore.SignMessage(String(u"gr\u00fc\u00dfe"), FAnnCert, kSHA256, TKzBinEncoding::beBase64, false);
    EXPECT_EQ(FStore.VerifyMessage(signedText, TKzBinEncoding::beBase64, nullptr), u"gr\u00fc\u00dfe");

    LongWord size = 0;
    EXPECT_THROW(FStore.VerifyMessage("not a message", 13, size, nullptr), EKzCryptException);
}

TEST_F(MessageTest, ASignerCertificateOfNoStoreEncryptsAndDeletes)
{
    LongWord size = 0;
    TKzCryptBuffer signedBlob = FStore.SignMessage("x", 1, FAnnCert, size, kSHA256, false);
    TKzCertificateList signers;
    FStore.VerifyMessage(signedBlob.get(), size, size, &signers);
    ASSERT_EQ(signers.Count(), 1);
    TKzCertificate* storeless = signers.GetCertificate(0);
    ASSERT_EQ(storeless->GetStore(), nullptr);

    TKzCryptBuffer enveloped = FStore.EncryptMessage("abc", 3, deAES_128, {storeless}, size);
    TMemoryStream plain;
    FStore.DecryptMessage(enveloped.get(), size, plain, nullptr);
    EXPECT_EQ(
        std::string(static_cast<const char*>(plain.GetMemory()), static_cast<std::size_t>(plain.GetSize())),
        "abc");

    FStore.DeleteCertificate(storeless);
    EXPECT_EQ(FStore.GetCertificates().Count(), 0);
    EXPECT_EQ(signers.Count(), 1);
}

TEST_F(MessageTest, EnvelopedMessagesCrossWithOpenssl)
{
    LongWord size = 0;
    TKzCryptBuffer enveloped = FStore.EncryptMessage("abc", 3, deAES_256, {FAnnCert}, size);
    WriteText(Path("env.p7"), Bytes(enveloped, size));
    EXPECT_EQ(Shell("openssl cms -decrypt -inform DER -in '" + Path("env.p7") + "' -recip '" + FAnn.CertPath +
                    "' -inkey '" + FAnn.KeyPath + "' 2>/dev/null"),
              "abc");

    Shell("printf 'from openssl' | openssl cms -encrypt -binary -aes256 -outform DER -out '" +
          Path("theirs.p7") + "' '" + FAnn.CertPath + "'");
    TBytesStream theirs = StreamOf(ReadText(Path("theirs.p7")));
    TMemoryStream plain;
    TKzCertificate* recipient = nullptr;
    FStore.DecryptMessage(theirs, plain, &recipient);
    EXPECT_EQ(
        std::string(static_cast<const char*>(plain.GetMemory()), static_cast<std::size_t>(plain.GetSize())),
        "from openssl");
    EXPECT_EQ(recipient, FAnnCert);

    for (TKzBinEncoding encoding : {TKzBinEncoding::beBase64, TKzBinEncoding::beHex}) {
        AnsiString text = FStore.EncryptMessage(String(u"abc"), deAES_256, {FAnnCert}, encoding);
        EXPECT_EQ(FStore.DecryptMessage(text, encoding, nullptr), u"abc");
    }

    TKzMemoryCertStore stranger(nullptr);
    stranger.SetActive(true);
    stranger.AddCertificate(FBob.CertPem);
    TBytesStream again = StreamOf(ReadText(Path("theirs.p7")));
    EXPECT_EQ(ErrorOf([&] { stranger.DecryptMessage(again, plain, nullptr); }),
              "Failed to get the Recipients Certificate needed to decrypt the message");
}

} // namespace kz::capi::test
