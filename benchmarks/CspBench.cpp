// The CryptoAPI provider component against OpenSSL's EVP doing the same work.
#include "Bench.h"

#include <uKzCrypt.h>

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <unistd.h>

using namespace kz;
using namespace kz::capi;

namespace {

// Two pairs of loops time a SHA-256 pass over a temporary file and an RSA signature, once through
// a provider object and once through EVP calls. Both stream loops go through StreamFile, so they
// read the same bytes, and both report bytes processed; the signing loops each make their own key
// and report items. Providers, keys and the fetched digest are prepared ahead of the timed loops.
// Opening the file is inside them, so it counts on both sides.
constexpr std::size_t kStreamSize = 128u << 20;
// The writing loop advances by whole pieces, so kStreamSize has to stay a multiple of this: 128
// MiB is 128 writes. Otherwise the file would be larger than the byte count the rates are based
// on.
constexpr std::size_t kPiece = 1u << 20;
constexpr int kRsaBits = 2048;

const std::string& StreamFile()
{
    static const std::string name = [] {
        std::string path = ToUtf8(GetTempFolder()) + "kz-csp-bench-" + std::to_string(getpid());
        TFileStream f(FromUtf8(path), fmCreate);
        std::vector<Byte> piece(kPiece);
        // The cast keeps the low eight bits, so the pattern wraps: index 19 gives 252 and index 20
        // gives 265, stored as 9.
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<Byte>(i * 13 + 5);
        for (std::size_t done = 0; done < kStreamSize; done += kPiece)
            f.WriteBuffer(piece.data(), static_cast<Int64>(piece.size()));
        std::atexit([] { DeleteFile(FromUtf8(StreamFile())); });
        return path;
    }();
    return name;
}

std::unique_ptr<TKzCSP> OpenAesProvider()
{
    auto csp = std::make_unique<TKzCSP>(nullptr);
    csp->SetProviderName(u"Microsoft Enhanced RSA and AES Cryptographic Provider");
    csp->SetActive(true);
    return csp;
}

void OursStream(benchmark::State& state)
{
    auto csp = OpenAesProvider();
    for (auto _ : state) {
        TFileStream f(FromUtf8(StreamFile()), fmOpenRead);
        // The piece size equals the reference's buffer, so both sides are asked to work in 1 MiB
        // steps.
        benchmark::DoNotOptimize(csp->HashStream(f, haSHA_256, kPiece, nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void ReferenceStream(benchmark::State& state)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    std::vector<unsigned char> buf(kPiece);
    for (auto _ : state) {
        TFileStream f(FromUtf8(StreamFile()), fmOpenRead);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, md, nullptr);
        for (;;) {
            Int64 n = f.Read(buf.data(), static_cast<Int64>(buf.size()));
            if (n <= 0) break;
            EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
        }
        unsigned char out[32];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx, out, &len);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(md);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

// One signature of a short message: hash it, sign the digest with PKCS #1 v1.5.
void OursSign(benchmark::State& state)
{
    auto csp = OpenAesProvider();
    // Key generation is slow and varies from run to run, so it has to stay ahead of the timed
    // loop.
    csp->GenerateKey(algRSA_KEYX, {}, kRsaBits);
    Byte data[64] = {1, 2, 3};
    for (auto _ : state) {
        LongWord size = 0;
        benchmark::DoNotOptimize(csp->SignBuffer(data, sizeof data, size, haSHA_256, boLittleEndian, true));
    }
    state.SetItemsProcessed(state.iterations());
}

void ReferenceSign(benchmark::State& state)
{
    EVP_PKEY* key = EVP_RSA_gen(kRsaBits);
    unsigned char data[64] = {1, 2, 3};
    // An RSA signature is as long as the modulus: 2048 / 8 = 256 bytes.
    std::vector<unsigned char> signature(kRsaBits / 8);
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // EVP_DigestSign reads this as the room available and overwrites it with the length
        // written, so it is set again for each signature.
        size_t size = signature.size();
        EVP_DigestSignInit_ex(ctx, nullptr, "SHA256", nullptr, nullptr, key, nullptr);
        EVP_DigestSign(ctx, signature.data(), &size, data, sizeof data);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(signature.data());
    }
    EVP_PKEY_free(key);
    state.SetItemsProcessed(state.iterations());
}

const bench::Registrar kStream("csp-sha256-stream", "MiB/s", OursStream, ReferenceStream);
const bench::Registrar kSign("csp-rsa2048-sign", "ops/s", OursSign, ReferenceSign);

} // namespace
