// The system store: locations and names, the containers it names, keys that stay with their
// certificates across openings and processes, and its form text.
#include "Support.h"

#include <uKzCryptUtils.h>

#include <kz/base/Utils.h>
#include <kz/rtl/FormStreams.h>

namespace kz::capi::test {

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own while SetUp and
// TearDown still isolate the data folders.
class SystemStoreTest : public StoreTest
{
};

// Location and name are set before activation, so the store opens where the caller asked. The
// caller owns the result, and dropping it destroys the store object.
std::unique_ptr<TKzSystemCertStore> OpenSystem(const String& location, const String& name)
{
    auto store = std::make_unique<TKzSystemCertStore>(nullptr);
    store->SetLocation(location);
    store->SetSystemStoreName(name);
    store->SetActive(true);
    return store;
}

} // namespace

// Works on a store that is not activated here: the defaults come first, then failed lookups, then
// a change of location.
TEST_F(SystemStoreTest, LocationsAndStoreNames)
{
    TKzSystemCertStore store(nullptr);
    EXPECT_EQ(store.GetSystemStoreName(), u"ROOT");
    ASSERT_GT(store.Locations().Count(), 1);
    EXPECT_EQ(store.GetLocation(), store.Locations().GetLocation(0)->Name());
    EXPECT_EQ(store.Locations().LocationByName(u"CurrentUser")->ID(), 0x10000u);

    // A refused location must leave the store as it was, which the repeated check of the name
    // confirms.
    EXPECT_EQ(ErrorOf([&] { store.SetLocation(u"Nowhere"); }), "There is no location Nowhere!");
    EXPECT_EQ(store.GetSystemStoreName(), u"ROOT");
    // The message shows the ID in decimal: 0x990000 is 153 * 65536 = 10027008.
    EXPECT_EQ(ErrorOf([&] { store.Locations().LocationByID(0x990000); }),
              "There is no location with ID 10027008!");

    // Choosing a location by ID must also move the store name, here to the first name listed for
    // the new location.
    store.SetLocationID(0x20000);
    EXPECT_EQ(store.GetLocation(), u"LocalMachine");
    TStringList names;
    LongWord count = store.GetSystemStoreNames(u"LocalMachine", names);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(store.GetSystemStoreName(), names[0]);
    // The second call reuses the filled list. The count checked at the end shows that names are
    // replaced rather than appended, and that the unknown location, which answers 0, leaves the
    // list alone.
    EXPECT_EQ(store.GetSystemStoreNames(u"LocalMachine", names), count);
    EXPECT_EQ(store.GetSystemStoreNames(u"Nowhere", names), 0u);
    EXPECT_EQ(static_cast<LongWord>(names.Count()), count);
}

TEST_F(SystemStoreTest, ContainersAreNamedAfterTheUserOrTheMachine)
{
    struct TCase
    {
        const char16_t* Location;
        const char16_t* Name;
        bool Machine;
    };
    // The location alone does not decide: ROOT of the current user is expected in a machine
    // container, while the user's other two stores are not.
    const TCase cases[] = {
        {u"CurrentUser", u"MY", false},
        {u"CurrentUser", u"TrustedUsers", false},
        {u"CurrentUser", u"ROOT", true},
        {u"LocalMachine", u"MY", true},
    };
    for (const TCase& c : cases) {
        auto store = OpenSystem(c.Location, c.Name);
        // The expected prefix is the computer or user name plus an underscore. What follows it in
        // the container name is not pinned down by this test.
        const String prefix = (c.Machine ? KzGetComputerName() : KzGetUserName()) + u"_";
        const String container = store->GetCSP().GetContainerName();
        EXPECT_EQ(container.substr(0, prefix.size()), prefix) << ToUtf8(c.Location) << " " << ToUtf8(c.Name);
        EXPECT_EQ(store->GetCSP().GetOptions().GetMachineContainer(), c.Machine) << ToUtf8(c.Name);
    }

    TKzMemoryCertStore memory(nullptr);
    memory.SetActive(true);
    // The memory store's name contains the thread ID and the object's own address cut to an
    // Integer, so the expected text has to be built from &memory on the same thread.
    EXPECT_EQ(
        memory.GetCSP().GetContainerName(),
        Format(u"MemoryCertStore.%s.%d.%d", {KzGetUserName(), static_cast<Integer>(KzGetCurrentThreadId()),
                                             static_cast<Integer>(reinterpret_cast<NativeUInt>(&memory))}));
}

