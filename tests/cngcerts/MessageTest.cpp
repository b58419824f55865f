// Signed, detached and enveloped messages crossing with the openssl command.
#include "Support.h"

#include <uKzWinCrypt.h>

#include <kz/rtl/DateTime.h>
#include <kz/rtl/Streams.h>

namespace kz::cng::test {
namespace {

// The callers pass literals, whose temporary string dies with the full expression while the result
// is often used later, so the result must not point into `s`.
TKzBytes Bytes(const std::string& s)
{
    return TKzBytes::Create(s.data(), s.size());
}

// Goes from the library to openssl, through the library alone, then from openssl to the library.
// Times are counted in days, so the tolerance 2.0 / 24 / 60 for the signing time is two minutes.
TEST_F(CertTest, SignedMessagesCrossBothWays)
{
    Ref<IKzCertificate> signer = SelfSigned("signer.example");
    const TKzBytes content = Bytes("the signed text");
    // The last argument `false` puts the content inside the message, which is why both
    // verifications below need nothing but the blob.
    const TKzBytes blob = Store->SignMessage(content, signer, calgSHA256, false);
    WriteBytes(Path("ours.p7s"), blob);
    // `-noverify` skips the chain check, which a self-signed certificate unknown to openssl would
    // not pass; the signature itself is still checked. Dropping stderr keeps openssl's status line
    // out of the compared text.
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in " + Path("ours.p7s") + " 2>/dev/null"),
              "the signed text");

    std::vector<Ref<IKzCertificate>> signers;
    EXPECT_EQ(Store->VerifyMessage(blob, signers).ToAnsi(), "the signed text");
    ASSERT_EQ(signers.size(), 1u);
    EXPECT_EQ(Hex(signers[0]->GetThumbPrint()), Hex(signer->GetThumbPrint()));
    // The signing time is now, in UTC.
    EXPECT_NEAR(Store->VerifyMessageTimeStamp(blob), NowUTC(), 2.0 / 24 / 60);
    // Bytes that are no signed message answer 0 here instead of throwing.
    EXPECT_EQ(Store->VerifyMessageTimeStamp(content), 0);

