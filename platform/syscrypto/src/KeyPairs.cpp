// Key pairs: generation, import, RSA encryption and signatures. Signatures of DSA and ECDSA are r then s,
// each the width of the group order; RSA signs with PKCS #1 v1.5 (with or without a hash identifier) or PSS.

#include "BCrypt.h"
#include "Boundary.h"
#include "KeyOperations.h"
#include "LibraryContext.h"
#include "Text.h"

#include <openssl/core_names.h>
#include <openssl/dsa.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstring>
#include <map>

namespace kz::cng {
namespace {

// Lets a unique_ptr own an engine context, so the many early returns below release it without a
// free call of their own.
struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// The context takes its algorithm, and any group parameters, from `key`. The result is null when
// the engine can't make a context, so callers test it before their init call.
PkeyCtxPtr ContextFor(EVP_PKEY* key)
{
    return PkeyCtxPtr(EVP_PKEY_CTX_new_from_pkey(LibraryContext::Instance().OpenSsl(), key, nullptr));
}

// For generation from nothing, where no key exists yet to take the algorithm from.
PkeyCtxPtr ContextNamed(const char* type)
{
    return PkeyCtxPtr(EVP_PKEY_CTX_new_from_name(LibraryContext::Instance().OpenSsl(), type, nullptr));
}

// Ties a curve name accepted from callers to the engine's name and the size in bits. Several
// system names may share one engine name; such rows must agree on `bits`, since lookups by engine
// name or by length stop at the first match.
struct CurveName
{
    const char16_t* system;
    const char* engine;
    ULONG bits;
};
constexpr CurveName kCurveNames[] = {
    {u"nistP256", "P-256", 256},  {u"secP256r1", "P-256", 256}, {u"nistP384", "P-384", 384},
    {u"secP384r1", "P-384", 384}, {u"nistP521", "P-521", 521},  {u"secP521r1", "P-521", 521},
};

// Expects the engine's spelling, such as "P-256", not a system name like "nistP256". An empty or
// unknown name gives 0, which GenerateKeyPair takes as a refusal.
ULONG CurveBits(const std::string& curve)
{
    for (const CurveName& c : kCurveNames)
        if (curve == c.engine) return c.bits;
    return 0;
}

const char* CurveOfLength(ULONG bits)
{
    for (const CurveName& c : kCurveNames)
        if (c.bits == bits) return c.engine;
    return nullptr;
}

// The last step shared by all generators. `ctx` must already be initialised for key generation and
// carry its settings, because nothing is set here. Null stands for any failure.
PkeyPtr Generate(EVP_PKEY_CTX* ctx)
{
    EVP_PKEY* key = nullptr;
    if (ctx == nullptr || EVP_PKEY_generate(ctx, &key) != 1) return nullptr;
    return PkeyPtr(key);
}

// Makes a pair inside an existing group, for DSA and DH. The caller keeps ownership of
// `parameters`, which matters for DH, where the same object serves later calls too.
PkeyPtr GenerateFromParameters(EVP_PKEY* parameters)
{
    PkeyCtxPtr ctx = ContextFor(parameters);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
    return Generate(ctx.get());
}

// Works in two stages: first a fresh group of the wanted size, then a key in that group. Unlike
// the DH groups, this one isn't kept, so each DSA pair gets its own.
PkeyPtr GenerateDsa(ULONG bits)
{
    PkeyCtxPtr ctx = ContextNamed("DSA");
    if (!ctx || EVP_PKEY_paramgen_init(ctx.get()) != 1) return nullptr;
    // Up to 1024 bits the older standard with its 160-bit group; beyond, the newer one with 256 bits.
    const bool older = bits <= 1024;
    char type[16];
    std::strcpy(type, older ? "fips186_2" : "fips186_4");
    size_t qbits = older ? 160 : 256, pbits = bits;
    // The entries point at `type`, `pbits` and `qbits` rather than copying them, so those locals
    // must stay alive until the parameters have been set. A string length of 0 makes the engine
    // measure the string itself.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_FFC_TYPE, type, 0),
                           OSSL_PARAM_construct_size_t(OSSL_PKEY_PARAM_FFC_PBITS, &pbits),
                           OSSL_PARAM_construct_size_t(OSSL_PKEY_PARAM_FFC_QBITS, &qbits),
                           OSSL_PARAM_construct_end()};
    EVP_PKEY* parameters = nullptr;
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1 || EVP_PKEY_paramgen(ctx.get(), &parameters) != 1)
        return nullptr;
    // Takes ownership at once, so the group is freed whether or not the key generation that
    // follows succeeds.
    PkeyPtr owned(parameters);
    return GenerateFromParameters(owned.get());
}

