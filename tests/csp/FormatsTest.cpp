// PEM, DER and PVK keys and big-endian signatures crossing to and from the openssl command.
#include "Support.h"

#include <uKzCryptUtils.h>

#include <fstream>
#include <iterator>

namespace kz::capi::test {
namespace {

// Moves keys and signatures to and from openssl through files in the test's home folder. File
// returns the full path, ready to be put into a command line.
class FormatsTest : public CspTest
{
protected:
    std::string File(const std::string& name, const TBytes& bytes)
    {
        return TempFile(Home(), name, bytes.data(), bytes.size());
    }
    std::string File(const std::string& name, const std::string& text)
    {
        return TempFile(Home(), name, text.data(), text.size());
    }
    std::string Path(const std::string& name) const { return Home() + "/" + name; }
    // A missing file reads as empty bytes and raises nothing, so a failed openssl command shows up
    // only when the result is checked or imported.
    TBytes Read(const std::string& name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        return TBytes(std::istreambuf_iterator<char>(in), {});
    }
    /// openssl's verdict on a big-endian SHA-256 signature of `data` with a public key file.
    bool OpensslVerifies(const std::string& publicKey, const std::string& data, const TBytes& signature)
    {
        // The names are fixed, so each call replaces the files of the one before, including a
        // `data` file that the test wrote itself.
        File("data", data);
        File("sig", signature);
        // Only the exact success line counts as a yes. A refused signature and a command that
        // could not run both give false.
        return Shell("openssl dgst -sha256 -verify " + publicKey + " -signature " + Path("sig") + " " +
                     Path("data")) == "Verified OK\n";
    }
};

TEST_F(FormatsTest, OurKeysAndSignaturesReadInOpenssl)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 1024);
    const AnsiString pem = pair->ExportPublicKeyToPEM();
    const std::string publicKey = File("pub.pem", pem);
    // 26 is the length of the footer with its CR LF, 24 + 2, so the text must end right after it
    // with nothing trailing.
    EXPECT_EQ(pem.rfind("-----END PUBLIC KEY-----\r\n"), pem.size() - 26);
    // Walks from one CR LF to the next and measures the text between. The 26-character header
    // gives next = 26, and the next line starts at 28.
    for (std::size_t at = 0, next; (next = pem.find("\r\n", at)) != std::string::npos; at = next + 2)
        EXPECT_LE(next - at, 64u);

    // The modulus: least significant byte first in the blob, most significant first in openssl's text.
    TBytes blob = pair->ExportPublicKey(kfCryptoAPI);
    // The modulus follows an 8-byte blob header and a 12-byte RSA header, which makes 20, and runs
    // to the end of the blob.
    TBytes modulus(blob.begin() + 20, blob.end());
    std::reverse(modulus.begin(), modulus.end());
    // openssl prints "Modulus=" and upper-case digits; lowering the whole line lets it be compared
    // with our hex.
    EXPECT_EQ(Lower(Shell("openssl rsa -pubin -in " + publicKey + " -noout -modulus")),
              "modulus=" + Hex(modulus) + "\n");

    const std::string privateDer = File("key.der", pair->ExportPrivateKey(kfDER, nullptr));
    EXPECT_EQ(Shell("openssl rsa -inform DER -in " + privateDer + " -check -noout"), "RSA key ok\n");
    // Both formats give the same DER bytes here. The PEM text comes from ExportPrivateKeyToPEM,
    // which the next step uses.
    EXPECT_EQ(pair->ExportPrivateKey(kfPEM, nullptr), pair->ExportPrivateKey(kfDER, nullptr));
    const std::string privatePem = File("key.pem", ToUtf8(pair->ExportPrivateKeyToPEM(nullptr)));
    EXPECT_EQ(Shell("openssl rsa -in " + privatePem + " -check -noout"), "RSA key ok\n");
    const std::string pvk = File("key.pvk", DERToPrivKey(pair->ExportPrivateKey(kfDER, nullptr), pkfPVK));
    // The error output is merged in, so a warning would break the comparison as well as a failed
    // check.
    EXPECT_EQ(Shell("openssl rsa -inform PVK -pvk-none -in " + pvk + " -check -noout 2>&1"), "RSA key ok\n");

    // No key is passed: the signature comes from the context's own pair, the one generated above,
    // whose public half openssl was given.
    const AnsiString signature =
        csp->SignAnsiString("judged outside", TKzBinEncoding::beHex, haSHA_256, boBigEndian, true);
    EXPECT_TRUE(OpensslVerifies(publicKey, "judged outside", FromHex(Lower(signature))));
    // One letter differs. This shows that the helper can also answer no, which gives the yes
    // before it its meaning.
    EXPECT_FALSE(OpensslVerifies(publicKey, "judged outsidE", FromHex(Lower(signature))));

