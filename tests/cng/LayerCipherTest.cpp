// The layer's cipher, derivation and key-pair functions, judged by published vectors.
#include "BCrypt.h"

#include "../support/Files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace kz::cng {
namespace {

using Bytes = std::vector<uint8_t>;

// Two hex digits make one byte, so "0a1b" gives 0x0A, 0x1B. The bound i + 1 < size drops a lone
// last digit, and an empty string gives no bytes, which BlockCipherVectors uses to mean that there
// is no IV.
Bytes H(const std::string& hex)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// High digit first and in lower case, so 0x5A becomes "5a". Expected values must be written in
// lower case too, since the tests compare the strings as they are.
std::string Hex(const uint8_t* p, std::size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}
std::string Hex(const Bytes& b)
{
    return Hex(b.data(), b.size());
}

// Owns one algorithm handle for the length of a scope. Declare it before the keys made from it:
// locals are destroyed in reverse order, so the keys go first and the provider is closed last. It
// is not meant to be copied, because both copies would close the same handle.
class Alg
{
public:
    explicit Alg(const char16_t* name, ULONG flags = 0)
    {
        // EXPECT and not ASSERT, because ASSERT returns from the function with a statement that a
        // constructor does not allow. A failed open is recorded and the test runs on.
        EXPECT_EQ(BCryptOpenAlgorithmProvider(&h, name, nullptr, flags), STATUS_SUCCESS);
    }
    ~Alg() { BCryptCloseAlgorithmProvider(h, 0); }
    // Call this before making a key, since a CNG key takes over the chaining mode that its
    // algorithm handle has at that moment. A failed ASSERT leaves only this function, not the test
    // that called it.
    void Mode(const char16_t* mode)
    {
        // The property's size is in bytes and counts the terminating zero: "ChainingModeECB" has
        // 15 characters, so (15 + 1) * 2 = 32.
        ASSERT_EQ(
            BCryptSetProperty(h, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<char16_t*>(mode)),
                              static_cast<ULONG>((std::char_traits<char16_t>::length(mode) + 1) * 2), 0),
            STATUS_SUCCESS);
    }
    BCRYPT_ALG_HANDLE h = nullptr;
};

// Owns one key handle and destroys it at the end of the scope. It serves symmetric keys and key
// pairs alike, as both are released with the same call; like Alg, it must not be copied.
struct Key
{
    Key(BCRYPT_ALG_HANDLE alg, const Bytes& secret)
    {
        // The null key object with length 0 leaves the memory for the key to the provider. The
        // cast is needed because the parameter is not const.
        EXPECT_EQ(BCryptGenerateSymmetricKey(alg, &h, nullptr, 0, const_cast<uint8_t*>(secret.data()),
                                             static_cast<ULONG>(secret.size()), 0),
                  STATUS_SUCCESS);
    }
    // Takes over a handle that already exists, such as the result of NewPair or Import. The caller
    // must not destroy it as well.
    Key(BCRYPT_KEY_HANDLE handle) : h(handle) {}
    ~Key() { BCryptDestroyKey(h); }
    BCRYPT_KEY_HANDLE h = nullptr;
};

// Calls the cipher twice with the same arguments, first without an output buffer to learn the
// size, then for the data. The expected values therefore hold only if a size query leaves the IV,
// the key's stream position and the GCM state alone. The second call may write to the IV, so the
// caller finds it advanced afterwards.
Bytes Encrypt(BCRYPT_KEY_HANDLE key, const Bytes& in, Bytes* iv, ULONG flags, void* info = nullptr)
{
    ULONG size = 0;
    // A null iv becomes a null pointer with length 0, as ECB, RC4, GCM and RSA are called here.
    PUCHAR ivp = iv ? iv->data() : nullptr;
    ULONG ivn = iv ? static_cast<ULONG>(iv->size()) : 0;
    EXPECT_EQ(BCryptEncrypt(key, const_cast<uint8_t*>(in.data()), static_cast<ULONG>(in.size()), info, ivp,
                            ivn, nullptr, 0, &size, flags),
              STATUS_SUCCESS);
    Bytes out(size);
    EXPECT_EQ(BCryptEncrypt(key, const_cast<uint8_t*>(in.data()), static_cast<ULONG>(in.size()), info, ivp,
                            ivn, out.data(), size, &size, flags),
              STATUS_SUCCESS);
    // The second call stores the number of bytes really written in size, which may be less than
    // the query announced.
    out.resize(size);
    return out;
}

// Returns the status instead of checking it, because several tests expect a failure. out is
// replaced, and iv is passed on directly, so it may be changed just as in Encrypt.
NTSTATUS Decrypt(BCRYPT_KEY_HANDLE key, const Bytes& in, Bytes* iv, ULONG flags, Bytes& out,
                 void* info = nullptr)
{
    ULONG size = 0;
    PUCHAR ivp = iv ? iv->data() : nullptr;
    ULONG ivn = iv ? static_cast<ULONG>(iv->size()) : 0;
    // Sixteen bytes more than the input keep the buffer from being empty, so even an empty message
    // is a real decryption and not a size query.
    out.assign(in.size() + 16, 0);
    NTSTATUS status = BCryptDecrypt(key, const_cast<uint8_t*>(in.data()), static_cast<ULONG>(in.size()), info,
                                    ivp, ivn, out.data(), static_cast<ULONG>(out.size()), &size, flags);
    // size starts at 0, so a call that fails without setting it leaves out empty.
    out.resize(size);
    return status;
}

