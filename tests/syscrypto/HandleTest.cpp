// Handles are checked before use: stale, foreign and wrongly-typed ones are refused. And one algorithm
// handle serves several threads at once.

#include "Support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace kz::cng::test {
namespace {

// Every entry point that takes a handle, called with `handle`: each must refuse it.
void ExpectRefusedEverywhere(void* handle)
{
    UCHAR buffer[64] = {};
    ULONG size = 0;
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCloseAlgorithmProvider(handle, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptGetProperty(handle, BCRYPT_HASH_LENGTH, buffer, sizeof buffer, &size, 0),
              STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptSetProperty(handle, BCRYPT_HASH_LENGTH, buffer, 4, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptGenRandom(handle, buffer, sizeof buffer, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptCreateHash(handle, &hash, nullptr, 0, nullptr, 0, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptHashData(handle, buffer, 1, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptFinishHash(handle, buffer, 32, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptDuplicateHash(handle, &hash, nullptr, 0, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptDestroyHash(handle), STATUS_INVALID_HANDLE);
}

TEST(Handles, StaleHandlesAreRefused)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&algorithm, u"SHA256", nullptr, 0), STATUS_SUCCESS);
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm);
    ASSERT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
    ASSERT_EQ(BCryptCloseAlgorithmProvider(algorithm, 0), STATUS_SUCCESS);
    ExpectRefusedEverywhere(algorithm);
    ExpectRefusedEverywhere(hash);
}

TEST(Handles, ForeignPointersAreRefused)
{
    int local = 0;
    std::unique_ptr<char[]> heap(new char[64]());
    ExpectRefusedEverywhere(&local);
    ExpectRefusedEverywhere(heap.get());
    ExpectRefusedEverywhere(reinterpret_cast<void*>(0x10));
    ExpectRefusedEverywhere(nullptr);
}

TEST(Handles, WronglyTypedHandlesAreRefusedAndLeftIntact)
{
    Algorithm algorithm(u"SHA1");
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
    EXPECT_EQ(BCryptCloseAlgorithmProvider(hash, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptDestroyHash(algorithm.Get()), STATUS_INVALID_HANDLE);
    EXPECT_EQ(BCryptCreateHash(hash, &hash, nullptr, 0, nullptr, 0, 0), STATUS_INVALID_HANDLE);
    UCHAR byte = 0;
    EXPECT_EQ(BCryptHashData(algorithm.Get(), &byte, 1, 0), STATUS_INVALID_HANDLE);
    EXPECT_EQ(Hex(Finish(hash)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(Handles, HashOutlivesItsClosedAlgorithmHandle)
{
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&algorithm, u"MD5", nullptr, 0), STATUS_SUCCESS);
    BCRYPT_HASH_HANDLE hash = NewHash(algorithm);
    ASSERT_EQ(BCryptCloseAlgorithmProvider(algorithm, 0), STATUS_SUCCESS);
    UCHAR abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(BCryptHashData(hash, abc, sizeof abc, 0), STATUS_SUCCESS);
    EXPECT_EQ(Hex(Finish(hash)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
}

TEST(Handles, ThreadsShareOneAlgorithmHandle)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    Algorithm plain(u"SHA256");
    Algorithm hmac(u"SHA256", BCRYPT_ALG_HANDLE_HMAC_FLAG);
    const Bytes key = BytesOf("shared key");
    std::vector<std::string> expected, expectedMac;
    for (int t = 0; t < kThreads; ++t) {
        const Bytes message = BytesOf("thread " + std::to_string(t));
        expected.push_back(Hex(Digest(plain.Get(), message)));
        expectedMac.push_back(Hex(Digest(hmac.Get(), message, key)));
    }
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const Bytes message = BytesOf("thread " + std::to_string(t));
            for (int round = 0; round < kRounds; ++round) {
                mismatches[t] += Hex(Digest(plain.Get(), message)) != expected[t];
                mismatches[t] += Hex(Digest(hmac.Get(), message, key)) != expectedMac[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

} // namespace
} // namespace kz::cng::test
