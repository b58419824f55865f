// Chains and revocation lists, on certificates and lists made by the openssl command.

#include "CertSupport.h"
#include "WinEncode.h"
#include "chains/Paths.h"

#include <gtest/gtest.h>
#include <kz/rtl/System.h>

#include <string>

namespace kz::cng::test {
namespace {

namespace chains = kz::test::chains;

// The paths are relative, so the commands must run in the folder that holds db. unique_subject=no
// lets one request be signed twice under the same subject, as Pki does for leaf and expired. The
// text is pasted into a single-quoted printf format, so it must stay free of single quotes and
// percent signs.
constexpr char kCaConfig[] =
    "[ca]\ndefault_ca=d\n[d]\ndatabase=db/index.txt\nserial=db/serial\n"
    "new_certs_dir=db\ndefault_md=sha256\npolicy=p\ndefault_crl_days=30\nunique_subject=no\n"
    "[p]\ncommonName=supplied\n";

/// A root, the certificates it issued, and its revocation lists, made once for all the tests.
class Pki
{
public:
    // The first call runs the whole script and later calls in the process reuse its result.
    // References to the members stay valid until the program exits, so tests may keep them.
    static const Pki& Get()
    {
        static const Pki pki;
        return pki;
    }
    std::string folder;
    Bytes root, leaf, expired, other, badlySigned, emptyCrl, revokingCrl;

private:
    Pki() : folder(ScratchFolder("kz-chains"))
    {
        // The trailing space matters, because options are appended directly. Without -batch the
        // command would stop and ask for confirmation.
        const std::string ca = "openssl ca -batch -config ca.cnf -cert root.pem -keyfile root.key ";
        // The order of the commands carries the test data. The serial file starts at 01 and
        // leaf.pem is issued first, so the leaf has serial number 1 and the expired certificate
        // comes after it. The empty list is generated before the leaf is revoked and the revoking
        // list after. The && links stop the script at the first failure.
        const bool made = Shell(
            folder,
            "rm -rf db && mkdir db && touch db/index.txt && echo 01 > db/serial && printf '" +
                std::string(kCaConfig) +
                "' > ca.cnf && "
                "openssl req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj '/CN=Kz Root'"
                " -days 30 -addext 'basicConstraints=critical,CA:TRUE' && "
                "openssl req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj '/CN=leaf' && " +
                ca + "-in leaf.csr -out leaf.pem -days 5 && " + ca +
                "-in leaf.csr -out expired.pem -startdate 20200101000000Z -enddate 20210101000000Z && " + ca +
                "-gencrl -out empty.crl && " + ca + "-revoke leaf.pem && " + ca +
                "-gencrl -out revoking.crl && "
                "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -subj '/CN=other'"
                " -days 3 && "
                "for f in root leaf expired other; do openssl x509 -in $f.pem -outform DER -out $f.der; done "
                "&& "
                "for f in empty revoking; do openssl crl -in $f.crl -outform DER -out $f.crl.der; done");
        // A fatal assertion cannot be used in a constructor, so a failed script is recorded here
        // and the files it did not make are read as empty bytes.
        EXPECT_TRUE(made);
        root = ReadFile(folder + "/root.der");
        leaf = ReadFile(folder + "/leaf.der");
        expired = ReadFile(folder + "/expired.der");
        other = ReadFile(folder + "/other.der");
        // Flipping one bit at the very end leaves the structure, names and serial number intact.
        // The certificate still decodes and finds its issuer, and just the signature check fails.
        badlySigned = leaf;
        badlySigned.back() ^= 0x01; // the last byte of the signature
        emptyCrl = ReadFile(folder + "/empty.crl.der");
        revokingCrl = ReadFile(folder + "/revoking.crl.der");
    }
};

// Gives each test an empty memory store for certificates and lists, and puts the Pki root into the
// user's "Root" system store so that chains ending there are trusted. Tests fill the memory store
// through Add and AddCrl and read the verdict through ChainOf.
class Chains : public DataFolders
{
protected:
    Chains()
    {
        memory_ = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
        HCERTSTORE root = OpenSystem(u"Root");
        // Replacing lets the add succeed whether or not the root is already in the store.
        EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, Pki::Get().root.data(),
                                                     static_cast<DWORD>(Pki::Get().root.size()),
                                                     CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
        CertCloseStore(root, 0);
    }
    // A test that closes the store itself must set memory_ to null, or this would close a stale
    // handle.
    ~Chains() override { CertCloseStore(memory_, CERT_CLOSE_STORE_FORCE_FLAG); }