    WriteFile(Path("text.txt"), "signed by openssl");
    int status = 0;
    // `-nodetach` makes openssl embed the text, and `-binary` stops it from converting line ends
    // before it signs. The exit status is asserted first, so that a failure of openssl is not
    // mistaken for one of VerifyMessage.
    Shell("openssl cms -sign -nodetach -binary -outform DER -in " + Path("text.txt") + " -signer " +
              SavePem(signer, "s.pem") + " -inkey " + SaveKeyPem(signer, "s.key") + " -out " +
              Path("theirs.p7s"),
          &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Store->VerifyMessage(BytesOfFile(Path("theirs.p7s"))).ToAnsi(), "signed by openssl");
}

TEST_F(CertTest, DetachedSignatures)
{
    // 384 bits give an EC key, unlike the RSA key that SelfSigned makes when no size is passed.
    Ref<IKzCertificate> signer = SelfSigned("detached.example", 384);
    const TKzBytes content = Bytes("detached content");
    const TKzBytes signature = Store->SignMessage(content, signer, calgSHA384, true);
    EXPECT_TRUE(Store->VerifyDetachedMessageSignature(content, signature));
    // The altered text has the same 16 bytes in length as the signed one, so only a check of the
    // content's digest can tell them apart.
    EXPECT_FALSE(Store->VerifyDetachedMessageSignature(Bytes("altered content!"), signature));
    // Signatures that cannot be read answer False at once.
    EXPECT_FALSE(Store->VerifyDetachedMessageSignature(content, Bytes("not a signature")));
    EXPECT_FALSE(Store->VerifyDetachedMessageSignature(content, content));

    WriteBytes(Path("sig.p7s"), signature);
    WriteFile(Path("content.txt"), "detached content");
    int status = 0;
    // The signature file holds no content, so openssl takes it from `-content`. Only the exit
    // status counts, hence both output streams are dropped.
    Shell("openssl cms -verify -noverify -binary -inform DER -in " + Path("sig.p7s") + " -content " +
              Path("content.txt") + " >/dev/null 2>&1",
          &status);
    EXPECT_EQ(status, 0);
    // openssl signs with an RSA key: it cannot read the CNG blob of an EC key.
    Ref<IKzCertificate> rsa = SelfSigned("detached-rsa.example");
    // Without `-nodetach` openssl leaves the content out of the message, which makes this
    // signature a detached one.
    Shell("openssl cms -sign -binary -outform DER -in " + Path("content.txt") + " -signer " +
              SavePem(rsa, "s.pem") + " -inkey " + SaveKeyPem(rsa, "s.key") + " -out " + Path("theirs.p7s"),
          &status);
    std::vector<Ref<IKzCertificate>> signers;
    EXPECT_TRUE(Store->VerifyDetachedMessageSignature(content, BytesOfFile(Path("theirs.p7s")), signers));
    EXPECT_EQ(signers.size(), 1u);
}

TEST_F(CertTest, MessageErrors)
{
    Ref<IKzCertificate> signer = SelfSigned("errors.example");
    // calgAES is a cipher, not a hash, so signing is refused with the store's own text.
    EXPECT_EQ(ErrorOf([&] { Store->SignMessage(Bytes("x"), signer, calgAES, false); }),
              "The specified hash algorithm is not supported by the SignMessage!");
    // A message of another type gets the store's own text; bytes that are no message keep the
    // system's error.
    const TKzBytes enveloped = Store->EncryptMessage(Bytes("sealed"), calgAES256, {signer});
    // Stays empty if nothing is thrown, so the comparison below fails in that case too; an
    // exception of another type leaves the test and fails it.
    std::string error;
    try {
        Store->VerifyMessage(enveloped);
    } catch (const EKzCRYPT_INVALID_MSG_TYPE& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "The verification failed. Please check if the source is valid!");
    EXPECT_THROW(Store->VerifyMessage(Bytes("0123456789 is no message")), EKzCryptException);
}

TEST_F(CertTest, EnvelopedMessagesCrossBothWays)
{
    Ref<IKzCertificate> recipient = SelfSigned("recipient.example");
    const std::string certPem = SavePem(recipient, "r.pem"), keyPem = SaveKeyPem(recipient, "r.key");
    // Each algorithm is checked in both readers: openssl opens the blob with the exported key,
    // then the store opens it with the key it finds itself.
    for (TKzCryptAlgorithm algorithm : {calgAES256, calgAES128, calg3DES}) {
        const TKzBytes blob = Store->EncryptMessage(Bytes("for your eyes"), algorithm, {recipient});
        WriteBytes(Path("ours.p7m"), blob);
        // Here stderr joins the output, so that openssl's error text shows up in the failed
        // comparison.
        EXPECT_EQ(Shell("openssl cms -decrypt -inform DER -in " + Path("ours.p7m") + " -recip " + certPem +
                        " -inkey " + keyPem + " 2>&1"),
                  "for your eyes")
            << algorithm;
        // Filled by DecryptMessage with the certificate whose key opened the message; the
        // assertion guards the dereference after it.
        Ref<IKzCertificate> used;
        EXPECT_EQ(Store->DecryptMessage(blob, used).ToAnsi(), "for your eyes");
        ASSERT_TRUE(used);
        EXPECT_EQ(Hex(used->GetThumbPrint()), Hex(recipient->GetThumbPrint()));
    }
    // The OID is rsaEncryption from PKCS #1 and names the way the content key is encrypted for the
    // recipient, in place of the default used in the loop.
    const TKzBytes keyTrans =
        Store->EncryptMessage(Bytes("key transport"), calgAES256, {recipient}, "1.2.840.113549.1.1.1");
    WriteBytes(Path("kt.p7m"), keyTrans);
    EXPECT_EQ(Shell("openssl cms -decrypt -inform DER -in " + Path("kt.p7m") + " -recip " + certPem +
                    " -inkey " + keyPem + " 2>&1"),
              "key transport");
}

TEST_F(CertTest, RecipientsOfADecodedMessage)
{
    Ref<IKzCertificate> first = SelfSigned("first.example"), second = SelfSigned("second.example");
    TKzCryptMessage message;
    // Two recipients give 2 as the result.
    ASSERT_EQ(
        TKzNCrypt::GetCryptMessage(Store->EncryptMessage(Bytes("two"), calgAES256, {first, second}), message),
        2);
    // The index counts from 0 and follows the order of the list given to EncryptMessage, so 1 is
    // `second`. Its certificate is self-signed, hence the issuer's CN equals its own.
    Ref<IKzCertificateInfo> info = message.GetRecipientCertInfo(1);
    EXPECT_EQ(Hex(info->GetSerialNumber()), Hex(second->GetSerialNumber()));
    EXPECT_EQ(info->GetIssuer().Value(u"CN"), u"second.example");
    TKzCryptMessage signedMessage(Store->SignMessage(Bytes("x"), first, calgSHA256, false));
    EXPECT_EQ(ErrorOf([&] { signedMessage.GetRecipientCertInfo(0); }), "Not an enveloped message");
}

TEST_F(CertTest, StreamedDecryptionOfAnOpensslMessage)
{
    Ref<IKzCertificate> recipient = SelfSigned("stream.example");
    // 3 * 1048576 + 12345 is 3158073 bytes: several megabytes, and no multiple of the 16-byte AES
    // block, so the last block is a partial one with padding.
    std::string big(3 * 1048576 + 12345, '\0');
    // `i * 7` alone repeats every 256 bytes; `i / 4096` shifts each 4096-byte block by one more.
    // Byte 0 is 0 and byte 4096 is 28672 + 1, which is 1 modulo 256, so a neighbouring block that
    // is lost, doubled or swapped shows up.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4096);
    WriteFile(Path("big.bin"), big);
    int status = 0;
    // `-stream` makes openssl write the content in pieces with indefinite lengths, so the reader
    // cannot learn the total size from the header.
    Shell("openssl cms -encrypt -binary -stream -aes-256-cbc -outform DER -in " + Path("big.bin") + " -out " +
              Path("big.p7m") + " " + SavePem(recipient, "r.pem"),
          &status);
    ASSERT_EQ(status, 0);
    TFileStream source(FromUtf8(Path("big.p7m")), fmOpenRead);
    TMemoryStream dest;
    Ref<IKzCertificate> used = Store->DecryptMessage(source, dest);
    // Must stop the test on a mismatch, because the next line reads `big.size()` bytes from the
    // stream's memory.
    ASSERT_EQ(static_cast<std::size_t>(dest.GetSize()), big.size());
    // Comparing to `true` makes a failure print a bool instead of two strings of three megabytes.
    EXPECT_EQ(std::string(static_cast<const char*>(dest.GetMemory()), big.size()) == big, true);
    EXPECT_EQ(Hex(used->GetThumbPrint()), Hex(recipient->GetThumbPrint()));

    // A store without the recipient cannot open it.
    Ref<IKzMemoryCertStore> other = TKzNCrypt::OpenCertStore();
    // A new stream starts at the beginning of the file; `source` has already been read.
    TFileStream again(FromUtf8(Path("big.p7m")), fmOpenRead);
    TMemoryStream nowhere;
    EXPECT_EQ(ErrorOf([&] { other->DecryptMessage(again, nowhere); }),
              "Failed to get the Recipients Certificate needed to decrypt the message");
}

TEST_F(CertTest, RawSignaturesOfAHash)
{
    Ref<IKzCertificate> cert = SelfSigned("raw.example");
    const TKzBytes data = Bytes("raw signed data");
    const TKzBytes signature = Store->CreateSignature(data, cert, calgSHA256);
    EXPECT_EQ(Hex(TKzNCrypt::CreateSignature(data, calgSHA256, cert)),
              Hex(signature)); // PKCS #1 is deterministic
    EXPECT_TRUE(Store->VerifySignature(data, signature, cert, calgSHA256));
    EXPECT_FALSE(Store->VerifySignature(Bytes("other data"), signature, cert, calgSHA256));
    WriteFile(Path("data.txt"), "raw signed data");
    WriteBytes(Path("data.sig"), signature);
    // `openssl dgst -verify` takes a public key, not a certificate, so the key is extracted first.
    Shell("openssl x509 -in " + SavePem(cert, "c.pem") + " -noout -pubkey > " + Path("pub.pem"));
    int status = 0;
    Shell("openssl dgst -sha256 -verify " + Path("pub.pem") + " -signature " + Path("data.sig") + " " +
              Path("data.txt") + " >/dev/null",
          &status);
    EXPECT_EQ(status, 0);
}

TEST_F(CertTest, SignWithKeyAndSignAndEncrypt)
{
    Ref<IKzCertificate> signer = SelfSigned("both.example");
    // The message names its signer by a key identifier and carries no certificate.
    const TKzBytes withKey = Store->SignMessageWithKey(Bytes("signed with the key"), signer, calgSHA256);
    WriteBytes(Path("withkey.p7s"), withKey);
    // Prints the structure of the message as text, without verifying it. The searched hex stops
    // after eight bytes because openssl's dump puts a dash, not a space, after the eighth byte of
    // a row.
    const std::string printed = Shell("openssl cms -cmsout -print -inform DER -in " + Path("withkey.p7s"));
    EXPECT_NE(printed.find("d.subjectKeyIdentifier"), std::string::npos) << printed;
    EXPECT_NE(printed.find("73 69 67 6e 65 64 20 77"), std::string::npos); // "signed w"

    Ref<IKzCertificate> recipient = SelfSigned("to.example");
    const TKzBytes both =
        Store->SignAndEncryptMessage(Bytes("signed and sealed"), signer, calgSHA256, calgAES256, {recipient});
    // Decryption yields a complete signed message, not the text: the content is signed first and
    // the result sealed, so reading takes the two steps in reverse.
    const TKzBytes inner = Store->DecryptMessage(both);
    EXPECT_EQ(Store->VerifyMessage(inner).ToAnsi(), "signed and sealed");
}

} // namespace
} // namespace kz::cng::test
