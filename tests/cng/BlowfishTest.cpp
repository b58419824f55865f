// Blowfish: the reference vectors of Eric Young's test set, the openssl command, padding and the text
// forms.
#include "Support.h"

#include <uKzBlowfish.h>

#include <gtest/gtest.h>

using namespace kz;
using namespace kz::test;

namespace {

// Building the string from an iterator range keeps zero bytes: sixteen hex zeros become a string
// of eight zero bytes, where a C string would end at the first.
std::string Raw(const std::string& hex)
{
    TBytes b = FromHex(hex);
    return std::string(b.begin(), b.end());
}

// Lowers the hex digits so that results compare directly with the lower-case constants in the
// tests. The default padZero adds nothing to input that already fills whole 8-byte blocks, so a
// reference vector yields exactly 16 digits.
std::string EncryptHex(const std::string& key, const std::string& plain, TPadding padding = padZero)
{
    return ToUtf8(LowerCase(FromUtf8(KzBlowFishEnc(key, plain, TKzBinEncoding::beHex, padding))));
}

} // namespace

TEST(Blowfish, ReferenceVectors)
{
    struct Case
    {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    };
    // Keys and plaintexts are raw bytes in hex. The last row has a 24-byte key, the others 8-byte
    // keys, so more than one key length is checked.
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
        {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
        {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
        {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
        {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
        {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
        {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210", "05044b62fa52d080"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptHex(Raw(c.Key), Raw(c.Plain)), c.Cipher) << c.Key;
        // Decryption below is given the explicit length 8. A length of 0 would strip trailing zero
        // bytes, and the first row, whose plaintext is all zeros, would come back empty.
        std::string plain;
        KzBlowFishDec(Raw(c.Key), KzBlowFishEnc(Raw(c.Key), Raw(c.Plain), TKzBinEncoding::beBase64, padZero),
                      TKzBinEncoding::beBase64, plain, 8);
        EXPECT_EQ(plain, Raw(c.Plain));
    }
}

TEST(Blowfish, CrossesWithOpenSsl)
{
    // A 16-byte key, as the openssl command takes it, over many blocks.
    const std::string key = Raw("00112233445566778899aabbccddeeff");
    std::string plain;
    // 5000 bytes are exactly 625 blocks, so openssl accepts the input with -nopad and padZero adds
    // nothing on this side. Another length would have to stay a multiple of 8.
    for (int i = 0; i < 5000; ++i)
        plain += static_cast<char>(i * 7 + 1);
    WriteFile(TempPath("bf.txt"), plain);
    std::string theirs;
    // Blowfish sits in OpenSSL's legacy provider, which has to be named. Naming one stops the
    // default provider from loading by itself, so both are given. The -K digits must stay equal to
    // the key above.
    ASSERT_EQ(Shell("openssl enc -provider default -provider legacy -bf-ecb -nopad -K "
                    "00112233445566778899aabbccddeeff -in " +
                        TempPath("bf.txt"),
                    &theirs),
              0);
    TKzMemoryStream source(plain.data(), plain.size()), dest;
    KzBlowFishEnc(key, source, dest, padZero);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.Memory()), static_cast<std::size_t>(dest.GetSize())),
              theirs);
}

TEST(Blowfish, KeyLengthsAndEmptyInput)
{
    // Empty input returns an empty result before the key length matters: the same 3-byte key
    // throws on the next line, once there is a byte to encrypt.
    EXPECT_EQ(KzBlowFishEnc("abc", std::string(), TKzBinEncoding::beHex, padZero), "");
    EXPECT_THROW(KzBlowFishEnc("abc", std::string("x"), TKzBinEncoding::beHex, padZero), Exception);
    // Together with the two calls below this fixes the key range at 4 to 56 bytes inclusive: 3 and
    // 57 throw, 4 and 56 work. One byte of input pads to one block, hence 16 hex digits.
    EXPECT_THROW(KzBlowFishEnc(std::string(57, 'k'), std::string("x"), TKzBinEncoding::beHex, padZero),
                 Exception);
    EXPECT_EQ(KzBlowFishEnc("abcd", std::string("x"), TKzBinEncoding::beHex, padZero).size(), 16u);
    EXPECT_EQ(KzBlowFishEnc(std::string(56, 'k'), std::string("x"), TKzBinEncoding::beHex, padZero).size(),
              16u);
    // Empty ciphertext leaves the output string as it was instead of clearing it, so a caller that
    // reuses a variable keeps its old content.
    std::string kept = "unchanged";
    KzBlowFishDec("abc", std::string(), TKzBinEncoding::beHex, kept, 0);
    EXPECT_EQ(kept, "unchanged");
}

TEST(Blowfish, PaddingModes)
{
    const std::string key = "padding key";
    struct Case
    {
        TPadding Padding;
        const char* Tail;
    };
    // Five bytes leave three to fill. The count, where a mode stores one, is the number of padding
    // bytes, here 03; pad80 starts with 80 and fills the rest with the count.
    const Case cases[] = {{padCount, "030303"},
                          {pad80, "800303"},
                          {padZeroCount, "000003"},
                          {padZero, "000000"},
                          {padSpace, "202020"}};
    for (const Case& c : cases) {
        std::string five = "12345";
        TKzMemoryStream source(five.data(), five.size()), dest, back;
        KzBlowFishEnc(key, source, dest, c.Padding);
        ASSERT_EQ(dest.GetSize(), 8);
        dest.SetPosition(0);
        KzBlowFishDec(key, dest, back);
        // The stream form of decryption leaves the padding in place, so bytes 5 to 7 of the block
        // can be inspected.
        EXPECT_EQ(ToHex(TBytes(back.Memory() + 5, back.Memory() + 8)), c.Tail);
        // No mode adds a block to input that is already whole, padCount included, unlike PKCS #7:
        // 8 bytes give 16 hex digits and 16 bytes give 32.
        EXPECT_EQ(EncryptHex(key, std::string(8, 'a'), c.Padding).size(), 16u);
        EXPECT_EQ(EncryptHex(key, std::string(16, 'a'), c.Padding).size(), 32u);
    }
}

TEST(Blowfish, StreamsPadTheirOwnCopyFromThePosition)
{
    const std::string key = "stream key";
    std::string data = "0123456789abcdefXYZ"; // 19 bytes
    TMemoryStream source;
    source.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
    // From position 16: three bytes left, so five bytes of padding, and the source stays as it was.
    source.SetPosition(16);
    TKzMemoryStream dest;
    KzBlowFishEnc(key, source, dest, padSpace);
    // The size is still 19, so the five padding bytes were not appended to the caller's stream.
    EXPECT_EQ(source.GetSize(), 19);
    EXPECT_EQ(dest.GetSize(), 8);
    dest.SetPosition(0);
    TKzMemoryStream back;
    KzBlowFishDec(key, dest, back);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.Memory()), 8), "XYZ     ");

    // A whole stream encrypts as it did before: the blocks, then the padded tail.
    source.SetPosition(0);
    TKzMemoryStream whole;
    KzBlowFishEnc(key, source, whole, padZero);
    EXPECT_EQ(whole.GetSize(), 24);
    // The text and stream forms must produce the same bytes for the same input; 19 bytes round up
    // to 24 in both.
    EXPECT_EQ(ToUtf8(LowerCase(FromUtf8(KzBlowFishEnc(key, data, TKzBinEncoding::beHex, padZero)))),
              ToHex(TBytes(whole.Memory(), whole.Memory() + 24)));
}