    // The caller owns the returned context and usually wraps it in a Context. The store keeps the
    // certificate after that is freed, so it can still serve as an issuer.
    PCCERT_CONTEXT Add(const Bytes& certificate)
    {
        PCCERT_CONTEXT c = nullptr;
        EXPECT_TRUE(CertAddEncodedCertificateToStore(memory_, X509_ASN_ENCODING, certificate.data(),
                                                     static_cast<DWORD>(certificate.size()),
                                                     CERT_STORE_ADD_REPLACE_EXISTING, &c));
        return c;
    }

    void AddCrl(const Bytes& crl)
    {
        // ASSERT_TRUE returns from this helper only: a failed add is recorded and the calling test
        // goes on.
        ASSERT_TRUE(CertAddEncodedCRLToStore(memory_, X509_ASN_ENCODING, crl.data(),
                                             static_cast<DWORD>(crl.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                             nullptr));
    }

    /// The chain's error and info status, and its length.
    struct Result
    {
        DWORD error, info, length;
    };
    // Puts the certificate into memory_ first, because the builder looks for issuers and lists in
    // the store that the context belongs to, besides the system stores. Null for the time means
    // now. Adding replaces, so a test can call this repeatedly with the same certificate while it
    // changes the lists in between.
    Result ChainOf(const Bytes& certificate, DWORD flags = 0)
    {
        Context c(Add(certificate));
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        EXPECT_TRUE(
            CertGetCertificateChain(nullptr, c.Get(), nullptr, nullptr, &para, flags, nullptr, &chain));
        // An empty result has error 0, which equals CERT_TRUST_NO_ERROR, so a failed build shows
        // in the expectation above and in a length of 0.
        if (chain == nullptr) return {};
        // The values are copied out because the chain is freed before returning. Only the first
        // simple chain is looked at.
        const Result r{chain->TrustStatus.dwErrorStatus, chain->TrustStatus.dwInfoStatus,
                       chain->rgpChain[0]->cElement};
        CertFreeCertificateChain(chain);
        return r;
    }

    HCERTSTORE memory_ = nullptr;
};

TEST_F(Chains, ReportTrustedExpiredUntrustedAndBadlySignedCertificates)
{
    const Pki& pki = Pki::Get();
    struct Case
    {
        // `certificate` is a reference into the Pki object, which outlives the test.
        const char* what;
        const Bytes& certificate;
        DWORD error;
        DWORD length;
    };
    // The length counts the certificate and its issuers: leaf and root make 2, while `other` is
    // its own root and makes 1. The badly signed leaf still has 2, because its issuer is found
    // even though the signature does not verify.
    const Case cases[] = {
        {"trusted", pki.leaf, CERT_TRUST_NO_ERROR, 2},
        {"expired", pki.expired, CERT_TRUST_IS_NOT_TIME_VALID, 2},
        {"untrusted", pki.other, CERT_TRUST_IS_UNTRUSTED_ROOT, 1},
        {"badly signed", pki.badlySigned, CERT_TRUST_IS_NOT_SIGNATURE_VALID, 2},
    };
    for (const Case& c : cases) {
        const Result r = ChainOf(c.certificate);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.length, c.length) << c.what;
    }
    // A context made from the bytes, in no store, finds its issuer in the "Root" store all the same.
    Context loose(CertCreateCertificateContext(X509_ASN_ENCODING, pki.leaf.data(),
                                               static_cast<DWORD>(pki.leaf.size())));
    // cbSize must hold the size of the structure, and the empty remainder asks for no particular
    // usage.
    CERT_CHAIN_PARA para{sizeof para, {}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, loose.Get(), nullptr, nullptr, &para, 0, nullptr, &chain));
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, CERT_TRUST_NO_ERROR);
    EXPECT_EQ(chain->rgpChain[0]->cElement, 2u);
    CertFreeCertificateChain(chain);

