/*
 * Gives each test a directory of its own under /tmp, and helpers that carry certificates, keys and
 * bytes between the library and the files openssl reads. SetUp points both home variables into
 * that directory before it opens the store, and child processes inherit them; TearDown releases
 * the store before it removes the directory.
 */
#include "Support.h"

#include <kz/rtl/DateTime.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kz::cng::test {

void CertTest::SetUp()
{
    char pattern[] = "/tmp/kz-cngcerts-XXXXXX";
    // mkdtemp writes the final name into `pattern`. On failure the assertion leaves SetUp with
    // `FHome` empty, which TearDown tests before it deletes.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    FHome = pattern;
    setenv("KZ_HOME", (FHome + "/user").c_str(), 1);
    setenv("KZ_MACHINE_HOME", (FHome + "/machine").c_str(), 1);
    Store = TKzNCrypt::OpenCertStore();
}

void CertTest::TearDown()
{
    Store = nullptr;
    if (!FHome.empty() && !getenv("KZ_KEEP_TEST_FILES")) Shell("rm -rf '" + FHome + "'");
}

Ref<IKzCertificate> CertTest::SelfSigned(const std::string& cn, Integer bits)
{
    TKzDN dn;
    dn.Add(u"CN", FromUtf8(cn));
    return Store->CreateSelfSignedCertificate(dn, Days(-1), Days(30), bits);
}

std::string CertTest::SavePem(const Ref<IKzCertificate>& certificate, const std::string& name)
{
    WriteFile(Path(name), ToUtf8(certificate->ToPEM(expCert)));
    return Path(name);
}

std::string CertTest::SaveKeyPem(const Ref<IKzCertificate>& certificate, const std::string& name)
{
    WriteFile(Path(name), ToUtf8(certificate->GetPrivKey(true)->ToPEM(caktPrivate)));
    return Path(name);
}

TKzBytes BytesOfFile(const std::string& path)
{
    const std::string s = ReadFile(path);
    return TKzBytes::Create(s.data(), s.size());
}

void WriteBytes(const std::string& path, const TKzBytes& bytes)
{
    WriteFile(path, bytes.ToAnsi());
}

std::string Hex(const TKzBytes& bytes)
{
    return ToUtf8(bytes.Encode(TKzBinEncoding::beHex));
}

// Counts in days, with fractions allowed: Days(-1) is this time yesterday in UTC.
TDateTime Days(double fromNow)
{
    return NowUTC() + fromNow;
}

} // namespace kz::cng::test

namespace kz::cng::test {

bool OpensslSignatureVerifies(const std::string& subjectPem, const std::string& issuerPem)
{
    auto load = [](const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "r");
        X509* x = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
        if (f) std::fclose(f);
        return x;
    };
    X509* subject = load(subjectPem);
    X509* issuer = load(issuerPem);
    EVP_PKEY* key = issuer ? X509_get0_pubkey(issuer) : nullptr;
    // A file that cannot be opened or parsed leaves a null pointer and so gives false. `key` is
    // borrowed from `issuer`, so it is not freed and `issuer` must live until here; X509_free
    // accepts null.
    const bool ok = subject && key && X509_verify(subject, key) == 1;
    X509_free(subject);
    X509_free(issuer);
    return ok;
}

} // namespace kz::cng::test
