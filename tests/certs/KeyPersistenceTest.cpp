// Named keys on disk: found again by later handles and other processes, kept secret, and never lost to a
// writer that dies or to writers that race.

#include "KeyStorageSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kz::cng::test {
namespace {

namespace fs = std::filesystem;

// Makes named keys through the NCrypt calls and checks what later handles, other processes and the
// key files themselves show of them. Names lists a scope through the API, while KeyFolder leads to
// the files, which some tests read or alter directly. A new key counts as stored only once it is
// finalized, and the race test leans on that. Forked children open a provider of their own and
// leave through _exit, so they never run the test framework's code after the test body.
class PersistedKeys : public DataFolders
{
protected:
    // The enumeration keeps its place in state, which starts as null and is freed after the loop;
    // each name is a separate buffer, freed once copied.
    std::vector<std::u16string> Names(DWORD flags)
    {
        std::vector<std::u16string> names;
        PVOID state = nullptr;
        NCryptKeyName* name = nullptr;
        SECURITY_STATUS status;
        while ((status = NCryptEnumKeys(provider_.Get(), nullptr, &name, &state, flags)) == ERROR_SUCCESS) {
            names.emplace_back(name->pszName);
            // An entry reports only the scope it was found in, whatever other flags were asked
            // for.
            EXPECT_EQ(name->dwFlags, flags & NCRYPT_MACHINE_KEY_FLAG);
            NCryptFreeBuffer(name);
        }
        EXPECT_EQ(status, NTE_NO_MORE_ITEMS);
        NCryptFreeBuffer(state);
        return names;
    }
    fs::path KeyFolder(const std::string& home) { return fs::path(home) / "crypto" / "keys"; }