    const Result root = ChainOf(pki.root);
    EXPECT_EQ(root.error, CERT_TRUST_NO_ERROR);
    // Tested with & because other info bits may be set beside this one.
    EXPECT_TRUE(root.info & CERT_TRUST_IS_SELF_SIGNED);
}

TEST_F(Chains, TheElementsHoldTheirCertificatesAfterTheStoreIsClosed)
{
    Context c(Add(Pki::Get().leaf));
    CERT_CHAIN_PARA para{sizeof para, {}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, c.Get(), nullptr, nullptr, &para, 0, nullptr, &chain));
    // Closes the store while `c` and the chain still hold contexts from it, so everything read
    // below must be kept alive by the chain itself.
    CertCloseStore(memory_, CERT_CLOSE_STORE_FORCE_FLAG);
    // Keeps the fixture's destructor from closing the same handle again.
    memory_ = nullptr;
    // Elements run from the end certificate at index 0 to the root at the last index, here 1.
    const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
    ASSERT_EQ(simple.cElement, 2u);
    const PCCERT_CONTEXT top = simple.rgpElement[1]->pCertContext;
    EXPECT_EQ(Bytes(top->pbCertEncoded, top->pbCertEncoded + top->cbCertEncoded), Pki::Get().root);
    EXPECT_TRUE(simple.rgpElement[1]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
    // This bit says that the issuer was found by its name.
    EXPECT_TRUE(simple.rgpElement[0]->TrustStatus.dwInfoStatus & CERT_TRUST_HAS_NAME_MATCH_ISSUER);
    CertFreeCertificateChain(chain);
}

TEST_F(Chains, RevocationIsCheckedAgainstTheIssuersListsWhenAskedFor)
{
    const Pki& pki = Pki::Get();
    // What a chain reports when no usable list is at hand: the status is unknown, and no list
    // could be reached.
    const DWORD unknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    // The baseline: without a revocation flag a missing list is not an error.
    EXPECT_EQ(ChainOf(pki.leaf).error, CERT_TRUST_NO_ERROR);
    EXPECT_EQ(ChainOf(pki.leaf, CERT_CHAIN_REVOCATION_CHECK_END_CERT).error, unknown);
    AddCrl(pki.emptyCrl);
    // The empty list is signed by the root and does not name the leaf, which is enough to clear
    // it.
    EXPECT_EQ(ChainOf(pki.leaf, CERT_CHAIN_REVOCATION_CHECK_END_CERT).error, CERT_TRUST_NO_ERROR);
    // The root has no list of its own issuer (itself) here, so checking the whole chain cannot vouch for it.
    EXPECT_EQ(ChainOf(pki.leaf, CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT).error, CERT_TRUST_NO_ERROR);
    AddCrl(pki.revokingCrl); // replaces the earlier list of the same issuer
    // The new list names the leaf's serial number, so the same call that passed above now reports
    // it revoked.
    EXPECT_EQ(ChainOf(pki.leaf, CERT_CHAIN_REVOCATION_CHECK_END_CERT).error, CERT_TRUST_IS_REVOKED);

    // A list that its issuer did not sign is no evidence either way.
    Bytes forged = pki.emptyCrl;
    forged.back() ^= 0x01;
    // A separate store keeps the genuine lists in memory_ out of reach, so the forged one is the
    // only candidate for this leaf.
    HCERTSTORE other = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    ASSERT_TRUE(CertAddEncodedCRLToStore(other, X509_ASN_ENCODING, forged.data(),
                                         static_cast<DWORD>(forged.size()), CERT_STORE_ADD_ALWAYS, nullptr));
    Context leaf;
    ASSERT_TRUE(CertAddEncodedCertificateToStore(other, X509_ASN_ENCODING, pki.leaf.data(),
                                                 static_cast<DWORD>(pki.leaf.size()), CERT_STORE_ADD_NEW,
                                                 leaf.Out()));
    CERT_CHAIN_PARA para{sizeof para, {}};
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    ASSERT_TRUE(CertGetCertificateChain(nullptr, leaf.Get(), nullptr, nullptr, &para,
                                        CERT_CHAIN_REVOCATION_CHECK_END_CERT, nullptr, &chain));
    // Had the forged list been believed, the error would be 0, as with the genuine empty list. It
    // counts as no list at all.
    EXPECT_EQ(chain->TrustStatus.dwErrorStatus, unknown);
    CertFreeCertificateChain(chain);
    CertCloseStore(other, CERT_CLOSE_STORE_FORCE_FLAG);
}

