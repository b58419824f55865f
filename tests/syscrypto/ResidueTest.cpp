// What keyed operations leave behind them in the memory of the calling thread: the engines keep their
// states in the objects, which are wiped when they go, and nothing of a key lies on the stack once the
// call returns. Each test runs in a process of its own, so the first calls of the process, whose lazily
// bound symbols save the vector registers to the stack, are among those looked at.

#include "Support.h"

#include <gtest/gtest.h>
#include <nettle/aes.h>

#include <thread>

namespace kz::cng::test {
namespace {

// How often `pattern` stands in the stack below the caller's frame: the frames that the calls just made
// from it have left there. Reads memory nobody wrote since.
[[gnu::noinline]] int TimesLeftOnTheStack(std::span<const std::uint8_t> pattern)
{
    std::uint8_t area[65536];
    // The compiler may not assume what the area holds, nor skip reading it.
    volatile std::uint8_t* view = area;
    asm volatile("" : "+r"(view)::"memory");
    int found = 0;
    for (std::size_t i = 0; i + pattern.size() <= sizeof area; ++i) {
        std::size_t j = 0;
        while (j < pattern.size() && view[i + j] == pattern[j])
            ++j;
        found += j == pattern.size() ? 1 : 0;
    }
    return found;
}

[[gnu::noinline]] BCRYPT_HASH_HANDLE KeyedHash(BCRYPT_ALG_HANDLE algorithm, Bytes& key)
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, key.data(), static_cast<ULONG>(key.size()), 0),
              STATUS_SUCCESS);
    return hash;
}

// Keying an HMAC XORs the key (or the digest of a key longer than a block) with the inner pad; the engine
// keeps that state in the hash object and nothing of it on the stack once the hash is made.
TEST(Residue, KeyingAnHmacLeavesNoPadOnTheStack)
{
    struct Case
    {
        const char16_t* algorithm;
        std::size_t keyLength;
    };
    for (const Case& c :
         {Case{u"SHA256", 32}, Case{u"SHA512", 48}, Case{u"SHA1", 20}, Case{u"MD5", 16}, Case{u"MD2", 16}}) {
        SCOPED_TRACE(Narrow(c.algorithm));
        Algorithm algorithm(c.algorithm, BCRYPT_ALG_HANDLE_HMAC_FLAG);
        Bytes key(c.keyLength), innerPad(c.keyLength);
        for (std::size_t i = 0; i < key.size(); ++i) {
            key[i] = static_cast<std::uint8_t>(0xA1 + 3 * i);
            innerPad[i] = key[i] ^ 0x36;
        }
        BCRYPT_HASH_HANDLE hash = KeyedHash(algorithm.Get(), key);
        EXPECT_EQ(TimesLeftOnTheStack(innerPad), 0);
        EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
    }
}

[[gnu::noinline]] void EncryptGcm(BCRYPT_ALG_HANDLE algorithm, Bytes& key, ULONG length)
{
    BCRYPT_KEY_HANDLE handle = nullptr;
    ASSERT_EQ(BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, key.data(),
                                         static_cast<ULONG>(key.size()), 0),
              STATUS_SUCCESS);
    std::uint8_t nonce[12] = {1}, tag[16], data[2048] = {2};
    BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info{};
    info.cbSize = sizeof info;
    info.dwInfoVersion = BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION;
    info.pbNonce = nonce;
    info.cbNonce = sizeof nonce;
    info.pbTag = tag;
    info.cbTag = sizeof tag;
    ULONG written = 0;
    EXPECT_EQ(BCryptEncrypt(handle, data, length, &info, nullptr, 0, data, length, &written, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(BCryptDestroyKey(handle), STATUS_SUCCESS);
}

// The round keys of an AES-256 key, past the key itself, in 16-byte pieces as AES code holds them.
TEST(Residue, GcmMessagesLeaveNoRoundKeyOnTheStack)
{
    Bytes key(32);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xA1 + 5 * i);
    // Expanded on a thread of its own, so that its frames leave nothing on this thread's stack.
    static aes256_ctx expanded;
    std::thread([&] { aes256_set_encrypt_key(&expanded, key.data()); }).join();
    const auto* roundKeys = reinterpret_cast<const std::uint8_t*>(expanded.keys);

    Algorithm aes(u"AES");
    const char16_t mode[] = u"ChainingModeGCM";
    ASSERT_EQ(BCryptSetProperty(aes.Get(), BCRYPT_CHAINING_MODE,
                                reinterpret_cast<PUCHAR>(const_cast<char16_t*>(mode)), sizeof mode, 0),
              STATUS_SUCCESS);
    for (ULONG length : {64u, 2000u}) {
        SCOPED_TRACE(length);
        EncryptGcm(aes.Get(), key, length);
        int found = 0;
        for (std::size_t at = 32; at + 16 <= sizeof expanded.keys; at += 16)
            found += TimesLeftOnTheStack(std::span(roundKeys + at, 16));
        EXPECT_EQ(found, 0);
    }
}

} // namespace
} // namespace kz::cng::test
