// Certificates and messages: signing and verifying against OpenSSL's CMS, and how opening and enumerating
// a system store scales with its size.
#include "Bench.h"

#include "WinCert.h"

#include <uKzCNG.h>

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

using namespace kz::cng;

namespace {

constexpr std::size_t kMessageSize = 4096;

/// A private data folder for the run, removed at exit.
void UsePrivateFolders()
{
    // The static makes the body run once, however many cases ask for it. The process id in the
    // name keeps parallel runs apart.
    static const bool done = [] {
        const std::string base =
            kz::ToUtf8(kz::GetTempFolder()) + "kz-bench-certs-" + std::to_string(getpid());
        ::setenv("KZ_HOME", (base + "/user").c_str(), 1);
        ::setenv("KZ_MACHINE_HOME", (base + "/machine").c_str(), 1);
        // The exit handler is a plain function pointer and cannot capture `base`, so it reads a
        // static copy. That copy is constructed before the handler is registered and is therefore
        // destroyed after it has run.
        static const std::string removed = base;
        std::atexit([] { std::filesystem::remove_all(removed); });
        return true;
    }();
    (void)done;
}

// Held by a static for the whole process and not released; the cases borrow these pointers and
// must not free them.
struct Signer
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    PCCERT_CONTEXT context = nullptr;
};

/// An RSA-2048 key in the key storage provider with a self-signed certificate, and the same pair for OpenSSL.
const Signer& TheSigner()
{
    static const Signer signer = [] {
        // Comes first, so that the folders are set before the key storage provider is opened.
        UsePrivateFolders();
        Signer s;
        NCRYPT_PROV_HANDLE provider = 0;
        NCRYPT_KEY_HANDLE key = 0;
        DWORD bits = 2048, policy = NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG;
        NCryptOpenStorageProvider(&provider, nullptr, 0);
        // No key name is given, so the key is not a persisted one that could be found again by
        // name; it is reached through its handle.
        NCryptCreatePersistedKey(provider, &key, u"RSA", nullptr, 0, 0);
        NCryptSetProperty(key, u"Length", reinterpret_cast<PBYTE>(&bits), 4, 0);
        // Without this policy the plaintext export further down would be refused. Length and
        // policy have to be set before NCryptFinalizeKey, which generates the key.
        NCryptSetProperty(key, u"Export Policy", reinterpret_cast<PBYTE>(&policy), 4, 0);
        NCryptFinalizeKey(key, 0);
        uint8_t name[128];
        DWORD size = sizeof name;
        CertStrToNameW(X509_ASN_ENCODING, u"CN=bench", CERT_X500_NAME_STR, nullptr, name, &size, nullptr);
        // `size` went in as the capacity of the buffer and has come back as the length of the
        // encoded name.
        CERT_NAME_BLOB blob{size, name};
        PCCERT_CONTEXT made =
            CertCreateSelfSignCertificate(key, &blob, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        CERT_KEY_CONTEXT link{sizeof(CERT_KEY_CONTEXT), key, 0xFFFFFFFF};
        // Ties the key handle to the certificate, which is how CryptSignMessage gets from
        // pSigningCert to the private key.
        CertSetCertificateContextProperty(made, CERT_KEY_CONTEXT_PROP_ID, 0, &link);
        s.context = made;
        // The first export only asks for the size; the second fills the buffer.
        DWORD blobSize = 0;
        NCryptExportKey(key, 0, u"PKCS8_PRIVATEKEY", nullptr, nullptr, 0, &blobSize, 0);
        std::vector<uint8_t> pkcs8(blobSize);
        NCryptExportKey(key, 0, u"PKCS8_PRIVATEKEY", nullptr, pkcs8.data(), blobSize, &blobSize, 0);
        // The d2i functions move the pointer they are given past what they read, so each gets a
        // copy.
        const unsigned char* p = pkcs8.data();
        s.key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(blobSize));
        const unsigned char* c = made->pbCertEncoded;
        s.cert = d2i_X509(nullptr, &c, static_cast<long>(made->cbCertEncoded));
        return s;
    }();
    return signer;
}