TEST_F(Chains, ASubjectCheckedAgainstItsIssuerPassesRevocationOnlyWithAList)
{
    const Pki& pki = Pki::Get();
    Context leaf(Add(pki.leaf)), root(Add(pki.root));
    // The flags go both ways: they name the wanted checks on entry and hold the failed ones on
    // return. They must therefore be set again before each call.
    DWORD flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    // True means that the checks were carried out, not that they passed, so the result lies in
    // `flags`.
    ASSERT_TRUE(CertVerifySubjectCertificateContext(leaf.Get(), root.Get(), &flags));
    // The signature and time bits are cleared because those checks passed. The revocation bit
    // stays, and the extra bit gives the reason: there was no list to check against.
    EXPECT_EQ(flags, CERT_STORE_REVOCATION_FLAG | CERT_STORE_NO_CRL_FLAG);
    AddCrl(pki.emptyCrl);
    flags = CERT_STORE_SIGNATURE_FLAG | CERT_STORE_TIME_VALIDITY_FLAG | CERT_STORE_REVOCATION_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(leaf.Get(), root.Get(), &flags));
    EXPECT_EQ(flags, 0u);
    AddCrl(pki.revokingCrl);
    flags = CERT_STORE_REVOCATION_FLAG;
    ASSERT_TRUE(CertVerifySubjectCertificateContext(leaf.Get(), root.Get(), &flags));
    // The revocation bit without the no-list bit means that a list was found and names the
    // certificate.
    EXPECT_EQ(flags, CERT_STORE_REVOCATION_FLAG);
}

TEST_F(Chains, ListsInASystemStoreSurviveReopeningAndAreEnumerated)
{
    const Pki& pki = Pki::Get();
    HCERTSTORE ca = OpenSystem(u"CA");
    ASSERT_TRUE(CertAddEncodedCRLToStore(ca, X509_ASN_ENCODING, pki.emptyCrl.data(),
                                         static_cast<DWORD>(pki.emptyCrl.size()), CERT_STORE_ADD_NEW,
                                         nullptr));
    // The content differs from the stored list but the issuer is the same, so adding it as new
    // counts as a duplicate.
    EXPECT_FALSE(CertAddEncodedCRLToStore(ca, X509_ASN_ENCODING, pki.revokingCrl.data(),
                                          static_cast<DWORD>(pki.revokingCrl.size()), CERT_STORE_ADD_NEW,
                                          nullptr));
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_EXISTS);
    CertCloseStore(ca, 0);

    // A new handle has to read the list from storage, so the comparison below covers the stored
    // bytes.
    ca = OpenSystem(u"CA");
    PCCRL_CONTEXT crl = CertEnumCRLsInStore(ca, nullptr);
    ASSERT_NE(crl, nullptr);
    EXPECT_EQ(Bytes(crl->pbCrlEncoded, crl->pbCrlEncoded + crl->cbCrlEncoded), pki.emptyCrl);
    EXPECT_EQ(crl->pCrlInfo->cCRLEntry, 0u);
    // The enumeration frees the context it is given, so a second reference is needed to have
    // something left to delete.
    PCCRL_CONTEXT again = CertDuplicateCRLContext(crl);
    EXPECT_EQ(CertEnumCRLsInStore(ca, crl), nullptr); // frees `crl`
    EXPECT_EQ(kz::GetLastError(), CRYPT_E_NOT_FOUND);
    // The deletion also frees `again`, so there is no separate free.
    ASSERT_TRUE(CertDeleteCRLFromStore(again));
    CertCloseStore(ca, 0);
    // Opened once more to show that the deletion reached the storage and not just the closed
    // handle.
    ca = OpenSystem(u"CA");
    EXPECT_EQ(CertEnumCRLsInStore(ca, nullptr), nullptr);
    CertCloseStore(ca, 0);

    // The revoking list names the leaf by its serial number.
    PCCRL_CONTEXT revoking = CertCreateCRLContext(X509_ASN_ENCODING, pki.revokingCrl.data(),
                                                  static_cast<DWORD>(pki.revokingCrl.size()));
    ASSERT_NE(revoking, nullptr);
    ASSERT_EQ(revoking->pCrlInfo->cCRLEntry, 1u);
    // The serial file started at 01 and the leaf was issued first, so its number is the single
    // byte 0x01.
    EXPECT_EQ(revoking->pCrlInfo->rgCRLEntry[0].SerialNumber.cbData, 1u);
    EXPECT_EQ(revoking->pCrlInfo->rgCRLEntry[0].SerialNumber.pbData[0], 0x01);
    CertFreeCRLContext(revoking);
    // The bytes are a well-formed certificate, so the refusal depends on recognising that they are
    // not a revocation list.
    EXPECT_EQ(CertCreateCRLContext(X509_ASN_ENCODING, pki.leaf.data(), static_cast<DWORD>(pki.leaf.size())),
              nullptr);
}

