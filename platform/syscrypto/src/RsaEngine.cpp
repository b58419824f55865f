// RSA for the CryptoAPI providers on the engine: key generation, the published key-blob layouts (numbers
// least significant byte first), PKCS #1 encryption, OAEP and PKCS #1 signatures over a given payload.

#include "CspObjects.h"
#include "LibraryContext.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <cstring>

namespace kz::capi {
namespace {

constexpr DWORD kMinRsaBits = 512;
constexpr DWORD kMaxRsaBits = 16384;
constexpr unsigned kPublicExponent = 65537;

struct PkeyContextFree
{
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

// Wipes the number before releasing it, since these also hold primes and private exponents.
struct BnFree
{
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

OSSL_LIB_CTX* Engine()
{
    return cng::LibraryContext::Instance().OpenSsl();
}

PkeyContext ContextOf(const RsaKey& key)
{
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(Engine(), key.Get(), nullptr));
    if (context == nullptr) Fail(NTE_NO_MEMORY);
    return context;
}

// Returns one component of the key as a number the caller owns. The pointer must start out null,
// which makes the engine allocate the number itself. A component the key lacks ends in
// NTE_BAD_KEY.
Bn Number(const RsaKey& key, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key.Get(), name, &bn) != 1) Fail(NTE_BAD_KEY);
    return Bn(bn);
}

// Adds the number to the end of the blob, least significant byte first and filled with zeros up to
// `width`. The fixed width is what lets RsaFromBlob find the fields without stored lengths. A
// number too large for its width fails instead of being cut.
void Append(Bytes& out, const BIGNUM* bn, DWORD width)
{
    const std::size_t at = out.size();
    out.resize(at + width);
    if (BN_bn2lebinpad(bn, out.data() + at, static_cast<int>(width)) != static_cast<int>(width))
        Fail(NTE_BAD_KEY);
}

// The numbers of a private blob, in their order, with their widths in units of bitlen/16 bytes.
struct Field
{
    const char* name;
    int units;
};
// RsaFromBlob and RsaToBlob both walk this table, so its order and widths are the blob format
// itself. For a 1024-bit key a unit is 64 bytes: five fields of 64 and a private exponent of 128.
constexpr std::array kPrivateFields{
    Field{OSSL_PKEY_PARAM_RSA_FACTOR1, 1},      Field{OSSL_PKEY_PARAM_RSA_FACTOR2, 1},
    Field{OSSL_PKEY_PARAM_RSA_EXPONENT1, 1},    Field{OSSL_PKEY_PARAM_RSA_EXPONENT2, 1},
    Field{OSSL_PKEY_PARAM_RSA_COEFFICIENT1, 1}, Field{OSSL_PKEY_PARAM_RSA_D, 2},
};

// Builds an engine key from the collected numbers and hands it to the caller, who must free it.
// The builder stays the caller's too.
EVP_PKEY* FromParams(OSSL_PARAM_BLD* builder, bool isPrivate)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder);
    if (params == nullptr) Fail(NTE_NO_MEMORY);
    EVP_PKEY* key = nullptr;
    PkeyContext context(EVP_PKEY_CTX_new_from_name(Engine(), "RSA", nullptr));
    const bool made = context != nullptr && EVP_PKEY_fromdata_init(context.get()) == 1 &&
                      EVP_PKEY_fromdata(context.get(), &key,
                                        isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1;
    // The outcome is already held in `made`, so the parameters are released before Fail can throw.
    OSSL_PARAM_free(params);
    if (!made) Fail(NTE_BAD_DATA);
    return key;
}

// Checks the numbers against each other, since importing them does not prove that they form a key:
// a private key is tested as a pair, a public one on its public part alone.
bool Consistent(EVP_PKEY* key, bool isPrivate)
{
    PkeyContext context(EVP_PKEY_CTX_new_from_pkey(Engine(), key, nullptr));
    if (context == nullptr) return false;
    return (isPrivate ? EVP_PKEY_pairwise_check(context.get()) : EVP_PKEY_public_check(context.get())) == 1;
}

} // namespace

// Takes over the caller's reference to `key`; the destructor releases it.
RsaKey::RsaKey(EVP_PKEY* key, bool hasPrivate)
    : key_(key), hasPrivate_(hasPrivate), bits_(static_cast<DWORD>(EVP_PKEY_get_bits(key)))
{
}

RsaKey::~RsaKey()
{
    EVP_PKEY_free(key_);
}