/// One group per length for the whole process, so that any two pairs of one length agree. Standard groups
/// where there are some; other lengths get a safe prime made once.
EVP_PKEY* DhParameters(ULONG bits)
{
    static std::mutex mutex;
    static std::map<ULONG, EVP_PKEY*>* groups = new std::map<ULONG, EVP_PKEY*>; // kept for the process
    // Held through the generation as well as the lookup. Otherwise two threads asking for a new
    // length could each make a group, and their pairs would not agree. The cost is that a slow
    // prime search also holds up callers with other lengths.
    std::lock_guard lock(mutex);
    // The map owns what it returns; callers must not free it or wrap it in a PkeyPtr.
    if (auto found = groups->find(bits); found != groups->end()) return found->second;
    const char* named = bits == 1536   ? "modp_1536"
                        : bits == 2048 ? "ffdhe2048"
                        : bits == 3072 ? "ffdhe3072"
                        : bits == 4096 ? "ffdhe4096"
                                       : nullptr;
    PkeyCtxPtr ctx = ContextNamed("DH");
    EVP_PKEY* parameters = nullptr;
    if (ctx && EVP_PKEY_paramgen_init(ctx.get()) == 1) {
        // The type "generator" asks for a prime of `pbits` bits to go with the given generator, 2
        // here. It is used just for lengths without a named group: 2048 takes "ffdhe2048", while
        // 1024 takes this path.
        char group[16] = {}, type[16] = "generator";
        int generator = 2;
        size_t pbits = bits;
        if (named) std::strcpy(group, named);
        OSSL_PARAM byName[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
                               OSSL_PARAM_construct_end()};
        OSSL_PARAM byLength[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_FFC_TYPE, type, 0),
                                 OSSL_PARAM_construct_size_t(OSSL_PKEY_PARAM_FFC_PBITS, &pbits),
                                 OSSL_PARAM_construct_int(OSSL_PKEY_PARAM_DH_GENERATOR, &generator),
                                 OSSL_PARAM_construct_end()};
        if (EVP_PKEY_CTX_set_params(ctx.get(), named ? byName : byLength) == 1)
            EVP_PKEY_paramgen(ctx.get(), &parameters);
    }
    // A failure isn't remembered, so the next request for this length tries again.
    if (parameters != nullptr) groups->emplace(bits, parameters);
    return parameters;
}

PkeyPtr GenerateRsa(ULONG bits)
{
    PkeyCtxPtr ctx = ContextNamed("RSA");
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1)
        return nullptr;
    return Generate(ctx.get());
}

PkeyPtr GenerateEc(const std::string& curve)
{
    // ECDH and ECDSA pairs are both plain "EC" keys to the engine; what tells them apart is the
    // algorithm kept in the KeyObject.
    PkeyCtxPtr ctx = ContextNamed("EC");
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_group_name(ctx.get(), curve.c_str()) != 1)
        return nullptr;
    return Generate(ctx.get());
}

// ---- signatures

/// Width in bytes of r and of s.
std::size_t SignatureHalf(const KeyObject& key)
{
    // Rounds up to whole bytes: P-256 gives (256 + 7) / 8 = 32 and P-521 gives (521 + 7) / 8 = 66.
    // This relies on `key.curve` holding an engine name. The DSA width is read from the key's own
    // q instead, 20 bytes for a 160-bit group.
    if (key.Algorithm().engine == Engine::Ecdsa) return (CurveBits(key.curve) + 7) / 8;
    SecureBytes q;
    return KeyNumber(key.pkey.get(), OSSL_PKEY_PARAM_FFC_Q, 0, q) ? q.size() : 0;
}

