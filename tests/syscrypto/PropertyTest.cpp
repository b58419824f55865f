// Properties of algorithm and hash handles.

#include "Support.h"

#include <gtest/gtest.h>

#include <string>

namespace kz::cng::test {
namespace {

struct LengthCase
{
    const char16_t* algorithm;
    ULONG digestLength;
    ULONG blockLength;
};

// Lengths in bytes. SHA384 has the 128-byte block of SHA512 though its digest is shorter, and MD2
// is the one whose block is as small as its digest, so neither length can be worked out from the
// other.
const LengthCase kLengths[] = {
    {u"SHA1", 20, 64}, {u"SHA256", 32, 64}, {u"SHA384", 48, 128}, {u"SHA512", 64, 128},
    {u"MD2", 16, 16},  {u"MD4", 16, 64},    {u"MD5", 16, 64},
};

// Names the case in GoogleTest's messages.
void PrintTo(const LengthCase& c, std::ostream* os)
{
    *os << Narrow(c.algorithm);
}

class HashLengths : public testing::TestWithParam<LengthCase>
{
};

// The handle is opened for HMAC, so this also checks that the HMAC form reports the plain digest's
// lengths.
TEST_P(HashLengths, AlgorithmAndHashHandlesAgree)
{
    const LengthCase& c = GetParam();
    Algorithm algorithm(c.algorithm, BCRYPT_ALG_HANDLE_HMAC_FLAG);
    // No secret is passed, so this also needs an HMAC handle to accept an empty key.
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
    for (BCRYPT_HANDLE object : {algorithm.Get(), hash}) {
        EXPECT_EQ(UlongProperty(object, BCRYPT_HASH_LENGTH), c.digestLength);
        EXPECT_EQ(UlongProperty(object, BCRYPT_HASH_BLOCK_LENGTH), c.blockLength);
        // The object length depends on the implementation, so it is only required to be non-zero.
        EXPECT_GT(UlongProperty(object, BCRYPT_OBJECT_LENGTH), 0u);
    }
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Digests, HashLengths, testing::ValuesIn(kLengths));

TEST(Property, SizeQueryAndTooSmallBufferReportTheSizeNeeded)
{
    Algorithm algorithm(u"SHA384", BCRYPT_ALG_HANDLE_HMAC_FLAG);
    ULONG size = 0;
    // A null buffer of length 0 asks for the size and counts as success, unlike a real buffer that
    // is too small.
    EXPECT_EQ(BCryptGetProperty(algorithm.Get(), BCRYPT_ALGORITHM_NAME, nullptr, 0, &size, 0),
              STATUS_SUCCESS);
    // Sizes are in bytes and include the terminator: six letters and a zero, two bytes each, make
    // 14.
    EXPECT_EQ(size, sizeof(u"SHA384"));

    char16_t name[7] = {};
    // Cleared so that the 14 left from the query cannot pass for an answer of the next call, which
    // offers 13 bytes.
    size = 0;
    EXPECT_EQ(BCryptGetProperty(algorithm.Get(), BCRYPT_ALGORITHM_NAME, reinterpret_cast<PUCHAR>(name),
                                sizeof name - 1, &size, 0),
              STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, sizeof name);
    EXPECT_EQ(name[0], 0) << "nothing is written to a buffer that is too small";

    EXPECT_EQ(BCryptGetProperty(algorithm.Get(), BCRYPT_ALGORITHM_NAME, reinterpret_cast<PUCHAR>(name),
                                sizeof name, &size, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"SHA384");
}

// The value returned is the very handle the caller opened, not a new one, so there is nothing
// extra to close.
TEST(Property, HashAnswersTheHandleItWasMadeFrom)
{
    Algorithm algorithm(u"MD4");
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
    BCRYPT_ALG_HANDLE provider = nullptr;
    ULONG size = 0;
    EXPECT_EQ(BCryptGetProperty(hash, BCRYPT_PROVIDER_HANDLE, reinterpret_cast<PUCHAR>(&provider),
                                sizeof provider, &size, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(size, sizeof provider);
    EXPECT_EQ(provider, algorithm.Get());
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(Property, UnknownOrInapplicablePropertiesAreNotSupported)
{
    Algorithm sha(u"SHA1");
    Algorithm rng(u"RNG");
    ULONG value = 0;
    ULONG size = 0;
    auto* out = reinterpret_cast<PUCHAR>(&value);
    EXPECT_EQ(BCryptGetProperty(sha.Get(), u"NoSuchProperty", out, sizeof value, &size, 0),
              STATUS_NOT_SUPPORTED);
    // Property names are compared with case: the real name is "ObjectLength".
    EXPECT_EQ(BCryptGetProperty(sha.Get(), u"objectlength", out, sizeof value, &size, 0),
              STATUS_NOT_SUPPORTED);
    // The name is known, but a random generator has no digest length, so it gets the same status
    // as an unknown name.
    EXPECT_EQ(BCryptGetProperty(rng.Get(), BCRYPT_HASH_LENGTH, out, sizeof value, &size, 0),
              STATUS_NOT_SUPPORTED);
    // The pointer for the result size is required even when the buffer is large enough.
    EXPECT_EQ(BCryptGetProperty(sha.Get(), BCRYPT_HASH_LENGTH, out, sizeof value, nullptr, 0),
              STATUS_INVALID_PARAMETER);
    // A property that can be read need not be settable; an attempt is answered like an unknown
    // name.
    EXPECT_EQ(BCryptSetProperty(sha.Get(), BCRYPT_HASH_LENGTH, out, sizeof value, 0), STATUS_NOT_SUPPORTED);
    EXPECT_EQ(BCryptSetProperty(sha.Get(), u"NoSuchProperty", out, sizeof value, 0), STATUS_NOT_SUPPORTED);
}

} // namespace
} // namespace kz::cng::test