std::shared_ptr<const RsaKey> GenerateRsa(DWORD bits)
{
    // The private blob gives each prime half the modulus length in bytes, so lengths go in steps of 16 bits.
    if (bits < kMinRsaBits || bits > kMaxRsaBits || bits % 16 != 0) Fail(NTE_BAD_FLAGS);
    PkeyContext context(EVP_PKEY_CTX_new_from_name(Engine(), "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (context == nullptr || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_generate(context.get(), &key) != 1) {
        Fail(NTE_FAIL);
    }
    return std::make_shared<const RsaKey>(key, true);
}

// Reads a key from the part of a blob that follows the BLOBHEADER. All lengths derive from
// `bitlen`, so that is range-checked before it is used, and bytes past the needed length are
// ignored.
std::shared_ptr<const RsaKey> RsaFromBlob(std::span<const BYTE> body, bool isPrivate)
{
    RSAPUBKEY header{};
    if (body.size() < sizeof header) Fail(NTE_BAD_DATA);
    // Copied out because the caller's bytes need not be aligned for the structure.
    std::memcpy(&header, body.data(), sizeof header);
    // A private blob has fields of bitlen/16 bytes, so its length must divide by 16; a public one
    // only needs whole bytes.
    const DWORD unit = isPrivate ? 16 : 8;
    if (header.magic != (isPrivate ? kRsaPrivateMagic : kRsaPublicMagic) || header.bitlen < kMinRsaBits ||
        header.bitlen > kMaxRsaBits || header.bitlen % unit != 0 || header.pubexp == 0) {
        Fail(NTE_BAD_DATA);
    }
    const std::size_t modulusBytes = header.bitlen / 8;
    const std::size_t half = header.bitlen / 16;
    // A private 1024-bit key needs 12 bytes of header, 128 of modulus and 5 * 64 + 128 of private
    // fields: 588 in all.
    const std::size_t needed = sizeof header + modulusBytes + (isPrivate ? 5 * half + modulusBytes : 0);
    if (body.size() < needed) Fail(NTE_BAD_DATA);

    const BYTE* at = body.data() + sizeof header;
    // The builder keeps pointers to the numbers pushed, not copies, so they must live here until
    // FromParams has turned them into parameters.
    std::vector<Bn> numbers;
    // Reads the next number and moves `at` past it, so the calls must follow the order of the
    // fields in the blob.
    auto take = [&](std::size_t width) {
        numbers.emplace_back(BN_lebin2bn(at, static_cast<int>(width), nullptr));
        if (numbers.back() == nullptr) Fail(NTE_NO_MEMORY);
        at += width;
        return numbers.back().get();
    };
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    if (builder == nullptr) Fail(NTE_NO_MEMORY);
    Bn exponent(BN_new());
    bool ok = exponent != nullptr && BN_set_word(exponent.get(), header.pubexp) == 1;
    BIGNUM* modulus = take(modulusBytes);
    // The modulus must really have the stated length: with its top bit clear, a 1024-bit header
    // over a 1023-bit number is refused.
    ok = ok && BN_num_bits(modulus) == static_cast<int>(header.bitlen);
    ok = ok && OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, modulus) == 1 &&
         OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, exponent.get()) == 1;
    if (isPrivate) {
        // Once `ok` is false the remaining fields are not read at all; the blob is refused below
        // in any case.
        for (const Field& field : kPrivateFields)
            ok = ok && OSSL_PARAM_BLD_push_BN(builder, field.name, take(half * field.units)) == 1;
    }
    EVP_PKEY* key = nullptr;
    try {
        // Thrown inside the try so that the builder is freed on this path as well.
        if (!ok) Fail(NTE_BAD_DATA);
        key = FromParams(builder, isPrivate);
    } catch (...) {
        OSSL_PARAM_BLD_free(builder);
        throw;
    }
    OSSL_PARAM_BLD_free(builder);
    // Wrapped before the check, so that a key that fails it is freed with `made`.
    auto made = std::make_shared<const RsaKey>(key, isPrivate);
    if (!Consistent(key, isPrivate)) Fail(NTE_BAD_DATA);
    return made;
}

// Writes the layout that RsaFromBlob reads, preceded by the BLOBHEADER. A 2048-bit key gives 8 +
// 12 + 256 = 276 bytes as a public blob, and 5 * 128 + 256 more, 1172, as a private one.
Bytes RsaToBlob(const RsaKey& key, BYTE blobType, ALG_ID algorithm)
{
    const bool isPrivate = blobType == PRIVATEKEYBLOB;
    if (isPrivate && !key.HasPrivate()) Fail(NTE_BAD_KEY_STATE);
    Bn exponent = Number(key, OSSL_PKEY_PARAM_RSA_E);
    // The header has 32 bits for the exponent, so a key with a longer one cannot be exported.
    if (BN_num_bits(exponent.get()) > 32) Fail(NTE_BAD_KEY);
    const BLOBHEADER blob{blobType, CUR_BLOB_VERSION, 0, algorithm};
    const RSAPUBKEY header{isPrivate ? kRsaPrivateMagic : kRsaPublicMagic, key.Bits(),
                           static_cast<DWORD>(BN_get_word(exponent.get()))};
    Bytes out(sizeof blob + sizeof header);
    std::memcpy(out.data(), &blob, sizeof blob);
    std::memcpy(out.data() + sizeof blob, &header, sizeof header);
    Append(out, Number(key, OSSL_PKEY_PARAM_RSA_N).get(), key.Bytes());
    if (isPrivate) {
        const DWORD half = key.Bits() / 16;
        for (const Field& field : kPrivateFields)
            Append(out, Number(key, field.name).get(), half * static_cast<DWORD>(field.units));
    }
    return out;
}

