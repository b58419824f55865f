// Handles are checked before use: stale, foreign and wrongly-typed ones are refused. And one algorithm
// handle serves several threads at once.

#include "Support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <set>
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

// Closed handles leave their room in the table to new ones; the values must still never repeat, and an old
// value must not reach whatever now sits where its object was.
TEST(Handles, ValuesAreNeverReusedAndOldOnesStayDead)
{
    Algorithm algorithm(u"SHA1");
    std::set<void*> seen;
    std::vector<void*> closed;
    for (int round = 0; round < 2000; ++round) {
        BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
        ASSERT_TRUE(seen.insert(hash).second) << "handle value given out twice in round " << round;
        ASSERT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
        closed.push_back(hash);
    }
    BCRYPT_HASH_HANDLE live = NewHash(algorithm.Get());
    for (void* old : closed)
        ASSERT_EQ(BCryptDestroyHash(old), STATUS_INVALID_HANDLE);
    ExpectRefusedEverywhere(closed.back());
    ExpectRefusedEverywhere(static_cast<char*>(live) + 1);
    EXPECT_EQ(Hex(Finish(live)), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(BCryptDestroyHash(live), STATUS_SUCCESS);
}

// One thread that makes and closes handles in turn keeps reusing one slot of the table. With 32-bit handles
// a slot runs out of generations after a few thousand handles and is retired; the values that follow come
// from other slots, stay distinct and work, and the retired slot's values stay dead.
TEST(Handles, ASlotWhoseGenerationsRunOutIsRetired)
{
    Algorithm algorithm(u"SHA1");
    std::set<void*> seen;
    void* first = nullptr;
    for (int round = 0; round < 3 * 4096; ++round) {
        BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
        ASSERT_TRUE(seen.insert(hash).second) << "handle value given out twice in round " << round;
        ASSERT_EQ(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>("abc")), 3, 0),
                  STATUS_SUCCESS);
        ASSERT_EQ(Hex(Finish(hash)), "a9993e364706816aba3e25717850c26c9cd0d89d") << "round " << round;
        ASSERT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
        if (first == nullptr) first = hash;
    }
    ExpectRefusedEverywhere(first);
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

// Threads feed, finish, duplicate and destroy one shared hash at once. Each call either works on a live
// object or is refused; exactly one destruction succeeds; nothing is used after it is freed.
TEST(Handles, HashDestroyedWhileOtherThreadsUseIt)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 300;
    Algorithm algorithm(u"SHA256", BCRYPT_HASH_REUSABLE_FLAG);
    std::atomic<int> unexpected{0};
    for (int round = 0; round < kRounds; ++round) {
        BCRYPT_HASH_HANDLE hash = NewHash(algorithm.Get());
        std::atomic<int> destroyed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                UCHAR data[64] = {static_cast<UCHAR>(t)};
                UCHAR digest[32];
                BCRYPT_HASH_HANDLE copy = nullptr;
                const auto okOrGone = [&](NTSTATUS s) {
                    unexpected += s != STATUS_SUCCESS && s != STATUS_INVALID_HANDLE;
                };
                okOrGone(BCryptHashData(hash, data, sizeof data, 0));
                okOrGone(BCryptFinishHash(hash, digest, sizeof digest, 0));
                if (BCryptDuplicateHash(hash, &copy, nullptr, 0, 0) == STATUS_SUCCESS)
                    unexpected += BCryptDestroyHash(copy) != STATUS_SUCCESS;
                if (t % 2 == 1) destroyed += BCryptDestroyHash(hash) == STATUS_SUCCESS;
                okOrGone(BCryptHashData(hash, data, sizeof data, 0));
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(destroyed.load(), 1) << "round " << round;
    }
    EXPECT_EQ(unexpected.load(), 0);
}

} // namespace
} // namespace kz::cng::test
