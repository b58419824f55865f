// Walking a store, verifying against an issuer, deleting, and a certificate that a second process
// finds in "MY" and signs with.
#include "Support.h"

namespace kz::cng::test {
namespace {

// Covers two ways of walking. The enumerator stands before the first certificate until MoveNext is
// called, while the list from GetCertificates already stands on the first one and is advanced
// after use.
TEST_F(CertTest, EnumeratorWalksAndStartsAgain)
{
    Ref<IKzCertificates> list;
    // An empty store answers False but still sets `list`, which is at its end at once; the next
    // line relies on that.
    EXPECT_FALSE(Store->GetCertificates(list));
    EXPECT_TRUE(list->Eof());

    SelfSigned("one.example");
    SelfSigned("two.example");
    Ref<IKzCertificateEnumerator> walk = Store->GetEnumerator();
    std::vector<std::string> seen;
    while (walk->MoveNext())
        seen.push_back(ToUtf8(walk->GetCurrent()->GetSubject().Value(u"CN")));
    // The walk keeps the order in which the certificates were added.
    EXPECT_EQ(seen, (std::vector<std::string>{"one.example", "two.example"}));
    // Once MoveNext has returned false there is no current certificate, and GetCurrent gives null.
    EXPECT_EQ(walk->GetCurrent(), nullptr);
    ASSERT_TRUE(walk->MoveNext()); // after the end it starts again
    EXPECT_EQ(ToUtf8(walk->GetCurrent()->GetSubject().Value(u"CN")), "one.example");

    ASSERT_TRUE(Store->GetCertificates(list));
    int count = 0;
    for (; !list->Eof(); list->Next())
        ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(CertTest, AKeyWithoutANameStaysWithItsCertificate)
{
    {
        // Generating a key, exporting it as an opaque private blob and importing that blob gives a
        // key object without a name. All of these objects live in the inner block, so `Store`
        // alone carries the key past its end.
        Ref<IKzNCryptKeyStore> keys = TKzNCrypt::OpenKeyStore(u"", false);
        Ref<IKzNCryptKey> unnamed =
            keys->ImportOpaqueKey(keys->GenerateKey(calgRSA, 2048, true)->ToBytes(caktPrivate, cakfOpaque));
        ASSERT_TRUE(unnamed->GetKeyName().empty());
        TKzDN dn;
        dn.Add(u"CN", u"unnamed key");
        Store->CreateRootCertificate(3, dn, Days(-1), Days(3), unnamed);
    }
    // Every object of the key is gone; a certificate read afresh from the store still has it.
    Ref<IKzCertificates> list;
    ASSERT_TRUE(Store->GetCertificates(list));
    Ref<IKzCertificate> cert = list->GetCurrent();
    EXPECT_TRUE(cert->HasAssociatedPrivateKey());
    // Signing needs the private key itself, so this proves more than the flag checked above it.
    WriteBytes(Path("signed.p7"), Store->SignMessage(TKzBytes::Create("kept", 4), cert, calgSHA256, false));
    EXPECT_EQ(Shell("openssl cms -verify -noverify -inform DER -in " + Path("signed.p7") + " 2>/dev/null"),
              "kept");
}

TEST_F(CertTest, ACertificateWhoseKeyIsGoneHasNone)
{
    // Only the thumbprint leaves the block; the store and the certificate are released before the
    // key files are deleted, so no open object can still supply the key.
    TBytes thumb;
    {
        Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
        TKzDN dn;
        dn.Add(u"CN", u"key gone");
        thumb = my->CreateSelfSignedCertificate(dn, Days(-1), Days(3), 256)->GetThumbPrint().ToArray();
    }
    // SetUp points KZ_HOME at `FHome`/user, so these are the key files of this test alone. The `*`
    // stands outside the quotes, since the shell would not expand it inside them.
    Shell("rm -f '" + FHome + "'/user/crypto/keys/*");
    Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
    Ref<IKzCertificateEnumerator> walk = my->GetEnumerator();
    Ref<IKzCertificate> cert;
    // Thumbprints are compared by their bytes, because the reopened store is searched for a
    // certificate whose first object is gone.
    while (walk->MoveNext())
        if (walk->GetCurrent()->GetThumbPrint().ToArray() == thumb) cert = walk->GetCurrent();
    ASSERT_TRUE(cert);
    // The question is answered with False, without an exception; asking for the key itself throws.
    EXPECT_FALSE(cert->HasAssociatedPrivateKey());
    EXPECT_EQ(ErrorOf([&] { cert->GetPrivKey(true); }),
              "The certificate has no private key, or the private key could not be accessed.");
}

TEST_F(CertTest, DeleteRemovesFromTheStore)
{
    Ref<IKzCertificate> keep = SelfSigned("keep.example");
    Ref<IKzCertificate> gone = SelfSigned("gone.example");
    // A second reference is needed because DeleteCertificate sets the one it is given to null.
    Ref<IKzCertificate> held = gone;
    Store->DeleteCertificate(gone);
    EXPECT_EQ(gone, nullptr);
    Ref<IKzCertificateEnumerator> walk = Store->GetEnumerator();
    ASSERT_TRUE(walk->MoveNext());
    EXPECT_EQ(ToUtf8(walk->GetCurrent()->GetSubject().Value(u"CN")), "keep.example");
    EXPECT_FALSE(walk->MoveNext());
    // The object that still holds the deleted certificate stays usable.
    EXPECT_EQ(ToUtf8(held->GetSubject().Value(u"CN")), "gone.example");
}

// Checks signatures of certificates read from DER files, for each row with an intact or altered
// subject against the right or a wrong issuer.
TEST_F(CertTest, VerifyDsaSignaturesAndCertificatesWithUniqueIdentifiers)
{
    // Reads a DER file, writes it to `c.der`, altered if asked, and adds it to the store from
    // there. The flip changes one bit of a value and no length, so the altered certificate still
    // parses and fails only when its signature is checked.
    const auto add = [&](const char* name, bool tampered = false) {
        std::string der = ReadFile(std::string(KZ_CHAIN_PATHS) + "/" + name + ".der");
        if (tampered) der.back() = static_cast<char>(der.back() ^ 0x01); // the last byte of the signature
        WriteFile(Path("c.der"), der);
        TFileStream stream(FromUtf8(Path("c.der")), fmOpenRead);
        return Store->AddCertificate(stream, true);
    };
    struct Case
    {
        const char* subject;
        bool tampered;
        const char* issuer;
        bool good;
    };
    // The second row differs from the first only in the flipped bit. The last row takes an intact
    // certificate and an issuer that did not sign it, so False there comes from the wrong key and
    // not from damage.
    const Case cases[] = {
        {"uid-leaf", false, "uid-root", true},
        {"uid-leaf", true, "uid-root", false},
        {"dsa-ca", false, "dsa-root", true},
        {"dsa-ca", false, "uid-root", false},
    };
    for (const Case& c : cases) {
        const Ref<IKzCertificate> issuer = add(c.issuer);
        Ref<IKzCertificate> subject = add(c.subject, c.tampered);
        EXPECT_EQ(Store->VerifyCertificate(issuer, subject, false, true, false), c.good)
            << c.subject << (c.tampered ? " (tampered)" : "") << " by " << c.issuer;
        // The subject is removed so that a later row naming the same file, such as the second
        // `uid-leaf`, starts without the earlier copy.
        Store->DeleteCertificate(subject);
    }
}

// VerifyCertificate has two forms: one returns the set of failed checks, the other takes flags and
// returns a bool. The first flag turns on the revocation check and the second the signature check.
TEST_F(CertTest, VerifyAgainstTheIssuer)
{
    TKzDN rootName, leafName;
    rootName.Add(u"CN", u"Verify Root");
    leafName.Add(u"CN", u"verify.example");
    Ref<IKzCertificate> root = Store->CreateRootCertificate(1, rootName, Days(-1), Days(30), 2048);
    Ref<IKzCertificate> leaf = Store->CreateCertificate(root, 2, leafName, Days(-1), Days(10), 2048, u"");
    // Has the same name as `root` but a key of its own, so the issuer name in `leaf` matches it
    // and only the signature tells the two apart.
    Ref<IKzCertificate> other = Store->CreateRootCertificate(3, rootName, Days(-1), Days(30), 2048);

    // No revocation list of the issuer is at hand, so the revocation check stays open.
    EXPECT_EQ(Store->VerifyCertificate(root, leaf), TKzCertVerificationResults{vrRevoked});
    // With the revocation check off, the pair that reported vrRevoked passes; with only that check
    // on, it fails.
    EXPECT_TRUE(Store->VerifyCertificate(root, leaf, false, true, true));
    EXPECT_FALSE(Store->VerifyCertificate(root, leaf, true, false, false));
    // The wrong issuer passes because the signature check is off; the set form on the next line
    // makes that check and reports it.
    EXPECT_TRUE(Store->VerifyCertificate(other, leaf, false, false, true));
    EXPECT_TRUE(Store->VerifyCertificate(other, leaf).Contains(vrInvalidSignature));

    // Valid from 30 to 2 days ago, so it has expired. The result is tested with Contains because,
    // as with `leaf`, vrRevoked may be in the set as well.
    Ref<IKzCertificate> old = Store->CreateCertificate(root, 4, leafName, Days(-30), Days(-2), 2048, u"");
    EXPECT_TRUE(Store->VerifyCertificate(root, old).Contains(vrExpired));
}

TEST_F(CertTest, UnknownLocationsAreNamedInTheError)
{
    EXPECT_EQ(ErrorOf([] { TKzNCrypt::OpenCertStore(u"Nowhere", u"MY"); }), "There is no location Nowhere!");
    // The name of a location is matched without regard to case.
    EXPECT_EQ(TKzNCrypt::OpenCertStore(u"currentuser", u"MY")->GetStoreType(), cstUser);
    EXPECT_EQ(TKzNCrypt::OpenCertStore(cslidLocalMachine, u"MY")->GetStoreType(), cstLocalMachine);
}

TEST_F(CertTest, SecondProcessSignsWithACertificateInMy)
{
    // Outlives the store object, which is closed at the end of the block before the second process
    // opens the same store.
    Ref<IKzCertificate> cert;
    {
        Ref<IKzSystemCertStore> my = TKzNCrypt::OpenCertStore(cslidCurrentUser, u"MY");
        TKzDN dn;
        dn.Add(u"CN", u"second.example");
        cert = my->CreateSelfSignedCertificate(dn, Days(-1), Days(5), 2048);
    }
    // The other program compares this text exactly with its own beHex encoding, so both sides must
    // use the same encoding and letter case.
    const std::string thumb = Hex(cert->GetThumbPrint());
    WriteFile(Path("content.txt"), "signed elsewhere");
    int status = 0;
    // The child inherits KZ_HOME from SetUp and so opens the "MY" store of this test, not that of
    // the real user.
    const std::string out = Shell(std::string(KZ_SECOND_SIGNER) + " " + thumb + " " + Path("content.txt") +
                                      " " + Path("signed.p7s"),
                                  &status);
    ASSERT_EQ(status, 0) << out;
    const TKzBytes content = Store->VerifyMessage(BytesOfFile(Path("signed.p7s")));
    EXPECT_EQ(content.ToAnsi(), "signed elsewhere");
    const std::string fromOpenssl =
        Shell("openssl cms -verify -noverify -inform DER -in " + Path("signed.p7s") + " 2>/dev/null");
    EXPECT_EQ(fromOpenssl, "signed elsewhere");
}

} // namespace
} // namespace kz::cng::test