/// Sets RSA signature padding on `ctx`; STATUS_SUCCESS or the status to return.
NTSTATUS SetRsaPadding(EVP_PKEY_CTX* ctx, const void* paddingInfo, ULONG flags, ULONG cbHash)
{
    // `ctx` must already be initialised for signing or verifying, as both callers do before coming
    // here. The flags decide which structure `paddingInfo` is read as, so the cast has to wait
    // until they are known.
    if (flags == BCRYPT_PAD_PKCS1) {
        const auto* info = static_cast<const BCRYPT_PKCS1_PADDING_INFO*>(paddingInfo);
        if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) != 1) return STATUS_INTERNAL_ERROR;
        // With no digest set on the context, the engine pads the caller's bytes as they are, and
        // so their length isn't checked against any hash size.
        if (info == nullptr || info->pszAlgId == nullptr) return STATUS_SUCCESS; // no hash identifier
        const EVP_MD* md = DigestNamed(info->pszAlgId);
        if (md == nullptr) return STATUS_NOT_SUPPORTED;
        // The named hash must fit the data handed in: with SHA-256, `cbHash` has to be 32.
        if (static_cast<ULONG>(EVP_MD_get_size(md)) != cbHash) return STATUS_INVALID_PARAMETER;
        return EVP_PKEY_CTX_set_signature_md(ctx, md) == 1 ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
    }
    if (flags == BCRYPT_PAD_PSS) {
        const auto* info = static_cast<const BCRYPT_PSS_PADDING_INFO*>(paddingInfo);
        if (info == nullptr || info->pszAlgId == nullptr) return STATUS_INVALID_PARAMETER;
        const EVP_MD* md = DigestNamed(info->pszAlgId);
        if (md == nullptr) return STATUS_NOT_SUPPORTED;
        if (static_cast<ULONG>(EVP_MD_get_size(md)) != cbHash) return STATUS_INVALID_PARAMETER;
        // The padding mode goes first, since the engine accepts a salt length and a mask hash just
        // for a mode that uses them. The same digest serves for the message hash and for the mask.
        if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PSS_PADDING) != 1 ||
            EVP_PKEY_CTX_set_signature_md(ctx, md) != 1 || EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, md) != 1 ||
            EVP_PKEY_CTX_set_rsa_pss_saltlen(ctx, static_cast<int>(info->cbSalt)) != 1)
            return STATUS_INVALID_PARAMETER;
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

/// r and s, each `half` bytes, from the engine's DER signature.
bool FixedWidthSignature(const KeyObject& key, const SecureBytes& der, std::size_t half, PUCHAR out)
{
    // The d2i functions advance the pointer they are given, so they get this copy. RSA keys must
    // not reach this function, as anything other than ECDSA is parsed as DSA.
    const unsigned char* p = der.data();
    const BIGNUM *r = nullptr, *s = nullptr;
    bool ok = false;
    if (key.Algorithm().engine == Engine::Ecdsa) {
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
        if (sig != nullptr) {
            ECDSA_SIG_get0(sig, &r, &s);
            // The numbers still belong to `sig` and are read before it is freed. DER drops leading
            // zeros, so each number is padded on the left to `half` bytes; one that doesn't fit
            // yields a negative result and fails the call.
            ok = BN_bn2binpad(r, out, static_cast<int>(half)) >= 0 &&
                 BN_bn2binpad(s, out + half, static_cast<int>(half)) >= 0;
        }
        ECDSA_SIG_free(sig);
    } else {
        DSA_SIG* sig = d2i_DSA_SIG(nullptr, &p, static_cast<long>(der.size()));
        if (sig != nullptr) {
            DSA_SIG_get0(sig, &r, &s);
            ok = BN_bn2binpad(r, out, static_cast<int>(half)) >= 0 &&
                 BN_bn2binpad(s, out + half, static_cast<int>(half)) >= 0;
        }
        DSA_SIG_free(sig);
    }
    return ok;
}

/// The engine's DER form of a fixed-width r-then-s signature.
SecureBytes DerSignature(const KeyObject& key, const UCHAR* signature, std::size_t half)
{
    // `signature` must hold 2 * half bytes; VerifySignature checks the length before calling.
    BIGNUM* r = BN_bin2bn(signature, static_cast<int>(half), nullptr);
    BIGNUM* s = BN_bin2bn(signature + half, static_cast<int>(half), nullptr);
    unsigned char* der = nullptr;
    int size = -1;
    if (key.Algorithm().engine == Engine::Ecdsa) {
        ECDSA_SIG* sig = ECDSA_SIG_new();
        if (sig != nullptr && r != nullptr && s != nullptr && ECDSA_SIG_set0(sig, r, s) == 1) {
            // A successful set0 hands both numbers to `sig`. Clearing the pointers keeps the
            // BN_free calls at the end from freeing them a second time; after a failure they are
            // still owned here and those calls release them.
            r = s = nullptr;
            // Because `der` starts as null, the engine allocates the buffer, which is why it is
            // released with OPENSSL_free once copied.
            size = i2d_ECDSA_SIG(sig, &der);
        }
        ECDSA_SIG_free(sig);
    } else {
        DSA_SIG* sig = DSA_SIG_new();
        if (sig != nullptr && r != nullptr && s != nullptr && DSA_SIG_set0(sig, r, s) == 1) {
            r = s = nullptr;
            size = i2d_DSA_SIG(sig, &der);
        }
        DSA_SIG_free(sig);
    }
    BN_free(r);
    BN_free(s);
    SecureBytes result;
    // On any failure `size` isn't positive and the result stays empty. VerifySignature passes that
    // on, and it ends as an invalid signature.
    if (size > 0) result.assign(der, der + size);
    OPENSSL_free(der);
    return result;
}

