// Encryption and decryption: padding, chaining across chunks, RSA in the CryptoAPI's byte order, and the
// cipher text checked against the openssl command.
#include "Support.h"

#include <functional>

namespace kz::capi::test {
namespace {

using CipherTest = CspTest;

TBytes KeyBytes(const Ref<IKzCspKey>& key)
{
    TBytes blob = key->ExportKey(nullptr);
    return TBytes(blob.begin() + 12, blob.end());
}

TEST_F(CipherTest, BlockCiphersMatchTheOpensslCommand)
{
    struct Case
    {
        TKzAlgorithm alg;
        const char* cipher;
        std::size_t ivBytes;
    };
    const Case cases[] = {
        {algAES_128, "aes-128-cbc", 16},
        {algAES_256, "aes-256-cbc", 16},
        {alg3DES, "des-ede3-cbc", 8},
        {algDES, "des-cbc", 8},
        {algRC4, "rc4", 0},
    };
    auto csp = OpenVerify();
    const AnsiString plain = "The quick brown fox jumps over the lazy dog";
    const std::string input = TempFile(Home(), "plain", plain.data(), plain.size());
    for (const Case& c : cases) {
        Ref<IKzCspKey> key = csp->GenerateKey(c.alg, {kcExportable}, 0);
        const AnsiString ours = Lower(csp->EncryptAnsiString(plain, key, TKzBinEncoding::beHex));
        std::string command = std::string("openssl enc -provider default -provider legacy -") + c.cipher +
                              " -K " + Hex(KeyBytes(key)) +
                              (c.ivBytes ? " -iv " + std::string(2 * c.ivBytes, '0') : "") + " -in " + input +
                              " | od -An -v -tx1 | tr -d ' \\n'";
        EXPECT_EQ(ours, Shell(command)) << c.cipher;
        EXPECT_EQ(csp->DecryptAnsiString(FromUtf8(ours), TKzBinEncoding::beHex, key, dcoNone), plain)
            << c.cipher;
    }
}

TEST_F(CipherTest, EmptyTextEncryptsToOneBlockOfPadding)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> key = csp->GenerateKey(algAES_128, {}, 0);
    const AnsiString cipher = csp->EncryptString(u"", key, TKzBinEncoding::beHex);
    EXPECT_EQ(cipher.size(), 32u);
    EXPECT_EQ(csp->DecryptString(FromUtf8(cipher), key, TKzBinEncoding::beHex, dcoNone), u"");
    EXPECT_EQ(csp->DecryptString(u"", key, TKzBinEncoding::beHex, dcoNone), u"");
    LongWord size = 0;
    TKzCryptBuffer buffer = csp->EncryptWideString(u"Grüße", key, size);
    EXPECT_EQ(csp->DecryptWideString(buffer.get(), size, key, dcoNone), u"Grüße");
}

/// A stream that hands out at most `piece` bytes a read, and may claim to be longer than it is.
class TTrickle : public TBytesStream
{
public:
    TTrickle(const TBytes& bytes, Int64 piece, Int64 claimed = -1)
        : TBytesStream(bytes), FPiece(piece), FClaimed(claimed)
    {
    }
    Int64 Read(void* buffer, Int64 count) override
    {
        return TBytesStream::Read(buffer, std::min(count, FPiece));
    }
    Int64 GetSize() override { return FClaimed >= 0 ? FClaimed : TBytesStream::GetSize(); }

private:
    Int64 FPiece, FClaimed;
};

TEST_F(CipherTest, ChunkedStreamsCarryTheChainingAndEqualOnePiece)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> key = csp->GenerateKey(algAES_128, {}, 0);
    TBytes data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<Byte>(i);
    TBytesStream source(data), chunked;
    EXPECT_EQ(csp->EncryptStream(source, key, chunked, false), 1008);
    TBytesStream again(data);
    LongWord size = 0;
    TKzCryptBuffer whole = csp->EncryptStream(again, key, size, false);
    EXPECT_EQ(chunked.Bytes(), TBytes(whole.get(), whole.get() + size));
    // Short reads fill each chunk; the result is the same.
    TTrickle trickle(data, 7);
    TBytesStream fromTrickle;
    EXPECT_EQ(csp->EncryptStream(trickle, key, fromTrickle, false), 1008);
    EXPECT_EQ(fromTrickle.Bytes(), chunked.Bytes());
    // A source that ends before its size said raises, and the key starts afresh afterwards.
    TTrickle lying(data, 1000, 2000);
    TBytesStream partial;
    EXPECT_THROW(csp->EncryptStream(lying, key, partial, false), EReadError);
    TBytesStream empty, none;
    EXPECT_EQ(csp->EncryptStream(empty, key, none, false), 0);
    EXPECT_EQ(none.GetSize(), 0);
    chunked.SetPosition(0);
    TBytesStream plain;
    csp->DecryptStream(chunked, key, plain, dcoNone);
    EXPECT_EQ(plain.Bytes(), data);
}

TEST_F(CipherTest, OnePieceFormsRefuseMoreThanFourGibibytes)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> key = csp->GenerateKey(algRC4, {}, 0);
    TTrickle huge(TBytes(16, 1), 16, Int64(5) << 30);
    LongWord size = 0;
    EXPECT_THROW(csp->EncryptStream(huge, key, size, false), EArgumentException);
    EXPECT_THROW(csp->EncryptStream(huge, key, TKzBinEncoding::beHex, false), EArgumentException);
    EXPECT_EQ(huge.GetPosition(), 0); // refused before anything was read
}

