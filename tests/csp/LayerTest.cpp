// The provider functions below the component: chaining across calls, hash values set from outside, the
// session-key hash and duplicated keys.
#include "Support.h"

namespace kz::capi::test {
namespace {

/// A temporary context of the AES provider, released with the scope.
class Context
{
public:
    Context()
        : FProvider(CryptAcquireContext(u"", u"Microsoft Enhanced RSA and AES Cryptographic Provider",
                                        PROV_RSA_AES, CRYPT_VERIFYCONTEXT, false))
    {
    }
    ~Context() { CryptReleaseContext(FProvider); }
    HCRYPTPROV Get() const { return FProvider; }
    // Builds a plain key blob by hand: a fixed 4-byte start, the algorithm and the key length with
    // the low byte first, then the key. For example 0x660E becomes 0E 66 00 00. The caller
    // destroys the returned handle while the context is still open.
    HCRYPTKEY Import(ALG_ID algorithm, const TBytes& key) const
    {
        TBytes blob{8, 2, 0, 0};
        for (LongWord v : {algorithm, static_cast<LongWord>(key.size())})
            for (int i = 0; i < 4; ++i)
                blob.push_back(static_cast<Byte>(v >> (8 * i)));
        blob.insert(blob.end(), key.begin(), key.end());
        return CryptImportKey(FProvider, blob.data(), static_cast<DWORD>(blob.size()), 0, CRYPT_EXPORTABLE);
    }
    // Starts with a 64-byte buffer, and the query sets size to the real length, so a SHA-1 value
    // is cut to 20 bytes.
    TBytes Digest(ALG_ID algorithm, const TBytes& data) const
    {
        HCRYPTHASH hash = CryptCreateHash(FProvider, algorithm, 0);
        CryptHashData(hash, data.data(), static_cast<DWORD>(data.size()), 0);
        TBytes value(64);
        DWORD size = static_cast<DWORD>(value.size());
        CryptGetHashParam(hash, HP_HASHVAL, value.data(), size);
        CryptDestroyHash(hash);
        value.resize(size);
        return value;
    }

private:
    HCRYPTPROV FProvider;
};

using LayerTest = CspTest;

// Works on its own copy, enlarged by 16 bytes as room for padding. The length goes in as the text
// size and comes back as the ciphertext size: 32 bytes grow to 48 on a final call, while 16 stay
// 16 on one that is not final.
TBytes Encrypt(HCRYPTKEY key, TBytes data, bool final)
{
    DWORD length = static_cast<DWORD>(data.size());
    data.resize(data.size() + 16);
    CryptEncrypt(key, 0, final, 0, data.data(), length, static_cast<DWORD>(data.size()));
    data.resize(length);
    return data;
}

TEST_F(LayerTest, ChainingCarriesUntilTheFinalCallAndThenResets)
{
    Context context;
    HCRYPTKEY key = context.Import(0x660E, TBytes(16, 0x42)); // AES-128
    const TBytes data(32, 7);
    const TBytes whole = Encrypt(key, data, true);
    // Without the final flag no padding is added and the key keeps its chaining state, which the
    // next call continues. Swapping the two calls would change the result.
    TBytes pieces = Encrypt(key, TBytes(data.begin(), data.begin() + 16), false);
    const TBytes rest = Encrypt(key, TBytes(data.begin() + 16, data.end()), true);
    pieces.insert(pieces.end(), rest.begin(), rest.end());
    EXPECT_EQ(pieces, whole);
    EXPECT_EQ(Encrypt(key, data, true), whole); // a fresh start after the final call
    // A call that is not final cannot pad, so it needs whole 16-byte blocks.
    EXPECT_EQ(CryptError([&] { Encrypt(key, TBytes(15, 1), false); }), static_cast<Integer>(NTE_BAD_DATA));

    HCRYPTKEY ecb = context.Import(0x660E, TBytes(16, 0x42));
    const DWORD mode = 2; // CRYPT_MODE_ECB
    CryptSetKeyParam(ecb, KP_MODE, reinterpret_cast<const Byte*>(&mode), 0);
    const TBytes blocks = Encrypt(ecb, data, true);
    EXPECT_EQ(TBytes(blocks.begin(), blocks.begin() + 16), TBytes(blocks.begin() + 16, blocks.begin() + 32));
    EXPECT_NE(blocks, whole); // the default mode chains
    for (HCRYPTKEY k : {key, ecb})
        CryptDestroyKey(k);
}

TEST_F(LayerTest, SessionKeysHashMostSignificantByteFirstUnlessAskedOtherwise)
{
    Context context;
    const TBytes bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    HCRYPTKEY key = context.Import(0x6801, bytes); // RC4
    // Flag 0 hashes the key bytes in reverse order and flag 1 as they are stored. The key bytes
    // are all different, so the two orders cannot give the same input.
    for (DWORD flags : {0u, 1u}) {
        HCRYPTHASH hash = CryptCreateHash(context.Get(), CALG_SHA1, 0);
        CryptHashSessionKey(hash, key, flags);
        TBytes value(20);
        DWORD size = 20;
        CryptGetHashParam(hash, HP_HASHVAL, value.data(), size);
        CryptDestroyHash(hash);
        TBytes expected = bytes;
        if (flags == 0) std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(value, context.Digest(CALG_SHA1, expected)) << flags;
    }
    CryptDestroyKey(key);
}

TEST_F(LayerTest, AHashValueSetFromOutsideSignsLikeTheHashedData)
{
    Context context;
    // The upper 16 bits of the flags carry the key length in bits.
    HCRYPTKEY pair = CryptGenKey(context.Get(), AT_SIGNATURE, 1024u << 16);
    const TBytes data{'s', 'i', 'g', 'n'};
    HCRYPTHASH given = CryptCreateHash(context.Get(), 0x800C, 0); // SHA-256
    const TBytes value = context.Digest(0x800C, data);
    // No data is hashed into this object; it receives the finished digest. The length argument is
    // absent because the algorithm fixes it at 32 bytes.
    CryptSetHashParam(given, HP_HASHVAL, value.data(), 0);
    DWORD size = 0;
    TKzCryptBuffer signature = CryptSignHash(given, AT_SIGNATURE, 0, size);
    HCRYPTHASH hashed = CryptCreateHash(context.Get(), 0x800C, 0);
    CryptHashData(hashed, data.data(), static_cast<DWORD>(data.size()), 0);
    // Verification also finishes the hash, which the refusal below depends on.
    EXPECT_TRUE(CryptVerifySignature(hashed, signature.get(), size, pair, 0));
    // A finished hash takes no more data.
    EXPECT_EQ(CryptError([&] { CryptHashData(hashed, data.data(), 1, 0); }),
              static_cast<Integer>(0x8009000C));
    CryptDestroyHash(given);
    CryptDestroyHash(hashed);
    CryptDestroyKey(pair);
}

} // namespace
} // namespace kz::capi::test