TEST_F(SystemStoreTest, TwoCertificatesKeepTheirOwnKeysAcrossOpeningsAndProcesses)
{
    TTestCert ann = MakeSelfSigned(Home(), "ann", "/CN=Ann", 2048);
    TTestCert bob = MakeSelfSigned(Home(), "bob", "/CN=Bob", 2048);
    {
        // The inner scope destroys this store before the second process starts, so what the helper
        // finds must come from the stored data and not from this object.
        auto store = OpenSystem(u"CurrentUser", u"MY");
        store->AddCertificate(ann.CertPem, ann.KeyPem, true);
        store->AddCertificate(bob.CertPem, bob.KeyPem, true);
        // Opening again names a new container for the store; the stored keys stay where they are.
        store->SetActive(false);
        // Reopening makes the store list its certificates afresh, so the loop below checks keys
        // that were found again rather than ones kept from the adding.
        store->SetActive(true);
        TKzCertificateList& list = store->GetCertificates();
        ASSERT_EQ(list.Count(), 2);
        for (Integer i = 0; i < 2; ++i) {
            TKzCertificate* cert = list.GetCertificate(i);
            // The source is chosen by common name, so the test does not depend on the order in
            // which the store lists its certificates. A swapped key would fail the blob comparison
            // below.
            const TTestCert& source = cert->GetSubject()->GetValue(u"CN") == u"Ann" ? ann : bob;
            EXPECT_TRUE(cert->HasAssociatedPrivateKey());
            EXPECT_EQ(cert->GetPrivateKey(), KeyBlobOf(source.KeyPem)) << ToUtf8(cert->GetSubject()->Text());
        }
    }
    // A second process signs with both keys and decrypts a message for each of them.
    std::string files;
    for (const TTestCert* cert : {&ann, &bob}) {
        const std::string path = cert->CertPath + ".p7";
        // Each plaintext contains its certificate's path, so the two decrypted messages can be
        // told apart.
        WriteText(cert->CertPath + ".txt", "for " + cert->CertPath);
        Shell("openssl cms -encrypt -aes256 -binary -outform DER -in '" + cert->CertPath + ".txt' -out '" +
              path + "' '" + cert->CertPath + "'");
        files += " '" + path + "'";
    }
    int status = 0;
    const std::string text = "signed elsewhere";
    // The helper is a child process and inherits KZ_HOME and KZ_MACHINE_HOME from SetUp, which is
    // how it reaches the same stores. Its arguments are the text to sign, then the encrypted
    // messages.
    std::string out = Shell(std::string(KZ_STORE_SIGN_HELPER) + " '" + text + "'" + files, &status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream lines(out);
    std::string word, value;
    int verified = 0;
    std::vector<std::string> plain;
    // Each output line is a word and a value. Skipping blanks before getline keeps the inner
    // spaces, so "plain for /tmp/x" gives the word "plain" and the value "for /tmp/x". Other words
    // are the signer's common name, followed by the signed message in hex.
    while (lines >> word && std::getline(lines >> std::ws, value)) {
        if (word == "plain") {
            plain.push_back(value);
            continue;
        }
        TBytes message = TKzNetEncoding::Hex().DecodeStringToBytes(FromUtf8(value));
        WriteText(Path(word + ".p7"), std::string(message.begin(), message.end()));
        // -noverify skips the chain check, which these self-signed certificates would fail, but
        // the signature is still checked. openssl prints the signed content, so comparing it with
        // the text covers both signature and content.
        EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in '" + Path(word + ".p7") +
                        "' -certfile '" + (word == "Ann" ? ann : bob).CertPath + "' 2>/dev/null"),
                  text)
            << word;
        ++verified;
    }
    // Without this count, a helper that printed no signatures would pass, because the loop would
    // have nothing to check.
    EXPECT_EQ(verified, 2);
    // The plaintexts must come back in the order in which the messages were passed: Ann, then Bob.
    EXPECT_EQ(plain, (std::vector<std::string>{"for " + ann.CertPath, "for " + bob.CertPath}));
}

