// Signed, detached and enveloped messages both ways with the openssl command, and a second process that
// signs with a certificate the first one put in "MY".

#include "CertSupport.h"

#include <kz/rtl/System.h>

#include <sys/wait.h>
#include <unistd.h>

namespace kz::cng::test {
namespace {

// Default digest for SignWith. The message carries its own algorithm identifiers, so the verifying
// helpers never name a digest.
constexpr char kSha256[] = "2.16.840.1.101.3.4.2.1";

// Gives each test a fresh self-signed key pair, held both as PEM files for openssl and as an
// imported store for the API calls. The parameter is the text that follows -newkey, so one run of
// the suite covers one kind of key.
class Messages : public DataFolders, public testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        const std::string key = GetParam();
        // The parameter is pasted in unquoted, which lets a value bring extra options, as the "ec
        // -pkeyopt ..." one does. printf adds no newline, so data.txt holds exactly the 11 bytes
        // of the text.
        ASSERT_TRUE(Shell(
            user_, "openssl req -x509 -newkey " + key +
                       " -nodes -keyout k.pem -subj /CN=signer "
                       "-days 3 -out c.pem && openssl pkcs12 -export -in c.pem -inkey k.pem -passout pass: "
                       "-out k.pfx && printf 'the message' > data.txt"));
        store_ = ImportPfxFile(user_ + "/k.pfx");
        ASSERT_NE(store_, nullptr);
        // Passing null as the previous context asks for the first certificate, and the PFX was
        // built from just one. The returned context belongs to the fixture until TearDown frees
        // it.
        signer_ = CertEnumCertificatesInStore(store_, nullptr);
        data_ = ReadFile(user_ + "/data.txt");
    }
    void TearDown() override
    {
        CertFreeCertificateContext(signer_);
        CertCloseStore(store_, 0);
    }
    // Calls CryptSignMessage twice, first with no buffer to learn the size, then to fill it. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    Bytes SignWith(PCCERT_CONTEXT signer, bool detached, const char* hash = kSha256)
    {
        PCCERT_CONTEXT certs[] = {signer};
        CRYPT_SIGN_MESSAGE_PARA para{};
        para.cbSize = sizeof para;
        para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
        para.pSigningCert = signer;
        para.HashAlgorithm.pszObjId = const_cast<char*>(hash);
        // Embeds the signer's certificate in the message. Verification here and in openssl is
        // given no separate signer certificate, so without this neither could find the public key.
        para.cMsgCert = 1;
        para.rgpMsgCert = certs;
        const uint8_t* pieces[] = {data_.data()};
        DWORD sizes[] = {static_cast<DWORD>(data_.size())};
        DWORD size = 0;
        EXPECT_TRUE(CryptSignMessage(&para, detached, 1, pieces, sizes, nullptr, &size));
        Bytes out(size);
        EXPECT_TRUE(CryptSignMessage(&para, detached, 1, pieces, sizes, out.data(), &size))
            << std::hex << kz::GetLastError();
        // The size may shrink on the second call, since a DER-encoded ECDSA signature varies in
        // length; the unused tail must not become part of the message.
        out.resize(size);
        return out;
    }
    static CRYPT_VERIFY_MESSAGE_PARA VerifyPara()
    {
        // The null callback leaves the signer's certificate to be looked up in the message itself.
        return {sizeof(CRYPT_VERIFY_MESSAGE_PARA), X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                nullptr};
    }
    // Returns false as soon as the sizing call fails, for example on a signer index that does not
    // exist, and then leaves content untouched. Tests read the last error straight after this
    // returns.
    bool VerifyAttached(const Bytes& message, Bytes* content = nullptr, DWORD index = 0)
    {
        CRYPT_VERIFY_MESSAGE_PARA para = VerifyPara();
        DWORD size = 0;
        if (!CryptVerifyMessageSignature(&para, index, message.data(), static_cast<DWORD>(message.size()),
                                         nullptr, &size, nullptr))
            return false;
        Bytes out(size);
        Context signer;
        const bool ok =
            CryptVerifyMessageSignature(&para, index, message.data(), static_cast<DWORD>(message.size()),
                                        out.data(), &size, signer.Out());
        // A failed verification may yield no signer, so null is accepted. Otherwise only the
        // encoded length is compared with the fixture's certificate.
        EXPECT_TRUE(signer.Get() == nullptr || signer.Get()->cbCertEncoded == signer_->cbCertEncoded);
        // Copied even when the second call failed, so callers must check the result before relying
        // on the content.
        if (content) *content = out;
        return ok;
    }
    bool VerifyDetached(const Bytes& signature, const Bytes& content)
    {
        CRYPT_VERIFY_MESSAGE_PARA para = VerifyPara();
        const uint8_t* pieces[] = {content.data()};
        DWORD sizes[] = {static_cast<DWORD>(content.size())};
        return CryptVerifyDetachedMessageSignature(
            &para, 0, signature.data(), static_cast<DWORD>(signature.size()), 1, pieces, sizes, nullptr);
    }

    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT signer_ = nullptr;
    Bytes data_;
};

