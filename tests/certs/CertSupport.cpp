/*
 * Makes certificates with OpenSSL, runs shell commands in scratch folders, and wraps store calls
 * so that tests can compare certificates as byte vectors. MakeCertificate creates a key and passes
 * it to CertificateFor as both subject and signer. ScratchFolder only forms a path; Shell creates
 * the folder, and ReadFile fetches what the commands left there. Of these helpers only OpenSystem
 * records a test failure itself, so callers must check the other results.
 */
#include "CertSupport.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace kz::cng::test {

Bytes CertificateFor(EVP_PKEY* subject, EVP_PKEY* signer, const std::string& cn, long serial, int days)
{
    X509* x = X509_new();
    // Version numbers count from zero, so 2 means X.509 version 3.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Keeps the start before the end for expired certificates too: `days` = -1 gives a range from
    // two days ago to one day ago.
    X509_gmtime_adj(X509_getm_notBefore(x), days > 0 ? -3600 : (days - 1) * 24L * 3600);
    X509_gmtime_adj(X509_getm_notAfter(x), days * 24L * 3600);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, subject);
    // The signature covers the fields set above, so signing comes last.
    X509_sign(x, signer, EVP_sha256());
    unsigned char* der = nullptr;
    const int size = i2d_X509(x, &der);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    X509_free(x);
    return out;
}

Bytes MakeCertificate(const std::string& cn, long serial, int days)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    Bytes out = CertificateFor(key, key, cn, serial, days);
    EVP_PKEY_free(key);
    return out;
}

std::string ScratchFolder(const std::string& name)
{
    return testing::TempDir() + "/" + name + "-" + std::to_string(::getpid());
}

// The parentheses make the redirection cover a whole chain of commands, not just its last one.
bool Shell(const std::string& folder, const std::string& command)
{
    return std::system(
               ("mkdir -p '" + folder + "' && cd '" + folder + "' && ( " + command + " ) >/dev/null 2>&1")
                   .c_str()) == 0;
}

Bytes ReadFile(const std::string& path)
{
    // A file that cannot be opened gives empty bytes.
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

HCERTSTORE ImportPfxFile(const std::string& path)
{
    Bytes pfx = ReadFile(path);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(pfx.size()), pfx.data()};
    return PFXImportCertStore(&blob, nullptr, 0);
}

std::vector<Bytes> Certificates(HCERTSTORE store)
{
    std::vector<Bytes> out;
    PCCERT_CONTEXT c = nullptr;
    // Passing `c` back frees it, so nothing is held after the loop.
    while ((c = CertEnumCertificatesInStore(store, c)) != nullptr)
        out.emplace_back(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded);
    return out;
}

HCERTSTORE OpenSystem(const char16_t* name, DWORD location, DWORD flags)
{
    HCERTSTORE store =
        CertOpenStore(reinterpret_cast<LPCSTR>(CERT_STORE_PROV_SYSTEM_W), 0, 0, location | flags, name);
    EXPECT_NE(store, nullptr);
    return store;
}

std::u16string NameText(const CERT_NAME_BLOB& name, DWORD type)
{
    // The count includes the terminator: "CN=held" gives 8, cut to 7 below.
    const DWORD n = CertNameToStrW(X509_ASN_ENCODING, &name, type, nullptr, 0);
    std::u16string text(n, u'\0');
    CertNameToStrW(X509_ASN_ENCODING, &name, type, text.data(), n);
    text.resize(n - 1);
    return text;
}

} // namespace kz::cng::test
