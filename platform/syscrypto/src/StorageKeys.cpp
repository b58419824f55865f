#include "StorageKeys.h"

#include "LibraryContext.h"
#include "Text.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace kz::cng::ksp {
namespace {

constexpr std::array kKeyAlgorithms{
    KeyAlgorithm{u"RSA", Family::Rsa, true, 0, nullptr},
    KeyAlgorithm{u"ECDSA_P256", Family::Ec, true, 256, nullptr},
    KeyAlgorithm{u"ECDSA_P384", Family::Ec, true, 384, nullptr},
    KeyAlgorithm{u"ECDSA_P521", Family::Ec, true, 521, nullptr},
    KeyAlgorithm{u"ECDH_P256", Family::Ec, false, 256, nullptr},
    KeyAlgorithm{u"ECDH_P384", Family::Ec, false, 384, nullptr},
    KeyAlgorithm{u"ECDH_P521", Family::Ec, false, 521, nullptr},
    KeyAlgorithm{u"ECDSA", Family::Ec, true, 0, nullptr},
    KeyAlgorithm{u"ECDH", Family::Ec, false, 0, nullptr},
    KeyAlgorithm{u"PBKDF2", Family::Kdf, false, 0, "SHA1"},
    KeyAlgorithm{u"CAPI_KDF", Family::Kdf, false, 0, "SHA1"},
    // Later rows keep the numbers that opaque blobs and stored keys carry for the earlier ones.
    KeyAlgorithm{u"DH", Family::Dh, false, 0, nullptr},
    KeyAlgorithm{u"DSA", Family::Dsa, true, 0, nullptr},
};

constexpr ULONG kDefaultRsaBits = 2048;
constexpr ULONG kDefaultSecretBits = 256;
constexpr ULONG kRsaPublicMagic = 0x31415352;      // "RSA1"
constexpr ULONG kRsaPrivateMagic = 0x32415352;     // "RSA2"
constexpr ULONG kRsaFullPrivateMagic = 0x33415352; // "RSA3"
constexpr uint8_t kCapiPublicBlob = 6;
constexpr uint8_t kCapiPrivateBlob = 7;
constexpr uint8_t kCapiBlobVersion = 2;
constexpr ULONG kCalgRsaKeyExchange = 0xA400;
constexpr uint8_t kSerializedPrivate = 1;
constexpr uint8_t kSerializedPublic = 2;
constexpr uint8_t kSerializedSecret = 3;

[[noreturn]] void Fail(SECURITY_STATUS status)
{
    throw Failure{status};
}

void Require(bool condition, SECURITY_STATUS status)
{
    if (!condition) Fail(status);
}

OSSL_LIB_CTX* Lib()
{
    return LibraryContext::Instance().OpenSsl();
}

struct BnFree
{
    void operator()(BIGNUM* bn) const { BN_clear_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

struct CtxFree
{
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

const char* CurveName(ULONG bits)
{
    switch (bits) {
    case 256:
        return "P-256";
    case 384:
        return "P-384";
    case 521:
        return "P-521";
    default:
        Fail(NTE_NOT_SUPPORTED);
    }
}

ULONG CoordinateSize(ULONG curveBits)
{
    return (curveBits + 7) / 8;
}

// ---- little helpers over byte spans

ULONG ReadUlong(std::span<const uint8_t> data, std::size_t at)
{
    Require(at + 4 <= data.size(), NTE_BAD_DATA);
    return static_cast<ULONG>(data[at]) | static_cast<ULONG>(data[at + 1]) << 8 |
           static_cast<ULONG>(data[at + 2]) << 16 | static_cast<ULONG>(data[at + 3]) << 24;
}

void AppendUlong(Bytes& out, ULONG value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

/// Reads blob fields one after another, refusing to run past the end.
class FieldReader
{
public:
    explicit FieldReader(std::span<const uint8_t> data, std::size_t at = 0) : data_(data), at_(at) {}
    Bn BigEndian(std::size_t size)
    {
        return Bn(BN_bin2bn(Take(size).data(), static_cast<int>(size), nullptr));
    }
    Bn LittleEndian(std::size_t size)
    {
        return Bn(BN_lebin2bn(Take(size).data(), static_cast<int>(size), nullptr));
    }
    std::span<const uint8_t> Take(std::size_t size)
    {
        Require(size <= data_.size() - std::min(at_, data_.size()) && at_ <= data_.size(), NTE_BAD_DATA);
        std::span<const uint8_t> part = data_.subspan(at_, size);
        at_ += size;
        return part;
    }

private:
    std::span<const uint8_t> data_;
    std::size_t at_;
};

void AppendBigEndian(Bytes& out, const BIGNUM* bn, std::size_t size)
{
    const std::size_t at = out.size();
    out.resize(at + size);
    Require(BN_bn2binpad(bn, out.data() + at, static_cast<int>(size)) >= 0, NTE_BAD_DATA);
}

void AppendLittleEndian(Bytes& out, const BIGNUM* bn, std::size_t size)
{
    const std::size_t at = out.size();
    out.resize(at + size);
    Require(BN_bn2lebinpad(bn, out.data() + at, static_cast<int>(size)) >= 0, NTE_BAD_DATA);
}

Bn GetBn(EVP_PKEY* pkey, const char* name)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(pkey, name, &bn) != 1) return nullptr;
    return Bn(bn);
}

// ---- RSA

struct RsaParts
{
    Bn n, e, d, p, q, dp, dq, qinv;
};

/// Completes the private parts that a blob without them leaves out.
void CompleteRsa(RsaParts& parts)
{
    struct CtxDel
    {
        void operator()(BN_CTX* c) const { BN_CTX_free(c); }
    };
    std::unique_ptr<BN_CTX, CtxDel> ctx(BN_CTX_secure_new());
    Bn p1(BN_dup(parts.p.get())), q1(BN_dup(parts.q.get())), phi(BN_new());
    Require(ctx && p1 && q1 && phi, NTE_NO_MEMORY);
    BN_sub_word(p1.get(), 1);
    BN_sub_word(q1.get(), 1);
    BN_mul(phi.get(), p1.get(), q1.get(), ctx.get());
    if (!parts.d) parts.d.reset(BN_mod_inverse(nullptr, parts.e.get(), phi.get(), ctx.get()));
    Require(parts.d != nullptr, NTE_BAD_DATA);
    parts.dp.reset(BN_new());
    parts.dq.reset(BN_new());
    BN_mod(parts.dp.get(), parts.d.get(), p1.get(), ctx.get());
    BN_mod(parts.dq.get(), parts.d.get(), q1.get(), ctx.get());
    parts.qinv.reset(BN_mod_inverse(nullptr, parts.q.get(), parts.p.get(), ctx.get()));
    Require(parts.qinv != nullptr, NTE_BAD_DATA);
}

struct BuilderFree
{
    void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
using Builder = std::unique_ptr<OSSL_PARAM_BLD, BuilderFree>;

Builder NewBuilder()
{
    Builder b(OSSL_PARAM_BLD_new());
    Require(b != nullptr, NTE_NO_MEMORY);
    return b;
}

Pkey BuildPkey(const char* type, Builder builder, bool withPrivate)
{
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(builder.get());
    builder.reset();
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(Lib(), type, nullptr));
    EVP_PKEY* pkey = nullptr;
    const bool made = params != nullptr && ctx && EVP_PKEY_fromdata_init(ctx.get()) == 1 &&
                      EVP_PKEY_fromdata(ctx.get(), &pkey,
                                        withPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params) == 1;
    OSSL_PARAM_free(params);
    Require(made, NTE_BAD_DATA);
    return Pkey(pkey);
}

Pkey RsaFromParts(RsaParts& parts)
{
    Require(parts.n && parts.e && !BN_is_zero(parts.n.get()), NTE_BAD_DATA);
    const bool withPrivate = parts.p != nullptr;
    if (withPrivate && (!parts.dp || !parts.dq || !parts.qinv || !parts.d)) CompleteRsa(parts);
    Builder builder = NewBuilder();
    OSSL_PARAM_BLD* b = builder.get();
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_N, parts.n.get());
    OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_E, parts.e.get());
    if (withPrivate) {
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_D, parts.d.get());
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_FACTOR1, parts.p.get());
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_FACTOR2, parts.q.get());
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_EXPONENT1, parts.dp.get());
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_EXPONENT2, parts.dq.get());
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, parts.qinv.get());
    }
    return BuildPkey("RSA", std::move(builder), withPrivate);
}

