/*
 * Wraps the BCrypt calls that the tests repeat and checks the status of each one. An Algorithm
 * object holds an open provider for its lifetime; NewHash and Finish cover the start and end of a
 * hash, and Digest runs a whole one, finishing it through Finish. Finish leaves the hash alive, so
 * whoever called NewHash must destroy it. Failed checks are recorded but do not stop the helper,
 * so a test can go on with a null handle after a failure.
 */
#include "Support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kz::cng::test {

Bytes BytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

// Lower case, high half first: 0x5a gives '5' from the shift and 'a' from the mask. Expected
// digests in the tests must be written the same way.
std::string Hex(std::span<const std::uint8_t> bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Keeps only the low byte of each unit, which is enough for ASCII algorithm names.
std::string Narrow(const char16_t* name)
{
    std::string text;
    for (; *name != 0; ++name)
        text += static_cast<char>(*name);
    return text;
}

Algorithm::Algorithm(const char16_t* name, ULONG flags)
{
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle_, name, nullptr, flags), STATUS_SUCCESS);
}

Algorithm::~Algorithm()
{
    if (handle_ != nullptr) {
        EXPECT_EQ(BCryptCloseAlgorithmProvider(handle_, 0), STATUS_SUCCESS);
    }
}

ULONG UlongProperty(BCRYPT_HANDLE object, const char16_t* property)
{
    ULONG value = 0;
    ULONG size = 0;
    EXPECT_EQ(BCryptGetProperty(object, property, reinterpret_cast<PUCHAR>(&value), sizeof value, &size, 0),
              STATUS_SUCCESS);
    EXPECT_EQ(size, sizeof value);
    return value;
}

BCRYPT_HASH_HANDLE NewHash(BCRYPT_ALG_HANDLE algorithm)
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), STATUS_SUCCESS);
    return hash;
}

// Asks the hash itself for the digest length, because the finish call refuses any other size.
Bytes Finish(BCRYPT_HASH_HANDLE hash)
{
    Bytes digest(UlongProperty(hash, BCRYPT_HASH_LENGTH));
    EXPECT_EQ(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0), STATUS_SUCCESS);
    return digest;
}

Bytes Digest(BCRYPT_ALG_HANDLE algorithm, std::span<const std::uint8_t> data,
             std::span<const std::uint8_t> secret, std::size_t piece)
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    EXPECT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<PUCHAR>(secret.data()),
                               static_cast<ULONG>(secret.size()), 0),
              STATUS_SUCCESS);
    // Feeds at most `piece` bytes a call: 10 bytes with a piece of 4 go in as 4, 4 and 2. `piece`
    // must not be 0, or the loop would not advance. Empty data makes no call at all.
    for (std::size_t at = 0; at < data.size(); at += piece) {
        const std::size_t size = std::min(piece, data.size() - at);
        EXPECT_EQ(BCryptHashData(hash, const_cast<PUCHAR>(data.data() + at), static_cast<ULONG>(size), 0),
                  STATUS_SUCCESS);
    }
    Bytes digest = Finish(hash);
    EXPECT_EQ(BCryptDestroyHash(hash), STATUS_SUCCESS);
    return digest;
}

} // namespace kz::cng::test
