// The wrappers of the provider functions: their own checks, the codes they answer without raising, and
// binding again after the libraries were let go.
#include "Support.h"

namespace kz::capi::test {
namespace {

using WrapperTest = CspTest;

// Runs the body and turns an EKzCryptException into its code and message, so that a test can
// compare both in one EXPECT_EQ. A body that returns normally gives 0 and an empty text, which
// makes a test that waits for an error code fail when nothing was raised. Exceptions of other
// types pass through to the test framework.
template <class Body>
std::pair<Integer, String> Raised(Body&& body)
{
    try {
        body();
    } catch (const EKzCryptException& e) {
        return {e.ErrorCode(), e.Message()};
    }
    return {0, String()};
}

TEST_F(WrapperTest, AcquiringChecksTheContainerNameAgainstTheFlags)
{
    // The flags and the name contradict each other in this call and in the next one: a name with
    // CRYPT_VERIFYCONTEXT, then no name without it. Both answer NTE_BAD_FLAGS, so the message is
    // what tells the two checks apart.
    EXPECT_EQ(
        Raised([] { CryptAcquireContext(u"box", u"", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, false); }),
        std::make_pair(static_cast<Integer>(NTE_BAD_FLAGS),
                       String(u"The ContainerName must be empty when using the CRYPT_VERIFYCONTEXT flag!")));
    EXPECT_EQ(
        Raised([] { CryptAcquireContext(u"", u"", PROV_RSA_FULL, 0, false); }),
        std::make_pair(static_cast<Integer>(NTE_BAD_FLAGS),
                       String(u"The ContainerName must be specified when using a persisted container!")));
    // Open or create: a missing container is made only when creation was allowed, an existing one opened.
    EXPECT_EQ(Raised([] { CryptAcquireContext(u"box", u"", PROV_RSA_FULL, 0, true); }).first,
              static_cast<Integer>(NTE_BAD_KEYSET));
    // The same call twice: the first makes "box", the second finds it there and opens it instead
    // of raising. Both handles stay open until the two releases below.
    HCRYPTPROV made = CryptAcquireContext(u"box", u"", PROV_RSA_FULL, CRYPT_NEWKEYSET, true);
    HCRYPTPROV opened = CryptAcquireContext(u"box", u"", PROV_RSA_FULL, CRYPT_NEWKEYSET, true);
    EXPECT_NE(made, 0u);
    EXPECT_NE(opened, 0u);
    CryptReleaseContext(made);
    CryptReleaseContext(opened);
    // Needs the "box" made above. With false as the last argument an existing container is no
    // longer opened, and the clash is raised.
    EXPECT_EQ(Raised([] { CryptAcquireContext(u"box", u"", PROV_RSA_FULL, CRYPT_NEWKEYSET, false); }).first,
              static_cast<Integer>(0x8009000F)); // NTE_EXISTS
    EXPECT_EQ(Raised([] {
                  CryptAcquireContext(u"", u"No Such Provider", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, false);
              }).first,
              static_cast<Integer>(0x80090019)); // NTE_KEYSET_NOT_DEF
}

TEST_F(WrapperTest, EnumerationsEndWithFalseAndNothing)
{
    // Filled with leftovers on purpose, so that the checks below show the failing call itself
    // emptying the outputs.
    DWORD type = 99;
    String name = u"left over";
    DWORD index = 0;
    // The loop stops at the first index that is refused, so index ends as the number of providers:
    // 0 to 3 are answered, 4 is not.
    while (CryptEnumProviders(index, type, name))
        ++index;
    EXPECT_EQ(index, 4u);
    EXPECT_TRUE(name.empty());
    EXPECT_FALSE(CryptEnumProviderTypes(2, type, name));
    EXPECT_EQ(type, 0u);
    EXPECT_EQ(CryptGetDefaultProvider(PROV_RSA_FULL, CRYPT_USER_DEFAULT),
              u"Microsoft Strong Cryptographic Provider");

    HCRYPTPROV provider = CryptAcquireContext(u"", u"", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, false);
    DWORD size = 0;
    EXPECT_FALSE(CryptGetProvParam(provider, PP_ENUMCONTAINERS, CRYPT_FIRST, nullptr, size)); // none yet
    EXPECT_EQ(size, 0u);
    CryptReleaseContext(provider);
    // The variable still holds the old number after the release, and a second release of it has to
    // raise rather than pass unnoticed.
    EXPECT_EQ(Raised([&] { CryptReleaseContext(provider); }).first,
              static_cast<Integer>(0x80090001)); // NTE_BAD_UID
}

TEST_F(WrapperTest, AWrongSignatureIsFalseAndABadHashRaises)
{
    HCRYPTPROV provider = CryptAcquireContext(u"", u"", PROV_RSA_FULL, CRYPT_VERIFYCONTEXT, false);
    // The upper 16 bits of the flags carry the key length in bits. 1024 bits make a signature of
    // 1024 / 8 = 128 bytes, the size checked below.
    HCRYPTKEY pair = CryptGenKey(provider, AT_KEYEXCHANGE, 1024u << 16);
    HCRYPTHASH hash = CryptCreateHash(provider, CALG_SHA1, 0);
    CryptHashData(hash, reinterpret_cast<const Byte*>("data"), 4, 0);
    DWORD size = 0;
    // Signing names the key by its kind within the provider, while verifying takes the handle;
    // both mean the pair generated above.
    TKzCryptBuffer signature = CryptSignHash(hash, AT_KEYEXCHANGE, 0, size);
    EXPECT_EQ(size, 128u);
    EXPECT_TRUE(CryptVerifySignature(hash, signature.get(), size, pair, 0));
    // One flipped bit is enough. A signature that does not match is an ordinary answer, false, and
    // not an exception.
    signature[3] ^= 1;
    EXPECT_FALSE(CryptVerifySignature(hash, signature.get(), size, pair, 0));
    // With the hash gone the same call can no longer give an answer, so it must raise. The test
    // asks for some nonzero code and leaves open which.
    CryptDestroyHash(hash);
    EXPECT_NE(Raised([&] { CryptVerifySignature(hash, signature.get(), size, pair, 0); }).first, 0);
    // A session key as the export key of a simple blob: the wrapper's own message.
    HCRYPTKEY session = CryptGenKey(provider, 0x6801, CRYPT_EXPORTABLE); // CALG_RC4
    DWORD length = 0;
    EXPECT_EQ(
        Raised([&] { CryptExportKey(session, session, SIMPLEBLOB, 0, nullptr, length); }),
        std::make_pair(static_cast<Integer>(NTE_BAD_KEY),
                       String(u"Failed to export the key. The specified EncryptKey is not a created using a "
                              u"valid algorithm. Try algRSA_KEYX. (NTE_BAD_KEY)!")));
    CryptDestroyKey(session);
    CryptDestroyKey(pair);
    CryptReleaseContext(provider);
}

TEST_F(WrapperTest, WrappersBindAgainAfterTheLibrariesWereLetGo)
{
    // Called twice in a row, so that letting go is also tried when the libraries have been let go
    // already.
    KzUnInitializeCrypt();
    KzUnInitializeCrypt();
    // No call to initialise comes before this one: the wrapper has to bind by itself. The test
    // passes if none of the three calls raises; the random bytes are not looked at.
    HCRYPTPROV provider = CryptAcquireContext(u"", u"", PROV_RSA_AES, CRYPT_VERIFYCONTEXT, false);
    Byte random[8] = {};
    CryptGenRandom(provider, sizeof random, random);
    CryptReleaseContext(provider);
}

} // namespace
} // namespace kz::capi::test