    // RSA cipher text goes out least significant byte first; reversed, openssl decrypts it.
    LongWord size = 0;
    // The last argument turns OAEP off, which matches the PKCS #1 v1.5 padding that openssl
    // pkeyutl expects by default.
    TKzCryptBuffer cipher = csp->EncryptBuffer("sealed", 6, true, pair, size, false);
    TBytes reversed(cipher.get(), cipher.get() + size);
    std::reverse(reversed.begin(), reversed.end());
    const std::string sealed = File("sealed", reversed);
    EXPECT_EQ(Shell("openssl pkeyutl -decrypt -inkey " + privatePem + " -in " + sealed), "sealed");
}

// openssl makes one key and writes it in several encodings. Each is imported and compared with the
// first by its public part, then signatures are checked in both directions.
TEST_F(FormatsTest, OpensslKeysAndSignaturesReadInOurs)
{
    Shell("openssl genrsa -out " + Path("theirs.pem") + " 2048 2>/dev/null");
    Shell("openssl rsa -in " + Path("theirs.pem") + " -pubout -out " + Path("theirs.pub") + " 2>/dev/null");
    Shell("openssl rsa -in " + Path("theirs.pem") + " -pubout -outform DER -out " + Path("theirs.pub.der") +
          " 2>/dev/null");
    // The bare RSA public key, without the algorithm identifier that wraps it in the file before.
    // Both are imported below as kfDER, so the import has to tell the two structures apart.
    Shell("openssl rsa -in " + Path("theirs.pem") + " -RSAPublicKey_out -outform DER -out " +
          Path("theirs.rsa.der") + " 2>/dev/null");
    // -traditional writes the bare RSA private key and not the PKCS #8 wrapping.
    Shell("openssl rsa -in " + Path("theirs.pem") + " -traditional -outform DER -out " + Path("theirs.der") +
          " 2>/dev/null");
    Shell("openssl rsa -in " + Path("theirs.pem") + " -outform PVK -pvk-none -out " + Path("theirs.pvk") +
          " 2>/dev/null");
    const TBytes pemText = Read("theirs.pem");
    // Ends the test here if openssl made no key, so the imports below do not fail for an unrelated
    // reason.
    ASSERT_FALSE(pemText.empty());
    File("data", std::string("signed by openssl"));
    Shell("openssl dgst -sha256 -sign " + Path("theirs.pem") + " -out " + Path("theirs.sig") + " " +
          Path("data"));

    auto csp = OpenVerify();
    Ref<IKzCspKey> fromPem =
        csp->ImportPrivKey(FromUtf8(std::string(pemText.begin(), pemText.end())), {kiExportable}, nullptr);
    const TBytes publicBlob = fromPem->ExportPublicKey(kfCryptoAPI);
    std::vector<Ref<IKzCspKey>> keys;
    keys.push_back(csp->ImportPrivKey(Read("theirs.der"), kfDER, {}, nullptr));
    keys.push_back(csp->ImportKey(Read("theirs.pvk"), {}, nullptr));
    keys.push_back(csp->ImportPubKey(Read("theirs.pub.der"), kfDER));
    keys.push_back(csp->ImportPubKey(Read("theirs.rsa.der"), kfDER));
    for (const Ref<IKzCspKey>& key : keys) {
        // The same key, whatever the key-exchange or signature algorithm of the blob it came in.
        const TBytes blob = key->ExportPublicKey(kfCryptoAPI);
        // The sizes must agree before the ranges past the header are compared.
        ASSERT_EQ(blob.size(), publicBlob.size());
        // Starts after the 8-byte header that holds the algorithm; the bit length, the public
        // exponent and the modulus must be equal.
        EXPECT_EQ(TBytes(blob.begin() + 8, blob.end()), TBytes(publicBlob.begin() + 8, publicBlob.end()));
    }
    const TBytes pubText = Read("theirs.pub");
    Ref<IKzCspKey> fromPublicPem = csp->ImportPubKey(FromUtf8(std::string(pubText.begin(), pubText.end())));
    TBytes theirs = Read("theirs.sig");
    const String hex = FromUtf8(Hex(theirs));
    EXPECT_TRUE(csp->VerifyAnsiString("signed by openssl", hex, TKzBinEncoding::beHex, fromPublicPem,
                                      haSHA_256, boBigEndian));

    // The imported pair is the context's exchange pair: it signs, and openssl agrees.
    const AnsiString ours =
        csp->SignAnsiString("signed by us", TKzBinEncoding::beHex, haSHA_256, boBigEndian, true);
    // More private keys were imported after the first, but all are the same RSA key, so it does
    // not matter which import the context signs with.
    EXPECT_TRUE(OpensslVerifies(Path("theirs.pub"), "signed by us", FromHex(Lower(ours))));
    try {
        // Text without any PEM block must be reported with its own message and code, and not as a
        // failed decoding.
        csp->ImportPubKey(u"no key here");
        FAIL();
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(e.Message(), u"There is no PEM block that contains a public key!");
        EXPECT_EQ(e.ErrorCode(), static_cast<Integer>(0x80090003));
    }
}

} // namespace
} // namespace kz::capi::test
