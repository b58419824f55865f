// Random bytes through an RNG handle or the system-preferred generator.

#include "Support.h"

#include <gtest/gtest.h>

namespace kz::cng::test {
namespace {

TEST(GenRandom, FillsFromHandleOrPreferredGenerator)
{
    Algorithm rng(u"RNG");
    Bytes first(32), second(32);
    ASSERT_EQ(BCryptGenRandom(rng.Get(), first.data(), 32, 0), STATUS_SUCCESS);
    ASSERT_EQ(BCryptGenRandom(nullptr, second.data(), 32, BCRYPT_USE_SYSTEM_PREFERRED_RNG), STATUS_SUCCESS);
    // Two independent draws of 32 bytes are equal with a chance of 1 in 2^256, so a failure here
    // means a broken generator, not bad luck.
    EXPECT_NE(first, second);
    // The buffer starts as zeros, so this catches a call that reports success without writing.
    EXPECT_NE(first, Bytes(32));
    EXPECT_EQ(BCryptGenRandom(rng.Get(), nullptr, 0, 0), STATUS_SUCCESS);
}

TEST(GenRandom, RejectsWrongHandlesAndArguments)
{
    Algorithm rng(u"RNG");
    Algorithm sha(u"SHA256");
    UCHAR buffer[8];
    // A null handle is accepted only together with the system-preferred flag.
    EXPECT_EQ(BCryptGenRandom(nullptr, buffer, sizeof buffer, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptGenRandom(sha.Get(), buffer, sizeof buffer, 0), STATUS_INVALID_HANDLE);
    // That flag in turn rules out a handle: passing both is refused, and neither one wins.
    EXPECT_EQ(BCryptGenRandom(rng.Get(), buffer, sizeof buffer, BCRYPT_USE_SYSTEM_PREFERRED_RNG),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptGenRandom(rng.Get(), nullptr, sizeof buffer, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptGenRandom(rng.Get(), buffer, sizeof buffer, 0x100), STATUS_INVALID_PARAMETER);
}

} // namespace
} // namespace kz::cng::test