// BCRYPT_RSAKEY_BLOB: magic, bits, then the sizes of exponent, modulus, prime 1 and prime 2; big-endian.
Pkey RsaFromCngBlob(std::span<const uint8_t> blob, ULONG wantedMagic)
{
    const ULONG magic = ReadUlong(blob, 0);
    Require(magic == wantedMagic, NTE_BAD_DATA);
    const ULONG cbExp = ReadUlong(blob, 8), cbMod = ReadUlong(blob, 12);
    const ULONG cbP = ReadUlong(blob, 16), cbQ = ReadUlong(blob, 20);
    FieldReader r(blob, 24);
    RsaParts parts;
    parts.e = r.BigEndian(cbExp);
    parts.n = r.BigEndian(cbMod);
    if (magic != kRsaPublicMagic) {
        parts.p = r.BigEndian(cbP);
        parts.q = r.BigEndian(cbQ);
    }
    if (magic == kRsaFullPrivateMagic) {
        parts.dp = r.BigEndian(cbP);
        parts.dq = r.BigEndian(cbQ);
        parts.qinv = r.BigEndian(cbP);
        parts.d = r.BigEndian(cbMod);
    }
    return RsaFromParts(parts);
}

// CryptoAPI blobs: an 8-byte BLOBHEADER, then magic, bits and a 4-byte exponent; little-endian numbers.
Pkey RsaFromCapiBlob(std::span<const uint8_t> blob, bool wantPrivate)
{
    Require(blob.size() >= 20, NTE_BAD_DATA);
    Require(blob[0] == (wantPrivate ? kCapiPrivateBlob : kCapiPublicBlob), NTE_BAD_TYPE);
    Require(ReadUlong(blob, 8) == (wantPrivate ? kRsaPrivateMagic : kRsaPublicMagic), NTE_BAD_DATA);
    const ULONG bits = ReadUlong(blob, 12);
    Require(bits >= 256 && bits % 16 == 0, NTE_BAD_DATA);
    RsaParts parts;
    parts.e.reset(BN_new());
    BN_set_word(parts.e.get(), ReadUlong(blob, 16));
    FieldReader r(blob, 20);
    parts.n = r.LittleEndian(bits / 8);
    if (wantPrivate) {
        parts.p = r.LittleEndian(bits / 16);
        parts.q = r.LittleEndian(bits / 16);
        parts.dp = r.LittleEndian(bits / 16);
        parts.dq = r.LittleEndian(bits / 16);
        parts.qinv = r.LittleEndian(bits / 16);
        parts.d = r.LittleEndian(bits / 8);
    }
    return RsaFromParts(parts);
}