// Checks both directions against fixed values, so an encryption and a decryption that are wrong in
// the same way cannot hide each other.
TEST(LayerCipher, BlockCipherVectors)
{
    struct Case
    {
        const char16_t* Algorithm;
        const char16_t* Mode;
        const char* Key;
        // Key, IV and texts are hex. An empty IV makes the test pass a null pointer, as the ECB
        // rows need.
        const char* Iv;
        const char* Plain;
        const char* Cipher;
    };
    // The CFB row has 18 bytes, no multiple of 16, and still needs no padding because that mode
    // feeds back one byte at a time. Equal keys reduce triple DES to single DES, hence the same
    // cipher text in three rows. The DESX key is the DES key, the input whitening and the output
    // whitening, 8 bytes each; the last byte of the result is 0x05 ^ 0x11 = 0x14.
    const Case cases[] = {
        // FIPS 197, appendix C
        {u"AES", BCRYPT_CHAIN_MODE_ECB, "000102030405060708090a0b0c0d0e0f", "",
         "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {u"AES", BCRYPT_CHAIN_MODE_ECB, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "", "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        // SP 800-38A, F.2.1 and F.3.7
        {u"AES", BCRYPT_CHAIN_MODE_CBC, "2b7e151628aed2a6abf7158809cf4f3c",
         "000102030405060708090a0b0c0d0e0f",
         "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51",
         "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
        {u"AES", BCRYPT_CHAIN_MODE_CFB, "2b7e151628aed2a6abf7158809cf4f3c",
         "000102030405060708090a0b0c0d0e0f", "6bc1bee22e409f96e93d7e117393172aae2d",
         "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
        // The classic DES example, and triple DES with its keys equal
        {u"DES", BCRYPT_CHAIN_MODE_ECB, "133457799bbcdff1", "", "0123456789abcdef", "85e813540f0ab405"},
        {u"3DES", BCRYPT_CHAIN_MODE_ECB, "133457799bbcdff1133457799bbcdff1133457799bbcdff1", "",
         "0123456789abcdef", "85e813540f0ab405"},
        {u"3DES_112", BCRYPT_CHAIN_MODE_ECB, "133457799bbcdff1133457799bbcdff1", "", "0123456789abcdef",
         "85e813540f0ab405"},
        // RFC 2268: 8-byte keys with an effective key length of 64 bits, and the full 16-byte key
        {u"RC2", BCRYPT_CHAIN_MODE_ECB, "ffffffffffffffff", "", "ffffffffffffffff", "278b27e42e2f0d49"},
        {u"RC2", BCRYPT_CHAIN_MODE_ECB, "3000000000000000", "", "1000000000000001", "30649edf9be7d2c2"},
        {u"RC2", BCRYPT_CHAIN_MODE_ECB, "88bca90e90875a7f0f79c384627bafb2", "", "0000000000000000",
         "2269552ab0f85ca6"},
        // DESX from the same DES example: the input whitening turns zero into its plain text, and the
        // output whitening is added to its cipher text.
        {u"DESX", BCRYPT_CHAIN_MODE_ECB, "133457799bbcdff10123456789abcdef1111111111111111", "",
         "0000000000000000", "94f902451e1ba514"},
    };
    for (const Case& c : cases) {
        Alg alg(c.Algorithm);
        alg.Mode(c.Mode);
        Key key(alg.h, H(c.Key));
        Bytes iv = H(c.Iv);
        // Encrypt overwrites iv, while decryption has to start from the original value.
        Bytes ivCopy = iv;
        EXPECT_EQ(Hex(Encrypt(key.h, H(c.Plain), iv.empty() ? nullptr : &iv, 0)), c.Cipher);
        Bytes plain;
        EXPECT_EQ(Decrypt(key.h, H(c.Cipher), ivCopy.empty() ? nullptr : &ivCopy, 0, plain), STATUS_SUCCESS);
        EXPECT_EQ(Hex(plain), c.Plain);
    }
}

// Feeds the two blocks of the CBC vector in separate calls. The second block comes out right only
// if the first call left its cipher text in the IV.
TEST(LayerCipher, IvIsUpdatedInPlaceSoCallsChain)
{
    // No mode is set, yet the expected values are those of CBC, so this also fixes CBC as the
    // default for AES.
    Alg alg(u"AES");
    Key key(alg.h, H("2b7e151628aed2a6abf7158809cf4f3c"));
    Bytes iv = H("000102030405060708090a0b0c0d0e0f");
    EXPECT_EQ(Hex(Encrypt(key.h, H("6bc1bee22e409f96e93d7e117393172a"), &iv, 0)),
              "7649abac8119b246cee98e9b12e9197d");
    // In CBC the next block is mixed with the previous cipher block, so after one block the IV
    // equals the output.
    EXPECT_EQ(Hex(iv), "7649abac8119b246cee98e9b12e9197d");
    EXPECT_EQ(Hex(Encrypt(key.h, H("ae2d8a571e03ac9c9eb76fac45af8e51"), &iv, 0)),
              "5086cb9b507219ee95db113a917678b2");

    // Padding: a whole block more for whole blocks; bad padding is refused.
    Bytes zero(16, 0);
    // The padding consists of n bytes of value n. Sixteen bytes of data already fill a block, so
    // sixteen bytes of 0x10 follow: 16 + 16 = 32. Without that extra block the end of the data
    // would be ambiguous.
    Bytes padded = Encrypt(key.h, Bytes(16, 0x41), &zero, BCRYPT_BLOCK_PADDING);
    EXPECT_EQ(padded.size(), 32u);
    // A fresh zero IV for each direction, because the call before has overwritten its own.
    Bytes plain, zero2(16, 0);
    EXPECT_EQ(Decrypt(key.h, padded, &zero2, BCRYPT_BLOCK_PADDING, plain), STATUS_SUCCESS);
    EXPECT_EQ(plain, Bytes(16, 0x41));
    Bytes zero3(16, 0);
    // The first block alone decrypts to sixteen bytes of 0x41. Read as a padding length that is
    // 65, more than a block holds, so the data is refused.
    EXPECT_EQ(Decrypt(key.h, Bytes(padded.begin(), padded.begin() + 16), &zero3, BCRYPT_BLOCK_PADDING, plain),
              STATUS_DATA_ERROR);
    ULONG size = 0;
    // Without the padding flag the input must be whole blocks. Five bytes are refused even though
    // this is only a size query.
    EXPECT_EQ(BCryptEncrypt(key.h, zero.data(), 5, nullptr, nullptr, 0, nullptr, 0, &size, 0),
              STATUS_INVALID_BUFFER_SIZE);
}

TEST(LayerCipher, ComposedModesChainAndWorkInPlace)
{
    // Modes built from single ECB blocks: split calls chain through the IV as one call, and the output
    // may be the input buffer.
    struct Case
    {
        const char16_t* Algorithm;
        const char16_t* Mode;
        std::size_t Key;
        // ECB and CBC can only be split at a multiple of the 8-byte block, hence 8 and 16. The CFB
        // rows split inside a block, at 5 and 11, to show that the IV carries the state from any
        // byte on.
        std::size_t First; // bytes in the first call
    };
    const Case cases[] = {
        {u"DESX", BCRYPT_CHAIN_MODE_ECB, 24, 8},
        {u"DESX", BCRYPT_CHAIN_MODE_CBC, 24, 16},
        {u"DESX", BCRYPT_CHAIN_MODE_CFB, 24, 5},
        {u"RC2", BCRYPT_CHAIN_MODE_CFB, 16, 11},
    };
    Bytes plain(32);
    // The values run from 1 to 31 * 7 + 1 = 218 without wrapping, so no two bytes are equal and
    // blocks that are swapped or repeated show up.
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7 + 1);
    for (const Case& c : cases) {
        Alg alg(c.Algorithm);
        alg.Mode(c.Mode);
        Key key(alg.h, Bytes(c.Key, 0x5C));
        // The string view compares the characters; comparing the two pointers would not be
        // reliable.
        const bool ecb = std::u16string_view(c.Mode) == BCRYPT_CHAIN_MODE_ECB;
        // iv comes first in this declaration and is therefore ready when whole is computed.
        // Afterwards it holds the state after 32 bytes in one call, for comparison with iv2.
        Bytes iv(8, 0x33), whole = Encrypt(key.h, plain, ecb ? nullptr : &iv, 0);
        Bytes iv2(8, 0x33);
        Bytes first = Encrypt(key.h, Bytes(plain.begin(), plain.begin() + c.First), ecb ? nullptr : &iv2, 0);
        Bytes rest = Encrypt(key.h, Bytes(plain.begin() + c.First, plain.end()), ecb ? nullptr : &iv2, 0);
        first.insert(first.end(), rest.begin(), rest.end());
        EXPECT_EQ(Hex(first), Hex(whole)) << Hex(plain);
        // The split calls must end in the same state as the single call. For ECB neither IV is
        // passed, so both still hold 0x33.
        EXPECT_EQ(iv2, iv);
        // Keeps a cipher that merely copies its input from passing the comparisons above.
        EXPECT_NE(whole, plain);

        Bytes buffer = whole, iv3(8, 0x33);
        ULONG size = 0;
        // Input and output are the same memory. A mode that needs the previous cipher block must
        // save it before writing the plain block over it.
        ASSERT_EQ(BCryptDecrypt(key.h, buffer.data(), static_cast<ULONG>(buffer.size()), nullptr,
                                ecb ? nullptr : iv3.data(), ecb ? 0 : 8, buffer.data(),
                                static_cast<ULONG>(buffer.size()), &size, 0),
                  STATUS_SUCCESS);
        EXPECT_EQ(buffer, plain);
    }
    Alg desx(u"DESX");
    BCRYPT_KEY_LENGTHS_STRUCT lengths{};
    ULONG blockLength = 0;
    ULONG size = 0;
    ASSERT_EQ(BCryptGetProperty(desx.h, BCRYPT_KEY_LENGTHS, reinterpret_cast<PUCHAR>(&lengths),
                                sizeof lengths, &size, 0),
              STATUS_SUCCESS);
    // Key lengths are in bits, 192 being the 24 bytes of the three key parts; the block length
    // below is in bytes.
    EXPECT_EQ(lengths.dwMinLength, 192u);
    EXPECT_EQ(lengths.dwMaxLength, 192u);
    ASSERT_EQ(BCryptGetProperty(desx.h, BCRYPT_BLOCK_LENGTH, reinterpret_cast<PUCHAR>(&blockLength),
                                sizeof blockLength, &size, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(blockLength, 8u);
    BCRYPT_KEY_HANDLE shortKey = nullptr;
    uint8_t secret[16] = {};
    // Sixteen bytes are 128 bits, below the minimum of 192, so no key is made and there is nothing
    // to destroy.
    EXPECT_EQ(BCryptGenerateSymmetricKey(desx.h, &shortKey, nullptr, 0, secret, sizeof secret, 0),
              STATUS_INVALID_PARAMETER);
}

TEST(LayerCipher, Rc4Vector)
{
    // RFC 6229, 40-bit key, the first 16 bytes of key stream.
    Alg alg(u"RC4");
    alg.Mode(BCRYPT_CHAIN_MODE_CBC); // taken and ignored
    Key key(alg.h, H("0102030405"));
    // RC4 adds its key stream to the data by XOR, so zeros come out as the key stream itself. A
    // size query that used up key stream would shift the result.
    EXPECT_EQ(Hex(Encrypt(key.h, Bytes(16, 0), nullptr, 0)), "b2396305f03dc027ccc3524a0a1118a8");
}

// Runs one 60-byte message through a single call, through two chained calls and back. The length
// is three whole blocks and 12 bytes, so the partial last block is covered too.
TEST(LayerCipher, GcmVectorsInOneCallAndChained)
{
    // The GCM specification's test case 4, with its additional data.
    const Bytes k = H("feffe9928665731c6d6a8f9467308308"), n = H("cafebabefacedbaddecaf888"),
                a = H("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
                p = H(
                    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
                    "49a6b525b16aedf5aa0de657ba637b39");
    const std::string
        c = "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac"
            "84aa051ba30b396a0aac973d58e091",
        t = "5bc94fbc3221a5db94fae95ae7121a47";
    Alg alg(u"AES");
    alg.Mode(BCRYPT_CHAIN_MODE_GCM);
    Key key(alg.h, k);
    // tag is output when encrypting and input when decrypting. mac holds the running
    // authentication state between chained calls.
    Bytes tag(16), mac(16);
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info{};
    info.cbSize = sizeof info;
    info.dwInfoVersion = 1;
    info.pbNonce = const_cast<uint8_t*>(n.data());
    info.cbNonce = 12;
    info.pbAuthData = const_cast<uint8_t*>(a.data());
    info.cbAuthData = static_cast<ULONG>(a.size());
    info.pbTag = tag.data();
    info.cbTag = 16;
    info.pbMacContext = mac.data();
    info.cbMacContext = 16;
    EXPECT_EQ(Hex(Encrypt(key.h, p, nullptr, 0, &info)), c);
    EXPECT_EQ(Hex(tag), t);

    // The same in two chained pieces.
    std::fill(tag.begin(), tag.end(), 0);
    // The flag says that more data follows. Such a piece must be whole blocks, here 32 bytes, and
    // the tag is not yet finished.
    info.dwFlags = BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG;
    std::string chained = Hex(Encrypt(key.h, Bytes(p.begin(), p.begin() + 32), nullptr, 0, &info));
    // Clearing the flag marks the last piece, which may have any length, here 28 bytes, and
    // produces the tag. info still names the additional data, so the expected tag is reached only
    // if that data is counted once.
    info.dwFlags = 0;
    chained += Hex(Encrypt(key.h, Bytes(p.begin() + 32, p.end()), nullptr, 0, &info));
    EXPECT_EQ(chained, c);
    EXPECT_EQ(Hex(tag), t);

    // A tag that differs in one bit: the plain text comes out and the status says so.
    Bytes plain;
    // tag still holds what the chained encryption wrote, and now serves as the value to check
    // against.
    EXPECT_EQ(Decrypt(key.h, H(c), nullptr, 0, plain, &info), STATUS_SUCCESS);
    EXPECT_EQ(Hex(plain), Hex(p));
    tag[0] ^= 1;
    EXPECT_EQ(Decrypt(key.h, H(c), nullptr, 0, plain, &info), STATUS_AUTH_TAG_MISMATCH);
}

// Whole messages from empty to a few KiB, under each key length, tag length and with or without
// additional data, against Python's cryptography: short messages and long ones take different engine
// paths, so the lengths lie on both sides of where they part.
TEST(LayerCipher, GcmMessagesOfEveryLengthAgreeWithAnOutsideImplementation)
{
    struct Case
    {
        // Sizes in bytes.
        std::size_t key, tag, aad, length;
    };
    std::vector<Case> cases;
    // Three key lengths times nine message lengths make 27 cases; tag and additional data follow
    // from the message length. Length 1023 is odd and divisible by 3, giving a 12-byte tag and no
    // additional data; 4100 gives a 16-byte tag and 20 bytes of it.
    for (std::size_t key : {16u, 24u, 32u})
        for (std::size_t length : {0u, 1u, 15u, 16u, 64u, 1023u, 1024u, 1025u, 4100u})
            cases.push_back({key, length % 2 == 0 ? 16u : 12u, length % 3 == 0 ? 0u : 20u, length});
    // Must stay equal to pattern in the Python script, where & 255 does what the cast does here.
    // The seeds 1 to 4 stand for key, nonce, message and additional data on both sides; seed 1
    // begins 31, 38, 45.
    auto pattern = [](std::size_t n, std::size_t seed) {
        Bytes b(n);
        for (std::size_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(i * 7 + seed * 31);
        return b;
    };
    std::string requests;
    // Each case becomes one argument of the script, the first being " 16:16:0:0". The leading
    // space separates it from what stands before.
    for (const Case& c : cases)
        requests += " " + std::to_string(c.key) + ":" + std::to_string(c.tag) + ":" + std::to_string(c.aad) +
                    ":" + std::to_string(c.length);
    // The script goes to the shell in single quotes, so it must not contain one itself. AESGCM
    // appends a 16-byte tag to the cipher text, and a shorter tag is the start of that. The "or
    // None" turns empty additional data into none.
    const std::string script = "import sys\n"
                               "from cryptography.hazmat.primitives.ciphers.aead import AESGCM\n"
                               "def pattern(n, s): return bytes((i * 7 + s * 31) & 255 for i in range(n))\n"
                               "for r in sys.argv[1:]:\n"
                               "    key, tag, aad, length = map(int, r.split(\":\"))\n"
                               "    out = AESGCM(pattern(key, 1)).encrypt(pattern(12, 2), pattern(length, "
                               "3), pattern(aad, 4) or None)\n"
                               "    print(out[:length].hex(), out[length:length + tag].hex())\n";
    // One run of Python answers the whole list, one line per case in the same order, so the loop
    // below must read exactly one line per round.
    std::istringstream judged(test::Shell("/usr/bin/python3 -c '" + script + "'" + requests));

    Alg alg(u"AES");
    alg.Mode(BCRYPT_CHAIN_MODE_GCM);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.key) + " byte key, " + std::to_string(c.length) + " bytes");
        std::string line;
        // If Python or its package fails and prints too few lines, the test stops here instead of
        // comparing with an empty line.
        ASSERT_TRUE(std::getline(judged, line));
        // For an empty message the line begins with the space: find gives 0, the cipher text is
        // empty and the tag is the rest.
        const std::string cipherHex = line.substr(0, line.find(' ')),
                          tagHex = line.substr(line.find(' ') + 1);
        Key key(alg.h, pattern(c.key, 1));
        Bytes nonce = pattern(12, 2), plain = pattern(c.length, 3), aad = pattern(c.aad, 4), tag(c.tag);
        BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info{};
        info.cbSize = sizeof info;
        info.dwInfoVersion = 1;
        info.pbNonce = nonce.data();
        info.cbNonce = 12;
        info.pbAuthData = c.aad > 0 ? aad.data() : nullptr;
        info.cbAuthData = static_cast<ULONG>(c.aad);
        info.pbTag = tag.data();
        info.cbTag = static_cast<ULONG>(c.tag);
        // Room for one byte more, so that an empty message has an output buffer and is not a size query.
        Bytes cipher(c.length + 1);
        ULONG written = 0;
        ASSERT_EQ(BCryptEncrypt(key.h, plain.data(), static_cast<ULONG>(c.length), &info, nullptr, 0,
                                cipher.data(), static_cast<ULONG>(cipher.size()), &written, 0),
                  STATUS_SUCCESS);
        cipher.resize(written);
        EXPECT_EQ(Hex(cipher), cipherHex);
        EXPECT_EQ(Hex(tag), tagHex);
        // The call reports the lengths it processed back through info. The same structure, with
        // these values in it, is then used for decryption.
        EXPECT_EQ(info.cbData, c.length);
        EXPECT_EQ(info.cbAAD, c.aad);

        // In place, as a caller may decrypt.
        Bytes buffer = cipher;
        // Gives an empty message a buffer with a real address. The byte is not part of the input,
        // whose length is written, and the resize below removes it.
        buffer.push_back(0);
        EXPECT_EQ(BCryptDecrypt(key.h, buffer.data(), written, &info, nullptr, 0, buffer.data(), written,
                                &written, 0),
                  STATUS_SUCCESS);
        buffer.resize(written);
        EXPECT_EQ(buffer, plain);
        // Changes the first and then the last byte of the tag, index 11 or 15, so a comparison
        // that stops short of the tag's length is noticed. Each change is undone, leaving the tag
        // correct for the next check.
        for (std::size_t at : {std::size_t(0), c.tag - 1}) {
            tag[at] ^= 0x40;
            Bytes ignored;
            EXPECT_EQ(Decrypt(key.h, cipher, nullptr, 0, ignored, &info), STATUS_AUTH_TAG_MISMATCH) << at;
            tag[at] ^= 0x40;
        }
        if (c.aad > 0) {
            // With the right tag and cipher text, altered additional data alone must cause the
            // mismatch. It needs no undoing, as aad is built anew in the next round.
            aad[c.aad - 1] ^= 1;
            Bytes ignored;
            EXPECT_EQ(Decrypt(key.h, cipher, nullptr, 0, ignored, &info), STATUS_AUTH_TAG_MISMATCH);
        }
    }
}

// Derives the same key in two ways, directly from a hash provider and through a PBKDF2 key with
// parameters, and holds both against the same value.
TEST(LayerDerivation, Pbkdf2Vectors)
{
    struct Case
    {
        const char16_t* Hash;
        ULONGLONG Iterations;
        ULONG Length;
        const char* Result;
    };
    // RFC 6070 for SHA-1; the SHA-256 values are the widely published ones for the same inputs.
    const Case cases[] = {
        {u"SHA1", 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {u"SHA1", 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {u"SHA1", 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
        {u"SHA256", 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {u"SHA256", 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const Case& c : cases) {
        // PBKDF2 uses HMAC as its pseudorandom function, so the hash has to be opened with the
        // HMAC flag. The second way names only the hash.
        Alg prf(c.Hash, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        Bytes out(c.Length);
        // Arrays of characters and not string literals, so there is no terminating zero to be
        // counted by mistake.
        uint8_t password[] = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd'}, salt[] = {'s', 'a', 'l', 't'};
        ASSERT_EQ(BCryptDeriveKeyPBKDF2(prf.h, password, 8, salt, 4, c.Iterations, out.data(), c.Length, 0),
                  STATUS_SUCCESS);
        EXPECT_EQ(Hex(out), c.Result);

        // The same through a PBKDF2 key and a parameter list.
        Alg kdf(u"PBKDF2");
        // Here the password takes the place of the symmetric key's secret.
        Key key(kdf.h, Bytes(password, password + 8));
        // The buffer entry wants a pointer that is not const, and 8 bytes, so the count is copied
        // into a local variable of that size.
        ULONGLONG iterations = c.Iterations;
        // The hash name is measured in bytes with its terminating zero, (4 + 1) * 2 = 10 for
        // "SHA1", while the salt is just its 4 bytes.
        BCryptBuffer buffers[] = {{static_cast<ULONG>((std::char_traits<char16_t>::length(c.Hash) + 1) * 2),
                                   KDF_HASH_ALGORITHM, const_cast<char16_t*>(c.Hash)},
                                  {4, KDF_SALT, salt},
                                  {8, KDF_ITERATION_COUNT, &iterations}};
        BCryptBufferDesc list{0, 3, buffers};
        Bytes viaKey(c.Length);
        ULONG size = 0;
        ASSERT_EQ(BCryptKeyDerivation(key.h, &list, viaKey.data(), c.Length, &size, 0), STATUS_SUCCESS);
        EXPECT_EQ(Hex(viaKey), c.Result);
    }
}

TEST(LayerDerivation, CapiDerivationFromAHash)
{
    // SHA-1 of "abc" expanded over the 0x36 and 0x5C pads, as the CryptoAPI derives AES keys.
    Alg sha1(u"SHA1"), aes(u"AES"), sha256(u"SHA256");
    uint8_t abc[] = {'a', 'b', 'c'};
    BCRYPT_HASH_HANDLE hash = nullptr;
    ASSERT_EQ(BCryptCreateHash(sha1.h, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    BCryptHashData(hash, abc, 3, 0);
    Bytes key(32);
    // SHA-1 gives 20 bytes and 32 are wanted. The digest is therefore mixed into two 64-byte pads,
    // each pad is hashed, and the key is the 20 bytes of the first hash and 12 of the second.
    ASSERT_EQ(BCryptDeriveKeyCapi(hash, aes.h, key.data(), 32, 0), STATUS_SUCCESS);
    EXPECT_EQ(Hex(key), "d6149aa6dc73c57f300e5e86175c3c3e731024ad6dcd8a68ad523cb0de34b320");
    EXPECT_EQ(BCryptHashData(hash, abc, 3, 0), STATUS_INVALID_HANDLE); // the derivation took the hash
    // Although the derivation used the hash up, its handle still has to be released before the
    // variable is used again.
    BCryptDestroyHash(hash);

    // From SHA-256 a short key is the digest's start.
    ASSERT_EQ(BCryptCreateHash(sha256.h, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    BCryptHashData(hash, abc, 3, 0);
    Bytes short16(16);
    // Sixteen bytes fit into the 32-byte digest, so no expansion takes place.
    ASSERT_EQ(BCryptDeriveKeyCapi(hash, aes.h, short16.data(), 16, 0), STATUS_SUCCESS);
    EXPECT_EQ(Hex(short16), "ba7816bf8f01cfea414140de5dae2223");
    BCryptDestroyHash(hash);
}

// A generated pair cannot be used until it is finalized, so both steps are done here. The caller
// owns the handle, usually by wrapping it in Key.
BCRYPT_KEY_HANDLE NewPair(BCRYPT_ALG_HANDLE alg, ULONG bits)
{
    BCRYPT_KEY_HANDLE key = nullptr;
    EXPECT_EQ(BCryptGenerateKeyPair(alg, &key, bits, 0), STATUS_SUCCESS);
    EXPECT_EQ(BCryptFinalizeKeyPair(key, 0), STATUS_SUCCESS);
    return key;
}

// Asks for the size first and then exports, so the blob's length is the one the provider reports
// for this type.
Bytes Export(BCRYPT_KEY_HANDLE key, const char16_t* type)
{
    ULONG size = 0;
    EXPECT_EQ(BCryptExportKey(key, nullptr, type, nullptr, 0, &size, 0), STATUS_SUCCESS);
    Bytes blob(size);
    EXPECT_EQ(BCryptExportKey(key, nullptr, type, blob.data(), size, &size, 0), STATUS_SUCCESS);
    return blob;
}

// With an expected failure the handle stays null and can be ignored. On success the caller owns
// it. The default 0 is STATUS_SUCCESS.
BCRYPT_KEY_HANDLE Import(BCRYPT_ALG_HANDLE alg, const char16_t* type, const Bytes& blob,
                         NTSTATUS expected = 0)
{
    BCRYPT_KEY_HANDLE key = nullptr;
    EXPECT_EQ(BCryptImportKeyPair(alg, nullptr, type, &key, const_cast<uint8_t*>(blob.data()),
                                  static_cast<ULONG>(blob.size()), 0),
              expected);
    return key;
}

// Combines the private half of priv with the public half of pub and derives bytes from the result.
// A refused agreement is not a test failure here: the result is empty and the reason goes to
// status, if given.
Bytes Agree(BCRYPT_KEY_HANDLE priv, BCRYPT_KEY_HANDLE pub, const char16_t* kdf, NTSTATUS* status = nullptr)
{
    BCRYPT_SECRET_HANDLE secret = nullptr;
    NTSTATUS s = BCryptSecretAgreement(priv, pub, &secret, 0);
    if (status) *status = s;
    // No secret was made in this case, so there is none to destroy.
    if (s != STATUS_SUCCESS) return {};
    ULONG size = 0;
    BCryptDeriveKey(secret, kdf, nullptr, nullptr, 0, &size, 0);
    Bytes out(size);
    EXPECT_EQ(BCryptDeriveKey(secret, kdf, nullptr, out.data(), size, &size, 0), STATUS_SUCCESS);
    BCryptDestroySecret(secret);
    return out;
}

TEST(LayerKeyPairs, AgreementOfTwoPairsAndPeerValidation)
{
    // bits also tells the two cases apart further down, where 512 means DH.
    for (auto [name, bits, publicType] : {std::tuple{u"DH", 512u, BCRYPT_DH_PUBLIC_BLOB},
                                          std::tuple{u"ECDH_P256", 256u, BCRYPT_ECCPUBLIC_BLOB}}) {
        Alg alg(name);
        Key a(NewPair(alg.h, bits)), b(NewPair(alg.h, bits));
        // Each side uses its own private key and the other's public key, and both must arrive at
        // the same secret.
        Bytes ab = Agree(a.h, b.h, BCRYPT_KDF_RAW_SECRET), ba = Agree(b.h, a.h, BCRYPT_KDF_RAW_SECRET);
        EXPECT_FALSE(ab.empty());
        EXPECT_EQ(ab, ba);
        // The raw secret is least significant byte first; HASH digests it most significant first.
        Bytes z(ab.rbegin(), ab.rend());
        Alg sha1(u"SHA1");
        BCRYPT_HASH_HANDLE hash = nullptr;
        BCryptCreateHash(sha1.h, &hash, nullptr, 0, nullptr, 0, 0);
        BCryptHashData(hash, z.data(), static_cast<ULONG>(z.size()), 0);
        Bytes digest(20);
        BCryptFinishHash(hash, digest.data(), 20, 0);
        BCryptDestroyHash(hash);
        // No parameter list is passed to the derivation, so this also fixes SHA-1 as the hash used
        // by default.
        EXPECT_EQ(Agree(a.h, b.h, BCRYPT_KDF_HASH), digest);

        // A public value outside the group is refused: DH's 1, a point off the curve.
        Bytes bad = Export(b.h, publicType);
        // The DH public blob ends with the 64-byte public value, most significant byte first, so
        // zeros with a final 1 are the number 1. The ECC blob ends with Y; for a given X only two
        // values of Y lie on the curve, so changing the lowest bit leaves it.
        if (bits == 512) {
            std::fill(bad.end() - 64, bad.end(), 0);
            bad.back() = 1;
        } else {
            bad.back() ^= 0x01;
        }
        BCRYPT_KEY_HANDLE badKey = nullptr;
        NTSTATUS status = BCryptImportKeyPair(alg.h, nullptr, publicType, &badKey, bad.data(),
                                              static_cast<ULONG>(bad.size()), 0);
        // The refusal may come at import or only at the agreement, and either will do. In the
        // second case status is replaced by the result of the agreement.
        if (status == STATUS_SUCCESS) {
            Agree(a.h, badKey, BCRYPT_KDF_RAW_SECRET, &status);
            BCryptDestroyKey(badKey);
        }
        EXPECT_NE(status, STATUS_SUCCESS) << Hex(bad);
    }
}

// Signs with the pair after its private blob was imported again and verifies with a key made from
// the public blob alone, so both blobs must carry what their operation needs.
TEST(LayerKeyPairs, BlobsRoundTripAndSignaturesVerify)
{
    struct Case
    {
        const char16_t* Algorithm;
        ULONG Bits;
        const char16_t* Public;
        const char16_t* Private;
        // In bytes: 1024 / 8 = 128 for RSA, two 48-byte numbers for P-384 and two 20-byte numbers
        // for DSA. The value 128 also marks the RSA rows below, so no other kind may have it.
        ULONG SignatureSize;
    };
    const Case cases[] = {
        {u"RSA_SIGN", 1024, BCRYPT_RSAPUBLIC_BLOB, BCRYPT_RSAFULLPRIVATE_BLOB, 128},
        {u"RSA_SIGN", 1024, LEGACY_RSAPUBLIC_BLOB, LEGACY_RSAPRIVATE_BLOB, 128},
        {u"ECDSA_P384", 384, BCRYPT_ECCPUBLIC_BLOB, BCRYPT_ECCPRIVATE_BLOB, 96},
        {u"DSA", 1024, BCRYPT_DSA_PUBLIC_BLOB, BCRYPT_DSA_PRIVATE_BLOB, 40},
        {u"DSA", 1024, LEGACY_DSA_PUBLIC_BLOB, LEGACY_DSA_PRIVATE_BLOB, 40},
    };
    for (const Case& c : cases) {
        Alg alg(c.Algorithm);
        Key pair(NewPair(alg.h, c.Bits));
        Bytes priv = Export(pair.h, c.Private), pub = Export(pair.h, c.Public);
        Key again(Import(alg.h, c.Private, priv));
        Key verifier(Import(alg.h, c.Public, pub));
        // Exporting the imported key must reproduce the blob byte for byte, which shows that no
        // number was lost or changed in length.
        EXPECT_EQ(Export(again.h, c.Private), priv);
        EXPECT_EQ(Export(verifier.h, c.Public), pub);

        // Twenty bytes, the size of a SHA-1 digest, to match the hash named in the PKCS #1
        // padding.
        Bytes hash(20, 0x5A);
        BCRYPT_PKCS1_PADDING_INFO pkcs1{u"SHA1"};
        const bool rsa = c.SignatureSize == 128;
        void* info = rsa ? &pkcs1 : nullptr;
        ULONG flags = rsa ? BCRYPT_PAD_PKCS1 : 0, size = 0;
        ASSERT_EQ(BCryptSignHash(again.h, info, hash.data(), 20, nullptr, 0, &size, flags), STATUS_SUCCESS);
        EXPECT_EQ(size, c.SignatureSize);
        Bytes signature(size);
        ASSERT_EQ(BCryptSignHash(again.h, info, hash.data(), 20, signature.data(), size, &size, flags),
                  STATUS_SUCCESS);
        EXPECT_EQ(BCryptVerifySignature(verifier.h, info, hash.data(), 20, signature.data(), size, flags),
                  STATUS_SUCCESS);
        // One changed bit must give the status for a wrong signature, not some other error.
        signature[3] ^= 0x10;
        EXPECT_EQ(BCryptVerifySignature(verifier.h, info, hash.data(), 20, signature.data(), size, flags),
                  STATUS_INVALID_SIGNATURE);
        // A truncated blob is refused, not read beyond.
        BCRYPT_KEY_HANDLE none =
            Import(alg.h, c.Private, Bytes(priv.begin(), priv.end() - 1), STATUS_INVALID_PARAMETER);
        EXPECT_EQ(none, nullptr);
    }
}

TEST(LayerKeyPairs, CryptoApiDhAndDsaBlobsHoldTheSameNumbers)
{
    // The CryptoAPI layouts: 8-byte blob header, the key's header, then little-endian numbers; the
    // system's own layouts hold the same numbers big-endian.
    auto reversed = [](const Bytes& b, std::size_t at, std::size_t n) {
        return Bytes(b.rbegin() + static_cast<std::ptrdiff_t>(b.size() - at - n),
                     b.rbegin() + static_cast<std::ptrdiff_t>(b.size() - at));
    };
    auto part = [](const Bytes& b, std::size_t at, std::size_t n) {
        return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
    };

    Alg dh(u"DH");
    Key a(NewPair(dh.h, 512)), b(NewPair(dh.h, 512));
    Bytes cng = Export(a.h, BCRYPT_DH_PRIVATE_BLOB), capi = Export(a.h, LEGACY_DH_PRIVATE_BLOB);
    Bytes capiPublic = Export(b.h, LEGACY_DH_PUBLIC_BLOB);
    // The 8-byte blob header and the first four bytes of the key's own header.
    EXPECT_EQ(Hex(part(capi, 0, 12)), "07030000"
                                      "02aa0000"
                                      "00444834");
    // The length of q in bits stands at offset 16, after the blob header and two 4-byte fields. It
    // is read and not assumed, because g and y move with it: a q of 160 bits would put g at 52 +
    // 64 + 20 = 136. The numbers themselves start at 8 + 44 = 52.
    ULONG bitsQ = 0;
    std::memcpy(&bitsQ, capi.data() + 16, 4);
    const std::size_t q = bitsQ / 8, at = 8 + 44;
    EXPECT_EQ(reversed(capi, at, 64), part(cng, 8, 64));                 // p
    EXPECT_EQ(reversed(capi, at + 64 + q, 64), part(cng, 8 + 64, 64));   // g
    EXPECT_EQ(reversed(capi, at + 128 + q, 64), part(cng, 8 + 128, 64)); // y
    Key again(Import(dh.h, LEGACY_DH_PRIVATE_BLOB, capi)),
        peer(Import(dh.h, LEGACY_DH_PUBLIC_BLOB, capiPublic));
    EXPECT_EQ(Export(again.h, BCRYPT_DH_PRIVATE_BLOB), cng);
    EXPECT_EQ(Agree(again.h, peer.h, BCRYPT_KDF_RAW_SECRET), Agree(a.h, b.h, BCRYPT_KDF_RAW_SECRET));

    // The older private layout (p, g, x) has no public value; it is computed.
    Bytes older = {0x07, 0x02, 0x00, 0x00, 0x02, 0xAA, 0x00, 0x00,
                   0x00, 0x44, 0x48, 0x32, 0x00, 0x02, 0x00, 0x00};
    // The system's private blob has p, g, y and x after 8 bytes, 64 bytes each. Offsets 8, 72 and
    // 200 pick p, g and x and pass over y at 136.
    for (std::size_t offset : {8 + 64 * 0, 8 + 64 * 1, 8 + 64 * 3}) {
        Bytes number = reversed(cng, offset, 64);
        older.insert(older.end(), number.begin(), number.end());
    }
    Key fromOlder(Import(dh.h, LEGACY_DH_PRIVATE_BLOB, older));
    // The export contains y, so it equals the original only if the import computed it correctly
    // from g, x and p.
    EXPECT_EQ(Export(fromOlder.h, BCRYPT_DH_PRIVATE_BLOB), cng);

    Alg dsa(u"DSA");
    Key pair(NewPair(dsa.h, 1024));
    Bytes dsaCng = Export(pair.h, BCRYPT_DSA_PUBLIC_BLOB), dsaCapi = Export(pair.h, LEGACY_DSA_PUBLIC_BLOB);
    EXPECT_EQ(Hex(part(dsaCapi, 0, 16)), "06020000"
                                         "00220000"
                                         "44535331"
                                         "00040000");
    // Header, p, q, g and y, then 24 bytes for the seed and its counter: 444 in total.
    EXPECT_EQ(dsaCapi.size(), 16 + 128 + 20 + 128 + 128 + 24u);
    // In the system's layout q stands before p, at 8 + 4 + 20 = 32, and p begins at 52. In the
    // CryptoAPI layout p comes first and q follows it.
    const std::size_t header = 8 + 4 + 20 + 20;                               // magic, length, count, seed, q
    EXPECT_EQ(reversed(dsaCapi, 16, 128), part(dsaCng, header, 128));         // p
    EXPECT_EQ(reversed(dsaCapi, 16 + 128, 20), part(dsaCng, 8 + 20 + 4, 20)); // q
    EXPECT_EQ(reversed(dsaCapi, 16 + 148 + 128, 128), part(dsaCng, header + 256, 128)); // y

    // Wrong kinds and cut blobs are refused without reading past their end.
    Import(dh.h, LEGACY_DH_PRIVATE_BLOB, capiPublic, STATUS_INVALID_PARAMETER);
    // These imports are expected to fail and give no handle, so their results are dropped.
    Import(dh.h, LEGACY_DH_PUBLIC_BLOB, Bytes(capiPublic.begin(), capiPublic.end() - 1),
           STATUS_INVALID_PARAMETER);
    Import(dh.h, LEGACY_DH_PRIVATE_BLOB, Bytes(older.begin(), older.end() - 1), STATUS_INVALID_PARAMETER);
    // Twelve bytes end inside the key's header, before the length of the numbers can be read.
    Import(dsa.h, LEGACY_DSA_PUBLIC_BLOB, Bytes(dsaCapi.begin(), dsaCapi.begin() + 12),
           STATUS_INVALID_PARAMETER);
}

TEST(LayerKeyPairs, RsaEncryptionPaddings)
{
    Alg alg(u"RSA");
    Key pair(NewPair(alg.h, 1024));
    // SHA-256 for the padding and no label. Decryption must be given the same values.
    BCRYPT_OAEP_PADDING_INFO oaep{u"SHA256", nullptr, 0};
    for (auto [flags, info] :
         {std::pair<ULONG, void*>{BCRYPT_PAD_PKCS1, nullptr}, {BCRYPT_PAD_OAEP, &oaep}}) {
        // Short enough for both paddings: with a 128-byte modulus, PKCS #1 leaves 128 - 11 = 117
        // bytes and OAEP with SHA-256 leaves 128 - 2 * 32 - 2 = 62.
        Bytes message = H("0102030405");
        // Both paddings contain random bytes, so the cipher text differs from run to run. Only its
        // length and the way back can be checked.
        Bytes cipher = Encrypt(pair.h, message, nullptr, flags, info);
        EXPECT_EQ(cipher.size(), 128u);
        Bytes plain;
        ASSERT_EQ(Decrypt(pair.h, cipher, nullptr, flags, plain, info), STATUS_SUCCESS);
        EXPECT_EQ(plain, message);
    }
}

TEST(LayerKeyPairs, KeyLengthsAreChecked)
{
    Alg rsa(u"RSA"), p384(u"ECDSA_P384"), dh(u"DH");
    BCRYPT_KEY_HANDLE key = nullptr;
    // 1000 lies within the range but not on a step of 64 from 512: 488 / 64 is no whole number.
    EXPECT_EQ(BCryptGenerateKeyPair(rsa.h, &key, 1000, 0), STATUS_INVALID_PARAMETER);
    // The curve is part of the algorithm's name, so 384 is the only length that fits.
    EXPECT_EQ(BCryptGenerateKeyPair(p384.h, &key, 256, 0), STATUS_INVALID_PARAMETER);
    // 4160 is 65 * 64 and so lies on the step; it is the upper limit for DH that refuses it.
    EXPECT_EQ(BCryptGenerateKeyPair(dh.h, &key, 4160, 0), STATUS_INVALID_PARAMETER);
    BCRYPT_KEY_LENGTHS_STRUCT lengths{};
    ULONG size = 0;
    ASSERT_EQ(BCryptGetProperty(rsa.h, BCRYPT_KEY_LENGTHS, reinterpret_cast<PUCHAR>(&lengths), sizeof lengths,
                                &size, 0),
              STATUS_SUCCESS);
    // In bits. These limits and the step are the ones that refuse the 1000-bit key above.
    EXPECT_EQ(lengths.dwMinLength, 512u);
    EXPECT_EQ(lengths.dwMaxLength, 16384u);
    EXPECT_EQ(lengths.dwIncrement, 64u);
}

} // namespace
} // namespace kz::cng
