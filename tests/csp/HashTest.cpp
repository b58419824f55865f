// Digests, HMACs and PBKDF2 against published vectors; streams, progress and signatures.
#include "Support.h"

namespace kz::capi::test {
namespace {

using HashTest = CspTest;

// The library's hex is lowered because the expected digests are written in lower case.
std::string HexDigest(TKzCSP& csp, const AnsiString& data, TKzHashingAlgorithm alg)
{
    return Lower(csp.HashAnsiString(data, TKzBinEncoding::beHex, alg));
}

// One open component computes all the digests in turn, so none may be affected by the algorithm or
// data before it. The last case has no data: it must give the digest of the empty message and not
// an error.
TEST_F(HashTest, DigestsMatchPublishedVectors)
{
    struct Case
    {
        TKzHashingAlgorithm alg;
        const char* data;
        const char* digest;
    };
    const Case cases[] = {
        {haMD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {haMD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {haMD5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {haSHA1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {haSHA_256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {haSHA_384, "abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {haSHA_512, "abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {haSHA1, "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    };
    auto csp = OpenVerify();
    for (const Case& c : cases)
        EXPECT_EQ(HexDigest(*csp, c.data, c.alg), c.digest) << c.alg;
}

TEST_F(HashTest, TextFormsHashTheirBytes)
{
    auto csp = OpenVerify();
    // HashString works on the UTF-16 bytes, as the wide form does. "Grüße" is 10 bytes that way
    // but 7 in UTF-8, hence the different digest on the next line.
    EXPECT_EQ(csp->HashString(u"Grüße", haSHA1), csp->HashWideString(u"Grüße", haSHA1));
    EXPECT_NE(csp->HashString(u"Grüße", haSHA1), csp->HashAnsiString(ToUtf8(u"Grüße"), haSHA1));
    // UTF-16LE: "ab" is 61 00 62 00.
    const Byte utf16[] = {0x61, 0, 0x62, 0};
    EXPECT_EQ(csp->HashString(u"ab", haMD5), csp->HashAnsiString(AnsiString(utf16, utf16 + 4), haMD5));
    TBytesStream out;
    // The stream form writes the raw digest and returns its length, 32 bytes for SHA-256.
    EXPECT_EQ(csp->HashString(u"ab", out, haSHA_256), 32u);
    EXPECT_EQ(out.Bytes(), csp->HashString(u"ab", haSHA_256));
}

TEST_F(HashTest, CallersDigestBufferMustFitExactly)
{
    auto csp = OpenVerify();
    Byte digest20[20], digest32[32];
    csp->HashBuffer("abc", 3, digest20, sizeof digest20, haSHA1);
    EXPECT_EQ(Hex(digest20, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A buffer that is too large is refused as well: 32 bytes for a 20-byte SHA-1 digest would
    // leave 12 bytes that the caller could take for digest.
    EXPECT_THROW(csp->HashBuffer("abc", 3, digest32, sizeof digest32, haSHA1), EAssertionFailed);
    LongWord size = 0;
    // An algorithm that the provider refuses comes back as a crypto error code, unlike the wrong
    // buffer size above, which fails an assertion.
    EXPECT_EQ(CryptError([&] { csp->HashBuffer("abc", 3, size, static_cast<TKzHashingAlgorithm>(0x8005)); }),
              static_cast<Integer>(0x80090008));
    TKzCSP closed(nullptr);
    try {
        // A closed component must be refused with a message that names the method called.
        closed.HashBuffer("abc", 3, size, haSHA1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"The HashBuffer can only be executed when the CSP is active!");
    }
}

/// A stream that hands out at most `piece` bytes a read, as pipes and sockets do.
class TShortReads : public TBytesStream
{
public:
    TShortReads(const TBytes& bytes, Int64 piece) : TBytesStream(bytes), FPiece(piece) {}
    Int64 Read(void* buffer, Int64 count) override
    {
        // Asked for 4096 bytes with a piece of 1000, it returns 1000 although more follow. Only a
        // return of 0 means the end.
        return TBytesStream::Read(buffer, std::min(count, FPiece));
    }

private:
    Int64 FPiece;
};

// Compares the exact sequence of progress calls for sizes around the 4096-byte buffer, and each
// digest with that of the same bytes hashed in one piece.
TEST_F(HashTest, StreamsReportProgressAndReadUntilNothingIsLeft)
{
    auto csp = OpenVerify();
    struct Case
    {
        std::size_t size;
        std::vector<UInt64> progress;
    };
    // Progress starts with 0 and then gives the running total after each buffer. 10000 bytes go as
    // 4096 + 4096 + 1808, while a size that is an exact multiple, such as 8192, adds no extra call
    // at the end.
    const Case cases[] = {
        {10, {0, 10}},
        {4096, {0, 4096}},
        {4097, {0, 4096, 4097}},
        {8192, {0, 4096, 8192}},
        {10000, {0, 4096, 8192, 10000}},
    };
    for (const Case& c : cases) {
        TBytes data(c.size);
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<Byte>(i * 7);
        TBytesStream stream(data);
        std::vector<UInt64> seen;
        TBytes digest = csp->HashStream(stream, haSHA1, 4096, [&](TKzCSP*, UInt64 n) { seen.push_back(n); });
        EXPECT_EQ(seen, c.progress) << c.size;
        EXPECT_EQ(digest, csp->HashAnsiString(AnsiString(data.begin(), data.end()), haSHA1)) << c.size;
    }
    // A short read in the middle does not end the digest early.
    TBytes data(20000, 0x5A);
    // 20000 bytes arrive in twenty reads of 1000. A loop that took a partly filled buffer for the
    // end would hash only the start. The null callback also shows that progress is optional.
    TShortReads trickle(data, 1000);
    EXPECT_EQ(csp->HashStream(trickle, haSHA_256, 4096, nullptr),
              csp->HashAnsiString(AnsiString(data.begin(), data.end()), haSHA_256));
    TBytesStream any(data);
    // A buffer of zero bytes could never move the stream forward, so it is refused.
    EXPECT_THROW(csp->HashStream(any, haSHA1, 0, nullptr), EArgumentException);
}

TEST_F(HashTest, LargeStreamsAreHashedFromTheirPosition)
{
    auto csp = OpenVerify();
    TBytes data(9000, 1);
    // The first byte differs from the rest and is skipped by the position. If the method rewound
    // the stream, this byte would enter the digest and change it.
    data[0] = 2;
    TBytesStream stream(data);
    stream.SetPosition(1);
    // A buffer of 100 splits the remaining 8999 bytes into 89 full pieces and one of 99.
    EXPECT_EQ(csp->HashStream(stream, haSHA1, 100, nullptr),
              csp->HashAnsiString(AnsiString(8999, '\1'), haSHA1));
}

// The CryptoAPI has no key type of its own for HMAC, so the raw bytes are imported as an RC2 key.
// The flag admits lengths that RC2 itself does not allow, such as the 80 and 131 bytes used below.
Ref<IKzCspKey> HmacKey(TKzCSP& csp, const TBytes& key)
{
    return csp.ImportKey(algRC2, FromUtf8(Hex(key)), TKzBinEncoding::beHex, {kiIPSecHMACKey}, nullptr);
}

TEST_F(HashTest, HmacsMatchPublishedVectors)
{
    struct Case
    {
        TKzHashingAlgorithm alg;
        TBytes key;
        std::string data;
        const char* mac;
    };
    // The keys lie on both sides of the hash's block size. 80 bytes exceed SHA-1's 64 and 131
    // exceed SHA-384's 128, so those keys are hashed first; "Jefe" with its 4 bytes is padded.
    const Case cases[] = {
        // RFC 2202
        {haSHA1, TBytes(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {haSHA1, AnsiBytes("Jefe"), "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {haMD5, TBytes(16, 0x0b), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {haSHA1, TBytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        // RFC 4231
        {haSHA_256, TBytes(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {haSHA_512, AnsiBytes("Jefe"), "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcae"
         "ab1a3"
         "4d4a6b4b636e070a38bce737"},
        {haSHA_384, TBytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
    };
    auto csp = OpenVerify();
    for (const Case& c : cases)
        EXPECT_EQ(Lower(csp->HMACAnsiString(c.data, HmacKey(*csp, c.key), TKzBinEncoding::beHex, c.alg)),
                  c.mac)
            << c.data;
    AnsiString base64 =
        csp->HMACString(u"text", HmacKey(*csp, TBytes(16, 1)), TKzBinEncoding::beBase64, haSHA_256);
    // Decoded, the text must have SHA-256's 32 bytes. This checks the encoding and the length, not
    // the value.
    EXPECT_EQ(TKzNetEncoding::Base64Ex().DecodeStringToBytes(FromUtf8(base64)).size(), 32u);
}

// PBKDF2 takes no output length here: the result is as long as the digest, 20 bytes for SHA-1, 32
// for SHA-256 and 64 for SHA-512.
TEST_F(HashTest, Pbkdf2MatchesPublishedVectorsAndTheOpensslCommand)
{
    auto csp = OpenVerify();
    // RFC 6070
    EXPECT_EQ(Hex(csp->PBKDF2(haSHA1, "password", "salt", 1)), "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6");
    // The second iteration is the first that feeds an HMAC back in and combines the results by
    // XOR, so this case catches faults that a count of 1 cannot show.
    EXPECT_EQ(Hex(csp->PBKDF2(haSHA1, "password", "salt", 2)), "ea600e44311f192490414fa62d3027f05da0c066");
    EXPECT_EQ(Hex(csp->PBKDF2(haSHA1, "password", "salt", 4096)), "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633");
    EXPECT_EQ(Hex(csp->PBKDF2(haSHA_256, "password", "salt", 1)),
              "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    EXPECT_EQ(csp->PBKDF2(haSHA_512, "p", "s", 3).size(), 64u);
    // An empty password is the empty HMAC key; a long one is hashed first.
    const std::string longPassword(200, 'x');
    // 200 characters exceed SHA-384's block of 128 bytes, which forces the step that hashes the
    // password first.
    for (const std::string& password : {std::string(), longPassword}) {
        // 48 is the length of a SHA-384 digest, to match what our method returns. openssl prints
        // the bytes with colons between them, which tr removes.
        const std::string expected =
            Shell("openssl kdf -keylen 48 -kdfopt digest:SHA384 -kdfopt pass:" + password +
                  " -kdfopt salt:NaCl -kdfopt iter:3 PBKDF2 | tr -d ':\\n'");
        EXPECT_EQ(Hex(csp->PBKDF2(haSHA_384, password, "NaCl", 3)), Lower(expected)) << password.size();
    }
    // At least one iteration is needed, so zero is an argument error and does not give an empty or
    // unmixed key.
    EXPECT_THROW(csp->PBKDF2(haSHA1, "password", "salt", 0), EArgumentException);
    // MD5 is refused here although the component can hash with it.
    EXPECT_THROW(csp->PBKDF2(haMD5, "password", "salt", 1), Exception);
}

TEST_F(HashTest, SignaturesComeInEitherByteOrderAndVerify)
{
    auto csp = OpenVerify();
    // Signing uses the context's pair without naming it, while verifying is given the pair
    // explicitly. This call supplies both.
    Ref<IKzCspKey> pair = csp->GenerateKey(algAT_KEYEXCHANGE, {kcExportable}, 1024);
    const AnsiString little =
        csp->SignString(u"message", TKzBinEncoding::beHex, haSHA1, boLittleEndian, true);
    const AnsiString big = csp->SignString(u"message", TKzBinEncoding::beHex, haSHA1, boBigEndian, true);
    TBytes reversed = FromHex(Lower(little));
    // The padding of these signatures has no random part, so signing the same text twice gives the
    // same number. That is why the reversed bytes of one can be compared with the other.
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(Hex(reversed), Lower(big));
    EXPECT_TRUE(
        csp->VerifyString(u"message", FromUtf8(little), TKzBinEncoding::beHex, pair, haSHA1, boLittleEndian));
    EXPECT_TRUE(
        csp->VerifyString(u"message", FromUtf8(big), TKzBinEncoding::beHex, pair, haSHA1, boBigEndian));
    // A signature that does not fit the text is an ordinary answer, false, and raises nothing.
    EXPECT_FALSE(
        csp->VerifyString(u"messagf", FromUtf8(big), TKzBinEncoding::beHex, pair, haSHA1, boBigEndian));
    // An empty signature is treated as the caller's mistake and raises, so it cannot be confused
    // with a signature that was checked and refused.
    EXPECT_THROW(csp->VerifyString(u"message", u"", TKzBinEncoding::beHex, pair, haSHA1, boBigEndian),
                 EAssertionFailed);
    // Without the hash identifier the signature covers the bare digest, and differs.
    EXPECT_NE(csp->SignString(u"message", TKzBinEncoding::beHex, haSHA1, boBigEndian, false), big);
}

} // namespace
} // namespace kz::capi::test
