// The store base through the memory store: options, the certificate list, adding certificates with
// and without keys, deleting them, and input that does not parse.
#include "Support.h"

#include <uKzCryptUtils.h>

#include <functional>

namespace kz::capi::test {

namespace {

// Checks the behaviour that the store base offers through a memory store: its flag options, when
// its certificate list may be used, which forms of input it accepts, and what remains after a
// failure or a deletion. The fixture supplies one self-signed certificate with its key, and each
// test opens stores of its own, so no certificate carries over between tests. A store has to be
// activated before certificates are added or listed.
class MemoryStoreTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FCert = MakeSelfSigned(Home(), "ann", "/CN=Ann", 1024);
    }
    TTestCert FCert;
};

} // namespace

TEST(StoreOptionsTest, FlagsMapToTheFiveBooleans)
{
    TKzMemoryCertStore store(nullptr);
    TKzCustomCertStoreOptions& options = store.GetOptions();
    EXPECT_EQ(options.GetFlags(), 0u);
    options.SetFlags(0xFFFFFFFF);
    // Of all 32 bits only five survive: 0x8000 + 0x4000 + 0x2000 + 0x0800 + 0x0200 = 0xEA00. Bits
    // without a boolean behind them are dropped.
    EXPECT_EQ(options.GetFlags(), 0xEA00u);
    EXPECT_TRUE(options.FCERT_STORE_READONLY_FLAG);
    TKzCustomCertStoreOptions copy(nullptr);
    copy.SetFlags(0x8000 | 0x200);
    store.SetOptions(&copy);
    // The reference taken before SetOptions sees the new value, so the store copies the settings
    // into its own object and does not keep a pointer to the argument. Bits set earlier but absent
    // from the copy are cleared: 0xEA00 becomes 0x8200.
    EXPECT_EQ(options.GetFlags(), 0x8200u);
}

TEST_F(MemoryStoreTest, TheListExistsOnlyWhileTheStoreIsOpen)
{
    TKzMemoryCertStore store(nullptr);
    EXPECT_EQ(ErrorOf([&] { store.GetCertificates(); }),
              "The GetCertificates can only be determined when the CertStore is active!");
    EXPECT_EQ(ErrorOf([&] { store.AddCertificate(FCert.CertPem); }),
              "The AddCertificate can only be executed when the CertStore is active!");
    store.SetActive(true);
    TKzCertificateList& list = store.GetCertificates();
    EXPECT_EQ(list.Count(), 0);
    // Repeated calls return the same list object, so a reference to it stays usable while the
    // store is open.
    EXPECT_EQ(&store.GetCertificates(), &list);
}

TEST_F(MemoryStoreTest, EveryFormOfInputAddsTheSameCertificate)
{
    const std::string der = Shell("openssl x509 -in '" + FCert.CertPath + "' -outform DER");
    String wide = u"\xFEFF" + FromUtf8(FCert.CertPem);
    // The PEM text as raw UTF-16 bytes with a byte order mark in front; each char16_t takes two
    // bytes, hence the doubled size.
    std::string utf16(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    const std::string derPath = Path("ann.der");
    WriteText(derPath, der);

    TKzMemoryCertStore reference(nullptr);
    reference.SetActive(true);
    // The thumbprint is a hash over the encoded certificate, so equal values show that each form
    // led to the same certificate and not just to the same subject.
    const TBytes thumb = reference.AddCertificate(FCert.CertPem)->GetThumbPrint();

    // Each stream is created inside its lambda, so it starts at position 0. The failure message
    // numbers the forms from 0: PEM text, UTF-16 PEM stream, DER stream, DER file.
    std::vector<std::function<TKzCertificate*(TKzCustomCertStore&)>> forms = {
        [&](TKzCustomCertStore& s) { return s.AddCertificate(FCert.CertPem); },
        [&](TKzCustomCertStore& s) {
            TBytesStream stream(TBytes(utf16.begin(), utf16.end()));
            return s.AddCertificate(stream, true);
        },
        [&](TKzCustomCertStore& s) {
            TBytesStream stream(TBytes(der.begin(), der.end()));
            return s.AddCertificate(stream, true);
        },
        [&](TKzCustomCertStore& s) { return s.AddCertificate(FromUtf8(derPath), fmOpenRead, true); },
    };
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // A new store for each form keeps the expected count at 1.
        TKzMemoryCertStore store(nullptr);
        store.SetActive(true);
        TKzCertificate* cert = forms[i](store);
        EXPECT_EQ(cert->GetThumbPrint(), thumb) << "form " << i;
        EXPECT_EQ(store.GetCertificates().Count(), 1) << "form " << i;
    }
}

