// Memory and system stores: dispositions, properties, enumeration, persistence across handles and
// processes, the machine's trusted authorities, and contexts that outlive their store.

#include "CertSupport.h"

#include <kz/rtl/System.h>

#include <algorithm>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace kz::cng::test {
namespace {

// The provider is a predefined constant carried in a string-pointer parameter, hence the cast
// instead of a text. Each call gives a separate empty store that the caller must close.
HCERTSTORE OpenMemory()
{
    return CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
}

// When `added` is given it receives a context that the caller must free, either through
// Context::Out() or by hand. Left null, the store alone keeps the certificate.
bool AddEncoded(HCERTSTORE store, const Bytes& der, DWORD disposition, PCCERT_CONTEXT* added = nullptr)
{
    return CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                            static_cast<DWORD>(der.size()), disposition, added) != 0;
}

// The blob length counts bytes without a terminator: u"kept" is 4 units, so 8 bytes. The
// const_cast is there because the blob type has no const pointer.
void SetFriendlyName(PCCERT_CONTEXT c, const std::u16string& name)
{
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(name.size() * 2),
                         reinterpret_cast<uint8_t*>(const_cast<char16_t*>(name.data()))};
    EXPECT_TRUE(CertSetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, 0, &blob));
}

std::u16string FriendlyName(PCCERT_CONTEXT c)
{
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size)) return u"<none>";
    // The size is in bytes, so 8 bytes give back the 4 units of u"kept".
    std::u16string name(size / 2, u'\0');
    EXPECT_TRUE(CertGetCertificateContextProperty(c, CERT_FRIENDLY_NAME_PROP_ID, name.data(), &size));
    return name;
}

using Stores = DataFolders;

// One store goes through the dispositions in turn, and each step builds on the one before: `a` is
// added, refused, reused and replaced, then `b` goes in twice, which leaves a, b, b.
TEST_F(Stores, DispositionsDecideWhatHappensToACertificateAlreadyThere)
{
    HCERTSTORE store = OpenMemory();
    const Bytes a = MakeCertificate("a"), b = MakeCertificate("b");
    ASSERT_TRUE(AddEncoded(store, a, CERT_STORE_ADD_NEW));
    EXPECT_FALSE(AddEncoded(store, a, CERT_STORE_ADD_NEW));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_EXISTS);
    // This context is not handed back to the enumeration, so the test owns it and must free it. It
    // is kept across the replacement below to show what happens to the old context.
    PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
    SetFriendlyName(first, u"kept");
    Context used;
    // The new bytes are identical, so the name set through `first` can be seen through `used` only
    // if the stored certificate was returned with its properties.
    ASSERT_TRUE(AddEncoded(store, a, CERT_STORE_ADD_USE_EXISTING, used.Out()));
    EXPECT_EQ(FriendlyName(used.Get()), u"kept");
    Context replaced;
    // The replacement starts from the bare encoding, which carries no friendly name.
    ASSERT_TRUE(AddEncoded(store, a, CERT_STORE_ADD_REPLACE_EXISTING, replaced.Out()));
    EXPECT_EQ(FriendlyName(replaced.Get()), u"<none>");
    EXPECT_EQ(FriendlyName(first), u"kept") << "a replaced context keeps its own properties";
    CertFreeCertificateContext(first);
    // This disposition does not look for a duplicate, so the second add of the same bytes succeeds
    // as well.
    ASSERT_TRUE(AddEncoded(store, b, CERT_STORE_ADD_ALWAYS));
    ASSERT_TRUE(AddEncoded(store, b, CERT_STORE_ADD_ALWAYS));
    EXPECT_EQ(Certificates(store), (std::vector<Bytes>{a, b, b}));

    // Failed adds leave the store as it was.
    Bytes broken(a.begin(), a.end() - 3);
    // Cutting 3 bytes off the end leaves an outer DER length that promises more data than there
    // is, so decoding fails before anything is stored.
    EXPECT_FALSE(AddEncoded(store, broken, CERT_STORE_ADD_ALWAYS));
    EXPECT_EQ(Certificates(store).size(), 3u);
    // `used` and `replaced` free their contexts at the end of the scope, after this close, so
    // those contexts must outlive the store handle.
    EXPECT_TRUE(CertCloseStore(store, 0));
}