const std::vector<uint8_t>& Message()
{
    // Built once and never changed, so the reference can read it in place through a memory BIO.
    static const std::vector<uint8_t> message(kMessageSize, 'm');
    return message;
}

void OursSignVerify(benchmark::State& state)
{
    const Signer& s = TheSigner();
    PCCERT_CONTEXT certs[] = {s.context};
    CRYPT_SIGN_MESSAGE_PARA para{};
    para.cbSize = sizeof para;
    para.dwMsgEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    para.pSigningCert = s.context;
    para.HashAlgorithm.pszObjId = const_cast<char*>("2.16.840.1.101.3.4.2.1");
    // The signer's certificate travels inside the message. The verification passes no callback for
    // finding it, so it has to be there.
    para.cMsgCert = 1;
    para.rgpMsgCert = certs;
    const uint8_t* pieces[] = {Message().data()};
    DWORD sizes[] = {kMessageSize};
    CRYPT_VERIFY_MESSAGE_PARA verify{sizeof verify, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, nullptr,
                                     nullptr};
    std::vector<uint8_t> signedMessage, content(kMessageSize);
    // A working copy, as the loop changes its first byte and Message() is shared with the
    // reference.
    std::vector<uint8_t> message = Message();
    for (auto _ : state) {
        // The callers' pattern: the size first, then the message. Each round signs different bytes, so
        // that no round reuses the one before.
        ++message[0];
        // The byte wraps around after 256 rounds, but two rounds in a row still differ.
        pieces[0] = message.data();
        DWORD size = 0;
        CryptSignMessage(&para, 0, 1, pieces, sizes, nullptr, &size);
        signedMessage.resize(size);
        // `size` goes in as the capacity and comes back as the length written, so the verification
        // uses it and not the size of the vector.
        CryptSignMessage(&para, 0, 1, pieces, sizes, signedMessage.data(), &size);
        DWORD contentSize = kMessageSize;
        const bool good = CryptVerifyMessageSignature(&verify, 0, signedMessage.data(), size, content.data(),
                                                      &contentSize, nullptr) != 0;
        if (!good) state.SkipWithError("verification failed");
    }
    // Each round signs and verifies, yet its 4,096 bytes count once; the reference counts the same
    // way.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessageSize));
}

void ReferenceSignVerify(benchmark::State& state)
{
    const Signer& s = TheSigner();
    STACK_OF(X509)* certs = sk_X509_new_null();
    // The push takes no reference of its own, and sk_X509_free below releases only the stack, so
    // the shared certificate survives.
    sk_X509_push(certs, s.cert);
    // The store stays empty. CMS_NO_SIGNER_CERT_VERIFY skips the chain check, which a self-signed
    // certificate would fail against it.
    X509_STORE* trust = X509_STORE_new();
    for (auto _ : state) {
        BIO* in = BIO_new_mem_buf(Message().data(), kMessageSize);
        CMS_ContentInfo* cms = CMS_sign(s.cert, s.key, nullptr, in, CMS_BINARY | CMS_NOATTR | CMS_NOSMIMECAP);
        unsigned char* der = nullptr;
        const int size = i2d_CMS_ContentInfo(cms, &der);
        // d2i moves `p` on; `der` keeps the start of the buffer for OPENSSL_free.
        const unsigned char* p = der;
        CMS_ContentInfo* back = d2i_CMS_ContentInfo(nullptr, &p, size);
        BIO* out = BIO_new(BIO_s_mem());
        if (CMS_verify(back, certs, trust, nullptr, out, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
            state.SkipWithError("verification failed");
        BIO_free(out);
        CMS_ContentInfo_free(back);
        OPENSSL_free(der);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
    }
    X509_STORE_free(trust);
    sk_X509_free(certs);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kMessageSize));
}

const kz::bench::Registrar kSignVerify("certs-sign-verify", "MiB/s", OursSignVerify, ReferenceSignVerify);