/// The certificate paths of the path-validation table, made once: see the script for what each file is.
const std::string& PathFolder()
{
    // The initialiser of the static runs once per process, so the script runs at the first request
    // and later calls return the same folder. The script's `.` is the scratch folder, because
    // Shell changes into it first.
    static const std::string folder = [] {
        const std::string f = ScratchFolder("kz-paths");
        EXPECT_TRUE(Shell(f, std::string(KZ_CHAIN_PATHS) + "/make-paths.sh . >/dev/null"));
        return f;
    }();
    return folder;
}

Bytes PathFile(const std::string& name)
{
    return ReadFile(PathFolder() + "/" + name + ".der");
}

// Takes the certificate by value, so the caller's bytes stay intact.
Bytes Tampered(Bytes certificate)
{
    certificate.back() ^= 0x01; // the last byte of the signature
    return certificate;
}

/// A chain context, freed with the scope.
class Chain
{
public:
    explicit Chain(PCCERT_CHAIN_CONTEXT c) : c_(c) {}
    ~Chain() { CertFreeCertificateChain(c_); }
    // Two owners would free the same chain twice, so copying is ruled out.
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;
    PCCERT_CHAIN_CONTEXT operator->() const { return c_; }

private:
    PCCERT_CHAIN_CONTEXT c_;
};

// The base constructor runs first, so "Root" already holds the Pki root and memory_ is open when
// the table's trusted roots are added.
class Paths : public Chains
{
protected:
    Paths()
    {
        HCERTSTORE root = OpenSystem(u"Root");
        for (const char* name : chains::kTrustedRoots) {
            const Bytes der = PathFile(name);
            EXPECT_TRUE(CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(),
                                                         static_cast<DWORD>(der.size()),
                                                         CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
                << name;
        }
        CertCloseStore(root, 0);
    }

    /// The chain of `leaf`, added to the test's memory store.
    PCCERT_CHAIN_CONTEXT Build(const Bytes& leaf)
    {
        // `c` is freed on return while the chain keeps its own hold on the certificate. The caller
        // must free the chain, which the tests do by wrapping it in Chain.
        Context c(Add(leaf));
        CERT_CHAIN_PARA para{sizeof para, {}};
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        EXPECT_TRUE(CertGetCertificateChain(nullptr, c.Get(), nullptr, nullptr, &para, 0, nullptr, &chain));
        return chain;
    }
    /// Empties the test's memory store.
    void Renew()
    {
        // Contexts and chains of the finished case may still be alive, hence the force flag.
        // memory_ gets a new handle at once, so Add keeps working.
        CertCloseStore(memory_, CERT_CLOSE_STORE_FORCE_FLAG);
        memory_ = CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_MEMORY), 0, 0, 0, nullptr);
    }
};

