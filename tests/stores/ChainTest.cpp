// Chains of certificates made by openssl, against roots in the user's Root store.
#include "Support.h"
#include "chains/Paths.h"

#include <kz/rtl/DateTime.h>
#include <uKzCNG.h>

namespace kz::capi::test {

namespace {

// Puts a new self-signed CA into the user's ROOT store for each case and opens an empty memory
// store. Chains are asked of certificates in FStore, so the root has to be found in the system
// store, not beside the leaf.
class ChainTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        FRoot = MakeSelfSigned(Home(), "root", "/CN=Trusted Root", 2048,
                               "-addext basicConstraints=critical,CA:true");
        // This store object ends with SetUp, so the root must remain in the system store itself
        // for the chains built later.
        TKzSystemCertStore roots(nullptr);
        roots.SetLocation(u"CurrentUser");
        roots.SetSystemStoreName(u"ROOT");
        roots.SetActive(true);
        roots.AddCertificate(FRoot.CertPem);
        FStore.SetActive(true);
    }
    // The certificate stays in FStore after the call, so later chains in the same case can draw on
    // certificates added by earlier ones.
    TKzCertTrustStatus StatusOf(const TTestCert& cert, TKzChainRevocationCheck check = crcNone)
    {
        return FStore.AddCertificate(cert.CertPem)
            ->GetCertificateChain(check, ceCurrentUser)
            ->GetTrustStatus();
    }

    TTestCert FRoot;
    TKzMemoryCertStore FStore{nullptr};
};

} // namespace

TEST_F(ChainTest, TrustedExpiredUntrustedAndBadlySignedCertificates)
{
    TTestCert leaf = MakeIssued(Home(), "leaf", "/CN=Leaf", FRoot);
    TTestCert expired = MakeIssued(Home(), "expired", "/CN=Expired", FRoot, -1);
    TTestCert stranger = MakeSelfSigned(Home(), "stranger", "/CN=Stranger Root", 2048,
                                        "-addext basicConstraints=critical,CA:true");
    TTestCert untrusted = MakeIssued(Home(), "untrusted", "/CN=Untrusted", stranger);
    // Same issuer name as the trusted root, another key.
    TTestCert impostor = MakeSelfSigned(Home(), "impostor", "/CN=Trusted Root", 2048,
                                        "-addext basicConstraints=critical,CA:true");
    // The issuer name leads to the root in the ROOT store, but the signature was made with the
    // impostor's key and does not verify with the root's.
    TTestCert forged = MakeIssued(Home(), "forged", "/CN=Forged", impostor);

    const TKzCertTrustStatus good = StatusOf(leaf);
    // cteNO_ERROR is a member of the set like the others, so a good result is a set holding just
    // that member, not an empty one.
    EXPECT_EQ(good.ErrorStatus, TKzCertTrustErrorStatus{cteNO_ERROR});
    const TKzCertTrustStatus root = StatusOf(FRoot);
    EXPECT_EQ(root.ErrorStatus, TKzCertTrustErrorStatus{cteNO_ERROR});
    EXPECT_TRUE(root.InfoStatus.Contains(ctiIS_SELF_SIGNED));

    EXPECT_EQ(StatusOf(expired).ErrorStatus, TKzCertTrustErrorStatus{cteIS_NOT_TIME_VALID});
    // The stranger's root is found among the store's certificates, but nobody trusts it.
    FStore.AddCertificate(stranger.CertPem);
    EXPECT_EQ(StatusOf(untrusted).ErrorStatus, TKzCertTrustErrorStatus{cteIS_UNTRUSTED_ROOT});
    EXPECT_TRUE(StatusOf(forged).ErrorStatus.Contains(cteIS_NOT_SIGNATURE_VALID));
}

TEST_F(ChainTest, RevocationIsCheckedOnlyWhenAskedFor)
{
    TTestCert leaf = MakeIssued(Home(), "leaf", "/CN=Leaf", FRoot);
    EXPECT_FALSE(StatusOf(leaf, crcNone).ErrorStatus.Contains(cteREVOCATION_STATUS_UNKNOWN));
    // No revocation list of the root is anywhere to be had.
    const TKzCertTrustStatus checked = StatusOf(leaf, crcEndCert);
    EXPECT_TRUE(checked.ErrorStatus.Contains(cteREVOCATION_STATUS_UNKNOWN));
    EXPECT_TRUE(checked.ErrorStatus.Contains(cteIS_OFFLINE_REVOCATION));
    // Once a real error is in the set, the member that says there is none must be absent.
    EXPECT_FALSE(checked.ErrorStatus.Contains(cteNO_ERROR));
}

