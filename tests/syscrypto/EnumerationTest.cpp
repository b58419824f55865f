// Enumerations of providers, algorithms and contexts: contents, record layouts and freeing; and what opening
// by name accepts.

#include "Support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace kz::cng::test {
namespace {

// A set, so comparisons ignore the order of enumeration. A name listed twice would also collapse
// into one entry.
const std::set<std::u16string> kHashes = {u"SHA1", u"SHA256", u"SHA384", u"SHA512", u"MD2", u"MD4", u"MD5"};

// The strings of a system-allocated result lie in its one block, after the records.
bool InBlock(const void* block, ULONG size, const char16_t* text)
{
    const auto* begin = static_cast<const std::uint8_t*>(block);
    const auto* at = reinterpret_cast<const std::uint8_t*>(text);
    // The terminator counts too, and a character takes two bytes: "SHA1" needs (4 + 1) * 2 = 10
    // bytes before the end of the block.
    return at >= begin && at + (std::char_traits<char16_t>::length(text) + 1) * 2 <= begin + size;
}

// Collects the names that one operation mask yields and checks the records on the way. An
// `expectedClass` of 0 skips the class check, for masks that mix interfaces.
std::set<std::u16string> EnumeratedNames(ULONG operations, ULONG expectedClass)
{
    ULONG count = 0;
    BCRYPT_ALGORITHM_IDENTIFIER* list = nullptr;
    EXPECT_EQ(BCryptEnumAlgorithms(operations, &count, &list, 0), STATUS_SUCCESS);
    std::set<std::u16string> names;
    for (ULONG i = 0; i < count; ++i) {
        // list + count is the first address after the records, so a name must not point into the
        // record array.
        EXPECT_GE(static_cast<void*>(list[i].pszName), static_cast<void*>(list + count));
        if (expectedClass != 0) {
            EXPECT_EQ(list[i].dwClass, expectedClass);
        }
        EXPECT_EQ(list[i].dwFlags, 0u);
        // The set keeps its own copy of the name, so it stays valid after the list is freed below.
        names.insert(list[i].pszName);
    }
    // An empty enumeration must hand back a null list, and a non-empty one must not.
    EXPECT_EQ(count == 0, list == nullptr);
    BCryptFreeBuffer(list);
    return names;
}

TEST(EnumAlgorithms, ListsOfferedAlgorithmsByOperation)
{
    EXPECT_EQ(EnumeratedNames(BCRYPT_HASH_OPERATION, BCRYPT_HASH_INTERFACE), kHashes);
    EXPECT_EQ(EnumeratedNames(BCRYPT_RNG_OPERATION, BCRYPT_RNG_INTERFACE), std::set<std::u16string>{u"RNG"});
    // Seven digests and the generator make 8 names; a name shared by both operations would make
    // the set smaller.
    EXPECT_EQ(EnumeratedNames(BCRYPT_HASH_OPERATION | BCRYPT_RNG_OPERATION, 0).size(), kHashes.size() + 1);
    // A mask of 0 means no filter: it must list the same names as the seven bits of 0x7F together.
    // The next bit, 0x80, is refused below as a parameter error.
    EXPECT_EQ(EnumeratedNames(0x7F, 0), EnumeratedNames(0, 0));

    ULONG count = 0;
    BCRYPT_ALGORITHM_IDENTIFIER* list = nullptr;
    EXPECT_EQ(BCryptEnumAlgorithms(0x80, &count, &list, 0), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptEnumAlgorithms(BCRYPT_HASH_OPERATION, nullptr, &list, 0), STATUS_INVALID_PARAMETER);
}

TEST(EnumProviders, NamesThePrimitiveProviderForOfferedAlgorithmsOnly)
{
    // Starts at a wrong value, so the 1 checked below must have been written by the call.
    ULONG count = 7;
    BCRYPT_PROVIDER_NAME* list = nullptr;
    ASSERT_EQ(BCryptEnumProviders(u"sha512", &count, &list, 0), STATUS_SUCCESS);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string(list[0].pszProviderName), MS_PRIMITIVE_PROVIDER);
    BCryptFreeBuffer(list);

