// Symmetric and GCM ciphers through the facade: published vectors, the openssl command, and the rules
// of single-use keys, IVs, nonces, tags and streams.
#include "Support.h"

#include <uKzBCrypt.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <sys/mman.h>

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

/// A key data blob: magic, version, length, then the key.
TKzBytes KeyBlob(const std::string& hexKey)
{
    TKzBytes raw = KzBytes(FromHex(hexKey));
    TKzMemoryStream blob;
    blob.WriteLongWord(0x4D42444B);
    blob.WriteLongWord(1);
    blob.WriteLongWord(static_cast<LongWord>(raw.GetSize()));
    blob.WriteBytes(raw.GetBuffer(), raw.GetSize());
    return TKzBytes::Create(blob.Memory(), static_cast<std::size_t>(blob.GetSize()));
}

Ref<IKzBCryptKey> AesKey(TKzBCryptChainingMode mode, const std::string& hexKey)
{
    return TKzBCryptCipherProvider::Cipher(calgAES, mode, u"")->ImportKey(KeyBlob(hexKey));
}

/// The status of the EKzBCryptException that `f` raises; 0 when it raises none.
LongWord StatusOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EKzBCryptException& e) {
        return static_cast<LongWord>(e.ErrorCode());
    }
    return 0;
}

TKzBytes Pattern(std::size_t n)
{
    TKzBytes b = TKzBytes::Create(n);
    for (std::size_t i = 0; i < n; ++i)
        b.SetByte(i, static_cast<Byte>(i * 13 + 5));
    return b;
}

/// A stream that hands out at most `step` bytes per read, and may claim more bytes than it has.
class TTrickleStream : public TStream
{
public:
    TTrickleStream(TKzBytes data, Int64 step, Int64 claimed = -1)
        : FData(std::move(data)), FStep(step),
          FClaimed(claimed < 0 ? static_cast<Int64>(FData.GetSize()) : claimed)
    {
    }
    Int64 Read(void* buffer, Int64 count) override
    {
        Int64 n = std::min({count, FStep, static_cast<Int64>(FData.GetSize()) - FPos});
        if (n <= 0) return 0;
        FData.CopyTo(buffer, static_cast<std::size_t>(FPos), n);
        FPos += n;
        return n;
    }
    Int64 Write(const void*, Int64) override { return 0; }
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        FPos = origin == TSeekOrigin::soBeginning ? offset
               : origin == TSeekOrigin::soEnd     ? FClaimed + offset
                                                  : FPos + offset;
        return FPos;
    }
    Int64 GetSize() override { return FClaimed; }

private:
    TKzBytes FData;
    Int64 FStep, FClaimed, FPos = 0;
};

/// Zero bytes, as many as asked, without holding them.
class TZeroStream : public TStream
{
public:
    explicit TZeroStream(Int64 size) : FSize(size) {}
    Int64 Read(void* buffer, Int64 count) override
    {
        Int64 n = std::min(count, FSize - FPos);
        if (n <= 0) return 0;
        std::memset(buffer, 0, static_cast<std::size_t>(n));
        FPos += n;
        return n;
    }
    Int64 Write(const void*, Int64 count) override { return count; }
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        FPos = origin == TSeekOrigin::soBeginning ? offset
               : origin == TSeekOrigin::soEnd     ? FSize + offset
                                                  : FPos + offset;
        return FPos;
    }
    Int64 GetSize() override { return FSize; }

private:
    Int64 FSize, FPos = 0;
};

/// Counts what is written to it.
class TCountingStream : public TStream
{
public:
    Int64 Read(void*, Int64) override { return 0; }
    Int64 Write(const void*, Int64 count) override
    {
        FCount += count;
        return count;
    }
    Int64 Seek(Int64, TSeekOrigin) override { return FCount; }
    Int64 Written() const { return FCount; }

private:
    Int64 FCount = 0;
};

} // namespace

