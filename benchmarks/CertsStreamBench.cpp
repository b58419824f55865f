// Decrypting a large enveloped file: ours through a message handle fed in 1 MiB pieces, against OpenSSL's
// CMS_decrypt on the whole message. Each side runs in a child process of its own, so that its peak memory
// is its own.
#include "Bench.h"

#include "WinMsg.h"

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kz::cng;

namespace {

constexpr std::size_t kFileSize = 256u << 20;
constexpr std::size_t kPiece = 1u << 20;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct Recipient
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string folder;
    std::string sealed; ///< the enveloped file
};

X509* SelfSigned(EVP_PKEY* key)
{
    X509* x = X509_new();
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("stream"), -1, -1, 0);
    X509_set_issuer_name(x, X509_get_subject_name(x));
    X509_set_pubkey(x, key);
    X509_sign(x, key, EVP_sha256());
    return x;
}

/// Writes `kFileSize` bytes of plaintext and their enveloped message (AES-256, indefinite BER, as the
/// openssl command's -stream writes it).
const Recipient& TheRecipient()
{
    static const Recipient r = [] {
        Recipient made;
        made.folder = kz::ToUtf8(kz::GetTempFolder()) + "kz-bench-stream-" + std::to_string(getpid());
        ::setenv("KZ_HOME", (made.folder + "/user").c_str(), 1);
        ::setenv("KZ_MACHINE_HOME", (made.folder + "/machine").c_str(), 1);
        std::system(("mkdir -p '" + made.folder + "'").c_str());
        static const std::string removed = made.folder;
        std::atexit([] { std::system(("rm -rf '" + removed + "'").c_str()); });
        made.key = EVP_RSA_gen(2048);
        made.cert = SelfSigned(made.key);
        const std::string plain = made.folder + "/plain.bin";
        {
            std::ofstream out(plain, std::ios::binary);
            std::vector<char> block(kPiece);
            for (std::size_t i = 0; i < block.size(); ++i)
                block[i] = static_cast<char>(i * 131 + (i >> 9));
            for (std::size_t done = 0; done < kFileSize; done += block.size())
                out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        made.sealed = made.folder + "/sealed.p7e";
        STACK_OF(X509)* certs = sk_X509_new_null();
        sk_X509_push(certs, made.cert);
        BIO* in = BIO_new_file(plain.c_str(), "rb");
        BIO* out = BIO_new_file(made.sealed.c_str(), "wb");
        constexpr int flags = CMS_BINARY | CMS_STREAM;
        CMS_ContentInfo* cms = CMS_encrypt(certs, in, EVP_aes_256_cbc(), flags);
        i2d_CMS_bio_stream(out, cms, in, flags);
        CMS_ContentInfo_free(cms);
        BIO_free(out);
        BIO_free(in);
        sk_X509_free(certs);
        std::remove(plain.c_str());
        return made;
    }();
    return r;
}

/// The process's resident memory now, in MiB.
double ResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

struct Run
{
    double seconds = 0;
    double peakMiB = 0; ///< growth of the peak resident memory over what the child started with
    bool ok = false;
};

/// Runs `body` in a child process and reports its time and the growth of its peak memory.
Run InChild(bool (*body)(const Recipient&))
{
    const Recipient& r = TheRecipient();
    int pipe[2];
    if (::pipe(pipe) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from what is resident now
        const double before = ResidentMiB();
        const auto start = std::chrono::steady_clock::now();
        Run run;
        run.ok = body(r);
        run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakMiB = kz::bench::PeakResidentMiB() - before;
        (void)!::write(pipe[1], &run, sizeof run);
        ::_exit(0);
    }
    ::close(pipe[1]);
    Run run;
    if (::read(pipe[0], &run, sizeof run) != sizeof run) run = {};
    ::close(pipe[0]);
    ::waitpid(child, nullptr, 0);
    return run;
}

/// A memory store with the recipient's certificate and its key, through a PFX without persisted keys.
HCERTSTORE RecipientStore(const Recipient& r)
{
    PKCS12* p12 = PKCS12_create("", nullptr, r.key, r.cert, nullptr, 0, 0, 0, 0, 0);
    unsigned char* der = nullptr;
    const int size = i2d_PKCS12(p12, &der);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(size), der};
    HCERTSTORE store = PFXImportCertStore(&blob, nullptr, PKCS12_NO_PERSIST_KEY);
    OPENSSL_free(der);
    PKCS12_free(p12);
    return store;
}