TEST_P(Messages, SignedAndDetachedMessagesCrossWithOpenssl)
{
    WriteFile(user_ + "/ours.p7", SignWith(signer_, false, "1.2.840.113549.1.1.11"));
    WriteFile(user_ + "/ours-detached.p7", SignWith(signer_, true));
    // -noverify skips the chain check of the self-signed certificate only; the signature over the
    // content is still checked.
    EXPECT_TRUE(Shell(
        user_, "openssl cms -verify -inform DER -in ours.p7 -noverify -out out.txt && cmp out.txt data.txt"));
    EXPECT_TRUE(Shell(user_, "openssl cms -verify -binary -inform DER -in ours-detached.p7 -content data.txt "
                             "-noverify -out /dev/null"));

    // openssl signs detached by default, so -nodetach is what makes theirs.p7 carry the content.
    // Its SHA-384 digest differs from the SignWith default.
    ASSERT_TRUE(
        Shell(user_, "openssl cms -sign -binary -nodetach -md sha384 -in data.txt -signer c.pem -inkey k.pem "
                     "-outform DER -out theirs.p7 && openssl cms -sign -binary -in data.txt -signer c.pem "
                     "-inkey k.pem -outform DER -out theirs-detached.p7"));
    Bytes content;
    EXPECT_TRUE(VerifyAttached(ReadFile(user_ + "/theirs.p7"), &content));
    EXPECT_EQ(content, data_);
    EXPECT_TRUE(VerifyDetached(ReadFile(user_ + "/theirs-detached.p7"), data_));
    EXPECT_TRUE(VerifyDetached(ReadFile(user_ + "/ours-detached.p7"), data_));
    Bytes other = data_;
    // Changes one bit of the last byte, turning the final 'e' (0x65) into 'd' (0x64), while the
    // length stays the same.
    other.back() ^= 1;
    EXPECT_FALSE(VerifyDetached(ReadFile(user_ + "/ours-detached.p7"), other));
    EXPECT_FALSE(VerifyDetached(Bytes{0x30, 0x03, 0x02, 0x01}, data_)) << "an undecodable signature is False";
}

TEST_P(Messages, ATamperedMessageOrAMissingSignerFails)
{
    Bytes message = SignWith(signer_, false);
    EXPECT_EQ(CryptGetMessageSignerCount(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, message.data(),
                                         static_cast<DWORD>(message.size())),
              1);
    // Signers are numbered from 0, so with a single signer index 1 is already past the end.
    EXPECT_FALSE(VerifyAttached(message, nullptr, 1));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NO_SIGNER);
    // An attached message holds the content verbatim, so it can be found in the encoding. Flipping
    // a bit there turns 't' into 'u' and leaves all lengths intact: the message still decodes and
    // the failure has to come from the signature.
    const auto at = std::search(message.begin(), message.end(), data_.begin(), data_.end());
    ASSERT_NE(at, message.end());
    *at ^= 1;
    EXPECT_FALSE(VerifyAttached(message));
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(NTE_BAD_SIGNATURE));
    // Cuts the encoding short. The count is then -1, which differs from 0, a message without
    // signers.
    Bytes broken(message.begin(), message.begin() + 20);
    EXPECT_EQ(CryptGetMessageSignerCount(X509_ASN_ENCODING, broken.data(), static_cast<DWORD>(broken.size())),
              -1);
}

