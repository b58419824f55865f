// Ciphers, PBKDF2, signatures and Blowfish through kzcipher against OpenSSL's EVP doing the same work in
// the same piece size.
#include "Bench.h"

#include <uKzBCrypt.h>
#include <uKzBlowfish.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <cstring>

using namespace kz;

namespace {

// Has to be a multiple of kPiece: EvpStream passes whole pieces only, here 64 of them, and would
// otherwise read past the end of the data.
constexpr std::size_t kStreamSize = 64u << 20;
constexpr std::size_t kPiece = 1u << 20;

const std::vector<Byte>& Data()
{
    // Filled once and shared by both sides. The pattern starts 7, 38, 69 and repeats every 256
    // bytes, as only the low byte is kept.
    static const std::vector<Byte> data = [] {
        std::vector<Byte> d(kStreamSize);
        for (std::size_t i = 0; i < d.size(); ++i)
            d[i] = static_cast<Byte>(i * 31 + 7);
        return d;
    }();
    return data;
}

/// Takes what is written and keeps none of it.
class TSink : public TStream
{
public:
    Int64 Read(void*, Int64) override { return 0; }
    // Reports everything as written, so the writer does not see a short write.
    Int64 Write(const void*, Int64 count) override { return count; }
    Int64 Seek(Int64, TSeekOrigin) override { return 0; }
};

/// Zero bytes, as many as asked, without holding them.
class TZeros : public TStream
{
public:
    explicit TZeros(Int64 size) : FSize(size) {}
    Int64 Read(void* buffer, Int64 count) override
    {
        // Gives what is left when more is asked for: of 10 bytes with 8 read, a request for 4
        // returns 2 and the next one returns 0, the end of the stream.
        Int64 n = std::min(count, FSize - FPos);
        if (n <= 0) return 0;
        std::memset(buffer, 0, static_cast<std::size_t>(n));
        FPos += n;
        return n;
    }
    Int64 Write(const void*, Int64) override { return 0; }
    Int64 Seek(Int64 offset, TSeekOrigin origin) override
    {
        // An offset from the end is added, so it is negative to go back: -4 in a stream of 10
        // gives position 6. A position past the end is accepted, and Read then returns 0.
        FPos = origin == TSeekOrigin::soBeginning ? offset
               : origin == TSeekOrigin::soEnd     ? FSize + offset
                                                  : FPos + offset;
        return FPos;
    }
    // Answers from the field, so asking for the size does not move the position.
    Int64 GetSize() override { return FSize; }

private:
    Int64 FSize, FPos = 0;
};

void LoadLegacy()
{
    static const bool loaded = [] {
        // Once any provider is loaded explicitly, OpenSSL no longer loads the default one by
        // itself. Without this line the legacy provider would be there alone and the other
        // algorithms could not be fetched.
        OSSL_PROVIDER_load(nullptr, "default");
        return OSSL_PROVIDER_load(nullptr, "legacy") != nullptr;
    }();
    (void)loaded;
}

/// The reference: one EVP operation over the data in pieces, the output written to a buffer of a piece.
void EvpStream(benchmark::State& state, const char* name, bool gcm)
{
    // Fetched once outside the loop, so that the lookup by name is not timed.
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
    // The key has room for AES-256; Blowfish uses its first 16 bytes. GCM takes the first 12 bytes
    // of the iv, its default length, and ECB takes none.
    unsigned char key[32] = {1, 2, 3}, iv[16] = {}, aad[16] = {}, tag[16];
    // The extra 16 bytes leave room for a block held back from an earlier update.
    std::vector<unsigned char> out(kPiece + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex2(ctx, cipher, key, iv, nullptr);
        int n = 0;
        // A null output marks the input as additional data, which has to go in before the first
        // piece of the message.
        if (gcm) EVP_EncryptUpdate(ctx, nullptr, &n, aad, sizeof aad);
        for (std::size_t done = 0; done < kStreamSize; done += kPiece) {
            // Each piece overwrites the one before, so the output is discarded much as TSink does
            // it.
            EVP_EncryptUpdate(ctx, out.data(), &n, Data().data() + done, static_cast<int>(kPiece));
            benchmark::DoNotOptimize(out.data());
        }
        EVP_EncryptFinal_ex(ctx, out.data(), &n);
        // The tag exists only after the final call.
        if (gcm) EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, tag);
        EVP_CIPHER_CTX_free(ctx);
    }
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void OursAesCbc(benchmark::State& state)
{
    auto cipher = TKzBCrypt::Cipher().AES256(bccmCBC);
    TSink sink;
    for (auto _ : state) {
        // A new source each round, because the encryption reads it to its end. The cipher object
        // is made once, while importing the key is part of the timed work.
        TKzMemoryStream source(Data().data(), Data().size());
        cipher->ImportKey(u"key")->EncryptStream(source, sink, TBytes());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void OursAesGcm(benchmark::State& state)
{
    auto cipher = TKzBCrypt::Cipher().AES256_GMAC();
    TSink sink;
    TKzBytes tag;
    for (auto _ : state) {
        TKzMemoryStream source(Data().data(), Data().size());
        cipher->ImportKey(u"key")->EncryptStream(source, sink, TBytes(), tag);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void OursBlowfish(benchmark::State& state)
{
    TSink sink;
    for (auto _ : state) {
        TKzMemoryStream source(Data().data(), Data().size());
        // The key has 16 characters, the same length as the reference's default Blowfish key.
        KzBlowFishEnc("blowfish key 16b", source, sink, padZero);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamSize));
}

void ReferenceBlowfish(benchmark::State& state)
{
    // Has to come before EvpStream, which fetches the cipher by name; Blowfish is found only in
    // the legacy provider.
    LoadLegacy();
    EvpStream(state, "BF-ECB", false);
}

constexpr unsigned char kSmallKey[32] = {1, 2, 3};

// One 64-byte message with its tag under a key of its own, as the key is spent by the encryption.
void OursAesGcmSmall(benchmark::State& state)
{
    auto cipher = TKzBCrypt::Cipher().AES256_GMAC();
    // A key data blob: magic, version, length, then the key.
    TKzMemoryStream blob;
    blob.WriteLongWord(0x4D42444B);
    blob.WriteLongWord(1);
    // The header is three 4-byte words, so the blob is 12 + 32 = 44 bytes.
    blob.WriteLongWord(sizeof kSmallKey);
    blob.WriteBytes(kSmallKey, sizeof kSmallKey);
    TKzBytes key = TKzBytes::Create(blob.Memory(), static_cast<std::size_t>(blob.GetSize()));
    // Twelve bytes of value 7, equal to the nonce array of the reference.
    TBytes nonce(12, 7);
    Byte data[64] = {1, 2, 3};
    TKzBytes tag;
    for (auto _ : state)
        benchmark::DoNotOptimize(cipher->ImportKey(key)->EncryptBuffer(data, sizeof data, nonce, tag));
    state.SetItemsProcessed(state.iterations());
}

// The same message, nonce and 16 zero bytes of additional data through EVP, the cipher fetched once.
void ReferenceAesGcmSmall(benchmark::State& state)
{
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    unsigned char nonce[12] = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}, aad[16] = {}, data[64] = {1, 2, 3};
    for (auto _ : state) {
        unsigned char out[64], tag[16];
        int n = 0;
        // A new context per message sets the key up each time, matching the key import on our
        // side.
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_EncryptInit_ex2(ctx, cipher, kSmallKey, nonce, nullptr);
        EVP_EncryptUpdate(ctx, nullptr, &n, aad, sizeof aad);
        EVP_EncryptUpdate(ctx, out, &n, data, sizeof data);
        // GCM holds nothing back, so `n` is 64 here and the final call gets the end of `out` but
        // writes no bytes there.
        EVP_EncryptFinal_ex(ctx, out + n, &n);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, sizeof tag, tag);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out);
        benchmark::DoNotOptimize(tag);
    }
    EVP_CIPHER_free(cipher);
    state.SetItemsProcessed(state.iterations());
}

// One operation is a whole derivation of 10,000 iterations, on both sides, so the figures are
// derived keys per second.
constexpr int kIterations = 10000;

void OursPbkdf2(benchmark::State& state)
{
    auto kd = TKzBCrypt::KeyDerivation();
    TKzBytes salt = TKzBytes::Create("saltsalt", 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(kd.PBKDF2(u"password", salt, 32, kIterations, calgSHA256));
    state.SetItemsProcessed(state.iterations());
}

void ReferencePbkdf2(benchmark::State& state)
{
    // Fetched once, like the ciphers, so that only the derivation is timed.
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char out[32];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC("password", 8, reinterpret_cast<const unsigned char*>("saltsalt"), 8, kIterations,
                          md, 32, out);
        benchmark::DoNotOptimize(out);
    }
    EVP_MD_free(md);
    state.SetItemsProcessed(state.iterations());
}

/// The reference signs a 32-byte hash with a key of its own of the same kind.
void EvpSign(benchmark::State& state, EVP_PKEY* key, bool rsa)
{
    // Large enough for both kinds: an RSA-2048 signature has 256 bytes, and a DER-encoded P-256
    // one at most 72.
    unsigned char hash[32] = {9}, signature[512];
    for (auto _ : state) {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
        EVP_PKEY_sign_init(ctx);
        if (rsa) {
            // The padding comes first, as the salt length is accepted only in PSS mode. Hash and
            // salt length of 32 match what OursRsaSign passes to SignHash.
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING);
            EVP_PKEY_CTX_set_signature_md(ctx, EVP_sha256());
            EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, 32);
        }
        // In and out: the capacity before the call, the length written after it. It is therefore
        // set anew each round, or a shorter signature would shrink the room for the next.
        std::size_t length = sizeof signature;
        EVP_PKEY_sign(ctx, signature, &length, hash, sizeof hash);
        EVP_PKEY_CTX_free(ctx);
        benchmark::DoNotOptimize(signature);
    }
    // Takes over the caller's key and frees it, so callers pass one made for this call and do not
    // use it afterwards.
    EVP_PKEY_free(key);
    state.SetItemsProcessed(state.iterations());
}

