/*
 * Turns raw key numbers into OpenSSL keys and back into bytes, and offers two helpers that wipe
 * registers and stack after secret work. Numbers go in as big-endian bytes; CryptoAPI's
 * little-endian ones pass through Reversed first. KeyBuilder gathers named parameters for a key of
 * a given type, while the RSA functions check or complete their numbers and finish in
 * RsaFromBuild. The parameter builder refers to the big numbers without copying them, so they must
 * stay alive until it has been converted. Failures come back as null or false, with no detail.
 */
#include "KeyMaterial.h"

#include "LibraryContext.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/encoder.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <cstring>
#include <string.h>

namespace kz::cng {
namespace {

// Wipes a number before freeing it, since many of those held here are primes or private exponents.
struct BnFree
{
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree
{
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct ParamBldFree
{
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamFree
{
    void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

// An empty span gives the number zero, not null, which is why callers test for null and for zero
// separately.
BnPtr Number(std::span<const uint8_t> bytes)
{
    return BnPtr(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Uses OpenSSL's secure heap if the process has set one up, and ordinary memory otherwise.
BnPtr NewNumber()
{
    return BnPtr(BN_secure_new());
}

// d, d mod (p-1), d mod (q-1) and q^-1 mod p of a key given by n, e, p and q.
bool CompleteRsa(const BIGNUM* e, const BIGNUM* p, const BIGNUM* q, BnPtr parts[4])
{
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
    BnPtr p1 = NewNumber(), q1 = NewNumber(), phi = NewNumber();
    for (int i = 0; i < 4; ++i)
        parts[i] = NewNumber();
    if (!ctx || !p1 || !q1 || !phi || !parts[3]) return false;
    // The order matters, as steps use the results of earlier ones. With e=3, p=11 and q=5:
    // phi=10*4=40, d=27, d mod 10=7, d mod 4=3, and the inverse of 5 mod 11 is 9. If e shares a
    // factor with phi, as 5 does with 40, there is no inverse and the whole call fails.
    return BN_sub(p1.get(), p, BN_value_one()) && BN_sub(q1.get(), q, BN_value_one()) &&
           BN_mul(phi.get(), p1.get(), q1.get(), ctx.get()) &&
           BN_mod_inverse(parts[0].get(), e, phi.get(), ctx.get()) != nullptr &&
           BN_mod(parts[1].get(), parts[0].get(), p1.get(), ctx.get()) &&
           BN_mod(parts[2].get(), parts[0].get(), q1.get(), ctx.get()) &&
           BN_mod_inverse(parts[3].get(), q, p, ctx.get()) != nullptr;
}

// `selection` says which parts OpenSSL should take from the parameters: the public ones or the
// whole key pair. Numbers pushed into `build` must still be alive on entry, because the conversion
// in the first line is what copies them.
PkeyPtr RsaFromBuild(OSSL_PARAM_BLD* build, int selection)
{
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(build));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_name(LibraryContext::Instance().OpenSsl(), "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return PkeyPtr(key);
}

} // namespace

struct KeyBuilder::Impl
{
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build{OSSL_PARAM_BLD_new()};
    // Keeps the pushed numbers alive until Build. Growing the vector moves the pointers and not
    // the BIGNUMs themselves, so what the builder refers to stays put.
    std::vector<BnPtr> numbers;
    std::vector<SecureBytes> octets;
    std::vector<std::string> texts;
    // Once false it stays false. Callers can add parameters in a row without testing each result,
    // and Build then returns null.
    bool ok = true;
};

KeyBuilder::KeyBuilder() : impl_(std::make_unique<Impl>())
{
    impl_->ok = impl_->build != nullptr;
}

KeyBuilder::~KeyBuilder() = default;

bool KeyBuilder::Number(const char* name, std::span<const uint8_t> bigEndian, bool allowZero)
{
    BnPtr n =
        impl_->ok ? BnPtr(BN_bin2bn(bigEndian.data(), static_cast<int>(bigEndian.size()), nullptr)) : nullptr;
    // After an earlier failure `n` is null, so this cannot turn `ok` back to true. Zero is refused
    // unless the caller allows it.
    impl_->ok = n != nullptr && (allowZero || !BN_is_zero(n.get())) &&
                OSSL_PARAM_BLD_push_BN(impl_->build.get(), name, n.get()) == 1;
    if (n) impl_->numbers.push_back(std::move(n));
    return impl_->ok;
}

bool KeyBuilder::Text(const char* name, const char* value)
{
    impl_->texts.emplace_back(value);
    impl_->ok = impl_->ok && OSSL_PARAM_BLD_push_utf8_string(impl_->build.get(), name,
                                                             impl_->texts.back().c_str(), 0) == 1;
    return impl_->ok;
}

bool KeyBuilder::Octets(const char* name, std::span<const uint8_t> bytes)
{
    impl_->octets.emplace_back(bytes.begin(), bytes.end());
    impl_->ok =
        impl_->ok && OSSL_PARAM_BLD_push_octet_string(impl_->build.get(), name, impl_->octets.back().data(),
                                                      impl_->octets.back().size()) == 1;
    return impl_->ok;
}

// The builder stores the int itself, so nothing has to be kept alive for it.
bool KeyBuilder::Integer(const char* name, int value)
{
    impl_->ok = impl_->ok && OSSL_PARAM_BLD_push_int(impl_->build.get(), name, value) == 1;
    return impl_->ok;
}

// Makes a key of the OpenSSL type named by `type` from what was added so far. The conversion also
// empties the builder, so a second key needs its parameters added afresh.
PkeyPtr KeyBuilder::Build(const char* type, int selection)
{
    if (!impl_->ok) return nullptr;
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(impl_->build.get()));
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_name(LibraryContext::Instance().OpenSsl(), type, nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return PkeyPtr(key);
}

// Drops one reference; a key shared with another holder lives on until the last one is dropped.
void PkeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

// Switches between CryptoAPI's little-endian and OpenSSL's big-endian order: 01 00 01 00 becomes
// 00 01 00 01, which is 65537.
SecureBytes Reversed(std::span<const uint8_t> bytes)
{
    return SecureBytes(bytes.rbegin(), bytes.rend());
}

// Writes a key's number big-endian, padded on the left to `width`, or in its natural size when
// `width` is 0. 65537 gives 01 00 01 for width 0 and 00 01 00 01 for width 4; width 2 is too small
// and fails with `out` untouched.
bool KeyNumber(const EVP_PKEY* key, const char* name, std::size_t width, SecureBytes& out)
{
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &raw) != 1) return false;
    BnPtr n(raw);
    const std::size_t size = static_cast<std::size_t>(BN_num_bytes(n.get()));
    // Zero has no bytes at all in OpenSSL's count, so it is given one and comes out as a single
    // 00.
    if (width == 0) width = size == 0 ? 1 : size;
    if (size > width) return false;
    out.assign(width, 0);
    return BN_bn2binpad(n.get(), out.data(), static_cast<int>(width)) == static_cast<int>(width);
}

// Makes a public key when `prime1` is empty and otherwise a key pair, with the private exponent
// and the CRT values worked out from the primes.
PkeyPtr RsaFromParts(std::span<const uint8_t> modulus, std::span<const uint8_t> exponent,
                     std::span<const uint8_t> prime1, std::span<const uint8_t> prime2)
{
    BnPtr n = Number(modulus), e = Number(exponent);
    if (!n || !e || BN_is_zero(n.get()) || BN_is_zero(e.get())) return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
    if (!build || !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
        !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get())) {
        return nullptr;
    }
    const bool isPrivate = !prime1.empty();
    // Declared outside the block below because the builder refers to these numbers until
    // RsaFromBuild converts it.
    BnPtr p, q, parts[4];
    if (isPrivate) {
        p = Number(prime1);
        q = Number(prime2);
        if (!p || !q || BN_is_zero(p.get()) || BN_is_zero(q.get()) ||
            !CompleteRsa(e.get(), p.get(), q.get(), parts))
            return nullptr;
        std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_new());
        BnPtr product = NewNumber();
        // The primes must multiply to the given modulus; otherwise the private half would belong
        // to another key than the public half.
        if (!ctx || !product || !BN_mul(product.get(), p.get(), q.get(), ctx.get()) ||
            BN_cmp(product.get(), n.get()) != 0)
            return nullptr;
        if (!OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, parts[0].get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, parts[1].get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, parts[2].get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, parts[3].get())) {
            return nullptr;
        }
    }
    return RsaFromBuild(build.get(), isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
}

// Takes all eight numbers ready-made, in PKCS #1 order as listed in kNames. Nothing is derived
// here; a wrong count or a zero among them gives null.
PkeyPtr RsaFromAllParts(std::span<const SecureBytes> parts)
{
    static const char* const kNames[8] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                          OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                          OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                          OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    if (parts.size() != 8) return nullptr;
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> build(OSSL_PARAM_BLD_new());
    BnPtr numbers[8];
    for (int i = 0; i < 8; ++i) {
        numbers[i] = Number(parts[i]);
        if (!build || !numbers[i] || BN_is_zero(numbers[i].get()) ||
            !OSSL_PARAM_BLD_push_BN(build.get(), kNames[i], numbers[i].get()))
            return nullptr;
    }
    return RsaFromBuild(build.get(), EVP_PKEY_KEYPAIR);
}

// Turns a CryptoAPI RSA private key blob into PKCS #1 DER. No length is passed, so the caller must
// make sure that the blob holds all its bit length calls for: 20 + 2*full + 5*half bytes, or 1172
// for 2048 bits. `der` is left alone on failure.
bool EncodeCapiRsaPrivateKey(const uint8_t* blob, SecureBytes& der)
{
    constexpr uint32_t kRsa2 = 0x32415352;
    uint32_t magic = 0, bits = 0;
    // Copied out because the blob need not be aligned for 32-bit reads.
    std::memcpy(&magic, blob + 8, 4);
    std::memcpy(&bits, blob + 12, 4);
    // A multiple of 16 makes both `full` and `half` whole bytes: 2048 bits give 256 and 128. The
    // upper limit also keeps the offsets below small.
    if (blob[0] != 7 || magic != kRsa2 || bits == 0 || bits % 16 != 0 || bits > 16384) return false;
    const std::size_t full = bits / 8, half = bits / 16;
    // Key numbers start after 20 bytes of header, whose last four are the public exponent. For
    // 2048 bits n is at 20, p at 276, q at 404 and d, which comes last, at 916.
    const uint8_t* at = blob + 20;
    // Blob order: n, p, q, dp, dq, qinv, d; PKCS #1 order: n, e, d, p, q, dp, dq, qinv.
    SecureBytes parts[8] = {Reversed({at, full}),
                            Reversed({blob + 16, 4}),
                            Reversed({at + full + 5 * half, full}),
                            Reversed({at + full, half}),
                            Reversed({at + full + half, half}),
                            Reversed({at + full + 2 * half, half}),
                            Reversed({at + full + 3 * half, half}),
                            Reversed({at + full + 4 * half, half})};
    PkeyPtr key = RsaFromAllParts(parts);
    if (!key) return false;
    OSSL_ENCODER_CTX* encoder =
        OSSL_ENCODER_CTX_new_for_pkey(key.get(), EVP_PKEY_KEYPAIR, "DER", "type-specific", nullptr);
    unsigned char* data = nullptr;
    std::size_t size = 0;
    const bool done = encoder != nullptr && OSSL_ENCODER_to_data(encoder, &data, &size) == 1;
    OSSL_ENCODER_CTX_free(encoder);
    if (!done) return false;
    der.assign(data, data + size);
    // The encoder's own buffer holds the private key too, so it is wiped as it is freed.
    OPENSSL_clear_free(data, size);
    return true;
}

// Clears what secret computations may have left in the vector registers. On processors other than
// x86 it does nothing.
void ClearVectorRegisters()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx")) {
        // Clears the full 256-bit registers; pxor in this form would leave their upper halves as
        // they were.
        asm volatile("vzeroall" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                           "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    } else {
        asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                     "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                     "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
                     "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                     "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
                     "pxor %%xmm15, %%xmm15" ::
                         : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                           "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
    }
#elif defined(__i386__)
    if (__builtin_cpu_supports("avx")) {
        asm volatile("vzeroall" ::: "memory");
    } else if (__builtin_cpu_supports("sse2")) {
        // 32-bit code can reach just xmm0 to xmm7, and pxor on them needs SSE2, hence the test.
        asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                     "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                     "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7" ::
                         : "memory");
    }
#endif
}

// Overwrites stack that earlier calls have left behind. Its frame lands where theirs were, so it
// has to be called after the function that handled secrets has returned, and from the same caller.
// It reaches about 2048 bytes down; deeper leftovers stay.
void WipeStackBelow()
{
    unsigned char area[2048];
    // A plain memset of an array that is never read again could be optimised away; explicit_bzero
    // is not.
    explicit_bzero(area, sizeof area);
    // Kept from being merged into its caller, whose frame it would then wipe instead.
    asm volatile("" ::"r"(area) : "memory");
}

} // namespace kz::cng