TEST_F(Stores, FindsBySubjectTextHashAndIssuerSerial)
{
    HCERTSTORE store = OpenMemory();
    // All three have serial number 1. They are self-issued, so their issuer names differ, and
    // issuer plus serial still identifies one certificate for the last lookup.
    for (const char* cn : {"alpha one", "beta", "alpha two"})
        ASSERT_TRUE(AddEncoded(store, MakeCertificate(cn), CERT_STORE_ADD_NEW));
    std::vector<std::u16string> found;
    PCCERT_CONTEXT c = nullptr;
    // The search is a substring match that ignores case. Passing `c` back frees it and continues
    // behind it, so the loop ends with nothing left to free.
    while (
        (c = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, u"ALPHA", c))) {
        char16_t name[32];
        CertGetNameStringW(c, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 32);
        found.emplace_back(name);
    }
    // Running out of matches is reported as an error too, which is how a caller tells the normal
    // end from another failure.
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NOT_FOUND);
    EXPECT_EQ(found, (std::vector<std::u16string>{u"alpha one", u"alpha two"}));

    Context beta(
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_STR_W, u"beta", nullptr));
    ASSERT_NE(beta.Get(), nullptr);
    uint8_t hash[20];
    DWORD size = sizeof hash;
    // Nobody set this property: the hash is derived from the certificate's encoding.
    ASSERT_TRUE(CertGetCertificateContextProperty(beta.Get(), CERT_SHA1_HASH_PROP_ID, hash, &size));
    CRYPT_HASH_BLOB blob{20, hash};
    Context byHash(
        CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SHA1_HASH, &blob, nullptr));
    // Compares pointers, not bytes: another way of searching must return the very context that the
    // text search gave.
    EXPECT_EQ(byHash.Get(), beta.Get());
    // The lookup uses just the issuer and serial number of the info. The certificate is its own
    // issuer, so its own info leads back to it.
    Context bySerial(CertGetSubjectCertificateFromStore(store, X509_ASN_ENCODING, beta.Get()->pCertInfo));
    EXPECT_EQ(bySerial.Get(), beta.Get());
    // Three Context objects still hold `beta` here and release it after the close.
    CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG);
}

TEST_F(Stores, AContextHeldAfterAForcedCloseStaysSafe)
{
    HCERTSTORE store = OpenMemory();
    ASSERT_TRUE(AddEncoded(store, MakeCertificate("held"), CERT_STORE_ADD_NEW));
    PCCERT_CONTEXT held = CertEnumCertificatesInStore(store, nullptr);
    // Clears the last error, so that the code checked below can only come from the close.
    kz::SetLastError(0);
    // The check flag turns the outstanding `held` into a failing return, while the force flag
    // closes the store regardless. False therefore reports a leftover context, not a store that
    // stayed open.
    EXPECT_FALSE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG | CERT_CLOSE_STORE_CHECK_FLAG));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_PENDING_CLOSE);
    EXPECT_EQ(CertEnumCertificatesInStore(store, nullptr), nullptr) << "the handle is gone";
    // With the store closed, the property must be written to and read from the context itself.
    SetFriendlyName(held, u"still here");
    EXPECT_EQ(FriendlyName(held), u"still here");
    EXPECT_EQ(NameText(held->pCertInfo->Subject, CERT_X500_NAME_STR), u"CN=held");
    EXPECT_TRUE(CertFreeCertificateContext(held));
    EXPECT_FALSE(CertFreeCertificateContext(held)) << "a freed context is refused, not followed";
}