    // Members are built after the base class, so the constructor of DataFolders has already run
    // when the provider is opened.
    Handle provider_{OpenProvider()};
};

TEST_F(PersistedKeys, ANamedKeyIsFoundAgainIgnoringCaseInItsOwnScope)
{
    Bytes publicBlob;
    {
        Handle key(MakeKey(provider_.Get(), u"RSA", u"Signing Key", 2048, 0));
        publicBlob = Export(key.Get(), u"RSAPUBLICBLOB");
        Handle machine(MakeKey(provider_.Get(), u"ECDSA_P256", u"Host Key", 0, 0, NCRYPT_MACHINE_KEY_FLAG));
    }
    Handle again;
    // Both handles above are out of scope, so the key is looked up afresh, by a spelling that
    // differs only in case.
    ASSERT_EQ(NCryptOpenKey(provider_.Get(), again.Out(), u"SIGNING key", 0, 0), ERROR_SUCCESS);
    EXPECT_EQ(Export(again.Get(), u"RSAPUBLICBLOB"), publicBlob);
    const Bytes hash = Sha256({'x'});
    // Checks against the public key exported before, which proves that the private half came back
    // too.
    EXPECT_TRUE(OpenSslVerifies(publicBlob, hash, Sign(again.Get(), hash)));

    char16_t name[64] = {};
    DWORD size = 0;
    ASSERT_EQ(NCryptGetProperty(again.Get(), u"Name", reinterpret_cast<PBYTE>(name), sizeof name, &size, 0),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"Signing Key") << "the name keeps the case it was made with";

    NCRYPT_KEY_HANDLE missing = 0;
    // Each name is tried in the other's scope; neither may be found there.
    EXPECT_EQ(NCryptOpenKey(provider_.Get(), &missing, u"Host Key", 0, 0), NTE_BAD_KEYSET);
    EXPECT_EQ(NCryptOpenKey(provider_.Get(), &missing, u"Signing Key", 0, NCRYPT_MACHINE_KEY_FLAG),
              NTE_BAD_KEYSET);
    EXPECT_EQ(Names(0), std::vector<std::u16string>{u"Signing Key"});
    EXPECT_EQ(Names(NCRYPT_MACHINE_KEY_FLAG), std::vector<std::u16string>{u"Host Key"});
}

TEST_F(PersistedKeys, ANameIsTakenOnceUnlessOverwriteIsAskedFor)
{
    Handle first(MakeKey(provider_.Get(), u"ECDSA_P256", u"k1", 0, 0));
    NCRYPT_KEY_HANDLE second = 0;
    // K1 and k1 count as one name, so without the overwrite flag the second creation is refused.
    EXPECT_EQ(NCryptCreatePersistedKey(provider_.Get(), &second, u"ECDSA_P256", u"K1", 0, 0), NTE_EXISTS);
    Handle replaced(MakeKey(provider_.Get(), u"ECDSA_P384", u"K1", 0, 0, NCRYPT_OVERWRITE_KEY_FLAG));
    Handle opened;
    ASSERT_EQ(NCryptOpenKey(provider_.Get(), opened.Out(), u"k1", 0, 0), ERROR_SUCCESS);
    // The old spelling now leads to the P-384 key, so the overwrite replaced the entry and did not
    // add one beside it.
    EXPECT_EQ(GetDword(opened.Get(), u"Length"), 384u);
}

TEST_F(PersistedKeys, ThePrivateKeyIsSealedAndItsPolicyCannotBeWidenedOrEdited)
{
    Bytes privateBlob;
    {
        // Plaintext export is allowed so that the test can learn a prime to look for in the file.
        Handle key(MakeKey(provider_.Get(), u"RSA", u"secret", 1024, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
        privateBlob = Export(key.Get(), u"RSAPRIVATEBLOB");
    }
    const fs::path file = KeyFolder(user_) / "secret.key";
    std::ifstream in(file, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(stored.empty());
    // A 1024-bit key has two 64-byte primes, and the blob ends with the first and then the second,
    // so this range is the first prime.
    const std::string prime1(privateBlob.end() - 128, privateBlob.end() - 64); // a prime, big-endian
    EXPECT_EQ(stored.find(prime1), std::string::npos);
    const fs::path master = fs::path(user_) / "crypto" / "master.key";
    EXPECT_EQ(fs::status(master).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    Handle key;
    ASSERT_EQ(NCryptOpenKey(provider_.Get(), key.Out(), u"secret", 0, 0), ERROR_SUCCESS);
    // Keeps the right the key already has and adds another, which makes the policy wider and must
    // be refused.
    DWORD wider = NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG | NCRYPT_ALLOW_EXPORT_FLAG;
    EXPECT_EQ(NCryptSetProperty(key.Get(), u"Export Policy", reinterpret_cast<PBYTE>(&wider), 4, 0),
              NTE_PERM);
    SetDword(key.Get(), u"Export Policy", 0); // narrowing is allowed, and stays
    // A second handle shows that the narrower policy was stored and not just remembered by the
    // first one.
    Handle narrowed;
    ASSERT_EQ(NCryptOpenKey(provider_.Get(), narrowed.Out(), u"secret", 0, 0), ERROR_SUCCESS);
    SECURITY_STATUS status = 0;
    Export(narrowed.Get(), u"RSAPRIVATEBLOB", &status);
    EXPECT_EQ(status, NTE_NOT_SUPPORTED);

    // Granting the right by editing the file makes the key unreadable, not exportable.
    std::fstream edit(file, std::ios::binary | std::ios::in | std::ios::out);
    edit.seekp(8);
    edit.put(static_cast<char>(NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    // Closing flushes the change to disk before the key is opened again.
    edit.close();
    NCRYPT_KEY_HANDLE edited = 0;
    // The policy is bound to the sealed key, so changing its byte in the file stops the key from
    // opening at all.
    EXPECT_EQ(NCryptOpenKey(provider_.Get(), &edited, u"secret", 0, 0), NTE_BAD_DATA);
}

TEST_F(PersistedKeys, EnumerationListsNamesWithoutOpeningTheSealedKeys)
{
    {
        Handle kept(MakeKey(provider_.Get(), u"ECDSA_P256", u"kept", 0, 0));
    }
    {
        Handle sealed(MakeKey(provider_.Get(), u"ECDSA_P256", u"damaged", 0, 0));
    }
    // The last byte belongs to the sealed key material: the key no longer opens, but its name is
    // still there to be listed.
    const fs::path file = KeyFolder(user_) / "damaged.key";
    std::fstream edit(file, std::ios::binary | std::ios::in | std::ios::out);
    edit.seekg(-1, std::ios::end);
    const char last = static_cast<char>(edit.get());
    // Reading moved the position to the end, so it has to step back to overwrite the same byte.
    edit.seekp(-1, std::ios::end);
    // Flipping a bit changes the byte whatever its value was; writing a constant might not.
    edit.put(static_cast<char>(last ^ 1));
    edit.close();
    NCRYPT_KEY_HANDLE damaged = 0;
    EXPECT_EQ(NCryptOpenKey(provider_.Get(), &damaged, u"damaged", 0, 0), NTE_BAD_DATA);
    std::vector<std::u16string> names = Names(0);
    // Sorted because the test does not count on any order of enumeration.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::u16string>{u"damaged", u"kept"}));
}

TEST_F(PersistedKeys, AnotherProcessSignsWithAKeyThisOneMade)
{
    Bytes publicBlob;
    {
        Handle key(MakeKey(provider_.Get(), u"ECDSA_P256", u"shared", 0, 0));
        publicBlob = Export(key.Get(), u"ECCPUBLICBLOB");
    }
    const Bytes hash = Sha256({'h', 'i'});
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The child opens its own provider and key, so it has to find the key by name in the store
        // and not through an inherited handle.
        NCRYPT_PROV_HANDLE p = 0;
        NCRYPT_KEY_HANDLE k = 0;
        Bytes h = hash, sig(64);
        DWORD size = 0;
        const bool ok = NCryptOpenStorageProvider(&p, nullptr, 0) == 0 &&
                        NCryptOpenKey(p, &k, u"shared", 0, 0) == 0 &&
                        NCryptSignHash(k, nullptr, h.data(), 32, sig.data(), 64, &size, 0) == 0;
        if (ok) (void)!::write(pipeFds[1], sig.data(), size);
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    Bytes sig(64);
    // The parent's write end is already closed, so if the child fails without writing, this read
    // ends with 0 bytes instead of waiting for ever.
    const ssize_t got = ::read(pipeFds[0], sig.data(), sig.size());
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A P-256 signature is two 32-byte numbers, and a write this small reaches the pipe in one
    // piece, so one read is enough.
    ASSERT_EQ(got, 64);
    EXPECT_TRUE(OpenSslVerifies(publicBlob, hash, sig));
}

TEST_F(PersistedKeys, WritersThatRaceOrDieLoseNothingStored)
{
    Handle kept(MakeKey(provider_.Get(), u"ECDSA_P256", u"kept", 0, 0));
    const Bytes keptBlob = Export(kept.Get(), u"ECCPUBLICBLOB");
    constexpr int kWriters = 4, kKeysEach = 8;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            NCRYPT_PROV_HANDLE p = 0;
            NCryptOpenStorageProvider(&p, nullptr, 0);
            for (int i = 0; i < kKeysEach; ++i) {
                // Gives names from "waa" to "wdh": the second letter is the writer and the third
                // the key, so no two writers share one and no overwrite flag is needed.
                std::u16string name = u"w" + std::u16string(1, static_cast<char16_t>(u'a' + w)) +
                                      std::u16string(1, static_cast<char16_t>(u'a' + i));
                NCRYPT_KEY_HANDLE k = 0;
                if (NCryptCreatePersistedKey(p, &k, u"ECDSA_P256", name.c_str(), 0, 0) != 0 ||
                    NCryptFinalizeKey(k, 0) != 0)
                    ::_exit(1);
                // Every writer also replaces the one shared name, over and over.
                NCryptCreatePersistedKey(p, &k, u"ECDSA_P256", u"contested", 0, NCRYPT_OVERWRITE_KEY_FLAG);
                // Exit code 2 means the shared name failed and 1 a writer's own name.
                if (NCryptFinalizeKey(k, 0) != 0) ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    // A writer killed at a random point of its loop of replacements.
    const pid_t victim = ::fork();
    // This loop has no end of its own. SIGKILL cannot be caught, so the process dies without any
    // clean-up, wherever it happens to be.
    if (victim == 0) {
        NCRYPT_PROV_HANDLE p = 0;
        NCryptOpenStorageProvider(&p, nullptr, 0);
        for (;;) {
            NCRYPT_KEY_HANDLE k = 0;
            NCryptCreatePersistedKey(p, &k, u"RSA", u"kept", 0, NCRYPT_OVERWRITE_KEY_FLAG);
            DWORD bits = 1024;
            NCryptSetProperty(k, u"Length", reinterpret_cast<PBYTE>(&bits), 4, 0);
            // Never finalized: a replacement that is not finished leaves the stored key as it was.
            NCryptFreeObject(k);
            NCryptCreatePersistedKey(p, &k, u"RSA", u"victim", 0, NCRYPT_OVERWRITE_KEY_FLAG);
            NCryptSetProperty(k, u"Length", reinterpret_cast<PBYTE>(&bits), 4, 0);
            NCryptFinalizeKey(k, 0);
            NCryptFreeObject(k);
        }
    }
    ::usleep(300 * 1000);
    ::kill(victim, SIGKILL);
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::waitpid(victim, nullptr, 0);

    // All children have been waited for, so nothing changes the folder any more.
    const std::vector<std::u16string> names = Names(0);
    const std::set<std::u16string> found(names.begin(), names.end());
    // 4 writers with 8 keys each make 32, and "kept" and "contested" bring it to 34. "victim" is a
    // 35th only if one of its replacements was finished before the kill.
    EXPECT_EQ(found.size(), static_cast<std::size_t>(kWriters * kKeysEach + 2) + found.count(u"victim"));
    for (const fs::directory_entry& e : fs::directory_iterator(KeyFolder(user_))) {
        const std::string leaf = e.path().filename().string();
        if (e.path().extension() != ".key") continue;
        // Drops the four characters of ".key" and widens byte by byte, which is enough because the
        // names here are plain ASCII.
        const std::u16string name(leaf.begin(), leaf.end() - 4);
        Handle k;
        // Opening each key shows that no file was left half written under a key's name.
        EXPECT_EQ(NCryptOpenKey(provider_.Get(), k.Out(), name.c_str(), 0, 0), ERROR_SUCCESS) << leaf;
    }
    Handle again;
    ASSERT_EQ(NCryptOpenKey(provider_.Get(), again.Out(), u"kept", 0, 0), ERROR_SUCCESS);
    // The victim kept starting RSA replacements of this name without finalizing them, so the
    // original P-256 key must still be there.
    EXPECT_EQ(Export(again.Get(), u"ECCPUBLICBLOB"), keptBlob);
}

} // namespace
} // namespace kz::cng::test