RsaParts RsaPartsOf(EVP_PKEY* pkey)
{
    RsaParts parts;
    parts.n = GetBn(pkey, OSSL_PKEY_PARAM_RSA_N);
    parts.e = GetBn(pkey, OSSL_PKEY_PARAM_RSA_E);
    parts.d = GetBn(pkey, OSSL_PKEY_PARAM_RSA_D);
    parts.p = GetBn(pkey, OSSL_PKEY_PARAM_RSA_FACTOR1);
    parts.q = GetBn(pkey, OSSL_PKEY_PARAM_RSA_FACTOR2);
    parts.dp = GetBn(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT1);
    parts.dq = GetBn(pkey, OSSL_PKEY_PARAM_RSA_EXPONENT2);
    parts.qinv = GetBn(pkey, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    Require(parts.n && parts.e, NTE_BAD_KEY_STATE);
    return parts;
}

Bytes RsaToCngBlob(EVP_PKEY* pkey, ULONG magic)
{
    RsaParts k = RsaPartsOf(pkey);
    const ULONG bits = static_cast<ULONG>(BN_num_bits(k.n.get()));
    const ULONG cbExp = static_cast<ULONG>(BN_num_bytes(k.e.get())), cbMod = (bits + 7) / 8;
    const bool withPrivate = magic != kRsaPublicMagic;
    Require(!withPrivate || (k.p && k.q && k.d), NTE_BAD_KEY_STATE);
    const ULONG cbP = withPrivate ? static_cast<ULONG>(BN_num_bytes(k.p.get())) : 0;
    const ULONG cbQ = withPrivate ? static_cast<ULONG>(BN_num_bytes(k.q.get())) : 0;
    Bytes out;
    for (ULONG v : {magic, bits, cbExp, cbMod, cbP, cbQ})
        AppendUlong(out, v);
    AppendBigEndian(out, k.e.get(), cbExp);
    AppendBigEndian(out, k.n.get(), cbMod);
    if (withPrivate) {
        AppendBigEndian(out, k.p.get(), cbP);
        AppendBigEndian(out, k.q.get(), cbQ);
    }
    if (magic == kRsaFullPrivateMagic) {
        AppendBigEndian(out, k.dp.get(), cbP);
        AppendBigEndian(out, k.dq.get(), cbQ);
        AppendBigEndian(out, k.qinv.get(), cbP);
        AppendBigEndian(out, k.d.get(), cbMod);
    }
    return out;
}

Bytes RsaToCapiBlob(EVP_PKEY* pkey, bool withPrivate)
{
    RsaParts k = RsaPartsOf(pkey);
    const ULONG bits = static_cast<ULONG>(BN_num_bits(k.n.get()));
    Require(BN_num_bits(k.e.get()) <= 32 && bits % 16 == 0, NTE_NOT_SUPPORTED);
    Require(!withPrivate || (k.p && k.d && k.dp && k.dq && k.qinv), NTE_BAD_KEY_STATE);
    Bytes out{withPrivate ? kCapiPrivateBlob : kCapiPublicBlob, kCapiBlobVersion, 0, 0};
    AppendUlong(out, kCalgRsaKeyExchange);
    AppendUlong(out, withPrivate ? kRsaPrivateMagic : kRsaPublicMagic);
    AppendUlong(out, bits);
    AppendUlong(out, static_cast<ULONG>(BN_get_word(k.e.get())));
    AppendLittleEndian(out, k.n.get(), bits / 8);
    if (withPrivate) {
        for (const Bn* half : {&k.p, &k.q, &k.dp, &k.dq, &k.qinv})
            AppendLittleEndian(out, half->get(), bits / 16);
        AppendLittleEndian(out, k.d.get(), bits / 8);
    }
    return out;
}

// ---- elliptic curves

// BCRYPT_ECCKEY_BLOB magics: "ECK" for key agreement, "ECS" for signing, then a digit by curve and kind.
ULONG EcMagic(const KeyAlgorithm& algorithm, ULONG curveBits, bool withPrivate)
{
    const ULONG base = algorithm.signs ? 0x00534345 : 0x004B4345;
    const ULONG digit = (curveBits == 256 ? 1 : curveBits == 384 ? 3 : 5) + (withPrivate ? 1 : 0);
    return base | (static_cast<ULONG>('0' + digit) << 24);
}

/// The curve size a blob magic stands for, and whether it holds the private key; signing tells the family.
bool DecodeEcMagic(ULONG magic, ULONG& curveBits, bool& withPrivate, bool& signs)
{
    const ULONG base = magic & 0x00FFFFFF;
    if (base != 0x00534345 && base != 0x004B4345) return false;
    const int digit = static_cast<int>(magic >> 24) - '0';
    if (digit < 1 || digit > 6) return false;
    static constexpr ULONG kBits[] = {256, 384, 521};
    curveBits = kBits[(digit - 1) / 2];
    withPrivate = digit % 2 == 0;
    signs = base == 0x00534345;
    return true;
}

const KeyAlgorithm& NamedCurveAlgorithm(bool signs, ULONG curveBits)
{
    for (const KeyAlgorithm& a : kKeyAlgorithms) {
        if (a.family == Family::Ec && a.signs == signs && a.curveBits == curveBits) return a;
    }
    Fail(NTE_NOT_SUPPORTED);
}

Pkey EcFromBlob(std::span<const uint8_t> blob, ULONG curveBits, bool withPrivate)
{
    const ULONG n = ReadUlong(blob, 4);
    Require(n == CoordinateSize(curveBits), NTE_BAD_DATA);
    FieldReader r(blob, 8);
    Bytes point{4};
    std::span<const uint8_t> xy = r.Take(2 * n);
    point.insert(point.end(), xy.begin(), xy.end());
    Builder builder = NewBuilder();
    OSSL_PARAM_BLD* b = builder.get();
    OSSL_PARAM_BLD_push_utf8_string(b, OSSL_PKEY_PARAM_GROUP_NAME, CurveName(curveBits), 0);
    OSSL_PARAM_BLD_push_octet_string(b, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
    Bn d;
    if (withPrivate) {
        d = r.BigEndian(n);
        OSSL_PARAM_BLD_push_BN(b, OSSL_PKEY_PARAM_PRIV_KEY, d.get());
    }
    return BuildPkey("EC", std::move(builder), withPrivate);
}

ULONG EcCurveBits(EVP_PKEY* pkey)
{
    return static_cast<ULONG>(EVP_PKEY_get_bits(pkey));
}

Bytes EcToBlob(const KeyAlgorithm& algorithm, EVP_PKEY* pkey, bool withPrivate)
{
    const ULONG bits = EcCurveBits(pkey), n = CoordinateSize(bits);
    uint8_t point[1 + 2 * 66];
    std::size_t pointSize = 0;
    Require(EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &pointSize) ==
                    1 &&
                pointSize == 1 + 2 * n && point[0] == 4,
            NTE_BAD_KEY_STATE);
    Bytes out;
    AppendUlong(out, EcMagic(algorithm, bits, withPrivate));
    AppendUlong(out, n);
    out.insert(out.end(), point + 1, point + pointSize);
    if (withPrivate) {
        Bn d = GetBn(pkey, OSSL_PKEY_PARAM_PRIV_KEY);
        Require(d != nullptr, NTE_BAD_KEY_STATE);
        AppendBigEndian(out, d.get(), n);
    }
    return out;
}

// ---- signatures

struct DigestInfoPrefix
{
    std::u16string_view hash;
    std::array<uint8_t, 19> prefix;
    std::size_t prefixSize;
    std::size_t digestSize;
};

// The DER head of a PKCS #1 DigestInfo for each hash, up to the digest's OCTET STRING length.
constexpr DigestInfoPrefix kDigestInfos[] = {
    {u"MD2",
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x02, 0x05, 0x00, 0x04,
      0x10},
     18,
     16},
    {u"MD4",
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x04, 0x05, 0x00, 0x04,
      0x10},
     18,
     16},
    {u"MD5",
     {0x30, 0x20, 0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48, 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00, 0x04,
      0x10},
     18,
     16},
    {u"SHA1",
     {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2b, 0x0e, 0x03, 0x02, 0x1a, 0x05, 0x00, 0x04, 0x14},
     15,
     20},
    {u"SHA256",
     {0x30, 0x31, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01, 0x05, 0x00,
      0x04, 0x20},
     19,
     32},
    {u"SHA384",
     {0x30, 0x41, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02, 0x05, 0x00,
      0x04, 0x30},
     19,
     48},
    {u"SHA512",
     {0x30, 0x51, 0x30, 0x0d, 0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03, 0x05, 0x00,
      0x04, 0x40},
     19,
     64},
};