    // After the first call count is 1 and list still holds the freed address, so the checks below
    // show that a failing call resets both.
    EXPECT_EQ(BCryptEnumProviders(u"XTS_AES", &count, &list, 0), STATUS_NOT_FOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
}

TEST(EnumRegisteredProviders, FillsSystemOrCallerBuffer)
{
    ULONG size = 0;
    // A null pointer asks the function to allocate the block itself; a non-null one is taken as
    // the caller's buffer, as in the second half of this test.
    CRYPT_PROVIDERS* providers = nullptr;
    ASSERT_EQ(BCryptEnumRegisteredProviders(&size, &providers), STATUS_SUCCESS);
    ASSERT_EQ(providers->cProviders, 1u);
    EXPECT_EQ(std::u16string(providers->rgpszProviders[0]), MS_PRIMITIVE_PROVIDER);
    EXPECT_TRUE(InBlock(providers, size, providers->rgpszProviders[0]));
    const ULONG needed = size;
    BCryptFreeBuffer(providers);

    // A caller's buffer that is too small learns the size; one that is large enough is filled in place.
    alignas(CRYPT_PROVIDERS) std::uint8_t buffer[256];
    ASSERT_LE(needed, sizeof buffer);
    providers = reinterpret_cast<CRYPT_PROVIDERS*>(buffer);
    // One byte short is the tightest failing case. The failed call writes the needed size back, so
    // the next call can pass `size` on unchanged.
    size = needed - 1;
    EXPECT_EQ(BCryptEnumRegisteredProviders(&size, &providers), STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, needed);
    ASSERT_EQ(BCryptEnumRegisteredProviders(&size, &providers), STATUS_SUCCESS);
    // The pointer must still be the caller's buffer, with no block allocated in its place. This
    // result therefore does not go to BCryptFreeBuffer.
    EXPECT_EQ(static_cast<void*>(providers), static_cast<void*>(buffer));
    EXPECT_TRUE(InBlock(buffer, size, providers->rgpszProviders[0]));
}

TEST(EnumContexts, ListsTheDefaultContextAndItsFunctions)
{
    ULONG size = 0;
    CRYPT_CONTEXTS* contexts = nullptr;
    ASSERT_EQ(BCryptEnumContexts(CRYPT_LOCAL, &size, &contexts), STATUS_SUCCESS);
    ASSERT_EQ(contexts->cContexts, 1u);
    // Copied before the block is freed, because the name lies inside it and is needed for the
    // calls below.
    const std::u16string context = contexts->rgpszContexts[0];
    BCryptFreeBuffer(contexts);
    EXPECT_EQ(BCryptEnumContexts(CRYPT_DOMAIN, &size, &contexts), STATUS_NOT_SUPPORTED);

    CRYPT_CONTEXT_FUNCTIONS* functions = nullptr;
    ASSERT_EQ(
        BCryptEnumContextFunctions(CRYPT_LOCAL, context.c_str(), BCRYPT_HASH_INTERFACE, &size, &functions),
        STATUS_SUCCESS);
    std::set<std::u16string> names;
    for (ULONG i = 0; i < functions->cFunctions; ++i) {
        EXPECT_TRUE(InBlock(functions, size, functions->rgpszFunctions[i]));
        names.insert(functions->rgpszFunctions[i]);
    }
    EXPECT_EQ(names, kHashes);
    BCryptFreeBuffer(functions);

    // Each interface lists its own algorithms only.
    functions = nullptr;
    ASSERT_EQ(
        BCryptEnumContextFunctions(CRYPT_LOCAL, context.c_str(), BCRYPT_CIPHER_INTERFACE, &size, &functions),
        STATUS_SUCCESS);
    // Drops the digests collected above; otherwise they would mix with the ciphers and the
    // comparison would fail.
    names.clear();
    for (ULONG i = 0; i < functions->cFunctions; ++i)
        names.insert(functions->rgpszFunctions[i]);
    EXPECT_EQ(names,
              (std::set<std::u16string>{u"AES", u"DES", u"DESX", u"3DES", u"3DES_112", u"RC2", u"RC4"}));
    BCryptFreeBuffer(functions);

    // Back to null, so that the freed block is not taken for a caller's buffer.
    functions = nullptr;
    EXPECT_EQ(BCryptEnumContextFunctions(CRYPT_LOCAL, u"Elsewhere", BCRYPT_HASH_INTERFACE, &size, &functions),
              STATUS_NOT_FOUND);
}

TEST(FreeBuffer, IgnoresWhatItDidNotAllocate)
{
    int local = 0;
    BCryptFreeBuffer(nullptr);
    // The address of a local variable never came from the library, so the call must leave it
    // alone; trying to release it would corrupt the heap or crash.
    BCryptFreeBuffer(&local);
}

TEST(OpenAlgorithmProvider, AcceptsOfferedNamesOnThePrimitiveProvider)
{
    BCRYPT_ALG_HANDLE handle = nullptr;
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, u"XTS_AES", nullptr, 0), STATUS_NOT_FOUND);
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, u"SHA256", u"Some Other Provider", 0), STATUS_NOT_FOUND);
    // The generator has no keyed form, so the HMAC flag is a wrong parameter here, whereas an
    // unknown algorithm or provider is reported as not found.
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, u"RNG", nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG),
              STATUS_INVALID_PARAMETER);
    EXPECT_EQ(BCryptOpenAlgorithmProvider(&handle, nullptr, nullptr, 0), STATUS_INVALID_PARAMETER);

    // Names compare without regard to ASCII case.
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&handle, u"sha256", u"microsoft primitive provider", 0),
              STATUS_SUCCESS);
    // Only the last open succeeded, so there is one handle to close.
    EXPECT_EQ(BCryptCloseAlgorithmProvider(handle, 0), STATUS_SUCCESS);
}

} // namespace
} // namespace kz::cng::test
