/*
 * Checks digests and HMACs of the hash objects against published vectors, the openssl command and
 * Python's hmac module, and checks how providers are opened and listed. An object is meant to be
 * used many times, so much of the work here is to show that a finished, failed, cancelled or
 * nested digest does not affect the next one. Data goes in as bytes, strings or streams, or
 * through a callback that feeds the raw hash handle itself. The two comparisons with outside tools
 * need a shell with openssl and Python.
 */
#include <uKzBCrypt.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>

using namespace kz;
using namespace kz::cng;

namespace {

String Hex(const TKzBytes& b)
{
    return LowerCase(b.Encode(TKzBinEncoding::beHex));
}

Ref<IKzBCryptHash> Hasher(TKzCryptAlgorithm alg)
{
    return Ref<IKzBCryptHash>(new TKzBCryptHash(u"", alg));
}

// The process id keeps test runs at the same time apart. The caller deletes the file.
String TempFile(const char* stem, const std::string& content)
{
    String name = GetTempFolder() + FromUtf8(stem) + IntToStr(GetCurrentProcessId());
    WriteFileAtomic(name, content.data(), content.size());
    return name;
}

// Returns what the command writes to standard output. If it cannot be started or prints nothing,
// the result is empty and the exit status is not looked at, so callers notice a failure by the
// missing text.
std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char buf[256];
    while (p && fgets(buf, sizeof buf, p))
        out += buf;
    if (p) pclose(p);
    return out;
}

} // namespace