// Also answers size queries: with a null `out` it reports the size and stops before asking for a
// private key, so a public key can be queried too. The caller holds the key's mutex.
NTSTATUS SignHash(KeyObject& key, void* paddingInfo, const UCHAR* hash, ULONG cbHash, PUCHAR out, ULONG cbOut,
                  ULONG* pcbResult, ULONG flags)
{
    const Engine engine = key.Algorithm().engine;
    // `pkey` stays empty until the pair is finalised or imported, so a pair that was merely
    // generated is turned away here.
    if (!key.pkey) return STATUS_INVALID_HANDLE;
    if (engine != Engine::Rsa && engine != Engine::Dsa && engine != Engine::Ecdsa)
        return STATUS_NOT_SUPPORTED;
    if (engine != Engine::Rsa && flags != 0) return STATUS_INVALID_PARAMETER;
    const std::size_t half = engine == Engine::Rsa ? 0 : SignatureHalf(key);
    const ULONG size = engine == Engine::Rsa ? static_cast<ULONG>(EVP_PKEY_get_size(key.pkey.get()))
                                             : static_cast<ULONG>(2 * half);
    *pcbResult = size;
    if (out == nullptr) return STATUS_SUCCESS;
    if (!key.hasPrivate) return STATUS_INVALID_PARAMETER;
    if (cbOut < size) return STATUS_BUFFER_TOO_SMALL;
    PkeyCtxPtr ctx = ContextFor(key.pkey.get());
    if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) return STATUS_INTERNAL_ERROR;
    if (engine == Engine::Rsa) {
        if (NTSTATUS status = SetRsaPadding(ctx.get(), paddingInfo, flags, cbHash); status != STATUS_SUCCESS)
            return status;
    }
    // For DSA and ECDSA this is the largest DER size, not the size reported to the caller. With
    // P-256 the DER form can take 72 bytes while the caller gets 64, so the engine writes to a
    // buffer of its own before conversion.
    std::size_t length = static_cast<std::size_t>(EVP_PKEY_get_size(key.pkey.get()));
    SecureBytes signature(length);
    if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, hash, cbHash) != 1)
        return STATUS_INVALID_PARAMETER;
    // The engine has put the real length in `length`. DER signatures vary in size, and the unused
    // tail must go before parsing.
    signature.resize(length);
    if (engine == Engine::Rsa) {
        std::memcpy(out, signature.data(), length);
        *pcbResult = static_cast<ULONG>(length);
        return STATUS_SUCCESS;
    }
    return FixedWidthSignature(key, signature, half, out) ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
}

// Mirrors SignHash: RSA signatures go to the engine unchanged, while r-then-s ones are first
// turned back into DER. A private key isn't needed.
NTSTATUS VerifySignature(KeyObject& key, void* paddingInfo, const UCHAR* hash, ULONG cbHash,
                         const UCHAR* signature, ULONG cbSignature, ULONG flags)
{
    const Engine engine = key.Algorithm().engine;
    if (!key.pkey) return STATUS_INVALID_HANDLE;
    if (engine != Engine::Rsa && engine != Engine::Dsa && engine != Engine::Ecdsa)
        return STATUS_NOT_SUPPORTED;
    if (engine != Engine::Rsa && flags != 0) return STATUS_INVALID_PARAMETER;
    PkeyCtxPtr ctx = ContextFor(key.pkey.get());
    if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return STATUS_INTERNAL_ERROR;
    SecureBytes der;
    if (engine == Engine::Rsa) {
        if (NTSTATUS status = SetRsaPadding(ctx.get(), paddingInfo, flags, cbHash); status != STATUS_SUCCESS)
            return status;
        der.assign(signature, signature + cbSignature);
    } else {
        const std::size_t half = SignatureHalf(key);
        // The width must match exactly; for P-256 that is 64 bytes. A wrong length is reported as
        // a bad signature, not as a bad parameter.
        if (cbSignature != 2 * half) return STATUS_INVALID_SIGNATURE;
        der = DerSignature(key, signature, half);
    }
    // The engine returns 0 for a mismatch and negative values for errors. Comparing with 1 turns
    // both into an invalid signature, so an error can't pass as success.
    return EVP_PKEY_verify(ctx.get(), der.data(), der.size(), hash, cbHash) == 1 ? STATUS_SUCCESS
                                                                                 : STATUS_INVALID_SIGNATURE;
}