/// Enveloped messages carry their key by RSA key transport, so they run with the RSA key only.
class Envelopes : public Messages
{
};

TEST_P(Envelopes, EnvelopedMessagesCrossWithOpenssl)
{
    CRYPT_ENCRYPT_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.ContentEncryptionAlgorithm.pszObjId = const_cast<char*>("2.16.840.1.101.3.4.1.42");
    PCCERT_CONTEXT recipients[] = {signer_};
    DWORD size = 0;
    // Encrypting needs only the public key in the recipient's certificate; k.pem comes in when
    // openssl decrypts.
    ASSERT_TRUE(CryptEncryptMessage(&para, 1, recipients, data_.data(), static_cast<DWORD>(data_.size()),
                                    nullptr, &size));
    Bytes sealed(size);
    ASSERT_TRUE(CryptEncryptMessage(&para, 1, recipients, data_.data(), static_cast<DWORD>(data_.size()),
                                    sealed.data(), &size));
    sealed.resize(size);
    WriteFile(user_ + "/ours.p7e", sealed);
    EXPECT_TRUE(Shell(user_,
                      "openssl cms -decrypt -inform DER -in ours.p7e -inkey k.pem -recip c.pem -out d.txt && "
                      "cmp d.txt data.txt"));

    for (const char* cipher : {"-aes256", "-des3"}) {
        ASSERT_TRUE(Shell(user_, std::string("openssl cms -encrypt -binary ") + cipher +
                                     " -in data.txt -outform DER -out theirs.p7e c.pem"));
        Bytes theirs = ReadFile(user_ + "/theirs.p7e");
        // Decryption searches these stores for a certificate the message was encrypted to. store_
        // came from the PFX, so it has the matching private key. The cipher is not given here, as
        // the message names it.
        CRYPT_DECRYPT_MESSAGE_PARA decrypt{sizeof decrypt, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 1,
                                           &store_};
        DWORD plainSize = 0;
        ASSERT_TRUE(CryptDecryptMessage(&decrypt, theirs.data(), static_cast<DWORD>(theirs.size()), nullptr,
                                        &plainSize, nullptr))
            << cipher;
        Bytes plain(plainSize);
        Context exchange;
        ASSERT_TRUE(CryptDecryptMessage(&decrypt, theirs.data(), static_cast<DWORD>(theirs.size()),
                                        plain.data(), &plainSize, exchange.Out()));
        // Padding can make the first reported size too large: the 11 bytes of text fill 16 bytes
        // of ciphertext under either cipher. The second call sets the true length.
        plain.resize(plainSize);
        EXPECT_EQ(plain, data_);
        EXPECT_NE(exchange.Get(), nullptr);
    }
    // With no certificate to match the recipient, even the sizing call must fail, so no output
    // buffer is needed.
    HCERTSTORE empty = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    CRYPT_DECRYPT_MESSAGE_PARA none{sizeof none, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 1, &empty};
    EXPECT_FALSE(CryptDecryptMessage(&none, sealed.data(), static_cast<DWORD>(sealed.size()), nullptr, &size,
                                     nullptr));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NO_DECRYPT_CERT);
    CertCloseStore(empty, 0);
}