TEST(Blowfish, TextFormsAndTrimming)
{
    const std::string key = "text key";
    std::string cipher = KzBlowFishEnc(key, std::string("abc"), TKzBinEncoding::beBase64, padZero);
    std::string plain;
    KzBlowFishDec(key, cipher, TKzBinEncoding::beBase64, plain, 0);
    // Length 0 means that trailing zero bytes are trimmed, which removes the five that padZero
    // added. Spaces are not trimmed, so after padSpace the caller has to pass the real length, as
    // with 3 below.
    EXPECT_EQ(plain, "abc");
    cipher = KzBlowFishEnc(key, std::string("abc"), TKzBinEncoding::beBase64, padSpace);
    KzBlowFishDec(key, cipher, TKzBinEncoding::beBase64, plain, 0);
    EXPECT_EQ(plain, "abc     ");
    KzBlowFishDec(key, cipher, TKzBinEncoding::beBase64, plain, 3);
    EXPECT_EQ(plain, "abc");
    // A length beyond the decrypted text keeps the whole text.
    KzBlowFishDec(key, cipher, TKzBinEncoding::beBase64, plain, 100);
    EXPECT_EQ(plain, "abc     ");

    // The word fills whole blocks neither as UTF-8 (7 bytes) nor as UTF-16 (10 bytes), so the
    // round trip also depends on the padding being trimmed.
    String wide;
    KzBlowFishDec(key, KzBlowFishEnc(key, String(u"Grüße"), TKzBinEncoding::beHex, padZero),
                  TKzBinEncoding::beHex, wide, 0);
    EXPECT_EQ(wide, u"Grüße");

    // Zero bytes only decrypt to nothing; a tail short of a block is not decrypted.
    KzBlowFishDec(key, KzBlowFishEnc(key, std::string(8, '\0'), TKzBinEncoding::beHex, padZero),
                  TKzBinEncoding::beHex, plain, 0);
    // Trimming cannot tell zeros that were data from zeros that were padding.
    EXPECT_EQ(plain, "");
    // The four extra digits are two bytes after the one full block. They are dropped without an
    // error and the block before them still decrypts.
    std::string hex = KzBlowFishEnc(key, std::string("12345678"), TKzBinEncoding::beHex, padZero) + "ABCD";
    KzBlowFishDec(key, hex, TKzBinEncoding::beHex, plain, 8);
    EXPECT_EQ(plain, "12345678");
}