TEST_F(SystemStoreTest, DeletedCertificatesAreGoneFromTheStore)
{
    TTestCert ann = MakeSelfSigned(Home(), "ann", "/CN=Ann", 1024);
    auto store = OpenSystem(u"CurrentUser", u"MY");
    store->DeleteCertificate(store->AddCertificate(ann.CertPem));
    EXPECT_EQ(store->GetCertificates().Count(), 0);
    // The first count could come from the list in memory; closing and opening again shows that the
    // deletion reached the stored data.
    store->SetActive(false);
    store->SetActive(true);
    EXPECT_EQ(store->GetCertificates().Count(), 0);
}

TEST_F(SystemStoreTest, AFormOpensTheStoreItNames)
{
    TTestCert ann = MakeSelfSigned(Home(), "ann", "/CN=Ann", 1024);
    // The temporary store is destroyed at the end of this statement, so the component read back
    // later can find Ann only through the saved store.
    OpenSystem(u"LocalMachine", u"MY")->AddCertificate(ann.CertPem);

    TComponent root(nullptr);
    root.SetName(u"Host");
    auto* store = new TKzSystemCertStore(&root);
    store->SetName(u"Certs");
    store->SetLocation(u"LocalMachine");
    store->SetSystemStoreName(u"MY");
    store->SetActive(true);
    const String text = WriteComponentText(root);
    // Active is written ahead of the location and the name, so a reader meets it before it knows
    // which store is meant. The checks below show that the store named by the later lines is still
    // the one opened.
    EXPECT_NE(text.find(u"Active = True\r\n    Location = 'LocalMachine'\r\n    SystemStoreName = 'MY'"),
              String::npos)
        << ToUtf8(text);

    TComponent host(nullptr);
    ReadComponentText(text, host);
    auto* read = dynamic_cast<TKzSystemCertStore*>(host.FindComponent(u"Certs"));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetActive());
    EXPECT_EQ(read->GetLocation(), u"LocalMachine");
    EXPECT_EQ(read->GetSystemStoreName(), u"MY");
    ASSERT_EQ(read->GetCertificates().Count(), 1);
    EXPECT_EQ(read->GetCertificates().GetCertificate(0)->GetSubject()->GetValue(u"CN"), u"Ann");
}

} // namespace kz::capi::test

namespace kz::capi::test {

TEST_F(SystemStoreTest, EMailHelpersAnswerEmptyWithoutAMatchingCertificate)
{
    TKzSystemCertStore store(nullptr);
    TTestCert ann = MakeSelfSigned(Home(), "ann", "/CN=Ann/emailAddress=ann@example.org", 1024);
    EXPECT_TRUE(store.GetEMailSignCertThumb(u"ann@example.org").empty());
    // The test never activates the store: the lookup before this line has to open it, even though
    // it finds nothing.
    EXPECT_TRUE(store.GetActive());
    EXPECT_EQ(store.GetLocation(), u"CurrentUser");
    TKzCertificate* cert = store.AddCertificate(ann.CertPem);
    // The emailAddress part given to openssl is read back under the short name E.
    EXPECT_EQ(cert->GetSubject()->GetValue(u"E"), u"ann@example.org");
    // Without a private key the certificate cannot sign mail.
    EXPECT_TRUE(store.GetEMailSignCertThumb(u"ann@example.org").empty());
    // The thumbprint has the 40 hex digits of a SHA-1 value but belongs to no certificate here;
    // the answer is an empty string, not an exception.
    EXPECT_EQ(store.SignEMailMessage("body", "00112233445566778899aabbccddeeff00112233"), "");
}

} // namespace kz::capi::test