TEST_F(ChainTest, AChainOutlivesItsCertificateAndStore)
{
    TTestCert leaf = MakeIssued(Home(), "leaf", "/CN=Leaf", FRoot);
    // Declared outside the block, this reference is what keeps the result alive: certificate and
    // store are destroyed before the chain is read.
    Ref<IKzCertificateChain> chain;
    {
        TKzMemoryCertStore store(nullptr);
        store.SetActive(true);
        chain = store.AddCertificate(leaf.CertPem)->GetCertificateChain(crcNone, ceCurrentUser);
    }
    EXPECT_EQ(chain->Count(), 1);
    EXPECT_EQ(chain->GetTrustStatus().ErrorStatus, TKzCertTrustErrorStatus{cteNO_ERROR});
}

/// The paths of the path-validation table, made once for the process.
const std::string& PathFolder()
{
    // The static initializer runs the script once, on the first call, and later calls reuse the
    // folder. mkdtemp writes the final name into pattern, which therefore has to be a writable
    // array.
    static const std::string folder = [] {
        char pattern[] = "/tmp/kz-store-paths-XXXXXX";
        const std::string f = mkdtemp(pattern) != nullptr ? pattern : "";
        int status = -1;
        Shell(std::string(KZ_CHAIN_PATHS) + "/make-paths.sh '" + f + "' >/dev/null", &status);
        EXPECT_EQ(status, 0);
        return f;
    }();
    return folder;
}

std::string PathPem(const std::string& name)
{
    return ReadText(PathFolder() + "/" + name + ".pem");
}

/// The certificate of that name with the last byte of its signature changed, as DER.
std::string Tampered(const std::string& name)
{
    // Flipping one bit changes the byte whatever its value was, and the DER lengths stay right, so
    // the certificate still decodes and only its signature fails. The file must not be empty, as
    // back() needs a last byte.
    std::string der = ReadText(PathFolder() + "/" + name + ".der");
    der.back() = static_cast<char>(der.back() ^ 0x01);
    return der;
}

TEST_F(ChainTest, PathsFollowThePathValidationRules)
{
    TKzSystemCertStore roots(nullptr);
    roots.SetLocation(u"CurrentUser");
    roots.SetSystemStoreName(u"ROOT");
    roots.SetActive(true);
    for (const char* name : kz::test::chains::kTrustedRoots)
        roots.AddCertificate(PathPem(name));
    // The roots are shared by all rows, but each row gets its own store, so the intermediate
    // certificates of one cannot complete the path of another.
    for (const kz::test::chains::PathCase& c : kz::test::chains::PathCases()) {
        TKzMemoryCertStore store(nullptr);
        store.SetActive(true);
        for (const char* other : c.others)
            store.AddCertificate(PathPem(other));
        // The changed certificate is DER and the others are PEM; AddCertificate takes both.
        TKzCertificate* leaf = store.AddCertificate(c.tampered ? Tampered(c.leaf) : PathPem(c.leaf));
        // The table holds system error bits. KzMapTrustStatus turns them into the set the chain
        // reports, and a row with 0 becomes the set with cteNO_ERROR.
        EXPECT_EQ(leaf->GetCertificateChain(crcNone, ceCurrentUser)->GetTrustStatus().ErrorStatus,
                  KzMapTrustStatus(c.error, 0).ErrorStatus)
            << c.what;
    }
}

TEST_F(ChainTest, ADsaKeyKeepsTheParametersItsChainFoundForTheCertificatesItSigned)
{
    TKzSystemCertStore roots(nullptr);
    roots.SetLocation(u"CurrentUser");
    roots.SetSystemStoreName(u"ROOT");
    roots.SetActive(true);
    TKzCertificate* root = roots.AddCertificate(PathPem("dsa-root"));
    TKzCertificate* ca = FStore.AddCertificate(PathPem("dsa-ca"));
    TKzCertificate* leaf = FStore.AddCertificate(PathPem("dsa-leaf"));
    // The chain comes first for a reason: building it finds the DSA parameters for the CA's key.
    // The check of the leaf against the CA below relies on that key having kept them.
    EXPECT_EQ(leaf->GetCertificateChain(crcNone, ceCurrentUser)->GetTrustStatus().ErrorStatus,
              TKzCertTrustErrorStatus{cteNO_ERROR});
    EXPECT_TRUE(FStore.VerifyCertificate(ca, leaf, false, true, true));
    EXPECT_TRUE(FStore.VerifyCertificate(root, ca, false, true, true));
}

