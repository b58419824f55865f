// Signed and enveloped messages of the store components, crossing with the openssl command.
#include "Support.h"

#include <sstream>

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

TEST_F(MessageTest, LargeMessagesDecryptPieceByPiece)
{
    // Sizes around the 1 MiB pieces the source is fed in, in definite DER and in indefinite BER.
    for (std::size_t size : {std::size_t(3) << 20, (std::size_t(1) << 20) + 1, std::size_t(1) << 20}) {
        std::string content(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            content[i] = static_cast<char>('a' + (i * 7919) % 26);
        WriteText(Path("big.txt"), content);
        for (const char* form : {"", "-stream"}) {
            Shell("openssl cms -encrypt -binary -aes128 " + std::string(form) + " -outform DER -in '" +
                  Path("big.txt") + "' -out '" + Path("big.p7") + "' '" + FAnn.CertPath + "'");
            TFileStream source(FromUtf8(Path("big.p7")), fmOpenRead);
            TMemoryStream plain;
            FStore.DecryptMessage(source, plain, nullptr);
            EXPECT_EQ(static_cast<std::size_t>(plain.GetSize()), size) << form;
            EXPECT_TRUE(std::string(static_cast<const char*>(plain.GetMemory()),
                                    static_cast<std::size_t>(plain.GetSize())) == content)
                << size << " " << form;
        }
    }
}

TEST_F(MessageTest, AKeyEncryptionAlgorithmIsNamedForEveryRecipient)
{
    TKzMemoryCertStore closed(nullptr);
    TBytesStream source = StreamOf("for two");
    TMemoryStream enveloped;
    // The form with a key-encryption algorithm works on a closed store too.
    closed.EncryptMessage(source, enveloped, deAES_192, {FAnnCert, FAnnCert}, "1.2.840.113549.1.1.1");
    WriteText(Path("kek.p7"), std::string(static_cast<const char*>(enveloped.GetMemory()),
                                          static_cast<std::size_t>(enveloped.GetSize())));
    EXPECT_EQ(Shell("openssl cms -decrypt -inform DER -in '" + Path("kek.p7") + "' -recip '" + FAnn.CertPath +
                    "' -inkey '" + FAnn.KeyPath + "' 2>/dev/null"),
              "for two");
    std::string shown = Shell("openssl cms -cmsout -print -inform DER -in '" + Path("kek.p7") + "'");
    EXPECT_NE(shown.find("aes-192-cbc"), std::string::npos) << shown;
    Ref<IKzCryptMessage> message = GetCryptMessage(enveloped);
    EXPECT_EQ(message->GetMessageType(), mtEnveloped);
    EXPECT_EQ(message->RecipientCount(), 2u);
}

TEST_F(MessageTest, SignedAndEnvelopedInOneStep)
{
    LongWord size = 0;
    TKzCryptBuffer blob = FStore.SignAndEncryptMessage("both", 4, FAnnCert, kSHA256,
                                                       "2.16.840.1.101.3.4.1.42", {FAnnCert}, size);
    WriteText(Path("both.p7"), Bytes(blob, size));
    // The envelope holds a signed message of the content.
    Shell("openssl cms -decrypt -inform DER -in '" + Path("both.p7") + "' -recip '" + FAnn.CertPath +
          "' -inkey '" + FAnn.KeyPath + "' -out '" + Path("inner.p7") + "' 2>/dev/null");
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in '" + Path("inner.p7") + "' 2>/dev/null"),
              "both");
    Ref<IKzCryptMessage> message = GetCryptMessage(blob.get(), size);
    EXPECT_EQ(message->GetMessageType(), mtEnveloped);
}

TEST_F(MessageTest, TheSigningTimeIsReadBack)
{
    const TDateTime before = NowUTC();
    LongWord size = 0;
    TKzCryptBuffer blob = FStore.SignMessage("t", 1, FAnnCert, size, kSHA256, false);
    const TDateTime stamp = FStore.VerifyMessageTimeStamp(blob.get(), size, nullptr);
    EXPECT_GE(stamp, before - 2.0 / 86400);
    EXPECT_LE(stamp, NowUTC() + 2.0 / 86400);

    // Without the attribute, and for data that is no signed message, the answer is 0.
    WriteText(Path("t.txt"), "t");
    Shell("openssl cms -sign -noattr -binary -nodetach -outform DER -in '" + Path("t.txt") + "' -signer '" +
          FAnn.CertPath + "' -inkey '" + FAnn.KeyPath + "' -out '" + Path("noattr.p7") + "'");
    TBytesStream noAttributes = StreamOf(ReadText(Path("noattr.p7")));
    EXPECT_EQ(FStore.VerifyMessageTimeStamp(noAttributes, nullptr), 0);
    EXPECT_EQ(FStore.VerifyMessageTimeStamp("not signed", 10, nullptr), 0);
}

TEST_F(MessageTest, DecodedMessagesNameTheirRecipients)
{
    Shell("printf 'two' | openssl cms -encrypt -binary -aes128 -outform PEM -out '" + Path("two.pem") +
          "' '" + FAnn.CertPath + "' '" + FBob.CertPath + "'");
    std::string pem = ReadText(Path("two.pem"));
    std::string body;
    std::istringstream lines(pem);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("-----", 0) != 0) body += line + "\r\n";
    Ref<IKzCryptMessage> message = GetCryptMessage(body, TKzBinEncoding::beBase64);
    EXPECT_EQ(message->GetMessageType(), mtEnveloped);
    ASSERT_EQ(message->RecipientCount(), 2u);
    Ref<IKzCertInfo> second = message->GetRecipientCertInfo(1);
    EXPECT_EQ(second->GetIssuer()->GetValue(u"CN"), u"Bob");
    // openssl leaves out the zero byte that keeps a serial number with its top bit set positive.
    std::string serial = Hex(second->GetSerialNumber());
    if (serial.size() > 2 && serial.rfind("00", 0) == 0 && serial[2] >= '8') serial.erase(0, 2);
    EXPECT_EQ("serial=" + serial + "\n", Shell("openssl x509 -noout -serial -in '" + FBob.CertPath + "'"));

    LongWord size = 0;
    TKzCryptBuffer signedBlob = FStore.SignMessage("s", 1, FAnnCert, size, kSHA256, false);
    Ref<IKzCryptMessage> signedMessage = GetCryptMessage(signedBlob.get(), size);
    EXPECT_EQ(signedMessage->GetMessageType(), mtSigned);
    EXPECT_EQ(ErrorOf([&] { signedMessage->GetRecipientCertInfo(0); }), "Not an enveloped message");
    EXPECT_THROW(GetCryptMessage("junk", 4), EKzCryptException);
}

TEST_F(MessageTest, DamagedEnvelopesFailAndLoseNothing)
{
    LongWord size = 0;
    TKzCryptBuffer enveloped = FStore.EncryptMessage("abc", 3, deAES_256, {FAnnCert}, size);
    std::string whole = Bytes(enveloped, size);
    for (const std::string& damaged : {std::string("junk"), whole.substr(0, whole.size() - 5)}) {
        TMemoryStream plain;
        EXPECT_THROW(
            FStore.DecryptMessage(damaged.data(), static_cast<LongWord>(damaged.size()), plain, nullptr),
            EKzCryptException)
            << damaged.size();
    }
    ASSERT_EQ(FStore.GetCertificates().Count(), 1);
    TMemoryStream plain;
    FStore.DecryptMessage(whole.data(), static_cast<LongWord>(whole.size()), plain, nullptr);
    EXPECT_EQ(plain.GetSize(), 3);
}

} // namespace kz::capi::test
