// The life of a hash object: duplication, finishing, reuse, and the checks on its arguments.

#include "Support.h"

#include <gtest/gtest.h>

namespace kz::cng::test {
namespace {

// The flags do double duty: they are passed to the open call, and any non-zero value makes the
// fixture and the printer treat the case as HMAC. A case with some other flag would be given a
// secret, which a plain handle refuses.
struct EngineCase
{
    const char16_t* algorithm;
    ULONG openFlags;
};

// One case per engine: OpenSSL's block functions, plain and under Nettle's HMAC; Nettle's digest and HMAC;
// OpenSSL's EVP digest and HMAC, which serve the digests without block functions.
const EngineCase kEngines[] = {
    {u"SHA256", 0}, {u"SHA256", BCRYPT_ALG_HANDLE_HMAC_FLAG},
    {u"MD2", 0},    {u"MD2", BCRYPT_ALG_HANDLE_HMAC_FLAG},
    {u"MD4", 0},    {u"MD4", BCRYPT_ALG_HANDLE_HMAC_FLAG},
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the case in its messages,
// for example "HMAC-MD2"; without it the struct would be shown as raw bytes.
void PrintTo(const EngineCase& c, std::ostream* os)
{
    *os << (c.openFlags != 0 ? "HMAC-" : "") << Narrow(c.algorithm);
}

// GoogleTest builds a new fixture for each test and case, so no algorithm handle is shared between
// them.
class EachEngine : public testing::TestWithParam<EngineCase>
{
protected:
    EachEngine() : algorithm_(GetParam().algorithm, GetParam().openFlags) {}

    bool IsHmac() const { return GetParam().openFlags != 0; }
    // A plain handle refuses a secret, so plain cases get an empty span, whose null pointer and
    // zero length mean "no secret" to the create call. For HMAC the span points into the fixture's
    // own bytes and is valid as long as the fixture.
    std::span<const std::uint8_t> Secret() const
    {
        return IsHmac() ? std::span<const std::uint8_t>(secret_) : std::span<const std::uint8_t>();
    }
    // The caller must destroy the hash. The cast is there because the API takes a non-const
    // pointer even for input.
    BCRYPT_HASH_HANDLE Create(ULONG flags = 0)
    {
        BCRYPT_HASH_HANDLE hash = nullptr;
        EXPECT_EQ(BCryptCreateHash(algorithm_.Get(), &hash, nullptr, 0, const_cast<PUCHAR>(Secret().data()),
                                   static_cast<ULONG>(Secret().size()), flags),
                  STATUS_SUCCESS);
        return hash;
    }
    static void Feed(BCRYPT_HASH_HANDLE hash, std::string_view text)
    {
        Bytes bytes = BytesOf(text);
        EXPECT_EQ(BCryptHashData(hash, bytes.data(), static_cast<ULONG>(bytes.size()), 0), STATUS_SUCCESS);
    }
    // Takes the reference value from the same algorithm handle and secret, through a separate hash
    // used once from start to end. It shows that two paths through an engine agree, not that the
    // digest itself is right.
    std::string Expected(std::string_view text)
    {
        return Hex(Digest(algorithm_.Get(), BytesOf(text), Secret()));
    }

    Algorithm algorithm_;
    const Bytes secret_ = BytesOf("a secret of some length");
};

TEST_P(EachEngine, DuplicateContinuesIndependently)
{
    BCRYPT_HASH_HANDLE original = Create();
    // Seven bytes are less than a block in each of these digests (16 bytes for MD2, 64 for SHA256
    // and MD4), so the input is still buffered when the hash is duplicated and the copy has to
    // carry that buffer too.
    Feed(original, "stream ");
    BCRYPT_HASH_HANDLE copy = nullptr;
    ASSERT_EQ(BCryptDuplicateHash(original, &copy, nullptr, 0, 0), STATUS_SUCCESS);
    Feed(original, "one");
    Feed(copy, "two");
    // The copy is finished first, so the original's digest also shows that finishing one leaves
    // the other alone.
    EXPECT_EQ(Hex(Finish(copy)), Expected("stream two"));
    EXPECT_EQ(Hex(Finish(original)), Expected("stream one"));
    EXPECT_EQ(BCryptDestroyHash(copy), STATUS_SUCCESS);
    EXPECT_EQ(BCryptDestroyHash(original), STATUS_SUCCESS);
}

TEST_P(EachEngine, ReusableHashStartsAfreshAfterFinish)
{
    BCRYPT_HASH_HANDLE hash = Create(BCRYPT_HASH_REUSABLE_FLAG);
    Feed(hash, "first");
    EXPECT_EQ(Hex(Finish(hash)), Expected("first"));
    // No secret is passed again, so in the HMAC cases the hash must have kept its key through the
    // finish while dropping "first".
    Feed(hash, "second");
    EXPECT_EQ(Hex(Finish(hash)), Expected("second"));
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

// Without the reusable flag a finish ends the hash for feeding, finishing and duplicating, but the
// handle still has to be destroyed, and that must succeed.
TEST_P(EachEngine, FinishedHashRefusesFurtherUse)
{
    BCRYPT_HASH_HANDLE hash = Create();
    Feed(hash, "once");
    Finish(hash);
    UCHAR byte = 0;
    // The length can still be read from a finished hash. With a buffer of the right size, the
    // refusal below can only come from the hash's state, not from the length check.
    Bytes digest(UlongProperty(hash, BCRYPT_HASH_LENGTH));
    BCRYPT_HASH_HANDLE copy = nullptr;
    EXPECT_EQ(BCryptHashData(hash, &byte, 1, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0),
              STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptDuplicateHash(hash, &copy, nullptr, 0, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Engines, EachEngine, testing::ValuesIn(kEngines));

// Hashes left unfinished, finished or duplicated, on two algorithms in turn: whatever state the engine keeps
// from one hash to the next, every new hash starts from nothing.
TEST(HashObject, NewHashesStartCleanAfterAbandonedOnes)
{
    Algorithm sha1(u"SHA1");
    Algorithm sha256(u"SHA256");
    // With 64-byte blocks, 100 bytes make one full block and leave 36 over, so an abandoned hash
    // has both a changed chaining state and a part-filled buffer.
    UCHAR junk[100] = {0x5a};
    for (int round = 0; round < 20; ++round) {
        // The order covers a change of algorithm in both directions, and across rounds a change
        // after the finished digests below.
        for (BCRYPT_ALG_HANDLE algorithm : {sha1.Get(), sha256.Get(), sha1.Get()}) {
            BCRYPT_HASH_HANDLE abandoned = NewHash(algorithm);
            ASSERT_EQ(BCryptHashData(abandoned, junk, sizeof junk, 0), STATUS_SUCCESS);
            BCRYPT_HASH_HANDLE copy = nullptr;
            ASSERT_EQ(BCryptDuplicateHash(abandoned, &copy, nullptr, 0, 0), STATUS_SUCCESS);
            // The original goes first, so the copy must not depend on it.
            ASSERT_EQ(BCryptDestroyHash(abandoned), STATUS_SUCCESS);
            ASSERT_EQ(BCryptDestroyHash(copy), STATUS_SUCCESS);
        }
        EXPECT_EQ(Hex(Digest(sha1.Get(), BytesOf("abc"))), "a9993e364706816aba3e25717850c26c9cd0d89d");
        EXPECT_EQ(Hex(Digest(sha256.Get(), BytesOf("abc"))),
                  "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

// The hash is created with no flags of its own, so the second finish can succeed only through the
// flag given at open. Both give the SHA-1 of no input, as the first finish resets the hash.
TEST(HashObject, ReusableFlagOnTheAlgorithmHandleAppliesToItsHashes)
{
    Algorithm algorithm(u"SHA1", BCRYPT_HASH_REUSABLE_FLAG);
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
    EXPECT_EQ(Hex(Finish(hash)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Hex(Finish(hash)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(HashObject, FinishWithWrongLengthFailsAndLeavesTheHashUsable)
{
    Algorithm algorithm(u"MD5");
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
    // One byte more than an MD5 digest, so that the call with length 17 has real room: a length
    // that is too long is refused as well, not just one that is too short.
    UCHAR digest[17] = {};
    EXPECT_EQ(BCryptFinishHash(hash, digest, 15, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptFinishHash(hash, digest, 17, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptFinishHash(hash, nullptr, 16, 0), STATUS_INVALID_PARAMETER);
    // The digest of the empty message shows that none of the three refused calls had begun to
    // finalize the state.
    EXPECT_EQ(Hex(Finish(hash)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(HashObject, CallerBufferMustHoldTheObjectLength)
{
    Algorithm algorithm(u"SHA256");
    const ULONG length = UlongProperty(algorithm.Get(), BCRYPT_OBJECT_LENGTH);
    Bytes object(length);
    BCRYPT_HASH_HANDLE hash = nullptr;
    // One byte short is told apart from a missing buffer: the first gives the "too small" status,
    // the second, a null pointer with a non-zero length, an invalid parameter. Null with length 0,
    // as elsewhere in these tests, leaves the memory to the library.
    EXPECT_EQ(BCryptCreateHash(algorithm.Get(), &hash, object.data(), length - 1, nullptr, 0, 0),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(BCryptCreateHash(algorithm.Get(), &hash, nullptr, length, nullptr, 0, 0),
              STATUS_INVALID_PARAMETER);
    // The hash may live in this buffer from here on, so the buffer has to outlast the destroy
    // call.
    ASSERT_EQ(BCryptCreateHash(algorithm.Get(), &hash, object.data(), length, nullptr, 0, 0), STATUS_SUCCESS);

    BCRYPT_HASH_HANDLE copy = nullptr;
    // Duplicating applies the same length check to its own object buffer.
    EXPECT_EQ(BCryptDuplicateHash(hash, &copy, object.data(), length - 1, 0), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(HashObject, RejectsMisusedArguments)
{
    Algorithm plain(u"SHA256");
    Algorithm rng(u"RNG");
    UCHAR secret[4] = {1, 2, 3, 4};
    BCRYPT_HASH_HANDLE hash = nullptr;
    // A secret needs an HMAC handle; a hash needs a hash algorithm.
    EXPECT_EQ(BCryptCreateHash(plain.Get(), &hash, nullptr, 0, secret, sizeof secret, 0),
              STATUS_INVALID_PARAMETER);
    // The handle is live but of the wrong kind of algorithm, and this is reported as an invalid
    // handle, not as an invalid parameter.
    EXPECT_EQ(BCryptCreateHash(rng.Get(), &hash, nullptr, 0, nullptr, 0, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptCreateHash(plain.Get(), nullptr, nullptr, 0, nullptr, 0, 0), STATUS_INVALID_PARAMETER);
    // A null secret is accepted only with length 0; here it claims 4 bytes.
    EXPECT_EQ(BCryptCreateHash(plain.Get(), &hash, nullptr, 0, nullptr, 4, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptCreateHash(plain.Get(), &hash, nullptr, 0, nullptr, 0, 0x1), STATUS_INVALID_PARAMETER);

    ASSERT_EQ(BCryptCreateHash(plain.Get(), &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    // A null pointer is refused when it claims even one byte, but feeding zero bytes from null is
    // a valid call that does nothing.
    EXPECT_EQ(BCryptHashData(hash, nullptr, 1, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptHashData(hash, nullptr, 0, 0), STATUS_SUCCESS);
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

} // namespace
} // namespace kz::cng::test