/// What an RSA key signs for PKCS #1: the DigestInfo of the hash, or the bare bytes when no hash is named.
Bytes Pkcs1Input(std::span<const uint8_t> hash, const char16_t* hashName)
{
    if (hashName == nullptr) return Bytes(hash.begin(), hash.end());
    for (const DigestInfoPrefix& d : kDigestInfos) {
        if (!SameName(hashName, d.hash)) continue;
        Require(hash.size() == d.digestSize, NTE_INVALID_PARAMETER);
        Bytes in(d.prefix.begin(), d.prefix.begin() + static_cast<std::ptrdiff_t>(d.prefixSize));
        in.insert(in.end(), hash.begin(), hash.end());
        return in;
    }
    Fail(NTE_NOT_SUPPORTED);
}

const char* EngineDigestName(const char16_t* hashName)
{
    static constexpr std::pair<std::u16string_view, const char*> kNames[] = {
        {u"SHA1", "SHA1"},       {u"SHA256", "SHA2-256"}, {u"SHA384", "SHA2-384"},
        {u"SHA512", "SHA2-512"}, {u"MD5", "MD5"},
    };
    Require(hashName != nullptr, NTE_INVALID_PARAMETER);
    for (const auto& [name, engine] : kNames) {
        if (SameName(hashName, name)) return engine;
    }
    Fail(NTE_NOT_SUPPORTED);
}