TEST_F(Paths, FollowThePathValidationRules)
{
    // Each case adds its other certificates first, because the builder can find issuers only among
    // those already in a store. Their contexts are freed at once and the store keeps the
    // certificates.
    for (const chains::PathCase& c : chains::PathCases()) {
        for (const char* other : c.others)
            Context(Add(PathFile(other)));
        const Chain chain(Build(c.tampered ? Tampered(PathFile(c.leaf)) : PathFile(c.leaf)));
        EXPECT_EQ(chain->TrustStatus.dwErrorStatus, c.error) << c.what;
        const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
        EXPECT_EQ(simple.cElement, c.length) << c.what;
        // The error must sit on the element that the table names and nowhere else. For a case with
        // `at` = 1 and three elements, elements 0 and 2 must report 0. An `at` outside the chain
        // requires every element to report 0.
        for (DWORD i = 0; i < simple.cElement; ++i)
            EXPECT_EQ(simple.rgpElement[i]->TrustStatus.dwErrorStatus,
                      static_cast<int>(i) == c.at ? c.error : 0u)
                << c.what << ", element " << i;
        // Without a fresh store, the certificates of this case could serve as issuers in the next
        // one and change its chain.
        Renew();
    }
}

TEST_F(Paths, ARolloverChainEndsAtTheTrustedRootThroughTheSelfIssuedLink)
{
    // The link must be in the store before the chain is built, as it is the step from the leaf to
    // the old root.
    Context link(Add(PathFile("rollover-new-with-old")));
    const Chain chain(Build(PathFile("leaf-rollover")));
    const CERT_SIMPLE_CHAIN& simple = *chain->rgpChain[0];
    ASSERT_EQ(simple.cElement, 3u);
    // Returns an element's certificate as bytes, so it can be compared with the file it should
    // have come from.
    const auto encoding = [&](DWORD i) {
        const PCCERT_CONTEXT c = simple.rgpElement[i]->pCertContext;
        return Bytes(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    };
    EXPECT_EQ(encoding(1), PathFile("rollover-new-with-old"));
    EXPECT_EQ(encoding(2), PathFile("rollover-old"));
    // The link has the same name as subject and issuer but is signed by another key, so it is
    // self-issued without being self-signed. The old root at the end is both.
    EXPECT_FALSE(simple.rgpElement[1]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);
    EXPECT_TRUE(simple.rgpElement[2]->TrustStatus.dwInfoStatus & CERT_TRUST_IS_SELF_SIGNED);

    // A broken signature on the self-issued link shows there, not as a missing issuer.
    Renew();
    Context broken(Add(Tampered(PathFile("rollover-new-with-old"))));
    const Chain again(Build(PathFile("leaf-rollover")));
    EXPECT_EQ(again->TrustStatus.dwErrorStatus, CERT_TRUST_IS_NOT_SIGNATURE_VALID);
    // The chain keeps its three elements, so the broken link was still used as the issuer, and the
    // error is pinned to it at index 1.
    ASSERT_EQ(again->rgpChain[0]->cElement, 3u);
    EXPECT_EQ(again->rgpChain[0]->rgpElement[1]->TrustStatus.dwErrorStatus,
              CERT_TRUST_IS_NOT_SIGNATURE_VALID);
}

TEST_F(Chains, ADsaKeyWhoseParametersAreNowhereEndsTheChain)
{
    const std::string fixtures = std::string(KZ_CHAIN_PATHS) + "/";
    // The CA is put where the builder will find it, so the short chain below is not due to a
    // missing certificate.
    Context ca(Add(ReadFile(fixtures + "dsa-ca.der")));
    const Result leaf = ChainOf(ReadFile(fixtures + "dsa-leaf.der"));
    // A DSA key cannot verify a signature without its domain parameters. The leaf therefore cannot
    // be tied to its CA and the chain stops at length 1.
    EXPECT_EQ(leaf.error, CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT);
    EXPECT_EQ(leaf.length, 1u);
    // The CA's signature on itself cannot be verified for the same reason, so on its own it gets
    // the same two error bits.
    const Result alone = ChainOf(ReadFile(fixtures + "dsa-ca.der"));
    EXPECT_EQ(alone.error, CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT);
    EXPECT_EQ(alone.length, 1u);
}

TEST_F(Paths, RevocationListsOfTheIssuerApplyUnderAnyFormOfItsName)
{
    // Signs the list with the root's key but names root-folded.pem as the issuer, so the list
    // carries the altered form of the name. Emptying the database first keeps the list free of
    // entries.
    ASSERT_TRUE(Shell(PathFolder(), "mkdir -p db && : > db/index.txt && printf '" + std::string(kCaConfig) +
                                        "' > ca.cnf && openssl ca -batch -config ca.cnf -cert root-folded.pem"
                                        " -keyfile root.key -gencrl -out folded.crl 2>/dev/null && "
                                        "openssl crl -in folded.crl -outform DER -out folded.crl.der"));
    const DWORD unknown = CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION;
    // The unknown status before the list is added shows that the change below comes from this
    // list.
    EXPECT_EQ(ChainOf(PathFile("ca"), CERT_CHAIN_REVOCATION_CHECK_END_CERT).error, unknown);
    // The root's list under the root's name in another case, spacing and string type, signed by its key.
    AddCrl(ReadFile(PathFolder() + "/folded.crl.der"));
    EXPECT_EQ(ChainOf(PathFile("ca"), CERT_CHAIN_REVOCATION_CHECK_END_CERT).error, CERT_TRUST_NO_ERROR);
}

TEST(ValidUsages, AreTheCommonUsagesOrEveryUsage)
{
    const std::string folder = ScratchFolder("kz-usages");
    // The first certificate allows server and client authentication, the second client
    // authentication and mail protection. They share client authentication, which is the one
    // expected answer.
    ASSERT_TRUE(Shell(
        folder, "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem"
                " -subj '/CN=a' -addext 'extendedKeyUsage=serverAuth,clientAuth' -outform DER -out a.der &&"
                " openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout k.pem"
                " -subj '/CN=b' -addext 'extendedKeyUsage=clientAuth,emailProtection' -outform DER"
                " -out b.der"));
    // `any` has no extended key usage, so it does not narrow the result.
    const Bytes a = ReadFile(folder + "/a.der"), b = ReadFile(folder + "/b.der"),
                any = MakeCertificate("any");
    Context ca(CertCreateCertificateContext(X509_ASN_ENCODING, a.data(), static_cast<DWORD>(a.size())));
    Context cb(CertCreateCertificateContext(X509_ASN_ENCODING, b.data(), static_cast<DWORD>(b.size())));
    Context cany(CertCreateCertificateContext(X509_ASN_ENCODING, any.data(), static_cast<DWORD>(any.size())));

    // Plain pointers, valid as long as the three Context objects above, which free them.
    PCCERT_CONTEXT all[] = {ca.Get(), cb.Get(), cany.Get()};
    int count = 0;
    DWORD size = 0;
    // The first call has no buffer and just reports the count and the needed bytes, which cover
    // the pointer array and the texts behind it.
    ASSERT_TRUE(CertGetValidUsages(3, all, &count, nullptr, &size));
    ASSERT_EQ(count, 1);
    std::vector<uint8_t> buffer(size);
    // The array of pointers starts the buffer and leads to texts inside it, so `buffer` must
    // outlive `oids`.
    auto* oids = reinterpret_cast<LPSTR*>(buffer.data());
    ASSERT_TRUE(CertGetValidUsages(3, all, &count, oids, &size));
    // This is the object identifier of client authentication.
    EXPECT_STREQ(oids[0], "1.3.6.1.5.5.7.3.2");

    PCCERT_CONTEXT unrestricted[] = {cany.Get()};
    ASSERT_TRUE(CertGetValidUsages(1, unrestricted, &count, nullptr, &size));
    // -1 means that no certificate restricts its usage, so every usage is valid. That differs from
    // 0, which would mean that the certificates share no usage.
    EXPECT_EQ(count, -1);
}

} // namespace
} // namespace kz::cng::test