// Records algorithm, curve and length but makes no key material. That waits for
// BCryptFinalizeKeyPair, and until then `pkey` is empty.
NTSTATUS GenerateKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey, ULONG dwLength)
{
    std::shared_ptr<AlgorithmObject> algorithm = LookUp<AlgorithmObject>(hAlgorithm);
    if (algorithm == nullptr || !IsKeyPairAlgorithm(algorithm->Algorithm())) return STATUS_INVALID_HANDLE;
    const AlgorithmInfo& info = algorithm->Algorithm();
    auto key = std::make_shared<KeyObject>(info, hAlgorithm);
    if (info.engine == Engine::Ecdh || info.engine == Engine::Ecdsa) {
        // A named-curve row fixes the curve; the generic rows take the handle's curve, else one of the
        // length.
        std::string curve = *info.engineName != 0 ? info.engineName : algorithm->Curve();
        // Applies when neither the algorithm row nor the handle names a curve: a length of 384
        // then picks P-384. A length of 0 matches no row, leaves the curve empty and is refused
        // below.
        if (curve.empty() && CurveOfLength(dwLength) != nullptr) curve = CurveOfLength(dwLength);
        const ULONG bits = CurveBits(curve);
        // The length must equal the curve's, except that a generic row with a curve set on its
        // handle also takes 0. With P-384 on the handle, 0 and 384 pass and 256 fails; a
        // named-curve row refuses 0.
        if (bits == 0 || (dwLength != bits && !(dwLength == 0 && *info.engineName == 0)))
            return STATUS_INVALID_PARAMETER;
        key->curve = curve;
        key->bits = bits;
    } else {
        if (!IsOfferedKeyLength(info, dwLength)) return STATUS_INVALID_PARAMETER;
        key->bits = dwLength;
    }
    *phKey = RegisterHandle(std::move(key));
    return STATUS_SUCCESS;
}

NTSTATUS ImportKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, LPCWSTR type, BCRYPT_KEY_HANDLE* phKey, const UCHAR* in,
                       ULONG cbIn)
{
    std::shared_ptr<AlgorithmObject> algorithm = LookUp<AlgorithmObject>(hAlgorithm);
    if (algorithm == nullptr || !IsKeyPairAlgorithm(algorithm->Algorithm())) return STATUS_INVALID_HANDLE;
    auto key = std::make_shared<KeyObject>(algorithm->Algorithm(), hAlgorithm);
    // The object is filled before it has a handle, so no other thread can see it half built, and a
    // failed import leaves `*phKey` untouched.
    if (NTSTATUS status = ImportKeyPairBlob(*key, type, {in, cbIn}); status != STATUS_SUCCESS) return status;
    *phKey = RegisterHandle(std::move(key));
    return STATUS_SUCCESS;
}

} // namespace

// Callers must handle null for a name without a digest: SetRsaPadding answers it with
// STATUS_NOT_SUPPORTED, AsymmetricCrypt with STATUS_INVALID_PARAMETER.
const EVP_MD* DigestNamed(LPCWSTR name)
{
    return LibraryContext::Instance().Digest(name);
}

bool ChooseCurve(AlgorithmObject& algorithm, std::span<const UCHAR> value)
{
    // The name arrives with its terminator, as the system takes it.
    std::u16string name(reinterpret_cast<const char16_t*>(value.data()), value.size() / 2);
    // Trailing zeros have to go because a u16string counts them as characters. A value holding
    // nothing else becomes an empty name.
    while (!name.empty() && name.back() == 0)
        name.pop_back();
    for (const CurveName& c : kCurveNames) {
        if (SameName(name.c_str(), c.system)) {
            // Stores the engine's spelling, which is what CurveBits and GenerateEc expect later.
            // An unknown name leaves the handle's curve as it was.
            algorithm.SetCurve(c.engine);
            return true;
        }
    }
    return false;
}