struct MdFree
{
    void operator()(EVP_MD* md) const { EVP_MD_free(md); }
};
using Md = std::unique_ptr<EVP_MD, MdFree>;

Md FetchDigest(const char* name)
{
    Md md(EVP_MD_fetch(Lib(), name, nullptr));
    Require(md != nullptr, NTE_NOT_SUPPORTED);
    return md;
}

/// Sets the padding of an RSA signing or verifying context; `input` becomes what the engine works on.
void PrepareRsa(EVP_PKEY_CTX* ctx, std::span<const uint8_t> hash, const void* paddingInfo, DWORD flags,
                Bytes& input, Md& md)
{
    if ((flags & BCRYPT_PAD_PSS) != 0) {
        Require(paddingInfo != nullptr, NTE_INVALID_PARAMETER);
        const auto* pss = static_cast<const BCRYPT_PSS_PADDING_INFO*>(paddingInfo);
        md = FetchDigest(EngineDigestName(pss->pszAlgId));
        Require(hash.size() == static_cast<std::size_t>(EVP_MD_get_size(md.get())), NTE_INVALID_PARAMETER);
        Require(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) == 1 &&
                    EVP_PKEY_CTX_set_signature_md(ctx, md.get()) == 1 &&
                    EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, static_cast<int>(pss->cbSalt)) == 1,
                NTE_INVALID_PARAMETER);
        input.assign(hash.begin(), hash.end());
    } else if ((flags & BCRYPT_PAD_PKCS1) != 0) {
        const char16_t* hashName = paddingInfo != nullptr
                                       ? static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(paddingInfo)->pszAlgId
                                       : nullptr;
        input = Pkcs1Input(hash, hashName);
        Require(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1, NTE_INVALID_PARAMETER);
    } else {
        Require((flags & BCRYPT_PAD_NONE) != 0, NTE_INVALID_PARAMETER);
        input.assign(hash.begin(), hash.end());
        Require(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING) == 1, NTE_INVALID_PARAMETER);
    }
}

Bytes EcSignatureToPlain(const Bytes& der, ULONG n)
{
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    Require(sig != nullptr, NTE_INTERNAL_ERROR);
    Bytes out;
    AppendBigEndian(out, ECDSA_SIG_get0_r(sig), n);
    AppendBigEndian(out, ECDSA_SIG_get0_s(sig), n);
    ECDSA_SIG_free(sig);
    return out;
}

/// The DER form of an r || s signature, or empty when its size does not fit the curve.
Bytes EcSignatureToDer(std::span<const uint8_t> plain, ULONG n)
{
    if (plain.size() != 2 * static_cast<std::size_t>(n)) return {};
    ECDSA_SIG* sig = ECDSA_SIG_new();
    Require(sig != nullptr, NTE_NO_MEMORY);
    ECDSA_SIG_set0(sig, BN_bin2bn(plain.data(), static_cast<int>(n), nullptr),
                   BN_bin2bn(plain.data() + n, static_cast<int>(n), nullptr));
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    Require(size > 0, NTE_NO_MEMORY);
    Bytes out(der, der + size);
    OPENSSL_free(der);
    return out;
}

// ---- key derivation

struct KdfParameters
{
    const char16_t* hash = nullptr;
    std::span<const uint8_t> salt;
    uint64_t iterations = 0;
};

KdfParameters ReadKdfParameters(const NCryptBufferDesc* list)
{
    KdfParameters k;
    if (list == nullptr) return k;
    Require(list->cBuffers == 0 || list->pBuffers != nullptr, NTE_INVALID_PARAMETER);
    for (ULONG i = 0; i < list->cBuffers; ++i) {
        const NCryptBuffer& b = list->pBuffers[i];
        Require(b.cbBuffer == 0 || b.pvBuffer != nullptr, NTE_INVALID_PARAMETER);
        const auto* data = static_cast<const uint8_t*>(b.pvBuffer);
        if (b.BufferType == KDF_HASH_ALGORITHM) {
            const auto* name = static_cast<const char16_t*>(b.pvBuffer);
            Require(b.cbBuffer >= 2 && b.cbBuffer % 2 == 0 && name[b.cbBuffer / 2 - 1] == 0,
                    NTE_INVALID_PARAMETER);
            k.hash = name;
        } else if (b.BufferType == KDF_SALT) {
            k.salt = std::span<const uint8_t>(data, b.cbBuffer);
        } else if (b.BufferType == KDF_ITERATION_COUNT) {
            Require(b.cbBuffer == 8, NTE_INVALID_PARAMETER);
            std::memcpy(&k.iterations, data, 8);
        }
    }
    return k;
}

Bytes Digest(const EVP_MD* md, std::span<const uint8_t> a, std::span<const uint8_t> b = {})
{
    Bytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned size = 0;
    const bool ok = ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1 &&
                    EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
                    EVP_DigestUpdate(ctx, b.data(), b.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, out.data(), &size) == 1;
    EVP_MD_CTX_free(ctx);
    Require(ok, NTE_INTERNAL_ERROR);
    return out;
}