TEST(Hash, PublishedDigestsOfAbc)
{
    struct Case
    {
        TKzCryptAlgorithm Alg;
        const char16_t* Digest;
    };
    const Case cases[] = {
        {calgSHA1, u"a9993e364706816aba3e25717850c26c9cd0d89d"},
        {calgSHA256, u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {calgSHA384,
         u"cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
        {calgSHA512,
         u"ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         u"454d4423643ce80e2a9ac94fa54ca49f"},
        {calgMD2, u"da853b0d3f88d99b30283a69e6ded6bb"},
        {calgMD4, u"a448017aaf21d8525fc10ae87aa6729d"},
        {calgMD5, u"900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        auto h = Hasher(c.Alg);
        EXPECT_EQ(Hex(h->HashBytes(TKzBytes::Create("abc", 3))), c.Digest) << ToUtf8(KzCryptAlgorithm[c.Alg]);
        EXPECT_EQ(h->GetAlgorithm(), c.Alg);
    }
}

TEST(Hash, StringFormsFeedUtf8OrUtf16)
{
    auto h = Hasher(calgSHA256);
    EXPECT_EQ(h->HashString(u"abc", true), h->HashBytes(TKzBytes::Create("abc", 3)));
    // With false the string is hashed as UTF-16, low byte first, so "abc" is six bytes. The size
    // is given explicitly because the text contains zero bytes.
    EXPECT_EQ(h->HashString(u"abc", false), h->HashBytes(TKzBytes::Create("a\0b\0c\0", 6)));
    EXPECT_EQ(h->HashString(std::string("abc")), h->HashString(u"abc", true));
    // The same object gives the same digest twice, so nothing of the first call is carried into
    // the second.
    EXPECT_EQ(h->HashBytes(TKzBytes::Create("x", 1)), h->HashBytes(TKzBytes::Create("x", 1)));
}

TEST(Hash, EmptyInputIsAnAssertionAndTheObjectStaysUsable)
{
    auto h = Hasher(calgSHA1);
    try {
        h->HashBytes(TKzBytes());
        FAIL();
    } catch (const EAssertionFailed& e) {
        // Only the start of the message is compared, because a source line number follows it.
        EXPECT_EQ(e.Message().rfind(u"No data supplied! (uKzBCrypt, line ", 0), 0u) << e.what();
    }
    EXPECT_THROW(h->HashString(u"", true), EAssertionFailed);
    EXPECT_THROW(h->HashBuffer(nullptr, 0), EAssertionFailed);
    EXPECT_EQ(h->HashString(u"abc", true).GetSize(), 20u);
}

TEST(Hash, MemoryStreamsFromTheirPosition)
{
    auto h = Hasher(calgSHA256);
    TKzMemoryStream m;
    m.WriteBytes("0123456789abcdef", 16);
    m.SetPosition(10);
    // With false, hashing starts at the current position: from 10, the six bytes "abcdef" are
    // left. The position ends at 16, so the same call again has no data and raises.
    EXPECT_EQ(h->HashStream(m, false), h->HashString(std::string("abcdef")));
    EXPECT_EQ(m.GetPosition(), 16);
    EXPECT_THROW(h->HashStream(m, false), EAssertionFailed);
    // With true, the stream is first set back to its start, so all 16 bytes count although the
    // position was at the end.
    EXPECT_EQ(h->HashStream(m, true), h->HashString(std::string("0123456789abcdef")));
    EXPECT_EQ(m.GetPosition(), 0); // hashed in place
}

TEST(Hash, FileStreamMatchesTheOpensslCommand)
{
    // Exactly one piece, then one empty read.
    std::string content(1048576, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + 3);
    String name = TempFile("kz-hash", content);
    TFileStream f(name, fmOpenRead);
    TKzBytes digest = Hasher(calgSHA512)->HashStream(f, true);
    EXPECT_EQ(f.GetPosition(), f.GetSize());
    std::string judged = RunCommand("openssl dgst -sha512 -r '" + ToUtf8(name) + "'");
    // With -r, openssl prints the digest first and the file name after it. A SHA-512 digest is 64
    // bytes, hence 128 hex digits.
    EXPECT_EQ(judged.substr(0, 128), ToUtf8(Hex(digest)));
    DeleteFile(name);
}

TEST(Hmac, Rfc4231AndRfc2202Vectors)
{
    auto hmac = [](TKzCryptAlgorithm alg, const TKzBytes& key, const std::string& data) {
        return Hex(Ref<IKzBCryptHash>(new TKzBCryptHMAC(u"", alg, key))->HashString(data));
    };
    TKzBytes key1 = TKzBytes::Create(std::string(20, '\x0b').data(), 20);
    EXPECT_EQ(hmac(calgSHA256, key1, "Hi There"),
              u"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    EXPECT_EQ(hmac(calgSHA512, TKzBytes::Create(u"Jefe", true), "what do ya want for nothing?"),
              u"164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e"
              u"6fdcaeab1"
              u"a34d4a6b4b636e070a38bce737");
    // The MD5 vector is keyed with 16 bytes of 0x0b, not with the 20 of key1.
    EXPECT_EQ(hmac(calgMD5, key1.GetSize() ? TKzBytes::Create(std::string(16, '\x0b').data(), 16) : key1,
                   "Hi There"),
              u"9294727a3638bb1c13f48ef8158bfc9d");
    // The password form keys with the password's UTF-8 bytes.
    Ref<IKzBCryptHash> byPassword(new TKzBCryptHMAC(u"", calgSHA1, String(u"Jefe")));
    EXPECT_EQ(Hex(byPassword->HashString(std::string("what do ya want for nothing?"))),
              u"effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    // An empty key or password is refused by the constructor, before any data is hashed.
    EXPECT_THROW(TKzBCryptHMAC(u"", calgSHA1, TKzBytes()), EAssertionFailed);
    EXPECT_THROW(TKzBCryptHMAC(u"", calgSHA1, String()), EAssertionFailed);
}

TEST(Provider, UnknownProviderOrAlgorithmFailsToOpen)
{
    try {
        // The constructor opens the provider, so it raises here and h never comes to exist. The
        // message names the call that failed.
        TKzBCryptHash h(u"No Such Provider", calgSHA256);
        FAIL();
    } catch (const EKzBCryptException& e) {
        EXPECT_EQ(e.ErrorCode(), STATUS_NOT_FOUND);
        EXPECT_NE(e.Message().find(u"\"BCryptOpenAlgorithmProvider\""), String::npos);
    }
    EXPECT_THROW(TKzBCryptHash(u"", calgAES_CMAC), EKzBCryptException);
    // Starts at 7 so that the 0 expected below must have been written by the failing call.
    ULONG count = 7;
    PBCRYPT_PROVIDER_NAME list = nullptr;
    EXPECT_FALSE(BCryptEnumProviders(u"NOSUCH", count, list));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, nullptr);
}

TEST(Provider, EnumerationsListWhatOpens)
{
    ULONG count = 0;
    PBCRYPT_ALGORITHM_IDENTIFIER list = nullptr;
    ASSERT_TRUE(BCryptEnumAlgorithms(BCRYPT_HASH_OPERATION, count, list));
    // The names are copied into strings, because pszName points into the buffer that is freed
    // before they are compared.
    std::vector<String> names;
    for (ULONG i = 0; i < count; ++i)
        names.push_back(list[i].pszName);
    BCryptFreeBuffer(list);
    for (auto alg : {calgSHA1, calgSHA256, calgMD2, calgMD5})
        EXPECT_NE(std::find(names.begin(), names.end(), String(KzCryptAlgorithm[alg])), names.end());
    PCRYPT_PROVIDERS providers = nullptr;
    ASSERT_TRUE(BCryptEnumRegisteredProviders(providers));
    EXPECT_EQ(String(providers->rgpszProviders[0]), MS_PRIMITIVE_PROVIDER);
    BCryptFreeBuffer(providers);
}

TEST(Hash, ObjectsServeSeveralThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each thread has an object of its own; the test does not show that one object may be
            // shared. Mismatches are counted in an atomic and judged after all threads have ended.
            auto h = Hasher(calgSHA1);
            for (int i = 0; i < 200; ++i)
                if (Hex(h->HashString(std::string("abc"))) != u"a9993e364706816aba3e25717850c26c9cd0d89d")
                    ++wrong;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
}

namespace {

/// Gives a few bytes, then fails the next read.
class TFailingStream : public TStream
{
public:
    Int64 Read(void* buffer, Int64 count) override
    {
        if (FDone) throw std::runtime_error("read failed");
        FDone = true;
        std::memset(buffer, 'x', static_cast<std::size_t>(std::min<Int64>(count, 5)));
        return std::min<Int64>(count, 5);
    }
    Int64 Write(const void*, Int64) override { return 0; }
    Int64 Seek(Int64, TSeekOrigin) override { return 0; }
    // Larger than the 5 bytes that Read delivers, so a reader that goes by the size asks again and
    // meets the exception with a digest half fed.
    Int64 GetSize() override { return 100; }

private:
    bool FDone = false;
};

} // namespace

// A digest broken off midway (a failing feed, a cancel) or run inside another digest of the same
// object leaves nothing behind for the calls that follow, plain or keyed.
TEST(Hash, BrokenOffOrNestedDigestsLeaveNoState)
{
    TKzBytes key = TKzBytes::Create(std::string(20, '\x0b').data(), 20);
    struct Case
    {
        Ref<TKzBCryptHash> Hash;
        std::string Data;
        const char16_t* Digest;
    };
    Case cases[] = {
        {Ref<TKzBCryptHash>(new TKzBCryptHash(u"", calgSHA256)), "abc",
         u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {Ref<TKzBCryptHash>(new TKzBCryptHMAC(u"", calgSHA256, key)), "Hi There",
         u"b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    };
    for (auto& c : cases) {
        TKzBCryptHash& h = *c.Hash;
        auto digest = [&] { return Hex(h.HashString(c.Data)); };
        EXPECT_EQ(digest(), c.Digest); // the object now keeps a finished hash
        TFailingStream failing;
        EXPECT_THROW(h.HashStream(failing, false), std::runtime_error);
        EXPECT_EQ(digest(), c.Digest);
        // The callback has already fed "zz" when it cancels. The result is then empty, and the
        // next digest must not contain those two bytes.
        TKzBytes cancelled = h.Hash([](BCRYPT_HASH_HANDLE hash, bool& cancel) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>("zz")), 2, 0);
            cancel = true;
        });
        EXPECT_TRUE(cancelled.IsEmpty());
        EXPECT_EQ(digest(), c.Digest);
        String inner;
        // The outer digest has taken its data when the same object computes another one inside the
        // callback. Both must be right, so the inner call may neither reuse nor reset the hash
        // that the outer one is still feeding.
        TKzBytes outer = h.Hash([&](BCRYPT_HASH_HANDLE hash, bool&) {
            BCryptHashData(hash, reinterpret_cast<PUCHAR>(c.Data.data()), static_cast<ULONG>(c.Data.size()),
                           0);
            inner = digest();
        });
        EXPECT_EQ(Hex(outer), c.Digest);
        EXPECT_EQ(inner, c.Digest);
        EXPECT_EQ(digest(), c.Digest);
    }
}

namespace {

// Bytes that differ with `seed`; the script in the test below makes the same ones.
TKzBytes Pattern(std::size_t size, int seed)
{
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 31) & 255);
    return TKzBytes::Create(s.data(), size);
}

} // namespace

// HMAC objects keep their keyed state from one call to the next. Two objects of one algorithm with
// different keys (shorter than a block, a whole block, longer than the largest block) take turns, each
// digest after a broken-off one, and every digest is judged by Python's hmac module.
TEST(Hmac, ObjectsTakingTurnsMatchPython)
{
    std::string requests;
    std::vector<std::pair<std::string, std::string>> ours; // the request and our digest
    for (TKzCryptAlgorithm alg : {calgSHA1, calgSHA256, calgSHA384, calgSHA512, calgMD5}) {
        const std::string name = ToUtf8(KzCryptAlgorithm[alg]);
        // The block is 64 bytes for SHA-1, SHA-256 and MD5 and 128 for SHA-384 and SHA-512. So 64
        // fills a block for the first three only, while 129 is longer than either and makes HMAC
        // hash the key first.
        for (std::size_t keySize : {1, 64, 129}) {
            // Both objects live through all message sizes, so each digest after the first relies
            // on keyed state kept from earlier calls.
            Ref<TKzBCryptHash> pair[] = {
                Ref<TKzBCryptHash>(new TKzBCryptHMAC(u"", alg, Pattern(keySize, 1))),
                Ref<TKzBCryptHash>(new TKzBCryptHMAC(u"", alg, Pattern(keySize, 2))),
            };
            // With 64-byte blocks, 55 is the longest message whose padding still fits in the same
            // block; 64 and 65 lie on and just past the edge.
            for (std::size_t messageSize : {1, 55, 64, 65, 300}) {
                for (int seed : {1, 2}) {
                    TKzBCryptHash& h = *pair[seed - 1];
                    TKzBytes cancelled = h.Hash([](BCRYPT_HASH_HANDLE hash, bool& cancel) {
                        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>("zz")), 2, 0);
                        cancel = true;
                    });
                    EXPECT_TRUE(cancelled.IsEmpty());
                    const std::string request = name + ":" + std::to_string(keySize) + ":" +
                                                std::to_string(seed) + ":" + std::to_string(messageSize);
                    // The script adds the same 10 to the seed. It makes the message differ from
                    // the key: for seed 1 the key begins with 31 and the message with 85.
                    ours.emplace_back(request, ToUtf8(Hex(h.HashBytes(Pattern(messageSize, seed + 10)))));
                    requests += " " + request;
                }
            }
        }
    }
    // The script is passed to the shell between single quotes, so it must not contain one itself.
    // The requests follow unquoted, which works because they hold no spaces or shell characters.
    const std::string script =
        "import hmac, sys\n"
        "def pattern(n, s): return bytes((i * 7 + s * 31) & 255 for i in range(n))\n"
        "for r in sys.argv[1:]:\n"
        "    name, key, seed, size = r.split(\":\")\n"
        "    seed = int(seed)\n"
        "    print(hmac.new(pattern(int(key), seed), pattern(int(size), seed + 10), name).hexdigest())\n";
    std::istringstream judged(RunCommand("/usr/bin/python3 -c '" + script + "'" + requests));
    // Python answers one line per request in the order given, so the lines pair up with ours. A
    // missing line, as when Python did not run, stops the test at that request.
    for (const auto& [request, digest] : ours) {
        std::string expected;
        ASSERT_TRUE(std::getline(judged, expected)) << request;
        EXPECT_EQ(digest, expected) << request;
    }
}