// Expects the caller to hold the key's mutex and to have checked that `pkey` is empty, since an
// existing pair would be replaced.
NTSTATUS GenerateKeyPairMaterial(KeyObject& key)
{
    switch (key.Algorithm().engine) {
    case Engine::Rsa:
        key.pkey = GenerateRsa(key.bits);
        break;
    case Engine::Dsa:
        key.pkey = GenerateDsa(key.bits);
        break;
    case Engine::Dh:
        if (EVP_PKEY* parameters = DhParameters(key.bits)) key.pkey = GenerateFromParameters(parameters);
        break;
    case Engine::Ecdh:
    case Engine::Ecdsa:
        key.pkey = GenerateEc(key.curve);
        break;
    default:
        return STATUS_NOT_SUPPORTED;
    }
    // Covers every generator above, including a DH group that couldn't be made. `pkey` is still
    // empty then, so finalising may be tried again.
    if (!key.pkey) return STATUS_NOT_SUPPORTED;
    key.hasPrivate = true;
    return STATUS_SUCCESS;
}

NTSTATUS AsymmetricCrypt(KeyObject& key, bool encrypt, const UCHAR* in, ULONG cbIn, void* paddingInfo,
                         PUCHAR out, ULONG cbOut, ULONG* pcbResult, ULONG flags)
{
    if (!key.pkey) return STATUS_INVALID_HANDLE;
    const ULONG k = static_cast<ULONG>(EVP_PKEY_get_size(key.pkey.get()));
    int padding = RSA_PKCS1_PADDING;
    const EVP_MD* md = nullptr;
    // Read just in the OAEP case. `md` is set there alone, so the later test of `md` also ensures
    // that `oaep` isn't null.
    const auto* oaep = static_cast<const BCRYPT_OAEP_PADDING_INFO*>(paddingInfo);
    if (flags == BCRYPT_PAD_OAEP) {
        if (oaep == nullptr || oaep->pszAlgId == nullptr || (md = DigestNamed(oaep->pszAlgId)) == nullptr)
            return STATUS_INVALID_PARAMETER;
        padding = RSA_PKCS1_OAEP_PADDING;
    } else if (flags == BCRYPT_PAD_NONE) {
        padding = RSA_NO_PADDING;
    } else if (flags != BCRYPT_PAD_PKCS1) {
        return STATUS_INVALID_PARAMETER;
    }
    *pcbResult = k;
    if (out == nullptr) return STATUS_SUCCESS;
    // A ciphertext is as long as the modulus, 256 bytes for a 2048-bit key; shorter input isn't
    // widened when decrypting.
    if (!encrypt && (!key.hasPrivate || cbIn != k)) return STATUS_INVALID_PARAMETER;
    // Encryption fills all `k` bytes, so a short buffer can be refused before the work. Decryption
    // may yield less, and its check waits for the real length.
    if (encrypt && cbOut < k) return STATUS_BUFFER_TOO_SMALL;
    PkeyCtxPtr ctx = ContextFor(key.pkey.get());
    if (!ctx || (encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) != 1)
        return STATUS_INTERNAL_ERROR;
    if (md != nullptr) {
        if (EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), md) != 1 ||
            EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), md) != 1)
            return STATUS_INTERNAL_ERROR;
        if (oaep->cbLabel > 0) {
            // The set0 call takes ownership on success and later frees the label with the engine's
            // allocator. It therefore needs a copy, not the caller's memory, and the copy is freed
            // here just on failure.
            auto* label = static_cast<unsigned char*>(OPENSSL_memdup(oaep->pbLabel, oaep->cbLabel));
            if (label == nullptr ||
                EVP_PKEY_CTX_set0_rsa_oaep_label(ctx.get(), label, static_cast<int>(oaep->cbLabel)) != 1) {
                OPENSSL_free(label);
                return STATUS_INTERNAL_ERROR;
            }
        }
    }
    // Without padding the input is a number below the modulus, widened to its length.
    SecureBytes input(in, in + cbIn);
    if (padding == RSA_NO_PADDING && encrypt) {
        if (cbIn > k) return STATUS_INVALID_PARAMETER;
        // Zeros in front keep the value: with k = 256, a 3-byte input gets 253 of them. Input of
        // full length can still be at or above the modulus; the engine refuses it.
        input.insert(input.begin(), k - cbIn, 0);
    }
    SecureBytes result(k);
    std::size_t length = k;
    const int done = encrypt
                         ? EVP_PKEY_encrypt(ctx.get(), result.data(), &length, input.data(), input.size())
                         : EVP_PKEY_decrypt(ctx.get(), result.data(), &length, input.data(), input.size());
    if (done != 1) return STATUS_INVALID_PARAMETER;
    // Matters for decryption: a 16-byte plaintext fits a 16-byte buffer although the size query
    // reported `k`. When the buffer is too small, `*pcbResult` still holds `k`, an upper bound.
    if (cbOut < length) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(out, result.data(), length);
    *pcbResult = static_cast<ULONG>(length);
    return STATUS_SUCCESS;
}