/// Decrypts once the head is in, with the first recipient whose certificate is in `store`.
bool TryDecrypt(HCRYPTMSG msg, HCERTSTORE store)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, CMSG_ENVELOPE_ALGORITHM_PARAM, 0, nullptr, &size)) return false;
    DWORD count = 0;
    size = sizeof count;
    CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &size);
    for (DWORD i = 0; i < count; ++i) {
        size = 0;
        CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, i, nullptr, &size);
        std::vector<uint8_t> info(size);
        CryptMsgGetParam(msg, CMSG_RECIPIENT_INFO_PARAM, i, info.data(), &size);
        PCCERT_CONTEXT c =
            CertGetSubjectCertificateFromStore(store, kEncoding, reinterpret_cast<CERT_INFO*>(info.data()));
        if (c == nullptr) continue;
        HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
        DWORD spec = 0;
        BOOL callerFrees = 0;
        CryptAcquireCertificatePrivateKey(c, 0, nullptr, &key, &spec, &callerFrees);
        CMSG_CTRL_DECRYPT_PARA para{sizeof para, key, 0, i};
        const bool ok = CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para) != 0;
        if (callerFrees) NCryptFreeObject(key);
        CertFreeCertificateContext(c);
        return ok;
    }
    return false;
}

bool Ours(const Recipient& r)
{
    HCERTSTORE store = RecipientStore(r);
    uint64_t produced = 0;
    CMSG_STREAM_INFO stream{CMSG_INDEFINITE_LENGTH,
                            [](const void* arg, uint8_t*, DWORD size, BOOL) -> BOOL {
                                *static_cast<uint64_t*>(const_cast<void*>(arg)) += size;
                                return 1;
                            },
                            &produced};
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, &stream);
    std::FILE* in = std::fopen(r.sealed.c_str(), "rb");
    // One piece is read ahead, so that the last one goes in marked final.
    std::vector<uint8_t> piece(kPiece), next(kPiece);
    bool decrypted = false, ok = true;
    std::size_t n = std::fread(piece.data(), 1, piece.size(), in);
    while (ok && n > 0) {
        const std::size_t m = std::fread(next.data(), 1, next.size(), in);
        ok = CryptMsgUpdate(msg, piece.data(), static_cast<DWORD>(n), m == 0) != 0;
        if (ok && !decrypted) decrypted = TryDecrypt(msg, store);
        piece.swap(next);
        n = m;
    }
    std::fclose(in);
    CryptMsgClose(msg);
    CertCloseStore(store, 0);
    return ok && decrypted && produced == kFileSize;
}

bool Reference(const Recipient& r)
{
    BIO* in = BIO_new_file(r.sealed.c_str(), "rb");
    CMS_ContentInfo* cms = d2i_CMS_bio(in, nullptr);
    BIO* out = BIO_new(BIO_s_null());
    const bool ok = cms != nullptr && CMS_decrypt(cms, r.key, r.cert, nullptr, out, CMS_BINARY) == 1 &&
                    BIO_number_written(out) == kFileSize;
    BIO_free(out);
    CMS_ContentInfo_free(cms);
    BIO_free(in);
    return ok;
}

constexpr double kMiB = 1024.0 * 1024.0;

// Throughput in MiB/s; the ratio is ours over OpenSSL's.
const kz::bench::Registrar kDecryptStream("certs-decrypt-stream", [] {
    const Run ours = InChild(Ours), reference = InChild(Reference);
    if (!ours.ok || !reference.ok) return kz::bench::Figures{};
    const double a = kFileSize / kMiB / ours.seconds, b = kFileSize / kMiB / reference.seconds;
    return kz::bench::Figures{a, b, a / b};
});

// Peak memory of the decryption in MiB; the ratio is OpenSSL's over ours (above 1: ours takes less).
const kz::bench::Registrar kDecryptStreamMemory("certs-decrypt-stream-memory", [] {
    const Run ours = InChild(Ours), reference = InChild(Reference);
    if (!ours.ok || !reference.ok) return kz::bench::Figures{};
    return kz::bench::Figures{ours.peakMiB, reference.peakMiB,
                              ours.peakMiB > 0 ? reference.peakMiB / ours.peakMiB : 0};
});

} // namespace