TEST_F(ChainTest, UniqueIdentifiersOfAnyBitLengthAreTheirBytes)
{
    FStore.AddCertificate(PathPem("uid-root"));
    TKzCertificate* leaf = FStore.AddCertificate(PathPem("uid-leaf"));
    // The root was added first, so it has index 0.
    TKzCertificate* root = FStore.GetCertificates().GetCertificate(0);
    // The root's identifier is 141 bits: the last of its 18 bytes has three bits unused.
    EXPECT_EQ(Hex(root->GetSubjectUniqueId()), "4B7A20726F6F74206964656E746966696570");
    EXPECT_TRUE(root->GetIssuerUniqueId().empty());
    // The root names no issuer identifier of its own, while the leaf repeats the root's subject
    // identifier as its issuer's.
    EXPECT_EQ(leaf->GetIssuerUniqueId(), root->GetSubjectUniqueId());
    EXPECT_EQ(Hex(leaf->GetSubjectUniqueId()), "0102030405060708090A0B0C0D0E0F10");
}

TEST_F(ChainTest, PathsMadeByTheSuiteValidate)
{
    // Validity starts a day in the past, so rounding or a small clock difference cannot make a new
    // certificate not yet valid.
    const TDateTime from = NowUTC() - 1, to = NowUTC() + 30;
    // Keeping the PEM text frees the pairs from the stores that made them; each chain below is
    // built from FStore and the ROOT store.
    std::vector<std::pair<std::string, std::string>> paths; // root and leaf, PEM
    TKzMemoryCertStore maker(nullptr);
    maker.SetActive(true);
    TStringList rootName, leafName;
    rootName.Add(u"CN=Suite Root");
    leafName.Add(u"CN=suite.example");
    TKzCertificate* root = maker.CreateRootCertificate(1, rootName, from, to, 2048);
    paths.emplace_back(root->ExportToPEM(),
                       maker.CreateCertificate(root, 2, leafName, from, to, 2048, u"")->ExportToPEM());
    // The key-storage family, with an RSA and an ECDSA key.
    Ref<kz::IKzMemoryCertStore> cng = kz::TKzNCrypt::OpenCertStore();
    kz::TKzDN cngRoot, cngLeaf;
    cngRoot.Add(u"CN", u"Suite Key Storage Root");
    cngLeaf.Add(u"CN", u"key-storage.example");
    // The size picks the key type, 2048 for RSA and 256 for ECDSA, and also serves as serial
    // number: 2048 and 2049 for the first pair, 256 and 257 for the second. Both roots have the
    // same subject, so once both are in the ROOT store the issuer name alone does not tell them
    // apart.
    for (const Integer bits : {2048, 256}) {
        Ref<kz::IKzCertificate> r = cng->CreateRootCertificate(bits, cngRoot, from, to, bits);
        Ref<kz::IKzCertificate> l = cng->CreateCertificate(r, bits + 1, cngLeaf, from, to, bits, u"");
        paths.emplace_back(ToUtf8(r->ToPEM(kz::expCert)), ToUtf8(l->ToPEM(kz::expCert)));
    }
    TKzSystemCertStore roots(nullptr);
    roots.SetLocation(u"CurrentUser");
    roots.SetSystemStoreName(u"ROOT");
    roots.SetActive(true);
    for (const auto& [rootPem, leafPem] : paths) {
        // The root has to be in the ROOT store before the chain of its leaf is built.
        roots.AddCertificate(rootPem);
        EXPECT_EQ(FStore.AddCertificate(leafPem)
                      ->GetCertificateChain(crcNone, ceCurrentUser)
                      ->GetTrustStatus()
                      .ErrorStatus,
                  TKzCertTrustErrorStatus{cteNO_ERROR})
            << leafPem;
    }
}

TEST(TrustStatusTest, SystemBitsMapToTheirMembers)
{
    // Four error bits go in and three members come out, so not every bit adds a member of its own.
    // The three information bits give three members.
    TKzCertTrustStatus status = KzMapTrustStatus(0x1 | 0x20 | 0x100000 | 0x10000000, 0x8 | 0x10000 | 0x4000);
    EXPECT_EQ(status.ErrorStatus,
              (TKzCertTrustErrorStatus{cteIS_NOT_TIME_VALID, cteIS_UNTRUSTED_ROOT, cteHAS_WEAK_SIGNATURE}));
    EXPECT_EQ(status.InfoStatus,
              (TKzCertTrustInfoStatus{ctiIS_SELF_SIGNED, ctiIS_COMPLEX_CHAIN, ctiIS_CA_TRUSTED}));
    EXPECT_EQ(KzMapTrustStatus(0, 0).ErrorStatus, TKzCertTrustErrorStatus{cteNO_ERROR});
    // An error bit without a member gives an empty set, not cteNO_ERROR, which is kept for a
    // status of 0. Code that looks for success must therefore compare with cteNO_ERROR and not
    // take an empty set for a good chain.
    EXPECT_TRUE(KzMapTrustStatus(0x10000, 0).ErrorStatus.Empty()); // a partial chain has no member
}

} // namespace kz::capi::test