void OursRsaSign(benchmark::State& state)
{
    // The key pair is generated once, before the loop, so only signing is timed.
    auto key = TKzBCrypt::Signature().RSA_SIGN()->GenerateKeyPair(2048);
    TKzBytes hash = TKzBytes::Create(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(key->SignHash(hash, calgSHA256, 32));
    state.SetItemsProcessed(state.iterations());
}

void ReferenceRsaSign(benchmark::State& state)
{
    // The function is variadic and reads a size_t for RSA, so the cast is needed; a plain int
    // could be read wrongly.
    EvpSign(state, EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t(2048)), true);
}

void OursP256Sign(benchmark::State& state)
{
    auto key = TKzBCrypt::Signature().ECDSA_P256()->GenerateKeyPair(256);
    TKzBytes hash = TKzBytes::Create(32);
    for (auto _ : state)
        benchmark::DoNotOptimize(key->SignHash(hash));
    state.SetItemsProcessed(state.iterations());
}

void ReferenceP256Sign(benchmark::State& state)
{
    // For EC the extra argument is the name of the curve. With `false` the PSS settings are
    // skipped.
    EvpSign(state, EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), false);
}

// Peak memory while a 1 GiB stream is encrypted, against the memory before.
bench::Figures StreamMemory()
{
    auto cipher = TKzBCrypt::Cipher().AES256(bccmCBC);
    TSink sink;
    // Read after the cipher is made, so only importing the key and encrypting count. A peak never
    // falls, so growth shows only where this case goes beyond the highest point the process
    // reached earlier.
    double before = bench::PeakResidentMiB();
    // TZeros makes the gigabyte as it is read and TSink drops the output, so neither end of the
    // stream adds to the memory.
    TZeros source(Int64(1) << 30);
    cipher->ImportKey(u"key")->EncryptStream(source, sink, TBytes());
    double growth = bench::PeakResidentMiB() - before;
    // The reference is a fixed bound of 32 MiB, not a measurement, and the ratio is a pass mark:
    // growth of 20 gives 1, growth of 40 gives 0.
    return {growth, 32.0, growth < 32 ? 1.0 : 0.0};
}