Bytes RsaEncrypt(const RsaKey& key, std::span<const BYTE> data, bool oaep)
{
    PkeyContext context = ContextOf(key);
    const int padding = oaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING;
    // The least that each padding adds: 11 bytes for PKCS #1, and 2 * 20 + 2 = 42 for OAEP with
    // SHA-1. A 1024-bit key thus takes at most 117 or 86 bytes. Checking here reports an overlong
    // input as NTE_BAD_LEN and leaves NTE_FAIL for the engine's own errors.
    const std::size_t overhead = oaep ? 42 : 11;
    if (data.size() + overhead > key.Bytes()) Fail(NTE_BAD_LEN);
    std::size_t size = key.Bytes();
    Bytes out(size);
    if (EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1 ||
        EVP_PKEY_encrypt(context.get(), out.data(), &size, data.data(), data.size()) != 1) {
        Fail(NTE_FAIL);
    }
    out.resize(size);
    return out;
}

// Expects exactly one modulus length of input, in the engine's order, most significant byte first.
Bytes RsaDecrypt(const RsaKey& key, std::span<const BYTE> data, DWORD flags)
{
    if (!key.HasPrivate()) Fail(NTE_BAD_KEY);
    if (data.size() != key.Bytes()) Fail(NTE_BAD_DATA);
    PkeyContext context = ContextOf(key);
    // The no-padding-check flag wins over CRYPT_OAEP. With it the result is the raw block of full
    // modulus length, padding included.
    const int padding = (flags & CRYPT_DECRYPT_RSA_NO_PADDING_CHECK) != 0 ? RSA_NO_PADDING
                        : (flags & CRYPT_OAEP) != 0                       ? RSA_PKCS1_OAEP_PADDING
                                                                          : RSA_PKCS1_PADDING;
    std::size_t size = key.Bytes();
    Bytes out(size);
    if (EVP_PKEY_decrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), padding) != 1) {
        Fail(NTE_FAIL);
    }
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // A wrong key must be reported, not answered with made-up plain text.
    unsigned int explicitRejection = 0;
    // Can only be set once decryption is initialised, and bears on PKCS #1 padding alone.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &explicitRejection),
        OSSL_PARAM_construct_end()};
    EVP_PKEY_CTX_set_params(context.get(), params);
#endif
    // `size` goes in as the room in `out` and comes back as the length of the plain text, which
    // the resize below then applies.
    if (EVP_PKEY_decrypt(context.get(), out.data(), &size, data.data(), data.size()) != 1) Fail(NTE_BAD_DATA);
    out.resize(size);
    return out;
}

// No digest is set on the context, so the engine pads and signs the payload as it stands; hashing
// and any prefix are up to the caller. Padding takes at least 11 bytes, so a 1024-bit key signs up
// to 117, and an engine failure is reported as NTE_BAD_LEN.
Bytes RsaSign(const RsaKey& key, std::span<const BYTE> payload)
{
    if (!key.HasPrivate()) Fail(NTE_BAD_KEY);
    PkeyContext context = ContextOf(key);
    std::size_t size = key.Bytes();
    Bytes out(size);
    if (EVP_PKEY_sign_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_sign(context.get(), out.data(), &size, payload.data(), payload.size()) != 1) {
        Fail(NTE_BAD_LEN);
    }
    out.resize(size);
    return out;
}

// The counterpart of RsaSign, for the same unhashed payload. A signature of the wrong length or
// one the engine rejects is an answer of false; only a failed setup throws.
bool RsaVerify(const RsaKey& key, std::span<const BYTE> payload, std::span<const BYTE> signature)
{
    if (signature.size() != key.Bytes()) return false;
    PkeyContext context = ContextOf(key);
    if (EVP_PKEY_verify_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1) {
        Fail(NTE_FAIL);
    }
    return EVP_PKEY_verify(context.get(), signature.data(), signature.size(), payload.data(),
                           payload.size()) == 1;
}

// The spans point to static arrays and stay valid for the life of the process. An algorithm not
// listed gives an empty span, which callers must tell apart from a real prefix.
std::span<const BYTE> DigestInfoPrefix(ALG_ID algorithm)
{
    static const BYTE kMd2[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04, 0x10};
    static const BYTE kMd4[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                0x86, 0xf7, 0x0d, 0x02, 0x04, 0x05, 0x00, 0x04, 0x10};
    static const BYTE kMd5[] = {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04, 0x10};
    static const BYTE kSha1[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e,
                                 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14};
    static const BYTE kSha256[] = {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                   0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00, 0x04, 0x20};
    static const BYTE kSha384[] = {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                   0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00, 0x04, 0x30};
    static const BYTE kSha512[] = {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01,
                                   0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00, 0x04, 0x40};
    switch (algorithm) {
    case CALG_MD2:
        return kMd2;
    case CALG_MD4:
        return kMd4;
    case CALG_MD5:
        return kMd5;
    case CALG_SHA1:
        return kSha1;
    case CALG_SHA_256:
        return kSha256;
    case CALG_SHA_384:
        return kSha384;
    case CALG_SHA_512:
        return kSha512;
    default:
        return {};
    }
}

} // namespace kz::capi
