// Key pairs, RSA encryption, signatures and key agreement through the facade, crossed with the openssl
// command both ways.
#include "Support.h"

#include <uKzBCrypt.h>
#include <uKzCryptUtils.h>

#include <gtest/gtest.h>

#include <functional>

using namespace kz;
using namespace kz::cng;
using namespace kz::test;

namespace {

std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

TKzBytes Sha(TKzCryptAlgorithm algorithm, const std::string& text)
{
    return TKzBCryptHashProvider::Hash(algorithm, u"")->HashString(text);
}

std::string Pem(const String& text)
{
    return ToUtf8(text);
}

// An INTEGER of a big-endian number, minimal.
TBytes DerInteger(TBytes n)
{
    while (n.size() > 1 && n[0] == 0 && n[1] < 0x80)
        n.erase(n.begin());
    if (n[0] >= 0x80) n.insert(n.begin(), 0);
    TBytes out{0x02, static_cast<Byte>(n.size())};
    out.insert(out.end(), n.begin(), n.end());
    return out;
}

// The DER signature of r then s of fixed width.
TBytes DerSignature(const TKzBytes& rs)
{
    TBytes all = Plain(rs);
    std::size_t half = all.size() / 2;
    TBytes r = DerInteger(TBytes(all.begin(), all.begin() + half)),
           s = DerInteger(TBytes(all.begin() + half, all.end()));
    TBytes out{0x30, static_cast<Byte>(r.size() + s.size())};
    out.insert(out.end(), r.begin(), r.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The P-256 SubjectPublicKeyInfo of an ECCPUBLICBLOB.
TBytes P256PublicDer(const TKzBytes& blob)
{
    TBytes der = FromHex("3059301306072a8648ce3d020106082a8648ce3d030107034200"
                         "04");
    der.insert(der.end(), blob.GetBuffer() + 8, blob.GetBuffer() + 8 + 64);
    return der;
}

} // namespace

TEST(KeyPair, RsaLimitsDefaultsAndSingleUse)
{
    auto rsa = TKzBCrypt::Cipher().RSA();
    auto key = rsa->GenerateKeyPair(0);
    EXPECT_EQ(key->GetKeyStrength(), 1024u);
    struct Case
    {
        Word Bits;
        const char* Message;
    };
    for (Case c :
         {Case{1000, "The provided keybit length must be a multiple of 64!"},
          Case{448, "512 bits is the minimum length!"}, Case{16448, "16384 bits is the maximum length!"}})
        EXPECT_TRUE(Contains(MessageOf([&] { rsa->GenerateKeyPair(c.Bits); }), c.Message)) << c.Bits;

    TKzBytes cipher = key->EncryptString(u"secret", true);
    EXPECT_TRUE(Contains(MessageOf([&] { key->DecryptBytes(cipher); }), "The key has been invalidated!"));
    EXPECT_FALSE(key->ExportPublicKeyToPEM().empty()); // exports work on a spent key
    auto again = rsa->ImportPrivateKey(key->ExportPrivateKey(cakfCNG), cakfCNG);
    EXPECT_EQ(again->DecryptString(cipher, true), u"secret");
    TMemoryStream in, out;
    in.WriteBuffer("x", 1);
    in.SetPosition(0);
    EXPECT_THROW(rsa->ImportPrivateKey(key->ExportPrivateKey(cakfCNG), cakfCNG)->DecryptStream(in, out),
                 EAssertionFailed);
}

TEST(KeyPair, RsaPemAndDerCrossWithOpenSsl)
{
    auto rsa = TKzBCrypt::Cipher().RSA();
    auto key = rsa->GenerateKeyPair(2048);
    TKzBytes pemBytes = key->ExportPrivateKey(cakfPEM);
    std::string pem = ToUtf8(pemBytes.ToString(true));
    EXPECT_EQ(pem.substr(0, 33), "-----BEGIN RSA PRIVATE KEY-----\r\n");
    EXPECT_EQ(pem.find("\r\n", 33), 33u + 64);
    WriteFile(TempPath("ours.pem"), pem);
    WriteFile(TempPath("ours-pub.pem"), Pem(key->ExportPublicKeyToPEM()));
    std::string check; // the command's status says nothing of the check
    Shell("openssl rsa -check -noout -in " + TempPath("ours.pem") + " 2>&1", &check);
    EXPECT_EQ(check, "RSA key ok\n");

    // openssl encrypts to our public key; we decrypt. We encrypt; openssl decrypts.
    WriteFile(TempPath("msg.txt"), std::string("hello from openssl"));
    ASSERT_EQ(Shell("openssl pkeyutl -encrypt -pubin -inkey " + TempPath("ours-pub.pem") + " -in " +
                    TempPath("msg.txt") + " -out " + TempPath("msg.enc")),
              0);
    auto decryptor = rsa->ImportPrivateKey(pemBytes, cakfPEM);
    EXPECT_EQ(decryptor->DecryptString(KzBytes(ReadFile(TempPath("msg.enc"))), true), u"hello from openssl");
    auto encryptor = rsa->ImportPublicKey(key->ExportPublicKeyToPEM());
    WriteFile(TempPath("ours.enc"), Plain(encryptor->EncryptString(u"hello from kz", true)));
    std::string plain;
    ASSERT_EQ(
        Shell("openssl pkeyutl -decrypt -inkey " + TempPath("ours.pem") + " -in " + TempPath("ours.enc"),
              &plain),
        0);
    EXPECT_EQ(plain, "hello from kz");

    // A key that openssl made, in PKCS #8 and as DER, imports with the same public half.
    ASSERT_EQ(
        Shell("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:1024 -out " + TempPath("theirs.pem")),
        0);
    Shell("openssl pkey -in " + TempPath("theirs.pem") + " -pubout -outform DER -out " +
          TempPath("theirs-pub.der"));
    std::string theirs;
    Shell("cat " + TempPath("theirs.pem"), &theirs);
    auto imported = rsa->ImportPrivateKey(FromUtf8(theirs));
    EXPECT_EQ(Plain(imported->ExportPublicKey(cakfDER)), ReadFile(TempPath("theirs-pub.der")));
    auto viaDer = rsa->ImportPublicKey(KzBytes(ReadFile(TempPath("theirs-pub.der"))), cakfDER);
    EXPECT_EQ(viaDer->ExportPublicKey(cakfCNG), imported->ExportPublicKey(cakfCNG));

    // A bit length that is not a multiple of 16 keeps its primes whole on the way in.
    const std::string odd = TempPath("odd.pem");
    ASSERT_EQ(Shell("openssl genrsa -traditional -out " + odd + " 1032"), 0);
    ASSERT_EQ(Shell("openssl pkeyutl -encrypt -inkey " + odd + " -in " + TempPath("msg.txt") + " -out " +
                    TempPath("odd.enc")),
              0);
    std::string oddPem;
    Shell("cat " + odd, &oddPem);
    EXPECT_EQ(
        rsa->ImportPrivateKey(FromUtf8(oddPem))->DecryptString(KzBytes(ReadFile(TempPath("odd.enc"))), true),
        u"hello from openssl");
}

TEST(KeyPair, FormatsAndTheirRefusals)
{
    auto rsa = TKzBCrypt::Cipher().RSA();
    auto key = rsa->GenerateKeyPair(1024);
    TKzBytes csp = key->ExportPublicKey(cakfCSP);
    EXPECT_EQ(rsa->ImportPublicKey(csp, cakfCSP)->ExportPublicKey(cakfCNG), key->ExportPublicKey(cakfCNG));
    TKzBytes cspPrivate = key->ExportPrivateKey(cakfCSP);
    EXPECT_EQ(rsa->ImportPrivateKey(cspPrivate, cakfCSP)->ExportPublicKey(cakfCNG),
              key->ExportPublicKey(cakfCNG));
    EXPECT_EQ(rsa->ImportPrivateKey(cspPrivate, cakfOpaque)->ExportPublicKey(cakfCNG),
              key->ExportPublicKey(cakfCNG));
    // A CryptoAPI blob cut short is refused before it is read.
    TKzBytes cut = TKzBytes::Create(cspPrivate.GetBuffer(), 100);
    EXPECT_TRUE(Contains(MessageOf([&] { rsa->ImportPrivateKey(cut, cakfCSP); }), "Invalid KeyLength"));
    EXPECT_TRUE(
        Contains(MessageOf([&] { rsa->ImportPrivateKey(TKzBytes(), cakfCNG); }), "No data supplied!"));

    auto ecdsa = TKzBCrypt::Signature().ECDSA_P256();
    auto ec = ecdsa->GenerateKeyPair(256);
    EXPECT_EQ(MessageOf([&] { ec->ExportPublicKey(cakfCSP); }),
              "Eliptic Key Keys can only be exported in the BCrypt format!");
    EXPECT_EQ(MessageOf([&] { ecdsa->ImportPublicKey(ec->ExportPublicKey(cakfCNG), cakfDER); }),
              "Eliptic Key Keys can only be imported in the BCrypt format!");
    auto dsa = TKzBCrypt::Signature().DSA()->GenerateKeyPair(1024);
    EXPECT_EQ(MessageOf([&] { dsa->ExportPublicKey(cakfDER); }), "Unsupported Algorithm!");
    EXPECT_EQ(MessageOf([&] { dsa->ExportPrivateKey(cakfPEM); }), "Unsupported Algorithm!");
    auto dsaSigner = TKzBCrypt::Signature().DSA();
    EXPECT_EQ(dsaSigner->ImportPublicKey(dsa->ExportPublicKey(cakfCSP), cakfCSP)->ExportPublicKey(cakfCNG),
              dsa->ExportPublicKey(cakfCNG));
    EXPECT_EQ(dsaSigner->ImportPrivateKey(dsa->ExportPrivateKey(cakfCSP), cakfCSP)->ExportPrivateKey(cakfCNG),
              dsa->ExportPrivateKey(cakfCNG));

    struct Case
    {
        std::function<void()> Generate;
        const char* Message;
    };
    const Case lengths[] = {
        {[] { TKzBCrypt::Signature().ECDSA_P384()->GenerateKeyPair(256); },
         "The key bitlength for ECDSA_P384 is 384"},
        {[] { TKzBCrypt::KeyDerivation().GenerateKeyPair(calgECDH_P256, 384, cakfCNG); },
         "The key bitlength for ECDSA_P256 is 256"},
        {[] { TKzBCrypt::KeyDerivation().GenerateKeyPair(calgECDH_P384, 256, cakfCNG); },
         "The key bitlength for ECDSA_P384 is 384"},
        {[] { TKzBCrypt::Signature().ECDSA()->GenerateKeyPair(512); },
         "Only 256, 384, 521 bitlengts are supported!"},
        {[] { TKzBCrypt::KeyDerivation().GenerateKeyPair(calgDH, 4160, cakfCNG); },
         "4096 bits is the maximum length!"},
        {[] { TKzBCrypt::Signature().DSA()->GenerateKeyPair(3136); }, "3072 bits is the maximum length!"},
    };
    for (const Case& c : lengths)
        EXPECT_TRUE(Contains(MessageOf(c.Generate), c.Message)) << c.Message;
}

TEST(Signature, RsaPaddingsCrossWithOpenSsl)
{
    auto signer = TKzBCrypt::Signature().RSA_SIGN();
    auto key = signer->GenerateKeyPair(2048);
    WriteFile(TempPath("sign.pem"), ToUtf8(key->ExportPrivateKeyToPEM()));
    WriteFile(TempPath("sign-pub.pem"), ToUtf8(key->ExportPublicKeyToPEM()));
    const std::string data = "the data that was signed";
    WriteFile(TempPath("data.txt"), data);
    const std::string pub = " -pubin -inkey " + TempPath("sign-pub.pem");

    struct Case
    {
        TKzCryptAlgorithm Hash;
        LongWord Salt;
        const char* OpenSslOptions;
    };
    const Case cases[] = {
        {calgSHA1, 0, "-pkeyopt digest:sha1"},
        {calgSHA256, 32, "-pkeyopt digest:sha256 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:32"},
        {calgSHA512, 20, "-pkeyopt digest:sha512 -pkeyopt rsa_padding_mode:pss -pkeyopt rsa_pss_saltlen:20"},
    };
    for (const Case& c : cases) {
        TKzBytes hash = Sha(c.Hash, data);
        TKzBytes signature = key->SignHash(hash, c.Hash, c.Salt);
        WriteFile(TempPath("sig.bin"), Plain(signature));
        WriteFile(TempPath("hash.bin"), Plain(hash));
        EXPECT_EQ(Shell(std::string("openssl pkeyutl -verify") + pub + " " + c.OpenSslOptions + " -in " +
                        TempPath("hash.bin") + " -sigfile " + TempPath("sig.bin")),
                  0)
            << c.OpenSslOptions;
        EXPECT_TRUE(key->VerifySignature(hash, signature, c.Hash, c.Salt));
        if (c.Salt) {
            EXPECT_FALSE(key->VerifySignature(hash, signature, c.Hash, c.Salt == 32 ? 20 : 32));
        }
        TKzBytes changed = signature;
        changed.SetByte(10, changed.GetByte(10) ^ 0x40);
        EXPECT_FALSE(key->VerifySignature(hash, changed, c.Hash, c.Salt));
    }

    // A PKCS #1 SHA-256 signature made by openssl verifies with salt 0, though we may not sign so.
    TKzBytes hash256 = Sha(calgSHA256, data);
    ASSERT_EQ(Shell("openssl dgst -sha256 -sign " + TempPath("sign.pem") + " -out " + TempPath("theirs.sig") +
                    " " + TempPath("data.txt")),
              0);
    auto verifier = signer->ImportPublicKey(key->ExportPublicKeyToPEM());
    EXPECT_TRUE(verifier->VerifySignature(hash256, KzBytes(ReadFile(TempPath("theirs.sig"))), calgSHA256, 0));
    EXPECT_EQ(MessageOf([&] { key->SignHash(hash256, calgSHA256, 0); }),
              "A \"salt\" must be greater than 0 for hash algorithms other than SHA1");

    // The short form signs without a hash identifier: openssl sees the bare hash inside.
    TKzBytes bare = key->SignHash(hash256);
    EXPECT_TRUE(key->VerifySignature(hash256, bare));
    WriteFile(TempPath("bare.sig"), Plain(bare));
    std::string recovered;
    Shell("openssl pkeyutl -verifyrecover" + pub + " -in " + TempPath("bare.sig"), &recovered);
    EXPECT_EQ(TBytes(recovered.begin(), recovered.end()), Plain(hash256));
    // Signing twice with one key works.
    EXPECT_EQ(key->SignHash(hash256).GetSize(), 256u);
}

TEST(Signature, EcdsaAndDsaCrossWithOpenSsl)
{
    auto signer = TKzBCrypt::Signature().ECDSA_P256();
    EXPECT_EQ(signer->GetECCurveName(), u"Default");
    auto key = signer->GenerateKeyPair(256);
    const std::string data = "elliptic";
    TKzBytes hash = Sha(calgSHA256, data);
    EXPECT_EQ(MessageOf([&] { key->SignHash(hash, calgSHA256, 0); }),
              "Padding info is only supported by RSA_SIGN!");
    TKzBytes signature = key->SignHash(hash);
    EXPECT_EQ(signature.GetSize(), 64u);
    EXPECT_TRUE(key->VerifySignature(hash, signature));

    WriteFile(TempPath("ec-pub.der"), P256PublicDer(key->ExportPublicKey(cakfCNG)));
    WriteFile(TempPath("ec.sig"), DerSignature(signature));
    WriteFile(TempPath("ec.txt"), data);
    EXPECT_EQ(Shell("openssl dgst -sha256 -verify " + TempPath("ec-pub.der") + " -keyform DER -signature " +
                    TempPath("ec.sig") + " " + TempPath("ec.txt")),
              0);

    auto generic = TKzBCrypt::Signature().ECDSA();
    generic->SetECCurveName(u"nistP384");
    EXPECT_EQ(generic->GetECCurveName(), u"nistP384");
    EXPECT_EQ(generic->GenerateKeyPair(384)->GetKeyStrength(), 384u);
    EXPECT_THROW(generic->SetECCurveName(u"notACurve"), EKzBCryptException);

    auto dsa = TKzBCrypt::Signature().DSA();
    auto dsaKey = dsa->GenerateKeyPair(0);
    TKzBytes sha1 = Sha(calgSHA1, data);
    TKzBytes dsaSig = dsaKey->SignHash(sha1);
    EXPECT_EQ(dsaSig.GetSize(), 40u);
    auto dsaPublic = dsa->ImportPublicKey(dsaKey->ExportPublicKey(cakfCNG), cakfCNG);
    EXPECT_TRUE(dsaPublic->VerifySignature(sha1, dsaSig));
    dsaSig.SetByte(0, dsaSig.GetByte(0) ^ 1);
    EXPECT_FALSE(dsaPublic->VerifySignature(sha1, dsaSig));
    EXPECT_THROW(dsa->ImportPublicKey(String(u"-----BEGIN PUBLIC KEY-----")), EArgumentException);
    EXPECT_TRUE(Contains(MessageOf([&] { dsaKey->VerifySignature(sha1, TKzBytes()); }), "No data supplied!"));
}

TEST(Signature, LongerKeysCrossWithOpenSslBothWays)
{
    // Each signs what the other verifies: our public blob becomes PEM and our r and s DER for
    // openssl; openssl's public key becomes a blob and its DER signature r and s for us.
    struct Case
    {
        const char* Name;
        std::function<Ref<IKzBCryptSignature>()> Signer;
        Word Bits;
        TKzCryptAlgorithm Hash;
        const char* Digest;
        const char* KeyCommand; // makes KEY
        int Width;              // of r and of s
    };
    const auto& p = TKzBCrypt::Signature();
    const Case cases[] = {
        {"P-384", [&] { return p.ECDSA_P384(); }, 384, calgSHA384, "-sha384",
         "openssl ecparam -name secp384r1 -genkey -noout -out KEY", 48},
        {"P-521", [&] { return p.ECDSA_P521(); }, 521, calgSHA512, "-sha512",
         "openssl ecparam -name secp521r1 -genkey -noout -out KEY", 66},
        {"DSA 2048", [&] { return p.DSA(); }, 2048, calgSHA256, "-sha256",
         "openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -pkeyopt "
         "dsa_paramgen_q_bits:256 -out KEY.par && openssl genpkey -paramfile KEY.par -out KEY",
         32},
    };
    const std::string script = std::string("/usr/bin/python3 ") + KZ_PUBLIC_BLOBS_SCRIPT + " ";
    const std::string data = "signed across";
    WriteFile(TempPath("across.txt"), data);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string base = TempPath(std::string("across-") + std::to_string(c.Bits));
        auto signer = c.Signer();
        const TKzBytes hash = Sha(c.Hash, data);

        auto ours = signer->GenerateKeyPair(c.Bits);
        WriteFile(base + ".blob", Plain(ours->ExportPublicKey(cakfCNG)));
        WriteFile(base + ".raw", Plain(ours->SignHash(hash)));
        ASSERT_EQ(Shell(script + "pem " + base + ".blob " + base + ".pem && " + script + "der " + base +
                        ".raw " + base + ".sig"),
                  0);
        std::string verdict;
        Shell("openssl dgst " + std::string(c.Digest) + " -verify " + base + ".pem -signature " + base +
                  ".sig " + TempPath("across.txt"),
              &verdict);
        EXPECT_EQ(verdict, "Verified OK\n");

        std::string make = c.KeyCommand;
        for (std::size_t at; (at = make.find("KEY")) != std::string::npos;)
            make.replace(at, 3, base + ".key");
        ASSERT_EQ(Shell("(" + make + ") 2>/dev/null"), 0);
        ASSERT_EQ(Shell("openssl pkey -in " + base + ".key -pubout -out " + base +
                        ".theirs.pem && openssl dgst " + c.Digest + " -sign " + base + ".key -out " + base +
                        ".theirs.sig " + TempPath("across.txt") + " && " + script + "blob " + base +
                        ".theirs.pem " + base + ".theirs.blob && " + script + std::to_string(c.Width) + " " +
                        base + ".theirs.sig " + base + ".theirs.raw"),
                  0);
        auto theirs = signer->ImportPublicKey(KzBytes(ReadFile(base + ".theirs.blob")), cakfCNG);
        TKzBytes signature = KzBytes(ReadFile(base + ".theirs.raw"));
        EXPECT_TRUE(theirs->VerifySignature(hash, signature));
        signature.SetByte(3, signature.GetByte(3) ^ 1);
        EXPECT_FALSE(theirs->VerifySignature(hash, signature));
    }
}

TEST(Agreement, DhAndEcdhPairsAgree)
{
    auto kd = TKzBCrypt::KeyDerivation();
    for (auto [algorithm, bits] : {std::pair{calgDH, Word(512)}, std::pair{calgECDH_P256, Word(256)},
                                   std::pair{calgECDH_P521, Word(521)}}) {
        auto a = kd.GenerateKeyPair(algorithm, bits, cakfCNG),
             b = kd.GenerateKeyPair(algorithm, bits, cakfCNG);
        TKzBytes aPriv = a->ExportPrivateKey(cakfCNG), aPub = a->ExportPublicKey(cakfCNG);
        TKzBytes bPriv = b->ExportPrivateKey(cakfCNG), bPub = b->ExportPublicKey(cakfCNG);
        TKzBytes ab = kd.Raw(algorithm, aPriv, bPub, cakfCNG), ba = kd.Raw(algorithm, bPriv, aPub, cakfCNG);
        EXPECT_FALSE(ab.IsEmpty());
        EXPECT_EQ(ab, ba);
        if (algorithm == calgDH) {
            EXPECT_EQ(kd.Raw(algorithm, a->ExportPrivateKey(cakfCSP), b->ExportPublicKey(cakfCSP), cakfCSP),
                      ab);
        }
        // The raw secret is least significant byte first; HASH digests it the other way round.
        TBytes z = Plain(ab);
        ReverseBytes(z);
        EXPECT_EQ(kd.Hash(algorithm, calgSHA256, aPriv, bPub, cakfCNG),
                  TKzBCryptHashProvider::Hash(calgSHA256, u"")->HashBytes(KzBytes(z)));
        TKzBytes hmacKey = KzBytes(FromHex("0b0b0b0b"));
        EXPECT_EQ(kd.HMAC(algorithm, calgSHA1, hmacKey, aPriv, bPub, cakfCNG),
                  TKzBCryptHashProvider(u"").HMAC(calgSHA1, hmacKey)->HashBytes(KzBytes(z)));
    }
    // ECDH agrees with openssl: its key pair against ours.
    ASSERT_EQ(
        Shell("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + TempPath("peer.pem")),
        0);
    std::string text;
    Shell("openssl pkey -in " + TempPath("peer.pem") + " -noout -text", &text);
    auto ours = kd.GenerateKeyPair(calgECDH_P256, 256, cakfCNG);
    WriteFile(TempPath("our-ec.der"), P256PublicDer(ours->ExportPublicKey(cakfCNG)));
    Shell("openssl pkey -pubin -inform DER -in " + TempPath("our-ec.der") + " -out " +
          TempPath("our-ec.pem"));
    ASSERT_EQ(Shell("openssl pkeyutl -derive -inkey " + TempPath("peer.pem") + " -peerkey " +
                    TempPath("our-ec.pem") + " -out " + TempPath("z.bin")),
              0);
    // Their public point as an ECCPUBLICBLOB.
    Shell("openssl pkey -in " + TempPath("peer.pem") + " -pubout -outform DER -out " +
          TempPath("peer-pub.der"));
    TBytes spki = ReadFile(TempPath("peer-pub.der"));
    TBytes blob = FromHex("45434b3120000000");
    blob.insert(blob.end(), spki.end() - 64, spki.end());
    TBytes z = Plain(kd.Raw(calgECDH_P256, ours->ExportPrivateKey(cakfCNG), KzBytes(blob), cakfCNG));
    ReverseBytes(z);
    EXPECT_EQ(z, ReadFile(TempPath("z.bin")));
}