// EvpStream takes two arguments more than a Body, so a lambda supplies them.
const bench::Registrar kAesCbc("cipher-aes256-cbc-stream", "MiB/s", OursAesCbc,
                               [](benchmark::State& s) { EvpStream(s, "AES-256-CBC", false); });
const bench::Registrar kAesGcm("cipher-aes256-gcm-stream", "MiB/s", OursAesGcm,
                               [](benchmark::State& s) { EvpStream(s, "AES-256-GCM", true); });
// The unit has to fit the counter the bodies set: items processed for ops/s, bytes processed for
// MiB/s.
const bench::Registrar kAesGcmSmall("cipher-aes256-gcm-64b", "ops/s", OursAesGcmSmall, ReferenceAesGcmSmall);
const bench::Registrar kPbkdf2("cipher-pbkdf2-sha256", "ops/s", OursPbkdf2, ReferencePbkdf2);
const bench::Registrar kRsaSign("cipher-rsa2048-sign", "ops/s", OursRsaSign, ReferenceRsaSign);
const bench::Registrar kP256Sign("cipher-p256-sign", "ops/s", OursP256Sign, ReferenceP256Sign);
const bench::Registrar kBlowfish("cipher-blowfish-stream", "MiB/s", OursBlowfish, ReferenceBlowfish);
// Uses the constructor for cases that compute their own figures, so StreamMemory runs without a
// benchmark state.
const bench::Registrar kMemory("cipher-aes256-cbc-stream-growth-mib", StreamMemory);

} // namespace
