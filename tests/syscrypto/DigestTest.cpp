// Published digest and HMAC vectors, through the whole create, hash, finish and destroy sequence.

#include "Support.h"

#include <gtest/gtest.h>

namespace kz::cng::test {
namespace {

// 56 bytes: with the padding byte and the 8-byte length that makes 65, one more than a 64-byte
// block, so the padding spills into a second block.
constexpr std::string_view kTwoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for SHA-384 and SHA-512 with their 128-byte blocks: 112 bytes, a padding byte and
// a 16-byte length make 129.
constexpr std::string_view kLongTwoBlocks =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnop"
    "jklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// 80 digits, more than one 64-byte block of MD4 and MD5, and five whole 16-byte blocks of MD2.
constexpr std::string_view kDigits = "1234567890123456789012345678901234567890"
                                     "1234567890123456789012345678901234567890";

// One vector: the input is `message` written `repeat` times, so a million letters "a" need no long
// literal. `digest` must be lower-case hex, since it is compared as text.
struct DigestCase
{
    const char16_t* algorithm;
    std::string_view message;
    std::size_t repeat;
    const char* digest;
};

// FIPS 180 examples; RFC 1319, 1320 and 1321 test suites.
const DigestCase kDigestCases[] = {
    {u"SHA1", "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {u"SHA1", kTwoBlocks, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {u"SHA1", "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {u"SHA256", "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {u"SHA256", kTwoBlocks, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {u"SHA256", "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {u"SHA384", "abc", 1,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {u"SHA384", kTwoBlocks, 1,
     "3391fdddfc8dc7393707a65b1b4709397cf8b1d162af05abfe8f450de5f36bc6b0455a8520bc4e6f5fe95b1fe3c8452b"},
    {u"SHA384", kLongTwoBlocks, 1,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {u"SHA512", "abc", 1,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {u"SHA512", kTwoBlocks, 1,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca0"
     "31ad85c7a71dd70354ec631238ca3445"},
    {u"SHA512", kLongTwoBlocks, 1,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
     "c7d329eeb6dd26545e96e55b874be909"},
    {u"MD2", "", 1, "8350e5a3e24c153df2275c9f80692773"},
    {u"MD2", "abc", 1, "da853b0d3f88d99b30283a69e6ded6bb"},
    {u"MD2", "message digest", 1, "ab4f496bfb2a530b219ff33031fe06b0"},
    {u"MD2", kDigits, 1, "d5976f79d83d3a0dc9806c3c66f3efd8"},
    {u"MD4", "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {u"MD4", "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {u"MD4", "message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {u"MD4", kDigits, 1, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    {u"MD5", "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {u"MD5", "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {u"MD5", "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {u"MD5", kDigits, 1, "57edf4a22be3c955ac49da2e2107b67a"},
};

// googletest finds this function by argument lookup and uses it to show the parameter. The message
// is cut to 16 characters to keep the long inputs readable.
void PrintTo(const DigestCase& c, std::ostream* os)
{
    *os << Narrow(c.algorithm) << " of \"" << c.message.substr(0, 16) << "\" x" << c.repeat;
}

class DigestVectors : public testing::TestWithParam<DigestCase>
{
};

// Hashes each input twice on one algorithm handle, first with the default feeding and then in
// pieces of 7 bytes. The 80 digits then arrive as eleven pieces of 7 and one of 3, so pieces
// straddle the block boundaries; the 3 bytes of "abc" still fit in a single piece.
TEST_P(DigestVectors, MatchPublishedDigest)
{
    const DigestCase& c = GetParam();
    Bytes message;
    for (std::size_t i = 0; i < c.repeat; ++i)
        message.insert(message.end(), c.message.begin(), c.message.end());
    Algorithm algorithm(c.algorithm);
    EXPECT_EQ(Hex(Digest(algorithm.Get(), message)), c.digest);
    // Fed in odd-sized pieces, the digest is the same.
    EXPECT_EQ(Hex(Digest(algorithm.Get(), message, {}, 7)), c.digest);
}

INSTANTIATE_TEST_SUITE_P(Published, DigestVectors, testing::ValuesIn(kDigestCases));

// One keyed vector. The key is a byte container rather than a string view because several keys are
// runs of one byte value, built by Repeated.
struct HmacCase
{
    const char16_t* algorithm;
    Bytes key;
    std::string_view message;
    const char* mac;
};

// The parentheses choose the constructor that takes a count and a value; braces could be read as a
// list of two bytes. Note that the arguments are in the opposite order to the constructor's.
Bytes Repeated(std::uint8_t byte, std::size_t count)
{
    return Bytes(count, byte);
}

constexpr std::string_view kHiThere = "Hi There";
constexpr std::string_view kJefeMessage = "what do ya want for nothing?";
// Goes with keys longer than a block, which HMAC must hash first: 131 bytes against the 64 or 128
// of SHA-2, and 80 bytes against the 64 of MD5 and SHA-1.
constexpr std::string_view kLargeKeyMessage = "Test Using Larger Than Block-Size Key - Hash Key First";

// RFC 4231 cases 1, 2 and 6 for SHA-2; RFC 2202 cases 1, 2 and 6 for MD5 and SHA-1.
const HmacCase kHmacCases[] = {
    {u"SHA256", Repeated(0x0b, 20), kHiThere,
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {u"SHA256", BytesOf("Jefe"), kJefeMessage,
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    {u"SHA256", Repeated(0xaa, 131), kLargeKeyMessage,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {u"SHA384", Repeated(0x0b, 20), kHiThere,
     "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6"},
    {u"SHA384", BytesOf("Jefe"), kJefeMessage,
     "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649"},
    {u"SHA384", Repeated(0xaa, 131), kLargeKeyMessage,
     "4ece084485813e9088d2c63a041bc5b44f9ef1012a2b588f3cd11f05033ac4c60c2ef6ab4030fe8296248df163f44952"},
    {u"SHA512", Repeated(0x0b, 20), kHiThere,
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
     "be9d914eeb61f1702e696c203a126854"},
    {u"SHA512", BytesOf("Jefe"), kJefeMessage,
     "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fd"
     "caeab1a34d4a6b4b636e070a38bce737"},
    {u"SHA512", Repeated(0xaa, 131), kLargeKeyMessage,
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e52"
     "95e64f73f63f0aec8b915a985d786598"},
    {u"MD5", Repeated(0x0b, 16), kHiThere, "9294727a3638bb1c13f48ef8158bfc9d"},
    {u"MD5", BytesOf("Jefe"), kJefeMessage, "750c783e6ab0b503eaa86e310a5db738"},
    {u"MD5", Repeated(0xaa, 80), kLargeKeyMessage, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    {u"SHA1", Repeated(0x0b, 20), kHiThere, "b617318655057264e28bc0b6fb378c8ef146be00"},
    {u"SHA1", BytesOf("Jefe"), kJefeMessage, "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
    {u"SHA1", Repeated(0xaa, 80), kLargeKeyMessage, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
};

// Shows the key's length rather than its bytes; together with the algorithm it tells the cases
// apart.
void PrintTo(const HmacCase& c, std::ostream* os)
{
    *os << "HMAC-" << Narrow(c.algorithm) << " with a " << c.key.size() << "-byte key";
}

class HmacVectors : public testing::TestWithParam<HmacCase>
{
};

TEST_P(HmacVectors, MatchPublishedMac)
{
    const HmacCase& c = GetParam();
    // HMAC is chosen when the algorithm is opened, by the flag; the key itself is handed over with
    // the individual digest below.
    Algorithm algorithm(c.algorithm, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    EXPECT_EQ(Hex(Digest(algorithm.Get(), BytesOf(c.message), c.key)), c.mac);
}

INSTANTIATE_TEST_SUITE_P(Published, HmacVectors, testing::ValuesIn(kHmacCases));

// H((K ^ opad) || H((K ^ ipad) || m)) over the plain digest, with the block length the handle reports.
Bytes HmacByDefinition(const char16_t* name, Bytes key, std::span<const std::uint8_t> message)
{
    // Opened without the HMAC flag, so the result owes nothing to the keyed code path it is
    // compared with. This one handle serves up to three digests in a row.
    Algorithm plain(name);
    const ULONG block = UlongProperty(plain.Get(), BCRYPT_HASH_BLOCK_LENGTH);
    // Only a key longer than the block is hashed; one of exactly the block length is used as it
    // is. For SHA256 a 200-byte key shrinks to 32 bytes here and is then padded to 64.
    if (key.size() > block) key = Digest(plain.Get(), key);
    // Zero padding also covers the empty key, which becomes a block of zeros. It has to come
    // before the copies below, because the loop writes a full block into both.
    key.resize(block, 0);
    Bytes inner = key, outer = key;
    for (ULONG i = 0; i < block; ++i) {
        // For the key "key" the first byte 0x6b turns into 0x5d here and 0x37 in the outer block;
        // padding bytes become 0x36 and 0x5c.
        inner[i] ^= 0x36;
        outer[i] ^= 0x5c;
    }
    // The message follows the inner block only. The outer block gets the finished inner digest
    // instead, so the inner digest has to be computed first.
    inner.insert(inner.end(), message.begin(), message.end());
    const Bytes innerDigest = Digest(plain.Get(), inner);
    outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
    return Digest(plain.Get(), outer);
}

// Covers MD2, for which no published HMAC vectors exist, and the block lengths of every digest.
TEST(Hmac, EveryDigestMatchesTheDefinition)
{
    const Bytes message = BytesOf("The quick brown fox jumps over the lazy dog");
    // These names include the digests with the shortest block, 16 bytes for MD2, and the longest,
    // 128 bytes for SHA384 and SHA512, so a block length wrongly fixed at 64 would show up.
    for (const char16_t* name : {u"SHA1", u"SHA256", u"SHA384", u"SHA512", u"MD2", u"MD4", u"MD5"}) {
        SCOPED_TRACE(Narrow(name));
        Algorithm hmac(name, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        // An empty key, one shorter than all the blocks and one longer than the largest reach both
        // branches of the key preparation. The same HMAC handle serves all three, so a key left
        // over from an earlier digest would be noticed.
        for (const Bytes& key : {Bytes{}, BytesOf("key"), Repeated(0x5a, 200)}) {
            EXPECT_EQ(Hex(Digest(hmac.Get(), message, key)), Hex(HmacByDefinition(name, key, message)))
                << "key of " << key.size() << " bytes";
        }
    }
}

} // namespace
} // namespace kz::cng::test