TEST(Cipher, PublishedAesVectorsThroughKeys)
{
    // SP 800-38A F.2.5 (CBC-AES256), first block, with the padding block that encryption adds.
    auto key = AesKey(bccmCBC, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    TKzBytes cipher = key->EncryptBytes(KzBytes(FromHex("6bc1bee22e409f96e93d7e117393172a")),
                                        FromHex("000102030405060708090a0b0c0d0e0f"));
    EXPECT_EQ(ToHex(cipher).substr(0, 32), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(cipher.GetSize(), 32u);
}

TEST(Cipher, PaddingIvAndSingleUse)
{
    auto cipher = TKzBCrypt::Cipher().AES256(bccmCBC);
    struct Case
    {
        std::size_t Plain, Cipher;
    };
    for (Case c : {Case{16, 32}, Case{1, 16}, Case{31, 32}}) {
        auto key = cipher->ImportKey(u"k");
        EXPECT_EQ(key->EncryptBytes(Pattern(c.Plain), TBytes()).GetSize(), c.Cipher);
    }
    // An empty IV means the zero IV both ways.
    TKzBytes a = cipher->ImportKey(u"same")->EncryptBytes(Pattern(20), TBytes());
    TKzBytes b = cipher->ImportKey(u"same")->EncryptBytes(Pattern(20), TBytes(16, 0));
    EXPECT_EQ(a, b);
    EXPECT_EQ(cipher->ImportKey(u"same")->DecryptBytes(b, TBytes()), Pattern(20));

    auto key = cipher->ImportKey(u"once");
    TKzBytes exported = key->ExportKey();
    key->EncryptBytes(Pattern(3), TBytes());
    EXPECT_EQ(MessageOf([&] { key->EncryptBytes(Pattern(3), TBytes()); }),
              "The key has been invalidated! You must import/derive the key again for another operation.");
    EXPECT_EQ(key->ExportKey(), exported);
    // A key that raised before its end stays fresh.
    auto fresh = cipher->ImportKey(u"fresh");
    EXPECT_NE(MessageOf([&] { fresh->EncryptBytes(TKzBytes(), TBytes()); }).find("No data supplied!"),
              std::string::npos);
    EXPECT_EQ(fresh->EncryptBytes(Pattern(3), TBytes()).GetSize(), 16u);

    // Imported from another key's blob, it decrypts what that key encrypted.
    auto original = cipher->GenerateKey();
    TKzBytes blob = original->ExportKey();
    TKzBytes text = original->EncryptString(u"blob", true, TBytes());
    EXPECT_EQ(cipher->ImportKey(blob)->DecryptString(text, true, TBytes()), u"blob");

    // UTF-16 plain text of 7 bytes is three characters.
    TKzBytes seven = cipher->ImportKey(u"utf16")->EncryptBytes(Pattern(7), TBytes());
    EXPECT_EQ(cipher->ImportKey(u"utf16")->DecryptString(seven, false, TBytes()).size(), 3u);
}

TEST(Cipher, StreamsMatchBytesAndSpendTheKey)
{
    auto cipher = TKzBCrypt::Cipher().AES128(bccmCBC);
    const TBytes iv = FromHex("0f0e0d0c0b0a09080706050403020100");
    TKzBytes data = Pattern(2000000);
    TKzBytes whole = cipher->ImportKey(u"stream")->EncryptBytes(data, iv);

    TKzMemoryStream source(data.GetBuffer(), data.GetSize()), dest;
    auto key = cipher->ImportKey(u"stream");
    key->EncryptStream(source, dest, iv);
    EXPECT_EQ(TKzBytes::Create(dest.Memory(), static_cast<std::size_t>(dest.GetSize())), whole);

    // Short reads are continued: a source that trickles gives the same cipher text.
    TTrickleStream trickle(data, 1000);
    TKzMemoryStream dest2;
    cipher->ImportKey(u"stream")->EncryptStream(trickle, dest2, iv);
    EXPECT_EQ(TKzBytes::Create(dest2.Memory(), static_cast<std::size_t>(dest2.GetSize())), whole);

    // A source that ends before its size raises.
    TTrickleStream liar(Pattern(100), 1000, 5000);
    TKzMemoryStream sink;
    EXPECT_THROW(cipher->ImportKey(u"stream")->EncryptStream(liar, sink, iv), Exception);

    TKzBytes mib = Pattern(1048576);
    TKzMemoryStream exact(mib.GetBuffer(), mib.GetSize()), encrypted, decrypted;
    cipher->ImportKey(u"mib")->EncryptStream(exact, encrypted, TBytes());
    EXPECT_EQ(encrypted.GetSize(), 1048592);
    encrypted.SetPosition(0);
    auto decryptor = cipher->ImportKey(u"mib");
    decryptor->DecryptStream(encrypted, decrypted, TBytes());
    EXPECT_EQ(TKzBytes::Create(decrypted.Memory(), static_cast<std::size_t>(decrypted.GetSize())), mib);
    EXPECT_NE(MessageOf([&] { decryptor->DecryptBytes(Pattern(16), TBytes()); }).find("invalidated"),
              std::string::npos);

    // A source already at its end: nothing to do, and the position stays.
    auto atEnd = cipher->ImportKey(u"end");
    EXPECT_NE(MessageOf([&] { atEnd->EncryptStream(exact, sink, TBytes()); }).find("No data supplied!"),
              std::string::npos);
    EXPECT_EQ(exact.GetPosition(), exact.GetSize());
}

TEST(Cipher, StreamsOf4GiBAndMore)
{
    // Lengths are 64-bit: everything past 4 GiB is encrypted too.
    const Int64 size = (Int64(1) << 32) + 5;
    TZeroStream source(size);
    TCountingStream dest;
    TKzBCrypt::Cipher().AES128(bccmECB)->ImportKey(u"big")->EncryptStream(source, dest, TBytes());
    EXPECT_EQ(dest.Written(), (Int64(1) << 32) + 16);
}

/// Zero bytes, readable and mapped on demand, so that a buffer of 4 GiB costs no memory.
class TSparseZeros
{
public:
    explicit TSparseZeros(std::size_t size)
        : FSize(size),
          FMemory(mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))
    {
        if (FMemory == MAP_FAILED) throw std::runtime_error("no mapping");
        madvise(FMemory, size, MADV_HUGEPAGE); // fewer faults where huge zero pages are offered
    }
    ~TSparseZeros() { munmap(FMemory, FSize); }
    const void* Data() const { return FMemory; }
    std::size_t Size() const { return FSize; }

private:
    std::size_t FSize;
    void* FMemory;
};

TEST(Cipher, BuffersOf4GiBAndMore)
{
    if (sizeof(void*) < 8) GTEST_SKIP() << "a buffer of 4 GiB needs 64-bit addresses";
    const auto fourGiB = static_cast<std::size_t>(UInt64(1) << 32);
    const TSparseZeros zeros(fourGiB + 3);
    // The digest of 2^32 + 3 zero bytes, from Python's hashlib.
    EXPECT_EQ(ToHex(TKzBCrypt::Hash().SHA1()->HashBuffer(zeros.Data(), zeros.Size())),
              "c2a34e434ebc0e21d10d44c2c778b2dc631c16db");

    // ECB: every block of zeros alike, and the last one of three zero bytes and the padding.
    auto ecb = TKzBCrypt::Cipher().AES128(bccmECB);
    const TKzBytes zeroBlock = ecb->ImportKey(u"big")->EncryptBytes(TKzBytes::Create(16), TBytes());
    const TKzBytes lastBlock = ecb->ImportKey(u"big")->EncryptBytes(TKzBytes::Create(3), TBytes());
    TKzBytes big = ecb->ImportKey(u"big")->EncryptBuffer(zeros.Data(), zeros.Size(), TBytes());
    ASSERT_EQ(big.GetSize(), fourGiB + 16);
    EXPECT_EQ(TKzBytes::Create(big.GetBuffer(), 16), TKzBytes::Create(zeroBlock.GetBuffer(), 16));
    EXPECT_EQ(TKzBytes::Create(big.GetBuffer() + fourGiB, 16), lastBlock);
    big = TKzBytes();

    // RSA pads in one call: refused before any work, and the key stays usable.
    auto rsa = TKzBCrypt::Cipher().RSA()->GenerateKeyPair(1024);
    EXPECT_THROW(rsa->EncryptBuffer(zeros.Data(), zeros.Size()), EArgumentException);
    EXPECT_EQ(rsa->EncryptBytes(Pattern(10)).GetSize(), 128u);
}

TEST(Cipher, OtherAlgorithmsCrossWithOpenSsl)
{
    struct Case
    {
        std::function<Ref<IKzBCryptSymmetricCipher>()> Make;
        const char* OpenSslName;
        std::size_t IvSize;
        bool OneBytePadding = false; // 8-bit CFB pads to its one-byte message block
    };
    const TKzBCryptCipherProvider p = TKzBCrypt::Cipher();
    const Case cases[] = {
        {[&] { return p.AES192(bccmCFB); }, "aes-192-cfb8", 16, true},
        {[&] { return p.TDES(bccmCFB); }, "des-ede3-cfb8", 8, true},
        {[&] { return p.AES256(bccmECB); }, "aes-256-ecb", 0},
        {[&] { return p.DES(bccmCBC); }, "des-cbc", 8},
        {[&] { return p.TDES(bccmCBC); }, "des-ede3-cbc", 8},
        {[&] { return p.TDES_112(bccmECB); }, "des-ede-ecb", 0},
        {[&] { return p.RC2(bccmCBC); }, "rc2-cbc", 8},
        {[&] { return p.DESX(bccmCBC); }, "desx-cbc", 8},
        // The openssl command takes 16-byte RC4 keys only; the facade's RC4 makes the longest (64 bytes).
        {[&] {
             return Ref<IKzBCryptSymmetricCipher>(new TKzBCryptSymmetricCipherXXX(u"", calcRC4, bccmCBC, 16));
         },
         "rc4", 0},
    };
    TKzBytes plain = Pattern(1000);
    for (const Case& c : cases) {
        TBytes padded = Plain(plain);
        if (c.OneBytePadding) padded.push_back(0x01);
        WriteFile(TempPath("plain.bin"), padded);
        auto cipher = c.Make();
        auto key = cipher->GenerateKey();
        TKzBytes blob = key->ExportKey();
        std::string keyHex = ToHex(TBytes(blob.GetBuffer() + 12, blob.GetBuffer() + blob.GetSize()));
        TBytes iv(c.IvSize, 0x3C);
        TKzBytes encrypted = key->EncryptBytes(plain, iv);
        WriteFile(TempPath("ours.bin"), Plain(encrypted));
        std::string ivArg = c.IvSize ? " -iv " + ToHex(iv) : "";
        std::string cmd = std::string("openssl enc -provider default -provider legacy -") + c.OpenSslName +
                          " -K " + keyHex + ivArg;
        ASSERT_EQ(Shell(cmd + " -d -in " + TempPath("ours.bin") + " -out " + TempPath("back.bin")), 0)
            << c.OpenSslName;
        EXPECT_EQ(ReadFile(TempPath("back.bin")), padded) << c.OpenSslName;
        ASSERT_EQ(Shell(cmd + " -in " + TempPath("plain.bin") + " -out " + TempPath("theirs.bin")), 0);
        EXPECT_EQ(cipher->ImportKey(blob)->DecryptBytes(KzBytes(ReadFile(TempPath("theirs.bin"))), iv), plain)
            << c.OpenSslName;
    }
    EXPECT_EQ(p.RC4(bccmECB)->GenerateKey()->ExportKey().GetSize(), 12u + 64);
}

/// `data` (whole blocks) through the openssl command's ECB cipher `name` under `key`.
TBytes OpenSslEcb(const std::string& name, const TBytes& key, const TBytes& data)
{
    WriteFile(TempPath("ecb-in.bin"), data);
    const std::string cmd = "openssl enc -provider default -provider legacy -nopad -" + name + " -K " +
                            ToHex(key) + " -in " + TempPath("ecb-in.bin") + " -out " +
                            TempPath("ecb-out.bin");
    EXPECT_EQ(Shell(cmd), 0) << cmd;
    return ReadFile(TempPath("ecb-out.bin"));
}

TEST(Cipher, ModesBuiltFromEcbBlocksMatchTheirDefinition)
{
    // DESX is DES between two whitenings (key: DES key, input whitening, output whitening); 8-bit CFB
    // encrypts the register, uses its first byte and shifts the cipher byte in.
    struct Case
    {
        std::function<Ref<IKzBCryptSymmetricCipher>()> Make;
        bool Desx;
        bool Cfb;
    };
    const TKzBCryptCipherProvider p = TKzBCrypt::Cipher();
    const Case cases[] = {
        {[&] { return p.DESX(bccmECB); }, true, false},
        {[&] { return p.DESX(bccmCFB); }, true, true},
        {[&] { return p.RC2(bccmCFB); }, false, true},
    };
    const TKzBytes plain = Pattern(17);
    for (const Case& c : cases) {
        auto cipher = c.Make();
        TKzBytes blob = cipher->GenerateKey()->ExportKey();
        const TBytes key(blob.GetBuffer() + 12, blob.GetBuffer() + blob.GetSize());
        auto block = [&](TBytes in) {
            if (!c.Desx) return OpenSslEcb("rc2-ecb", key, in);
            for (std::size_t i = 0; i < in.size(); ++i)
                in[i] ^= key[8 + i % 8];
            TBytes out = OpenSslEcb("des-ecb", TBytes(key.begin(), key.begin() + 8), in);
            for (std::size_t i = 0; i < out.size(); ++i)
                out[i] ^= key[16 + i % 8];
            return out;
        };
        TBytes padded = Plain(plain), expected, iv(c.Cfb ? 8 : 0, 0xA5);
        if (c.Cfb) {
            padded.push_back(0x01);
            TBytes reg = iv;
            for (Byte b : padded) {
                const Byte out = static_cast<Byte>(b ^ block(reg)[0]);
                expected.push_back(out);
                reg.erase(reg.begin());
                reg.push_back(out);
            }
        } else {
            padded.insert(padded.end(), 7, 0x07);
            expected = block(padded);
        }
        TKzBytes encrypted = cipher->ImportKey(blob)->EncryptBytes(plain, iv);
        EXPECT_EQ(ToHex(encrypted), ToHex(expected)) << c.Desx << c.Cfb;
        EXPECT_EQ(cipher->ImportKey(blob)->DecryptBytes(encrypted, iv), plain) << c.Desx << c.Cfb;
    }
    TKzBCryptKeySize sizes = p.DESX(bccmCBC)->GetKeySize();
    EXPECT_EQ(sizes.MinLength, 192u);
    EXPECT_EQ(sizes.MaxLength, 192u);
}

TEST(Cipher, TypicalCallMeetsOpenSslPbkdf2AndEnc)
{
    // AES-256-CBC under a PBKDF2 key: openssl derives the same key and IV and decrypts our text.
    const TKzBytes salt = KzBytes(FromHex("0102030405060708"));
    TKzBytes keyAndIv = TKzBCrypt::KeyDerivation().PBKDF2(u"correct horse", salt, 48, 10000, calgSHA256);
    std::string theirs;
    ASSERT_EQ(Shell("openssl kdf -keylen 48 -kdfopt digest:SHA256 -kdfopt pass:'correct horse' -kdfopt "
                    "hexsalt:0102030405060708 "
                    "-kdfopt iter:10000 PBKDF2",
                    &theirs),
              0);
    std::string compact;
    for (char c : theirs)
        if (std::isxdigit(static_cast<unsigned char>(c))) compact += static_cast<char>(std::tolower(c));
    EXPECT_EQ(compact, ToHex(keyAndIv));

    TBytes iv(keyAndIv.GetBuffer() + 32, keyAndIv.GetBuffer() + 48);
    auto key =
        TKzBCrypt::Cipher().AES256(bccmCBC)->DeriveKey_PBKDF2(u"correct horse", salt, 10000, calgSHA256);
    TKzBytes cipherText = key->EncryptString(u"Grüße aus dem Süden", true, iv);
    WriteFile(TempPath("typical.bin"), Plain(cipherText));
    std::string plain;
    ASSERT_EQ(Shell("openssl enc -d -aes-256-cbc -K " + compact.substr(0, 64) + " -iv " + compact.substr(64) +
                        " -in " + TempPath("typical.bin"),
                    &plain),
              0);
    EXPECT_EQ(plain, "Grüße aus dem Süden");
}

TEST(Cipher, KeySizesImportAndDerivation)
{
    auto all = TKzBCryptCipherProvider::Cipher(calgAES, bccmCBC, u"");
    TKzBCryptKeySize size = all->GetKeySize();
    EXPECT_EQ(size.MinLength, 128u);
    EXPECT_EQ(size.MaxLength, 256u);
    EXPECT_EQ(size.Increment, 64u);
    EXPECT_EQ(all->GenerateKey()->ExportKey().GetSize(), 12u + 32);
    EXPECT_EQ(TKzBCrypt::Cipher().AES128(bccmCBC)->GenerateKey()->ExportKey().GetSize(), 12u + 16);

    auto aes128 = TKzBCrypt::Cipher().AES128(bccmECB);
    struct Case
    {
        const char16_t* Text;
        const char* Key;
    };
    const Case cases[] = {
        {u"abcde", "6162636465000000000000000000000000"},
        {u"abcdefghijklmnopqrst", "6162636465666768696a6b6c6d6e6f70"},
        {u"é", "c3a90000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        TKzBytes blob = aes128->ImportKey(c.Text)->ExportKey();
        EXPECT_EQ(ToHex(TBytes(blob.GetBuffer() + 12, blob.GetBuffer() + blob.GetSize())),
                  std::string(c.Key).substr(0, 32));
    }

    // PBKDF2 keys, 4096 rounds of HMAC-SHA256: the published value of "password" and "salt", and a
    // password longer than any cipher key (Python's hashlib), which the derivation key keeps whole.
    auto aes256 = TKzBCrypt::Cipher().AES256(bccmCBC);
    const struct
    {
        const char16_t *Password, *Salt;
        const char* Key;
    } pbkdf2[] = {
        {u"password", u"salt", "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {u"passwordPASSWORDpasswordPASSWORDpassword", u"saltSALTsaltSALTsaltSALTsaltSALTsalt",
         "8a5fa9041a5d13d4c212d33dce19a5809164c8cc49d7ae47c146940e80d52ed7"},
    };
    for (const auto& c : pbkdf2) {
        TKzBytes derived =
            aes256->DeriveKey_PBKDF2(c.Password, TKzBytes::Create(c.Salt, true), 4096, calgSHA256)
                ->ExportKey();
        EXPECT_EQ(ToHex(TBytes(derived.GetBuffer() + 12, derived.GetBuffer() + derived.GetSize())), c.Key);
    }
    EXPECT_EQ(aes256->DeriveKey_PBKDF2(u"pw", 1000, calgSHA256)->ExportKey(),
              aes256->DeriveKey_PBKDF2(u"pw", TKzBytes(), 1000, calgSHA256)->ExportKey());
    EXPECT_NE(aes256->DeriveKey_CSP(u"pw", false, calgSHA1)->ExportKey(),
              aes256->DeriveKey_CSP(u"pw", true, calgSHA1)->ExportKey());
    EXPECT_EQ(aes256->DeriveKey_CAPI(u"pw", calgSHA256)->ExportKey().GetSize(), 12u + 32);

    const std::function<void()> empties[] = {
        [&] { aes256->ImportKey(String()); },
        [&] { aes256->ImportKey(TKzBytes()); },
        [&] { aes256->DeriveKey_CSP(String(), true, calgSHA1); },
        [&] { aes256->DeriveKey_PBKDF2(TKzBytes(), 10, calgSHA1); },
        [&] { aes256->DeriveKey_CAPI(String(), calgSHA1); },
    };
    for (const auto& f : empties)
        EXPECT_NE(MessageOf(f).find("No data supplied!"), std::string::npos);
}

TEST(Cipher, CryptoApiDerivationsAgreeWithAnIndependentOne)
{
    // Computed with Python's hashlib from the published CryptoAPI expansion: the hash, or for AES and
    // triple DES from a hash outside SHA-2 (and for the key-derivation function whenever the key is
    // longer than the hash) the digests of the hash over 64 bytes of 0x36 and of 0x5C, joined.
    const auto& p = TKzBCrypt::Cipher();
    struct Case
    {
        std::function<Ref<IKzBCryptKey>()> Derive;
        const char* Key;
    };
    const TKzBytes bytes = KzBytes(FromHex("00112233445566778899"));
    const Case cases[] = {
        // CryptoAPI-compatible, from a hash of the input and for this cipher
        {[&] { return p.AES128(bccmCBC)->DeriveKey_CSP(u"pw", true, calgSHA1); },
         "38b767cd5c0e30c9e806eb59d142e89e"},
        {[&] { return p.AES256(bccmCBC)->DeriveKey_CSP(u"Grüße", false, calgSHA1); },
         "5c0a74d0b2a1ced2d23f04aeb1e264b8470da187fda5a4fb8b4fc8c85c55f664"},
        {[&] { return p.AES256(bccmCBC)->DeriveKey_CSP(u"pw", true, calgSHA256); },
         "30c952fab122c3f9759f02a6d95c3758b246b4fee239957b2d4fee46e26170c4"},
        {[&] { return p.AES128(bccmCBC)->DeriveKey_CSP(u"pw", true, calgSHA512); },
         "be196838736ddfd0007dd8b2e8f46f22"},
        {[&] { return p.TDES(bccmCBC)->DeriveKey_CSP(bytes, calgMD5); },
         "1a976dff32d821bb50531e0eff651087643ba80cd54bc9e1"},
        {[&] { return p.DES(bccmCBC)->DeriveKey_CSP(u"pw", true, calgSHA1); }, "1a91d62f7ca67399"},
        // the key-derivation function, which knows no target
        {[&] { return p.AES128(bccmCBC)->DeriveKey_CAPI(u"pw", calgSHA1); },
         "1a91d62f7ca67399625a4368a6ab5d4a"},
        {[&] { return p.AES256(bccmCBC)->DeriveKey_CAPI(u"pw", calgSHA1); },
         "38b767cd5c0e30c9e806eb59d142e89e4f34cb060ad72360ce20e7b4d21b56e8"},
        {[&] { return p.AES256(bccmCBC)->DeriveKey_CAPI(u"pw", calgSHA256); },
         "30c952fab122c3f9759f02a6d95c3758b246b4fee239957b2d4fee46e26170c4"},
        {[&] { return p.TDES(bccmCBC)->DeriveKey_CAPI(KzBytes(FromHex("7077")), calgMD5); },
         "dfe189494937f5f3602b5d096fbd8199faf9dbba20acb569"},
    };
    for (const Case& c : cases) {
        const TKzBytes blob = c.Derive()->ExportKey();
        EXPECT_EQ(ToHex(TBytes(blob.GetBuffer() + 12, blob.GetBuffer() + blob.GetSize())), c.Key);
    }
}

TEST(Cipher, GcmTagsNoncesAndAuthentication)
{
    auto gcm = TKzBCrypt::Cipher().AES256_GMAC();
    TKzBytes tag;
    EXPECT_EQ(MessageOf([&] { gcm->ImportKey(u"k")->EncryptBytes(Pattern(5), TBytes(11, 0), tag); }),
              "GCM Chaining requires a Nonce of 12 bytes!");
    TKzBytes cipher = gcm->ImportKey(u"k")->EncryptBytes(Pattern(5), TBytes(), tag);
    EXPECT_EQ(cipher.GetSize(), 5u);
    EXPECT_EQ(tag.GetSize(), 16u);
    EXPECT_EQ(gcm->ImportKey(u"k")->DecryptBytes(tag, cipher, TBytes()), Pattern(5));

    TKzBytes bad = tag;
    bad.SetByte(0, bad.GetByte(0) ^ 1);
    try {
        gcm->ImportKey(u"k")->DecryptBytes(bad, cipher, TBytes());
        ADD_FAILURE() << "no authentication failure";
    } catch (const EKzBCryptException& e) {
        EXPECT_EQ(static_cast<LongWord>(e.ErrorCode()), 0xC000A002u);
        EXPECT_NE(std::string(e.what()).find("Authentication Failure!"), std::string::npos);
    }

    // Through the base interface of a fresh cipher no tag is set: the text comes back unchecked.
    Ref<TKzBCryptSymmetricCipherGCM> fresh(new TKzBCryptSymmetricCipherGCM(u"", calgAES256, bccmGCM, 32));
    auto key = fresh->ImportKey(u"k");
    EXPECT_EQ(fresh->TKzBCryptBaseCipher::DecryptBytes(key.Get(), cipher, TBytes()), Pattern(5));

    // A stream of several pieces, with its tag, against the same data in one call.
    TKzBytes data = Pattern(3000000), streamTag, bytesTag;
    TKzMemoryStream source(data.GetBuffer(), data.GetSize()), dest, back;
    const TBytes nonce = FromHex("cafebabefacedbaddecaf888");
    gcm->ImportKey(u"s")->EncryptStream(source, dest, nonce, streamTag);
    TKzBytes whole = gcm->ImportKey(u"s")->EncryptBytes(data, nonce, bytesTag);
    EXPECT_EQ(TKzBytes::Create(dest.Memory(), static_cast<std::size_t>(dest.GetSize())), whole);
    EXPECT_EQ(streamTag, bytesTag);
    dest.SetPosition(0);
    gcm->ImportKey(u"s")->DecryptStream(streamTag, dest, back, nonce);
    EXPECT_EQ(back.GetSize(), static_cast<Int64>(data.GetSize()));

    // The GCM operations refuse an empty tag.
    EXPECT_THROW(gcm->ImportKey(u"s")->DecryptBytes(TKzBytes(), whole, nonce), EAssertionFailed);
}

TEST(Cipher, GcmAgreesWithAnOutsideImplementation)
{
    // Computed with Python's cryptography: AES-GCM over the same key, nonce (empty: 12 zero bytes) and
    // 16 zero bytes of associated data. An empty text is a MAC of no data.
    struct Case
    {
        const char *key, *nonce;
        std::size_t length; // of Pattern(length)
        const char *cipher, *tag;
    };
    const Case cases[] = {
        {"7369787465656e2062797465206b6579", "111111111111111111111111", 0, "",
         "b4514bb78e37773d28063b7a51334e4c"},
        {"0000000000000000000000000000000000000000000000000000000000000000", "", 0, "",
         "2d45552d8575922b3ca3cc538442fa26"},
        {"feffe9928665731c6d6a8f9467308308", "cafebabefacedbaddecaf888", 5, "9ea033cbe0",
         "5bfd150d6de5c0c1f9d10a7946e29336"},
        {"feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308", "", 67,
         "ca02e2f3c2ae6b577c53fea498f2f04ee3b70166011edb79b1df2c4dcec96ca23fc8153ccf407d8f0d0193185b0007f0"
         "4262d23da9a2f13e4371d7a900ac382edfb7e0",
         "d7b9831c4e4c32825f08b0de70b08a3e"},
    };
    // One tag buffer and one cipher kept across all cases, as a host encrypting many messages keeps them:
    // each call's tag replaces the last one in place.
    auto kept = TKzBCrypt::Cipher().AES256_GMAC();
    TKzBytes keptTag = TKzBytes::Create(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        auto gcm =
            std::strlen(c.key) == 32 ? TKzBCrypt::Cipher().AES128_GMAC() : TKzBCrypt::Cipher().AES256_GMAC();
        const TBytes nonce = FromHex(c.nonce);
        const TKzBytes plain = Pattern(c.length);
        TKzBytes tag;
        TKzBytes cipher =
            gcm->ImportKey(KeyBlob(c.key))->EncryptBuffer(plain.GetBuffer(), plain.GetSize(), nonce, tag);
        EXPECT_EQ(ToHex(cipher), c.cipher);
        EXPECT_EQ(ToHex(tag), c.tag);
        if (std::strlen(c.key) == 64) {
            EXPECT_EQ(ToHex(kept->ImportKey(KeyBlob(c.key))
                                ->EncryptBuffer(plain.GetBuffer(), plain.GetSize(), nonce, keptTag)),
                      c.cipher);
            EXPECT_EQ(ToHex(keptTag), c.tag);
            EXPECT_EQ(ToHex(kept->GetAuthTag()), c.tag);
        }
        if (c.length == 0) continue; // decryption needs data

        // A wrong tag leaves the key fresh: the same key then takes the right one.
        {
            auto key = gcm->ImportKey(KeyBlob(c.key));
            TKzBytes wrong = tag;
            wrong.SetByte(0, wrong.GetByte(0) ^ 1);
            EXPECT_EQ(StatusOf([&] { key->DecryptBytes(wrong, cipher, nonce); }), 0xC000A002u);
            EXPECT_EQ(key->DecryptBytes(tag, cipher, nonce), plain);
        }

        TKzBytes streamTag;
        TKzMemoryStream source(plain.GetBuffer(), plain.GetSize()), dest;
        gcm->ImportKey(KeyBlob(c.key))->EncryptStream(source, dest, nonce, streamTag);
        EXPECT_EQ(ToHex(TKzBytes::Create(dest.Memory(), static_cast<std::size_t>(dest.GetSize()))), c.cipher);
        EXPECT_EQ(ToHex(streamTag), c.tag);

        // Without a tag, through the base interface of a fresh cipher: the text, unauthenticated.
        auto fresh =
            std::strlen(c.key) == 32 ? TKzBCrypt::Cipher().AES128_GMAC() : TKzBCrypt::Cipher().AES256_GMAC();
        EXPECT_EQ(Supports<IKzBCryptKey>(fresh->ImportKey(KeyBlob(c.key)))->DecryptBytes(cipher, nonce),
                  plain);

        // A tag is checked at its own length, within the provider's tag lengths (12 to 16 bytes).
        const TBytes full = FromHex(c.tag);
        for (std::size_t n : {16u, 15u, 13u, 12u}) {
            const TKzBytes shortTag = KzBytes(TBytes(full.begin(), full.begin() + n));
            EXPECT_EQ(gcm->ImportKey(KeyBlob(c.key))->DecryptBytes(shortTag, cipher, nonce), plain) << n;
            TKzBytes wrong = shortTag;
            wrong.SetByte(n - 1, wrong.GetByte(n - 1) ^ 0x80);
            EXPECT_EQ(StatusOf([&] { gcm->ImportKey(KeyBlob(c.key))->DecryptBytes(wrong, cipher, nonce); }),
                      0xC000A002u)
                << n;
        }
        TBytes longer = full;
        longer.push_back(0);
        for (const TBytes& outside : {longer, TBytes(full.begin(), full.begin() + 11)}) {
            auto key = gcm->ImportKey(KeyBlob(c.key));
            EXPECT_EQ(StatusOf([&] { key->DecryptBytes(KzBytes(outside), cipher, nonce); }), 0xC000000Du)
                << outside.size();
            TKzMemoryStream in(cipher.GetBuffer(), cipher.GetSize()), out;
            EXPECT_EQ(StatusOf([&] { key->DecryptStream(KzBytes(outside), in, out, nonce); }), 0xC000000Du);
        }
    }
}

TEST(Cipher, KeysAnswerQueriesWithTheirOwnInterface)
{
    // The two symmetric key interfaces share one GUID; each key answers with its own methods.
    auto cbc = TKzBCrypt::Cipher().AES128(bccmCBC)->ImportKey(u"k");
    EXPECT_FALSE(Supports<IKzBCryptGCMKey>(cbc));
    EXPECT_EQ(Supports<IKzBCryptKey>(cbc).Get(), cbc.Get());

    auto gcm = TKzBCrypt::Cipher().AES128_GMAC();
    TKzBytes tag;
    const TKzBytes expected = gcm->ImportKey(u"k")->EncryptBytes(Pattern(40), TBytes(), tag);
    auto gcmKey = gcm->ImportKey(u"k");
    EXPECT_EQ(Supports<IKzBCryptGCMKey>(gcmKey).Get(), gcmKey.Get());
    Ref<IKzBCryptKey> base = Supports<IKzBCryptKey>(gcmKey);
    ASSERT_TRUE(base);
    EXPECT_EQ(base->ExportKey(), gcmKey->ExportKey());
    EXPECT_EQ(base->EncryptBytes(Pattern(40), TBytes()), expected);
    EXPECT_EQ(gcm->GetAuthTag(), tag);
    // Through the base interface a GCM key decrypts without a tag, as its cipher's base methods do.
    gcm->SetAuthTag(TKzBytes());
    EXPECT_EQ(Supports<IKzBCryptKey>(gcm->ImportKey(u"k"))->DecryptBytes(expected, TBytes()), Pattern(40));
}