// The CryptoAPI derivation: the hash of the secret, stretched by the two padded hashes when more is asked.
Bytes CapiDerive(const EVP_MD* md, const Bytes& secret, std::size_t size)
{
    Bytes h = Digest(md, secret);
    if (size <= h.size()) return Bytes(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(size));
    Require(size <= 2 * h.size(), NTE_INVALID_PARAMETER);
    Bytes inner(64, 0x36), outer(64, 0x5C);
    for (std::size_t i = 0; i < h.size() && i < 64; ++i) {
        inner[i] ^= h[i];
        outer[i] ^= h[i];
    }
    Bytes out = Digest(md, inner);
    Bytes second = Digest(md, outer);
    out.insert(out.end(), second.begin(), second.end());
    out.resize(size);
    return out;
}

} // namespace

void PkeyFree::operator()(EVP_PKEY* key) const
{
    EVP_PKEY_free(key);
}

const KeyAlgorithm* FindKeyAlgorithm(const char16_t* name)
{
    if (name == nullptr) return nullptr;
    for (const KeyAlgorithm& a : kKeyAlgorithms) {
        if (SameName(name, a.name)) return &a;
    }
    return nullptr;
}

const KeyAlgorithm* FindKeyAlgorithm(std::u16string_view name)
{
    const std::u16string terminated(name);
    return FindKeyAlgorithm(terminated.c_str());
}

Bytes RandomBytes(std::size_t size)
{
    Bytes out(size);
    Require(RAND_bytes_ex(Lib(), out.data(), out.size(), 0) == 1, NTE_FAIL);
    return out;
}

static bool IsPair(const KeyAlgorithm& a)
{
    return a.family == Family::Dh || a.family == Family::Dsa;
}

/// The blob types of a DH or DSA pair: the primitive layer's and the CryptoAPI ones.
static bool IsPairBlob(const KeyAlgorithm& a, std::u16string_view type)
{
    const std::u16string name(a.name);
    return type == name + u"PUBLICBLOB" || type == name + u"PRIVATEBLOB" ||
           type == u"CAPI" + name + u"PUBLICBLOB" || type == u"CAPI" + name + u"PRIVATEBLOB";
}

static ULONG DsaGroupOrderBytes(EVP_PKEY* pkey)
{
    BIGNUM* q = nullptr;
    Require(EVP_PKEY_get_bn_param(pkey, "q", &q) == 1, NTE_INTERNAL_ERROR);
    const int bytes = BN_num_bytes(q);
    BN_free(q);
    return static_cast<ULONG>(bytes);
}

KeyMaterial::KeyMaterial(const KeyAlgorithm& algorithm, Pkey pkey, bool hasPrivate)
    : algorithm_(&algorithm), pkey_(pkey.release(), PkeyFree()), hasPrivate_(hasPrivate),
      bits_(static_cast<ULONG>(EVP_PKEY_get_bits(pkey_.get())))
{
}

KeyMaterial::KeyMaterial(const KeyAlgorithm& algorithm, Bytes secret)
    : algorithm_(&algorithm), secret_(std::make_shared<const Bytes>(std::move(secret))), hasPrivate_(true),
      bits_(static_cast<ULONG>(secret_->size() * 8))
{
}

KeyMaterial KeyMaterial::Generate(const KeyAlgorithm& algorithm, ULONG bits)
{
    if (algorithm.family == Family::Kdf)
        return KeyMaterial(algorithm, RandomBytes((bits ? bits : kDefaultSecretBits) / 8));
    if (IsPair(algorithm)) return KeyMaterial(algorithm, GeneratePair(algorithm.name, bits), true);
    const bool rsa = algorithm.family == Family::Rsa;
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(Lib(), rsa ? "RSA" : "EC", nullptr));
    Require(ctx && EVP_PKEY_keygen_init(ctx.get()) == 1, NTE_FAIL);
    if (rsa) {
        const ULONG size = bits != 0 ? bits : kDefaultRsaBits;
        Require(size >= 512 && size <= 16384 && size % 64 == 0, NTE_INVALID_PARAMETER);
        Require(EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(size)) == 1,
                NTE_INVALID_PARAMETER);
    } else {
        const ULONG curve = algorithm.curveBits != 0 ? algorithm.curveBits : bits;
        Require(EVP_PKEY_CTX_set_group_name(ctx.get(), CurveName(curve)) == 1, NTE_NOT_SUPPORTED);
    }
    EVP_PKEY* pkey = nullptr;
    Require(EVP_PKEY_generate(ctx.get(), &pkey) == 1, NTE_FAIL);
    return KeyMaterial(algorithm, Pkey(pkey), true);
}

bool KeyMaterial::IsPrivateBlob(std::u16string_view blobType)
{
    return blobType.find(u"PRIVATE") != std::u16string_view::npos || blobType == u"OpaqueKeyBlob" ||
           blobType == u"OpaqueTransport";
}