TEST_P(Messages, ASecondProcessSignsWithACertificateThisOnePutInMy)
{
    HCERTSTORE my = CertOpenSystemStoreW(0, u"MY");
    // CERT_STORE_ADD_NEW refuses a certificate that is already there, so the test depends on "MY"
    // not holding it yet.
    ASSERT_TRUE(CertAddCertificateContextToStore(my, signer_, CERT_STORE_ADD_NEW, nullptr));
    CertCloseStore(my, 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens the store by name and signs with the certificate found there, not with
        // the signer_ it inherited through fork.
        HCERTSTORE s = CertOpenSystemStoreW(0, u"MY");
        PCCERT_CONTEXT c =
            CertFindCertificateInStore(s, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, u"signer", nullptr);
        // The child's gtest failures are invisible to the parent, so the exit status carries them:
        // 2 for no certificate, 1 for a failed check in SignWith, 0 for success. _exit also keeps
        // the child from running TearDown and the remaining tests.
        if (c == nullptr) ::_exit(2);
        WriteFile(user_ + "/child.p7", SignWith(c, false));
        ::_exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Unlike the other checks, this one names c.pem as the trusted root instead of using
    // -noverify, so the chain must lead to the fixture's own certificate.
    EXPECT_TRUE(Shell(user_, "openssl cms -verify -inform DER -in child.p7 -CAfile c.pem -out out.txt && "
                             "cmp out.txt data.txt"));
}

TEST_P(Messages, ABlobSubjectGetsARealSignatureAndFilesAndTimeStampsAreNotSupported)
{
    SIGNER_BLOB_INFO blob{sizeof blob, nullptr, static_cast<DWORD>(data_.size()), data_.data(), u"blob"};
    // The choice value tells which union pointer is read, so it and the pointer set on the next
    // line must agree. The certificate and the file subject below follow the same pattern.
    SIGNER_SUBJECT_INFO subject{sizeof subject, nullptr, SIGNER_SUBJECT_BLOB, {}};
    subject.pSignerBlobInfo = &blob;
    SIGNER_CERT_STORE_INFO store{sizeof store, signer_, 0, store_};
    SIGNER_CERT cert{sizeof cert, SIGNER_CERT_STORE, {}, nullptr};
    cert.pCertStoreInfo = &store;
    SIGNER_SIGNATURE_INFO signature{sizeof signature, 0x800C, 0, nullptr, nullptr, nullptr};
    SIGNER_CONTEXT* context = nullptr;
    ASSERT_EQ(SignerSignEx(0, &subject, &cert, &signature, nullptr, nullptr, nullptr, nullptr, &context),
              S_OK);
    // The bytes are copied out first because the next call releases the context that owns them.
    const Bytes signed_(context->pbBlob, context->pbBlob + context->cbBlob);
    EXPECT_EQ(SignerFreeSignerContext(context), S_OK);
    EXPECT_TRUE(VerifyDetached(signed_, data_));
    WriteFile(user_ + "/blob.p7", signed_);
    EXPECT_TRUE(Shell(user_,
                      "openssl cms -verify -binary -inform DER -in blob.p7 -content data.txt -noverify "
                      "-out /dev/null"));

    // Only the time stamp address differs from the call that succeeded, so it alone accounts for
    // the refusal.
    EXPECT_EQ(SignerSignEx(0, &subject, &cert, &signature, nullptr, u"http://time.example", nullptr, nullptr,
                           &context),
              E_NOTSUPPORTED);
    SIGNER_FILE_INFO file{sizeof file, u"program.exe", nullptr};
    SIGNER_SUBJECT_INFO executable{sizeof executable, nullptr, SIGNER_SUBJECT_FILE, {}};
    executable.pSignerFileInfo = &file;
    EXPECT_EQ(SignerSignEx(0, &executable, &cert, &signature, nullptr, nullptr, nullptr, nullptr, &context),
              E_NOTSUPPORTED);
    EXPECT_EQ(SignerTimeStampEx(0, &subject, u"http://time.example", nullptr, nullptr, &context),
              E_NOTSUPPORTED);
    // context still held the freed pointer after the first signature, so null here shows that the
    // refused calls clear their output.
    EXPECT_EQ(context, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Keys, Messages, testing::Values("rsa:2048", "ec -pkeyopt ec_paramgen_curve:P-256"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // Test names allow no spaces or colons, so the raw values cannot
                             // serve. rfind with position 0 matches only at the start: "rsa:2048"
                             // gives 0 and "Rsa", the other value gives npos and "Ecdsa". A second
                             // EC value would produce a duplicate name.
                             return std::string(info.param).rfind("rsa", 0) == 0 ? "Rsa" : "Ecdsa";
                         });
INSTANTIATE_TEST_SUITE_P(Keys, Envelopes, testing::Values("rsa:2048"),
                         [](const testing::TestParamInfo<const char*>&) { return std::string("Rsa"); });

} // namespace
} // namespace kz::cng::test