// The property is a structure of pointers, so storing it takes more than copying its bytes: the
// texts must be saved along with it and the pointers rebuilt when it is read through a new handle.
TEST_F(Stores, KeyProviderInformationComesBackWithItsTexts)
{
    HCERTSTORE store = OpenSystem(u"MY");
    Context c;
    ASSERT_TRUE(AddEncoded(store, MakeCertificate("keyed"), CERT_STORE_ADD_NEW, c.Out()));
    char16_t container[] = u"K123";
    char16_t provider[] = u"Microsoft Software Key Storage Provider";
    CRYPT_KEY_PROV_INFO info{container, provider, 0, NCRYPT_SILENT_FLAG, 0, nullptr, 0};
    ASSERT_TRUE(CertSetCertificateContextProperty(c.Get(), CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    CertCloseStore(store, 0);

    // The name is in another case than before and must still open the same store.
    store = OpenSystem(u"my");
    Context again(CertEnumCertificatesInStore(store, nullptr));
    ASSERT_NE(again.Get(), nullptr);
    DWORD size = 0;
    ASSERT_TRUE(CertGetCertificateContextProperty(again.Get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size));
    std::vector<uint8_t> buffer(size);
    // A buffer that is too small must fail and report the needed size in the same variable, which
    // is why a separate one is used and `size` stays intact for the real call.
    DWORD small = 10;
    EXPECT_FALSE(
        CertGetCertificateContextProperty(again.Get(), CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &small));
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(small, size);
    ASSERT_TRUE(
        CertGetCertificateContextProperty(again.Get(), CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size));
    // The texts lie behind the structure in the same buffer and its pointers lead there, so
    // `buffer` must live as long as `read` is used.
    const auto* read = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    EXPECT_EQ(std::u16string(read->pwszContainerName), u"K123");
    EXPECT_EQ(std::u16string(read->pwszProvName), provider);
    EXPECT_EQ(read->dwFlags, NCRYPT_SILENT_FLAG);
    EXPECT_FALSE(CertGetCertificateContextProperty(again.Get(), CERT_FRIENDLY_NAME_PROP_ID, nullptr, &size));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NOT_FOUND);
    CertCloseStore(store, 0);
}

TEST_F(Stores, SystemStoresKeepTheirCertificatesPerLocationAndAcrossProcesses)
{
    const Bytes mine = MakeCertificate("mine"), host = MakeCertificate("host");
    HCERTSTORE user = OpenSystem(u"MY");
    HCERTSTORE machine = OpenSystem(u"MY", CERT_SYSTEM_STORE_LOCAL_MACHINE);
    PCCERT_CONTEXT added = nullptr;
    ASSERT_TRUE(AddEncoded(user, mine, CERT_STORE_ADD_NEW, &added));
    // The name is set after the add, so it reaches the child process only if a property change on
    // a stored context is itself written to the store.
    SetFriendlyName(added, u"Mine");
    CertFreeCertificateContext(added);
    ASSERT_TRUE(AddEncoded(machine, host, CERT_STORE_ADD_NEW));
    // Both handles are closed before the fork, so the child has to read from what was stored
    // through a handle of its own.
    CertCloseStore(user, 0);
    CertCloseStore(machine, 0);

    const pid_t child = ::fork();
    // A failed expectation in the child would not reach the parent's test result, so the outcome
    // is reduced to an exit code. ::_exit skips the fixture's teardown and the exit handlers,
    // which belong to the parent.
    if (child == 0) {
        HCERTSTORE s = CertOpenSystemStoreW(0, u"My");
        PCCERT_CONTEXT c = s ? CertEnumCertificatesInStore(s, nullptr) : nullptr;
        // The order matters: a null context stops the chain at once, and the deletion comes last
        // because it frees `c`.
        const bool ok = c != nullptr && c->cbCertEncoded == mine.size() && FriendlyName(c) == u"Mine" &&
                        CertDeleteCertificateFromStore(c);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The exit status means something only after a normal exit, so a child that crashed fails here
    // as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    user = OpenSystem(u"MY");
    EXPECT_TRUE(Certificates(user).empty()) << "the other process deleted it";
    CertCloseStore(user, 0);
    machine = OpenSystem(u"MY", CERT_SYSTEM_STORE_LOCAL_MACHINE);
    // Both locations have a store named MY, and deleting from the user's must leave the machine's
    // alone.
    EXPECT_EQ(Certificates(machine), std::vector<Bytes>{host});
    CertCloseStore(machine, 0);
    kz::SetLastError(0);
    // The flag forbids creating the store, so a name that was not opened before gives null instead
    // of a new empty store.
    EXPECT_EQ(CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), 0, 0,
                            CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG, u"Nothing"),
              nullptr);
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Stores, WritersThatRaceOrDieLoseNothingStored)
{
    const Bytes first = MakeCertificate("first");
    HCERTSTORE store = OpenSystem(u"MY");
    // Stored before any fork, so the victim below has a certificate whose name it can rewrite.
    ASSERT_TRUE(AddEncoded(store, first, CERT_STORE_ADD_NEW));
    CertCloseStore(store, 0);
    constexpr int kWriters = 4, kEach = 10;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t child = ::fork();
        if (child == 0) {
            HCERTSTORE s = CertOpenSystemStoreW(0, u"MY");
            for (int i = 0; i < kEach; ++i) {
                // Names such as "w2-7" are unique across the writers, so a refused add cannot be a
                // duplicate and points to a lost race.
                const Bytes der = MakeCertificate("w" + std::to_string(w) + "-" + std::to_string(i));
                if (!AddEncoded(s, der, CERT_STORE_ADD_NEW)) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    // The victim's loop has no exit, so it ends by the parent's SIGKILL after about 200 ms. That
    // signal cannot be handled, so it may interrupt a write at any point, and `first` must survive
    // that.
    const pid_t victim = ::fork();
    if (victim == 0) {
        HCERTSTORE s = CertOpenSystemStoreW(0, u"MY");
        Context c(CertEnumCertificatesInStore(s, nullptr));
        for (int n = 0;; ++n) // rewrites the stored certificate's file again and again
            SetFriendlyName(c.Get(), u"name " + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)));
    }
    ::usleep(200 * 1000);
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    // Waiting for the writers makes sure that their adds are finished before the store is read
    // again.
    for (pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    store = OpenSystem(u"MY");
    const std::vector<Bytes> all = Certificates(store);
    // 4 writers with 10 certificates each, plus `first`, make 41. The victim changes a property
    // and adds none.
    EXPECT_EQ(all.size(), std::size_t{kWriters * kEach + 1});
    // The count alone would not show which certificates remain, so the one being rewritten at the
    // kill is looked up by its bytes.
    EXPECT_NE(std::find(all.begin(), all.end(), first), all.end());
    CertCloseStore(store, 0);
}

TEST_F(Stores, RootShowsTheMachinesAuthoritiesReadOnlyBesideWhatWasAdded)
{
    HCERTSTORE root = OpenSystem(u"Root");
    // The number of authorities depends on the machine, so it is measured here and later compared
    // with bundle + 1.
    const std::size_t bundle = Certificates(root).size();
    if (bundle == 0) GTEST_SKIP() << "no CA bundle on this machine";
    PCCERT_CONTEXT authority = CertEnumCertificatesInStore(root, nullptr);
    // The deletion frees `authority` even when it is refused, so no free follows.
    EXPECT_FALSE(CertDeleteCertificateFromStore(authority));
    EXPECT_EQ(kz::GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const Bytes own = MakeCertificate("own root");
    ASSERT_TRUE(AddEncoded(root, own, CERT_STORE_ADD_NEW));
    CertCloseStore(root, 0);
    // Reopened, in another case, to show that the added root was stored and is listed beside the
    // machine's own.
    root = OpenSystem(u"ROOT");
    const std::vector<Bytes> all = Certificates(root);
    EXPECT_EQ(all.size(), bundle + 1);
    EXPECT_NE(std::find(all.begin(), all.end(), own), all.end());
    CertCloseStore(root, 0);
}

// Callbacks of the enumerations, in the system's calling convention.
BOOL KZ_WINAPI CollectStoreName(const void* name, DWORD, CERT_SYSTEM_STORE_INFO*, void*, void* arg)
{
    // `arg` is the vector that the test passed to the enumeration, and `name` is UTF-16 text for
    // this kind of store.
    static_cast<std::vector<std::u16string>*>(arg)->emplace_back(static_cast<const char16_t*>(name));
    // A nonzero return asks for the next store, while zero would end the enumeration after this
    // one.
    return 1;
}

BOOL KZ_WINAPI CountLocation(LPCWSTR, DWORD, void*, void* arg)
{
    ++*static_cast<int*>(arg);
    return 1;
}

TEST_F(Stores, SystemStoresAndLocationsAreEnumeratedMyFirst)
{
    // Opening without the open-existing flag creates the store, so open and close are enough to
    // have it enumerated, with its name in lower case.
    HCERTSTORE extra = OpenSystem(u"Extra Store");
    CertCloseStore(extra, 0);
    std::vector<std::u16string> names;
    ASSERT_TRUE(CertEnumSystemStore(CERT_SYSTEM_STORE_CURRENT_USER, nullptr, &names, CollectStoreName));
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), u"MY");
    EXPECT_EQ(std::count(names.begin(), names.end(), u"extra store"), 1);
    // MY comes first and must not turn up again among the stores that follow.
    EXPECT_EQ(std::count(names.begin(), names.end(), u"MY"), 1);
    int locations = 0;
    EXPECT_TRUE(CertEnumSystemStoreLocation(0, &locations, CountLocation));
    EXPECT_EQ(locations, 8);
}

} // namespace
} // namespace kz::cng::test