KeyMaterial KeyMaterial::FromBlob(std::u16string_view type, std::span<const uint8_t> blob,
                                  const KeyAlgorithm* algorithm)
{
    const KeyAlgorithm& rsa = kKeyAlgorithms[0];
    if (type == u"RSAPUBLICBLOB") return KeyMaterial(rsa, RsaFromCngBlob(blob, kRsaPublicMagic), false);
    if (type == u"RSAPRIVATEBLOB") return KeyMaterial(rsa, RsaFromCngBlob(blob, kRsaPrivateMagic), true);
    if (type == u"RSAFULLPRIVATEBLOB")
        return KeyMaterial(rsa, RsaFromCngBlob(blob, kRsaFullPrivateMagic), true);
    if (type == u"CAPIPUBLICBLOB") return KeyMaterial(rsa, RsaFromCapiBlob(blob, false), false);
    if (type == u"CAPIPRIVATEBLOB") return KeyMaterial(rsa, RsaFromCapiBlob(blob, true), true);
    if (type == u"ECCPUBLICBLOB" || type == u"ECCPRIVATEBLOB") {
        ULONG curveBits = 0;
        bool withPrivate = false, signs = false;
        Require(DecodeEcMagic(ReadUlong(blob, 0), curveBits, withPrivate, signs), NTE_BAD_DATA);
        Require(withPrivate == (type == u"ECCPRIVATEBLOB"), NTE_BAD_DATA);
        const KeyAlgorithm* chosen = algorithm;
        if (chosen == nullptr || chosen->family != Family::Ec || chosen->curveBits != curveBits)
            chosen = &NamedCurveAlgorithm(signs, curveBits);
        return KeyMaterial(*chosen, EcFromBlob(blob, curveBits, withPrivate), withPrivate);
    }
    for (const KeyAlgorithm& a : kKeyAlgorithms) {
        if (!IsPair(a) || !IsPairBlob(a, type)) continue;
        bool withPrivate = false;
        Pkey pkey = PairFromBlob(a.name, type, blob, withPrivate);
        return KeyMaterial(a, std::move(pkey), withPrivate);
    }
    if (type == u"OpaqueKeyBlob" || type == u"OpaqueTransport") {
        // This provider's own form: the algorithm's row, then what the store itself keeps.
        Require(!blob.empty() && blob[0] < kKeyAlgorithms.size(), NTE_BAD_DATA);
        return Deserialize(kKeyAlgorithms[blob[0]], blob.subspan(1));
    }
    if (type == u"PKCS8_PRIVATEKEY") {
        const unsigned char* p = blob.data();
        EVP_PKEY* pkey = d2i_AutoPrivateKey_ex(nullptr, &p, static_cast<long>(blob.size()), Lib(), nullptr);
        Require(pkey != nullptr, NTE_BAD_DATA);
        Pkey owned(pkey);
        if (EVP_PKEY_is_a(pkey, "RSA")) return KeyMaterial(rsa, std::move(owned), true);
        Require(EVP_PKEY_is_a(pkey, "EC"), NTE_NOT_SUPPORTED);
        const bool signs = algorithm == nullptr || algorithm->signs;
        return KeyMaterial(NamedCurveAlgorithm(signs, EcCurveBits(pkey)), std::move(owned), true);
    }
    Fail(NTE_NOT_SUPPORTED);
}