extern "C" {

NTSTATUS KZ_WINAPI BCryptGenerateKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey,
                                         ULONG dwLength, ULONG dwFlags)
{
    if (phKey == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return GenerateKeyPair(hAlgorithm, phKey, dwLength); });
}

NTSTATUS KZ_WINAPI BCryptFinalizeKeyPair(BCRYPT_KEY_HANDLE hKey, ULONG dwFlags)
{
    if (dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        std::shared_ptr<KeyObject> key = LookUp<KeyObject>(hKey);
        if (key == nullptr || !IsKeyPairAlgorithm(key->Algorithm())) return STATUS_INVALID_HANDLE;
        // The test of `pkey` and the generation share one lock, so of two threads finalising the
        // same pair, one generates and the other finds it done.
        std::lock_guard lock(key->Mutex());
        if (key->pkey) return STATUS_INVALID_HANDLE; // finalised already
        return GenerateKeyPairMaterial(*key);
    });
}

NTSTATUS KZ_WINAPI BCryptImportKeyPair(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                       LPCWSTR pszBlobType, BCRYPT_KEY_HANDLE* phKey, PUCHAR pbInput,
                                       ULONG cbInput, ULONG dwFlags)
{
    if (phKey == nullptr || pszBlobType == nullptr || pbInput == nullptr || (dwFlags & ~0x400u) != 0)
        return STATUS_INVALID_PARAMETER;
    if (hImportKey != nullptr) return STATUS_NOT_SUPPORTED;
    return Guarded([&] { return ImportKeyPair(hAlgorithm, pszBlobType, phKey, pbInput, cbInput); });
}

NTSTATUS KZ_WINAPI BCryptSignHash(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbInput, ULONG cbInput,
                                  PUCHAR pbOutput, ULONG cbOutput, ULONG* pcbResult, ULONG dwFlags)
{
    if (pcbResult == nullptr || pbInput == nullptr || cbInput == 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        // The shared pointer keeps the key alive for the whole call. It is declared before the
        // lock so that the mutex is released before the last reference can go.
        std::shared_ptr<KeyObject> key = LookUp<KeyObject>(hKey);
        if (key == nullptr) return STATUS_INVALID_HANDLE;
        std::lock_guard lock(key->Mutex());
        return SignHash(*key, pPaddingInfo, pbInput, cbInput, pbOutput, cbOutput, pcbResult, dwFlags);
    });
}

NTSTATUS KZ_WINAPI BCryptVerifySignature(BCRYPT_KEY_HANDLE hKey, PVOID pPaddingInfo, PUCHAR pbHash,
                                         ULONG cbHash, PUCHAR pbSignature, ULONG cbSignature, ULONG dwFlags)
{
    // An empty hash or signature is a bad parameter here, whereas a signature of the wrong
    // non-zero length gets STATUS_INVALID_SIGNATURE further in.
    if (pbHash == nullptr || cbHash == 0 || pbSignature == nullptr || cbSignature == 0)
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        std::shared_ptr<KeyObject> key = LookUp<KeyObject>(hKey);
        if (key == nullptr) return STATUS_INVALID_HANDLE;
        std::lock_guard lock(key->Mutex());
        return VerifySignature(*key, pPaddingInfo, pbHash, cbHash, pbSignature, cbSignature, dwFlags);
    });
}

} // extern "C"

} // namespace kz::cng
