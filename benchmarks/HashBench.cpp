// Hashing and HMAC through kzcipher against OpenSSL's EVP with the algorithm fetched beforehand.
#include "Bench.h"

#include <uKzBCrypt.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <unistd.h>

using namespace kz;

namespace {

// Three timed comparisons and one memory check run over SHA-256: a large file, 64-byte messages,
// and 64-byte messages under an HMAC key. The stream cases share the file made by BigFile, and
// both small cases on the library's side go through HashSmall, which sees just the hash interface.
// Each body builds its hash object or fetches its algorithm before the loop, so the loop measures
// hashing and not setup. StreamMemory is registered as a custom case and hands back finished
// figures instead of being timed.
constexpr std::size_t kStreamSize = 256u << 20;
constexpr std::size_t kPiece = 1u << 20;

// A 256 MiB file, made once.
const std::string& BigFile()
{
    static const std::string name = [] {
        std::string path = ToUtf8(GetTempFolder()) + "kz-bench-" + std::to_string(getpid());
        TFileStream f(FromUtf8(path), fmCreate);
        std::vector<Byte> piece(kPiece);
        // The values wrap at 256: index 8 gives 255, and index 9 gives 286, stored as 30.
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<Byte>(i * 31 + 7);
        for (std::size_t done = 0; done < kStreamSize; done += kPiece)
            f.WriteBuffer(piece.data(), static_cast<Int64>(piece.size()));
        std::atexit([] { DeleteFile(FromUtf8(BigFile())); });
        return path;
    }();
    return name;
}

void OursStream(benchmark::State& state)
{
    // One object serves all passes, so each HashStream call has to leave it ready for the next.
    Ref<IKzBCryptHash> h(new cng::TKzBCryptHash(u"", calgSHA256));
    for (auto _ : state) {
        // The file is opened anew in each pass, so that reading starts at its beginning; a stream
        // left at the end would give the next pass nothing to hash.
        TFileStream f(FromUtf8(BigFile()), fmOpenRead);
        benchmark::DoNotOptimize(h->HashStream(f, true));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void ReferenceStream(benchmark::State& state)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    std::vector<unsigned char> buf(kPiece);
    for (auto _ : state) {
        TFileStream f(FromUtf8(BigFile()), fmOpenRead);
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex(ctx, md, nullptr);
        for (;;) {
            Int64 n = f.Read(buf.data(), static_cast<Int64>(buf.size()));
            // A read of zero is the end of the file, and a negative count would turn into a huge
            // size in the cast below, so both leave the loop.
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
    // The total is passes times file size. The library turns it into the bytes_per_second counter,
    // which the runner's reporter converts to MiB/s.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

// One 64-byte message after another through one object.
void HashSmall(benchmark::State& state, IKzBCryptHash& h)
{
    // The initializer sets three bytes and the language zeroes the other 61, so the reference
    // loops hash the same message.
    Byte data[64] = {1, 2, 3};
    for (auto _ : state)
        benchmark::DoNotOptimize(h.HashBuffer(data, sizeof data));
    state.SetItemsProcessed(state.iterations());
}

void OursSmall(benchmark::State& state)
{
    Ref<IKzBCryptHash> h(new cng::TKzBCryptHash(u"", calgSHA256));
    HashSmall(state, *h);
}

void ReferenceSmall(benchmark::State& state)
{
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char data[64] = {1, 2, 3};
    for (auto _ : state) {
        unsigned char out[32];
        unsigned int len = 0;
        // The one-shot call handles its own context, so there is none to create or free here.
        EVP_Digest(data, sizeof data, out, &len, md, nullptr);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(md);
    state.SetItemsProcessed(state.iterations());
}

// Nine bytes are given and the remaining 23 are zero. Both HMAC cases take this array at its full
// 32 bytes.
constexpr unsigned char kHmacKey[32] = {9, 8, 7, 6, 5, 4, 3, 2, 1};

void OursHmacSmall(benchmark::State& state)
{
    Ref<IKzBCryptHash> h(
        new cng::TKzBCryptHMAC(u"", calgSHA256, TKzBytes::Create(kHmacKey, sizeof kHmacKey)));
    HashSmall(state, *h);
}

// The key is set once; every message restarts the context under it.
void ReferenceHmacSmall(benchmark::State& state)
{
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    // A writable array, because the parameter constructor takes a plain char pointer. The length 0
    // passed with it makes OpenSSL measure the string itself.
    char digestName[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                           OSSL_PARAM_construct_end()};
    EVP_MAC_init(ctx, kHmacKey, sizeof kHmacKey, params);
    unsigned char data[64] = {1, 2, 3};
    for (auto _ : state) {
        unsigned char out[32];
        std::size_t len = 0;
        EVP_MAC_init(ctx, nullptr, 0, nullptr);
        EVP_MAC_update(ctx, data, sizeof data);
        EVP_MAC_final(ctx, out, &len, sizeof out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(mac);
    state.SetItemsProcessed(state.iterations());
}

// Peak memory while hashing the whole file, against the memory before: flat means it does not grow.
bench::Figures StreamMemory()
{
    Ref<IKzBCryptHash> h(new cng::TKzBCryptHash(u"", calgSHA256));
    // Called for its effect: the file and the 1 MiB piece used to write it must exist before the
    // first reading, or their cost would count as growth.
    BigFile();
    // The peak is a high-water mark that does not fall, so the difference shows just what hashing
    // adds beyond the highest use so far in the process.
    double before = bench::PeakResidentMiB();
    TFileStream f(FromUtf8(BigFile()), fmOpenRead);
    h->HashStream(f, true);
    double after = bench::PeakResidentMiB();
    // Growth in MiB, the file size in MiB (256), and a verdict in place of a ratio: growth of 3
    // gives 1, growth of 8 or more gives 0.
    return {after - before, static_cast<double>(kStreamSize >> 20), (after - before) < 8 ? 1.0 : 0.0};
}

const bench::Registrar kStream("hash-sha256-stream", "MiB/s", OursStream, ReferenceStream);
const bench::Registrar kSmall("hash-sha256-64b", "ops/s", OursSmall, ReferenceSmall);
const bench::Registrar kHmacSmall("hmac-sha256-64b", "ops/s", OursHmacSmall, ReferenceHmacSmall);
const bench::Registrar kMemory("hash-sha256-stream-growth-mib", StreamMemory);

} // namespace