TEST_F(CipherTest, OnePieceStreamsStartAtThePosition)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> key = csp->GenerateKey(algRC4, {}, 0);
    TBytesStream source(TBytes{'x', 'a', 'b', 'c'});
    source.SetPosition(1);
    const AnsiString cipher = csp->EncryptStream(source, key, TKzBinEncoding::beBase64, false);
    EXPECT_EQ(csp->DecryptAnsiString(FromUtf8(cipher), TKzBinEncoding::beBase64, key, dcoNone), "abc");
}

TEST_F(CipherTest, RsaCipherTextIsLeastSignificantByteFirst)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> pair = csp->GenerateKey(algRSA_KEYX, {kcExportable}, 2048);
    const AnsiString text(100, 't');
    LongWord size = 0;
    TKzCryptBuffer cipher = csp->EncryptBuffer(text.data(), 100, true, pair, size, true);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(csp->DecryptAnsiString(cipher.get(), size, pair, dcoOAEP), text);
    // Read as PKCS #1 v1.5 the OAEP block fails the padding check, or, about once in a few hundred
    // blocks, passes it by chance and then gives other bytes than the text.
    try {
        EXPECT_NE(csp->DecryptAnsiString(cipher.get(), size, pair, dcoNone), text);
    } catch (const EKzCryptException& e) {
        EXPECT_EQ(e.ErrorCode(), static_cast<Integer>(0x80090005));
    }
    // Without padding the check is skipped: the raw block's low bytes, least significant first, carry the
    // text.
    TKzCryptBuffer pkcs = csp->EncryptBuffer("hi", 2, true, pair, size, false);
    const AnsiString raw = csp->DecryptAnsiString(pkcs.get(), size, pair, dcoRSANoPaddingCheck);
    ASSERT_EQ(raw.size(), 256u);
    EXPECT_EQ(raw.substr(0, 3), std::string("ih\0", 3));
}

TEST_F(CipherTest, AWrongKeyGivesTheMappedErrorAndTheKeyWorksAfterwards)
{
    auto csp = OpenVerify();
    Ref<IKzCspKey> right = csp->GenerateKey(algAES_256, {}, 0);
    const AnsiString cipher = csp->EncryptAnsiString("secret data here", right, TKzBinEncoding::beHex);
    // About once in 256 keys a wrong key leaves valid padding by chance and gives other bytes; the
    // next wrong key then fails.
    bool refused = false;
    for (int attempt = 0; attempt < 8 && !refused; ++attempt) {
        Ref<IKzCspKey> wrong = csp->GenerateKey(algAES_256, {}, 0);
        try {
            EXPECT_NE(csp->DecryptAnsiString(FromUtf8(cipher), TKzBinEncoding::beHex, wrong, dcoNone),
                      "secret data here");
        } catch (const EKzCryptException& e) {
            refused = true;
            EXPECT_EQ(e.ErrorCode(), static_cast<Integer>(0x80090005));
            EXPECT_EQ(e.Message(),
                      u"Failed to decrypt the data. The data could not be decrypted using the provided key. "
                      u"(NTE_BAD_DATA)!");
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(csp->DecryptAnsiString(FromUtf8(cipher), TKzBinEncoding::beHex, right, dcoNone),
              "secret data here");
    const AnsiString second = csp->EncryptAnsiString("secret data here", right, TKzBinEncoding::beHex);
    EXPECT_EQ(second, cipher); // the chaining reset after the final call
}

TEST_F(CipherTest, AnEmptyKeyRaisesBadKeyInEveryForm)
{
    auto csp = OpenVerify();
    const Ref<IKzCspKey> none;
    const Byte data[4] = {1, 2, 3, 4};
    LongWord size = 0;
    std::vector<std::function<void()>> calls = {
        [&] { csp->EncryptString(u"x", none, TKzBinEncoding::beHex); },
        [&] { csp->EncryptAnsiString("x", none, size); },
        [&] { csp->EncryptBuffer(data, sizeof data, true, none, size, false); },
        [&] {
            TBytesStream source(TBytes(data, data + 4));
            csp->EncryptStream(source, none, TKzBinEncoding::beHex, false);
        },
        [&] {
            TBytesStream source(TBytes(data, data + 4)), dest;
            csp->EncryptStream(source, none, dest, false);
        },
        [&] {
            csp->DecryptString(u"00112233445566778899aabbccddeeff", none, TKzBinEncoding::beHex, dcoNone);
        },
        [&] { csp->DecryptAnsiString(data, sizeof data, none, dcoNone); },
        [&] { csp->DecryptWideString(data, sizeof data, none, dcoNone); },
        [&] {
            TBytesStream source(TBytes(data, data + 4)), dest;
            csp->DecryptStream(source, none, dest, dcoNone);
        },
        // The same error as the hashing forms give for an empty key.
        [&] { csp->HMACString(u"x", none, TKzBinEncoding::beHex, haSHA_256); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(CryptError(calls[i]), static_cast<Integer>(NTE_BAD_KEY)) << i;
}

} // namespace
} // namespace kz::capi::test