Bytes KeyMaterial::ToBlob(std::u16string_view type) const
{
    Require(!IsPrivateBlob(type) || hasPrivate_, NTE_BAD_KEY_STATE);
    if (pkey_ == nullptr) {
        Require(type == u"OpaqueKeyBlob", NTE_NOT_SUPPORTED);
    }
    EVP_PKEY* k = pkey_.get();
    if (k != nullptr && algorithm_->family == Family::Rsa) {
        if (type == u"RSAPUBLICBLOB") return RsaToCngBlob(k, kRsaPublicMagic);
        if (type == u"RSAPRIVATEBLOB") return RsaToCngBlob(k, kRsaPrivateMagic);
        if (type == u"RSAFULLPRIVATEBLOB") return RsaToCngBlob(k, kRsaFullPrivateMagic);
        if (type == u"CAPIPUBLICBLOB") return RsaToCapiBlob(k, false);
        if (type == u"CAPIPRIVATEBLOB") return RsaToCapiBlob(k, true);
    } else if (k != nullptr && IsPair(*algorithm_)) {
        if (IsPairBlob(*algorithm_, type)) return PairToBlob(algorithm_->name, k, hasPrivate_, type);
    } else if (k != nullptr) {
        if (type == u"ECCPUBLICBLOB") return EcToBlob(*algorithm_, k, false);
        if (type == u"ECCPRIVATEBLOB") return EcToBlob(*algorithm_, k, true);
    }
    if (type == u"PKCS8_PRIVATEKEY" && k != nullptr) {
        PKCS8_PRIV_KEY_INFO* p8 = EVP_PKEY2PKCS8(k);
        unsigned char* der = nullptr;
        const int size = p8 != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(p8, &der) : 0;
        PKCS8_PRIV_KEY_INFO_free(p8);
        Require(size > 0, NTE_NOT_SUPPORTED);
        Bytes out(der, der + size);
        OPENSSL_clear_free(der, static_cast<std::size_t>(size));
        return out;
    }
    if (type == u"OpaqueKeyBlob") {
        Bytes out{static_cast<uint8_t>(algorithm_ - kKeyAlgorithms.data())};
        Bytes body = Serialize();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
    Fail(NTE_NOT_SUPPORTED);
}

Bytes KeyMaterial::Serialize() const
{
    if (secret_ != nullptr) {
        Bytes out{kSerializedSecret};
        out.insert(out.end(), secret_->begin(), secret_->end());
        return out;
    }
    unsigned char* der = nullptr;
    const int size = hasPrivate_ ? i2d_PrivateKey(pkey_.get(), &der) : i2d_PUBKEY(pkey_.get(), &der);
    Require(size > 0, NTE_INTERNAL_ERROR);
    Bytes out{hasPrivate_ ? kSerializedPrivate : kSerializedPublic};
    out.insert(out.end(), der, der + size);
    OPENSSL_clear_free(der, static_cast<std::size_t>(size));
    return out;
}

KeyMaterial KeyMaterial::Deserialize(const KeyAlgorithm& algorithm, std::span<const uint8_t> data)
{
    Require(!data.empty(), NTE_BAD_DATA);
    std::span<const uint8_t> body = data.subspan(1);
    if (data[0] == kSerializedSecret) return KeyMaterial(algorithm, Bytes(body.begin(), body.end()));
    const unsigned char* p = body.data();
    EVP_PKEY* pkey = data[0] == kSerializedPrivate
                         ? d2i_AutoPrivateKey_ex(nullptr, &p, static_cast<long>(body.size()), Lib(), nullptr)
                         : d2i_PUBKEY_ex(nullptr, &p, static_cast<long>(body.size()), Lib(), nullptr);
    Require(pkey != nullptr, NTE_BAD_DATA);
    return KeyMaterial(algorithm, Pkey(pkey), data[0] == kSerializedPrivate);
}

ULONG KeyMaterial::SignatureSize() const
{
    Require(algorithm_->signs && pkey_ != nullptr, NTE_NOT_SUPPORTED);
    if (algorithm_->family == Family::Rsa) return static_cast<ULONG>(EVP_PKEY_get_size(pkey_.get()));
    if (algorithm_->family == Family::Dsa) return 2 * DsaGroupOrderBytes(pkey_.get());
    return 2 * CoordinateSize(EcCurveBits(pkey_.get()));
}

Bytes KeyMaterial::Sign(std::span<const uint8_t> hash, const void* paddingInfo, DWORD flags) const
{
    Require(hasPrivate_, NTE_BAD_KEY_STATE);
    const ULONG size = SignatureSize();
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(Lib(), pkey_.get(), nullptr));
    Require(ctx && EVP_PKEY_sign_init(ctx.get()) == 1, NTE_INTERNAL_ERROR);
    Bytes input(hash.begin(), hash.end());
    Md md;
    // Padding information only means something to RSA keys; elliptic-curve keys ignore it.
    if (algorithm_->family == Family::Rsa) PrepareRsa(ctx.get(), hash, paddingInfo, flags, input, md);
    std::size_t outSize = 0;
    Require(EVP_PKEY_sign(ctx.get(), nullptr, &outSize, input.data(), input.size()) == 1,
            NTE_INVALID_PARAMETER);
    Bytes out(outSize);
    Require(EVP_PKEY_sign(ctx.get(), out.data(), &outSize, input.data(), input.size()) == 1,
            NTE_INVALID_PARAMETER);
    out.resize(outSize);
    // DSA and ECDSA signatures are r then s, each of the group order's width.
    if (algorithm_->family != Family::Rsa) return EcSignatureToPlain(out, size / 2);
    return out;
}

bool KeyMaterial::Verify(std::span<const uint8_t> hash, std::span<const uint8_t> signature,
                         const void* paddingInfo, DWORD flags) const
{
    const ULONG size = SignatureSize();
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(Lib(), pkey_.get(), nullptr));
    Require(ctx && EVP_PKEY_verify_init(ctx.get()) == 1, NTE_INTERNAL_ERROR);
    Bytes input(hash.begin(), hash.end());
    Md md;
    Bytes sig(signature.begin(), signature.end());
    if (algorithm_->family == Family::Rsa) {
        PrepareRsa(ctx.get(), hash, paddingInfo, flags, input, md);
    } else {
        sig = EcSignatureToDer(signature, size / 2);
        if (sig.empty()) return false;
    }
    return EVP_PKEY_verify(ctx.get(), sig.data(), sig.size(), input.data(), input.size()) == 1;
}

Bytes KeyMaterial::Derive(const NCryptBufferDesc* parameters, std::size_t size) const
{
    Require(secret_ != nullptr, NTE_NOT_SUPPORTED);
    const KdfParameters k = ReadKdfParameters(parameters);
    Md md = FetchDigest(k.hash != nullptr ? EngineDigestName(k.hash) : algorithm_->digest);
    if (size == 0) size = static_cast<std::size_t>(EVP_MD_get_size(md.get()));
    if (algorithm_->name == u"CAPI_KDF") return CapiDerive(md.get(), *secret_, size);
    Require(k.iterations > 0 && k.iterations <= 0x7FFFFFFF, NTE_INVALID_PARAMETER);
    Bytes out(size);
    Require(PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret_->data()),
                              static_cast<int>(secret_->size()), k.salt.data(),
                              static_cast<int>(k.salt.size()), static_cast<int>(k.iterations), md.get(),
                              static_cast<int>(size), out.data()) == 1,
            NTE_INTERNAL_ERROR);
    return out;
}

} // namespace kz::cng::ksp