/// Microseconds per certificate to open a system store of `count` certificates and enumerate it.
double PerCertificate(int count)
{
    UsePrivateFolders();
    // The count is part of the name, so each size fills a store of its own.
    const std::u16string name = u"scale-" + kz::FromUtf8(std::to_string(count));
    HCERTSTORE store = CertOpenSystemStoreW(0, name.c_str());
    // One key signs all the certificates. This is preparation and lies outside the timing.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    for (int i = 0; i < count; ++i) {
        X509* x = X509_new();
        X509_set_version(x, 2);
        // All certificates share one issuer name, so the serial number is what tells them apart.
        // With equal serials CERT_STORE_ADD_NEW would refuse every one after the first.
        ASN1_INTEGER_set(X509_get_serialNumber(x), i + 1);
        X509_gmtime_adj(X509_getm_notBefore(x), 0);
        X509_gmtime_adj(X509_getm_notAfter(x), 3600);
        X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("scale"), -1, -1, 0);
        X509_set_issuer_name(x, X509_get_subject_name(x));
        X509_set_pubkey(x, key);
        X509_sign(x, key, EVP_sha256());
        unsigned char* der = nullptr;
        const int size = i2d_X509(x, &der);
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, static_cast<DWORD>(size),
                                         CERT_STORE_ADD_NEW, nullptr);
        OPENSSL_free(der);
        X509_free(x);
    }
    EVP_PKEY_free(key);
    CertCloseStore(store, 0);
    constexpr int kRounds = 3;
    // The best of three rounds counts. A round that enumerates a different number of certificates
    // is dropped, and if all are, this start value is returned.
    double best = 1e300;
    for (int round = 0; round < kRounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        HCERTSTORE opened = CertOpenSystemStoreW(0, name.c_str());
        int seen = 0;
        // Each call frees the context passed in and returns the next, so the loop frees nothing
        // itself; leaving it early would mean freeing `c`.
        for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(opened, c)) != nullptr;)
            ++seen;
        // Closing the store is part of the measured time, as the clock is read after it.
        CertCloseStore(opened, 0);
        const double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (seen == count) best = std::min(best, us / count);
    }
    return best;
}

const kz::bench::Registrar kStoreScaling("certs-store-scaling", [] {
    // Both are times per certificate, so 10 us in the small store against 12.5 us in the large one
    // gives 0.8; near 1 means the cost grows in step with the size.
    const double small = PerCertificate(500), large = PerCertificate(5000);
    return kz::bench::Figures{large, small, small / large};
});

/// Microseconds per lookup to open each of `count` persisted keys once by name, in a key set of its own.
double PerKeyLookup(int count)
{
    UsePrivateFolders();
    // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
    // UsePrivateFolders has to run first, as it makes sure the variable exists.
    const std::string home = std::getenv("KZ_HOME");
    ::setenv("KZ_HOME", (home + "-keys-" + std::to_string(count)).c_str(), 1);
    double us = 0;
    {
        // The block releases the key store before its folder is removed and KZ_HOME is set back.
        kz::Ref<kz::IKzNCryptKeyStore> keys = kz::TKzNCrypt::OpenKeyStore(u"", false);
        std::vector<kz::String> names;
        // Only the names are kept, so the timed loop has to find each key again by name.
        // Generating the keys is not timed.
        for (int i = 0; i < count; ++i)
            names.push_back(keys->GenerateKey(kz::calgECDSA_P256, 0, false)->GetKeyName());
        const auto start = std::chrono::steady_clock::now();
        for (const kz::String& name : names)
            benchmark::DoNotOptimize(keys->OpenKey(name)->GetHandle());
        us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
             count;
    }
    // The folder goes and the old home returns, so that later cases find the folders they started
    // with.
    std::filesystem::remove_all(home + "-keys-" + std::to_string(count));
    ::setenv("KZ_HOME", home.c_str(), 1);
    return us;
}

// Ours: a lookup among 1,000 keys; reference: among 100. A ratio near 1 says a lookup does not grow
// with the number of keys.
const kz::bench::Registrar kKeyLookup("certs-key-lookup-scaling", [] {
    const double small = PerKeyLookup(100), large = PerKeyLookup(1000);
    return kz::bench::Figures{large, small, small / large};
});

} // namespace