TEST_F(MemoryStoreTest, EmptyAndMalformedInputIsRefusedAndLosesNothing)
{
    TKzMemoryCertStore store(nullptr);
    store.SetActive(true);
    // This certificate and its key are the baseline: the refused calls below must leave both
    // unchanged.
    TKzCertificate* kept = store.AddCertificate(FCert.CertPem, FCert.KeyPem, true);
    const TBytes keptKey = kept->GetSubjectPrivateKey();

    const std::string der = Shell("openssl x509 -in '" + FCert.CertPath + "' -outform DER");
    TBytesStream atEnd(TBytes(der.begin(), der.end()));
    // The stream holds a complete certificate but is positioned at its end. Input is read from the
    // current position, so this counts as empty.
    atEnd.Seek(0, TSeekOrigin::soEnd);
    EXPECT_EQ(ErrorOf([&] { store.AddCertificate(atEnd, true); }), "No certificate data provided!");
    // The key file is valid PEM, but has no certificate block in it.
    EXPECT_EQ(ErrorOf([&] { store.AddCertificate(FCert.KeyPem); }),
              "The PEM file contains no certificate data");
    TBytesStream garbage(TBytes{0x30, 0x03, 0x02, 0x01, 0x05});
    EXPECT_THROW(store.AddCertificate(garbage, true), EKzCryptException);
    // An EC key, which no key container here can hold, as openssl writes it and in PKCS #8.
    Shell("openssl ecparam -name prime256v1 -genkey -noout -out '" + Path("ec.pem") +
          "' && openssl req -x509 -key '" + Path("ec.pem") + "' -subj /CN=Ec -days 2 -out '" +
          Path("ec.crt") + "' && openssl pkcs8 -topk8 -nocrypt -in '" + Path("ec.pem") + "' -out '" +
          Path("p8.pem") + "'");
    for (const char* key : {"ec.pem", "p8.pem"}) {
        // The certificate itself is readable here and only its key is refused, so the call must
        // not leave a certificate without its key in the store.
        const std::string error =
            ErrorOf([&] { store.AddCertificate(ReadText(Path("ec.crt")), ReadText(Path(key)), true); });
        EXPECT_NE(error.find("PRIVATE KEY block"), std::string::npos) << key << ": " << error;
    }

    // A count of 1 proves that none of the refused calls left a certificate behind, including the
    // two where only the key failed.
    ASSERT_EQ(store.GetCertificates().Count(), 1);
    EXPECT_EQ(store.GetCertificates().GetCertificate(0)->GetSubjectPrivateKey(), keptKey);
    EXPECT_TRUE(kept->HasAssociatedPrivateKey());
}

TEST_F(MemoryStoreTest, AKeyIsTiedToItsCertificate)
{
    TKzMemoryCertStore store(nullptr);
    store.SetActive(true);
    // The certificate without a key shares the store with the one that has a key, which shows that
    // the tie belongs to one certificate and not to the store.
    TKzCertificate* bare = store.AddCertificate(MakeSelfSigned(Home(), "bare", "/CN=Bare", 1024).CertPem);
    TKzCertificate* keyed = store.AddCertificate(FCert.CertPem, FCert.KeyPem, true);
    EXPECT_FALSE(bare->HasAssociatedPrivateKey());
    EXPECT_TRUE(keyed->HasAssociatedPrivateKey());
    EXPECT_EQ(keyed->GetSubjectPrivateKey(), KeyBlobOf(FCert.KeyPem));
}

TEST_F(MemoryStoreTest, DeletingRemovesTheCertificateFromStoreAndList)
{
    TKzMemoryCertStore store(nullptr);
    store.SetActive(true);
    TKzCertificate* ann = store.AddCertificate(FCert.CertPem);
    store.AddCertificate(MakeSelfSigned(Home(), "bob", "/CN=Bob", 1024).CertPem);
    store.DeleteCertificate(ann);
    // The list is fetched again after the deletion, and Bob has moved up to index 0. The pointer
    // to the deleted certificate is not used any more.
    ASSERT_EQ(store.GetCertificates().Count(), 1);
    EXPECT_EQ(store.GetCertificates().GetCertificate(0)->GetSubject()->GetValue(u"CN"), u"Bob");
}

} // namespace kz::capi::test
