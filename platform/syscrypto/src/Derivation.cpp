// Key derivation: secret agreement with what follows from it (the raw secret, a hash or an HMAC of it),
// PBKDF2, and the CryptoAPI-style derivation from a hash value.

#include "BCrypt.h"
#include "Boundary.h"
#include "DigestEngine.h"
#include "KeyOperations.h"
#include "LibraryContext.h"
#include "Text.h"

#include <openssl/core_names.h>
#include <openssl/dh.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <cstring>
#include <optional>

namespace kz::cng {
namespace {

// Size of the pads in CapiDerive, and so also the longest hash value it accepts.
constexpr ULONG kCapiPadLength = 64;

struct PkeyCtxFree
{
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

/// The parameters of a derivation, checked: each entry's buffer must be there for its byte count.
struct Parameters
{
    // Null when the list names no hash; HashOrSha1 then supplies SHA1.
    const AlgorithmInfo* hash = nullptr;
    // Views into the caller's buffers, valid only for the duration of the call.
    std::span<const uint8_t> prepend, append, hmacKey, salt;
    // Tells an HMAC key that was given but is empty from one that was not given.
    bool hasHmacKey = false;
    std::optional<ULONGLONG> iterations;
};

// Collects the list into `out`. A null list is valid and leaves the defaults, and when a type
// occurs twice the last entry wins. Entries of a known type that the chosen derivation does not
// use are accepted and ignored, while an unknown type fails the call.
NTSTATUS ReadParameters(const BCryptBufferDesc* list, Parameters& out)
{
    if (list == nullptr) return STATUS_SUCCESS;
    if (list->ulVersion != 0 || (list->cBuffers > 0 && list->pBuffers == nullptr))
        return STATUS_INVALID_PARAMETER;
    for (ULONG i = 0; i < list->cBuffers; ++i) {
        const BCryptBuffer& b = list->pBuffers[i];
        if (b.pvBuffer == nullptr && b.cbBuffer != 0) return STATUS_INVALID_PARAMETER;
        std::span<const uint8_t> bytes(static_cast<const uint8_t*>(b.pvBuffer), b.cbBuffer);
        switch (b.BufferType) {
        case KDF_HASH_ALGORITHM: {
            // A zero-terminated name within its byte count.
            std::u16string name(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
            // The terminator must lie inside the byte count: "SHA1" needs 10 bytes, and 8 are
            // refused. Passing c_str() below then cuts the name at the first terminator.
            if (name.find(u'\0') == std::u16string::npos) return STATUS_INVALID_PARAMETER;
            out.hash = FindAlgorithm(name.c_str());
            if (out.hash == nullptr || out.hash->algorithmClass != AlgorithmClass::Hash)
                return STATUS_NOT_SUPPORTED;
            break;
        }
        case KDF_SECRET_PREPEND:
            out.prepend = bytes;
            break;
        case KDF_SECRET_APPEND:
            out.append = bytes;
            break;
        case KDF_HMAC_KEY:
            out.hmacKey = bytes;
            out.hasHmacKey = true;
            break;
        case KDF_SALT:
            out.salt = bytes;
            break;
        case KDF_ITERATION_COUNT: {
            // Exactly 8 bytes are required. The value is copied out with memcpy because the
            // caller's buffer need not be aligned.
            if (bytes.size() != sizeof(ULONGLONG)) return STATUS_INVALID_PARAMETER;
            ULONGLONG count = 0;
            std::memcpy(&count, bytes.data(), sizeof count);
            out.iterations = count;
            break;
        }
        default:
            return STATUS_NOT_SUPPORTED;
        }
    }
    return STATUS_SUCCESS;
}

// The fallback is dereferenced without a test, so SHA1 must stay in the algorithm table.
const AlgorithmInfo& HashOrSha1(const Parameters& p)
{
    return p.hash != nullptr ? *p.hash : *FindAlgorithm(u"SHA1");
}

/// One digest or HMAC over several pieces.
bool DigestOf(const AlgorithmInfo& hash, bool hmac, std::span<const uint8_t> key,
              std::initializer_list<std::span<const uint8_t>> pieces, SecureBytes& out)
{
    std::unique_ptr<DigestEngine> engine = StartDigest(hash, hmac, key);
    if (!engine) return false;
    // Empty pieces are skipped, so a prepend or append that was not given adds nothing to the
    // digest.
    for (auto piece : pieces)
        if (!piece.empty() && !engine->Update(piece.data(), piece.size())) return false;
    // The output gets its full length first, because Finish writes through a bare pointer.
    out.assign(hash.digestLength, 0);
    return engine->Finish(out.data());
}

NTSTATUS Pbkdf2(const AlgorithmInfo& hash, std::span<const uint8_t> password, std::span<const uint8_t> salt,
                ULONGLONG iterations, PUCHAR out, ULONG cbOut)
{
    // The digest is passed to OpenSSL by name, so only hashes computed by OpenSSL will do here.
    if (hash.engine != Engine::OpenSslDigest) return STATUS_NOT_SUPPORTED;
    // The count is narrowed to unsigned int below. Without the upper limit 2^32 + 1 would become a
    // single iteration.
    if (iterations == 0 || iterations > UINT32_MAX || cbOut == 0) return STATUS_INVALID_PARAMETER;
    EVP_KDF* kdf = EVP_KDF_fetch(LibraryContext::Instance().OpenSsl(), OSSL_KDF_NAME_PBKDF2, nullptr);
    EVP_KDF_CTX* ctx = kdf != nullptr ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context keeps its own reference to the algorithm, so this one can go at once, also when
    // no context was made.
    EVP_KDF_free(kdf);
    if (ctx == nullptr) return STATUS_NOT_SUPPORTED;
    // An empty span may have a null pointer. This byte gives OpenSSL a real address together with
    // the length 0.
    static const uint8_t kEmpty = 0;
    auto iter = static_cast<unsigned int>(iterations);
    int noLowerBounds = 1; // any salt, count and length, as the system takes them
    // The array stores pointers to `iter` and `noLowerBounds`, so both must live until the
    // derivation is done. The length 0 given for the digest name makes OpenSSL measure the string
    // itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          const_cast<uint8_t*>(password.empty() ? &kEmpty : password.data()),
                                          password.size()),
        OSSL_PARAM_construct_octet_string(
            OSSL_KDF_PARAM_SALT, const_cast<uint8_t*>(salt.empty() ? &kEmpty : salt.data()), salt.size()),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(hash.engineName), 0),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &noLowerBounds),
        OSSL_PARAM_construct_end()};
    const bool done = EVP_KDF_derive(ctx, out, cbOut, params) == 1;
    EVP_KDF_CTX_free(ctx);
    return done ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
}

/// The CryptoAPI's key from a hash value: the value itself when it is long enough and `expand` is false,
/// else the two digests of the value over the 0x36 and 0x5C pads, one after the other.
NTSTATUS CapiDerive(const AlgorithmInfo& hash, std::span<const uint8_t> value, bool expand, PUCHAR out,
                    ULONG cbOut)
{
    // Two digests are the most that can be handed out, so a 20-byte SHA1 value yields up to 40
    // bytes. The second test keeps the XOR loop inside the pads.
    if (cbOut > 2 * value.size() || value.size() > kCapiPadLength) return STATUS_INVALID_PARAMETER;
    // The short way: a 16-byte key from a 20-byte value is simply its first 16 bytes.
    if (!expand && cbOut <= value.size()) {
        std::memcpy(out, value.data(), cbOut);
        return STATUS_SUCCESS;
    }
    uint8_t inner[kCapiPadLength], outer[kCapiPadLength];
    std::memset(inner, 0x36, sizeof inner);
    std::memset(outer, 0x5C, sizeof outer);
    // Pad bytes beyond the value keep their constant, and both digests run over the full 64 bytes.
    for (std::size_t i = 0; i < value.size(); ++i) {
        inner[i] ^= value[i];
        outer[i] ^= value[i];
    }
    SecureBytes first, second;
    const bool ok = DigestOf(hash, false, {}, {inner}, first) && DigestOf(hash, false, {}, {outer}, second);
    // The pads hold the value XORed with known constants, which would reveal it, so they are wiped
    // before the result is looked at.
    OPENSSL_cleanse(inner, sizeof inner);
    OPENSSL_cleanse(outer, sizeof outer);
    if (!ok) return STATUS_INTERNAL_ERROR;
    // The callers pass the hash that produced the value, so the joined digests are 2 *
    // value.size() bytes long and cover cbOut. For a 32-byte key from SHA1, the first 32 of 40
    // bytes are used.
    first.insert(first.end(), second.begin(), second.end());
    std::memcpy(out, first.data(), cbOut);
    return STATUS_SUCCESS;
}

// Derives from the secret held in a key object, whose mutex the caller holds. A PBKDF2 key uses
// the secret as password and needs an iteration count in the list; a missing salt counts as empty.
// Other keys hash the secret first and go through CapiDerive.
NTSTATUS KeyDerivation(KeyObject& key, const BCryptBufferDesc* list, PUCHAR out, ULONG cbOut,
                       ULONG* pcbResult)
{
    Parameters p;
    if (NTSTATUS status = ReadParameters(list, p); status != STATUS_SUCCESS) return status;
    const AlgorithmInfo& hash = HashOrSha1(p);
    *pcbResult = cbOut;
    if (key.Algorithm().engine == Engine::Pbkdf2) {
        if (!p.iterations) return STATUS_INVALID_PARAMETER;
        return Pbkdf2(hash, key.secret, p.salt, *p.iterations, out, cbOut);
    }
    SecureBytes value;
    if (!DigestOf(hash, false, {}, {key.secret}, value)) return STATUS_INTERNAL_ERROR;
    // Expansion is not forced here, so it depends on length alone: with SHA1, 16 bytes are a
    // prefix of the digest and 32 bytes come from the two pads.
    return CapiDerive(hash, value, false, out, cbOut);
}

// Computes the shared value of two keys of the same kind and registers it as a new secret object.
// The caller must hold the mutexes of both keys.
NTSTATUS SecretAgreement(KeyObject& priv, KeyObject& pub, BCRYPT_SECRET_HANDLE* phSecret)
{
    const Engine engine = priv.Algorithm().engine;
    if ((engine != Engine::Dh && engine != Engine::Ecdh) || pub.Algorithm().engine != engine)
        return STATUS_INVALID_HANDLE;
    if (!priv.pkey || !pub.pkey) return STATUS_INVALID_HANDLE;
    if (!priv.hasPrivate) return STATUS_INVALID_PARAMETER;
    std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
        EVP_PKEY_CTX_new_from_pkey(LibraryContext::Instance().OpenSsl(), priv.pkey.get(), nullptr));
    // The peer's public value is validated before it is used.
    if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer_ex(ctx.get(), pub.pkey.get(), 1) != 1)
        return STATUS_INVALID_PARAMETER;
    // Keeps the leading zero bytes of a DH secret, so its length is always that of the prime.
    // Without it, a secret that starts with a zero byte would come out shorter and the keys
    // derived from it would differ.
    if (engine == Engine::Dh) EVP_PKEY_CTX_set_dh_pad(ctx.get(), 1);
    std::size_t size = 0;
    // The first call asks only for the size needed; the second fills the buffer and sets `size` to
    // the length written, to which the buffer is then cut.
    if (EVP_PKEY_derive(ctx.get(), nullptr, &size) != 1) return STATUS_INTERNAL_ERROR;
    SecureBytes value(size);
    if (EVP_PKEY_derive(ctx.get(), value.data(), &size) != 1) return STATUS_INVALID_PARAMETER;
    value.resize(size);
    *phSecret = RegisterHandle(std::make_shared<SecretObject>(priv.Algorithm(), std::move(value)));
    return STATUS_SUCCESS;
}

// Turns an agreed secret into key bytes in the way `kdf` names. The parameter list is read before
// the name is looked at, so a malformed list fails whichever derivation was asked for.
NTSTATUS DeriveKey(const SecretObject& secret, LPCWSTR kdf, const BCryptBufferDesc* list, PUCHAR out,
                   ULONG cbOut, ULONG* pcbResult, ULONG flags)
{
    Parameters p;
    if (NTSTATUS status = ReadParameters(list, p); status != STATUS_SUCCESS) return status;
    SecureBytes result;
    if (SameName(kdf, BCRYPT_KDF_RAW_SECRET)) {
        // The raw secret takes no parameters; a list is accepted only when it is empty.
        if (list != nullptr && list->cBuffers != 0) return STATUS_INVALID_PARAMETER;
        result = Reversed(secret.Value()); // least significant byte first
    } else if (SameName(kdf, BCRYPT_KDF_HASH)) {
        // The secret is hashed in the order in which OpenSSL delivers it, most significant byte
        // first; only the raw form is reversed.
        if (!DigestOf(HashOrSha1(p), false, {}, {p.prepend, secret.Value(), p.append}, result))
            return STATUS_INTERNAL_ERROR;
    } else if (SameName(kdf, BCRYPT_KDF_HMAC)) {
        const bool useSecret = (flags & KDF_USE_SECRET_AS_HMAC_KEY_FLAG) != 0;
        if (!useSecret && !p.hasHmacKey) return STATUS_INVALID_PARAMETER;
        // With the flag set the secret is the HMAC key and still part of the message, and a key
        // from the list is ignored. Without the flag the list must carry a key, though that key
        // may be empty.
        std::span<const uint8_t> hmacKey = useSecret ? std::span<const uint8_t>(secret.Value()) : p.hmacKey;
        if (!DigestOf(HashOrSha1(p), true, hmacKey, {p.prepend, secret.Value(), p.append}, result))
            return STATUS_INTERNAL_ERROR;
    } else {
        return STATUS_NOT_SUPPORTED;
    }
    return ReturnBytes(result, out, cbOut, pcbResult);
}

bool IsSha2(const AlgorithmInfo& hash)
{
    return hash.name == u"SHA256" || hash.name == u"SHA384" || hash.name == u"SHA512";
}

// Finishes the caller's hash and derives a key from its value. The target algorithm is optional
// and only decides whether expansion is forced. For AES with SHA1 even a 16-byte key is expanded,
// while with SHA256 a 32-byte key is the hash value itself and 48 bytes are expanded because of
// their length.
NTSTATUS DeriveKeyCapi(BCRYPT_HASH_HANDLE hHash, BCRYPT_ALG_HANDLE hTargetAlg, PUCHAR out, ULONG cbOut)
{
    std::shared_ptr<HashObject> hash = LookUp<HashObject>(hHash);
    if (hash == nullptr) return STATUS_INVALID_HANDLE;
    bool expand = false;
    if (hTargetAlg != nullptr) {
        std::shared_ptr<AlgorithmObject> target = LookUp<AlgorithmObject>(hTargetAlg);
        if (target == nullptr || !IsSymmetric(target->Algorithm())) return STATUS_INVALID_HANDLE;
        const std::u16string_view name = target->Algorithm().name;
        // Keys of AES and triple DES are always expanded, except from a hash of the SHA-2 family.
        expand = (name == u"AES" || name == u"3DES" || name == u"3DES_112") && !IsSha2(hash->Algorithm());
    }
    // The lock covers the finished test, the finishing and the change of state, so two threads
    // cannot both finish the same hash.
    std::lock_guard lock(hash->Mutex());
    if (hash->IsFinished()) return STATUS_INVALID_HANDLE;
    SecureBytes value(hash->Algorithm().digestLength);
    if (!hash->Engine().Finish(value.data())) return STATUS_INTERNAL_ERROR;
    // A reusable hash starts anew for further data; any other is marked and refused by the test
    // above on the next call.
    if (hash->IsReusable())
        hash->Engine().Restart();
    else
        hash->MarkFinished();
    return CapiDerive(hash->Algorithm(), value, expand, out, cbOut);
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptSecretAgreement(BCRYPT_KEY_HANDLE hPrivKey, BCRYPT_KEY_HANDLE hPubKey,
                                         BCRYPT_SECRET_HANDLE* phAgreedSecret, ULONG dwFlags)
{
    if (phAgreedSecret == nullptr || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        // The shared pointers keep both keys alive until the end of the call, even if another
        // thread destroys the handles meanwhile.
        std::shared_ptr<KeyObject> priv = LookUp<KeyObject>(hPrivKey), pub = LookUp<KeyObject>(hPubKey);
        if (priv == nullptr || pub == nullptr) return STATUS_INVALID_HANDLE;
        // Both keys are held in one order, so that two threads agreeing crosswise cannot deadlock.
        std::unique_lock first(priv->Mutex(), std::defer_lock), second(pub->Mutex(), std::defer_lock);
        // When one key is passed for both sides there is only one mutex, and locking it twice from
        // the same thread is undefined behaviour.
        if (priv == pub)
            first.lock();
        else
            std::lock(first, second);
        return SecretAgreement(*priv, *pub, phAgreedSecret);
    });
}

NTSTATUS KZ_WINAPI BCryptDestroySecret(BCRYPT_SECRET_HANDLE hSecret)
{
    return Guarded([&] {
        // A derivation that is already running holds its own reference to the secret and can
        // finish after the handle is gone.
        return UnregisterHandle(hSecret, ObjectKind::Secret) != nullptr ? STATUS_SUCCESS
                                                                        : STATUS_INVALID_HANDLE;
    });
}

NTSTATUS KZ_WINAPI BCryptDeriveKey(BCRYPT_SECRET_HANDLE hSharedSecret, LPCWSTR pwszKDF,
                                   BCryptBufferDesc* pParameterList, PUCHAR pbDerivedKey, ULONG cbDerivedKey,
                                   ULONG* pcbResult, ULONG dwFlags)
{
    // A null pbDerivedKey is let through to ReturnBytes here, while the other derivation functions
    // below refuse it.
    if (pwszKDF == nullptr || pcbResult == nullptr || (dwFlags & ~KDF_USE_SECRET_AS_HMAC_KEY_FLAG) != 0)
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        std::shared_ptr<SecretObject> secret = LookUp<SecretObject>(hSharedSecret);
        if (secret == nullptr) return STATUS_INVALID_HANDLE;
        // No lock is taken, because DeriveKey only reads the secret.
        return DeriveKey(*secret, pwszKDF, pParameterList, pbDerivedKey, cbDerivedKey, pcbResult, dwFlags);
    });
}

NTSTATUS KZ_WINAPI BCryptKeyDerivation(BCRYPT_KEY_HANDLE hKey, BCryptBufferDesc* pParameterList,
                                       PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG* pcbResult,
                                       ULONG dwFlags)
{
    if (pbDerivedKey == nullptr || cbDerivedKey == 0 || pcbResult == nullptr || dwFlags != 0)
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        std::shared_ptr<KeyObject> key = LookUp<KeyObject>(hKey);
        // Only keys of the key derivation algorithms are accepted, so a cipher key handle is
        // refused.
        if (key == nullptr || !IsKeyDerivation(key->Algorithm())) return STATUS_INVALID_HANDLE;
        std::lock_guard lock(key->Mutex());
        return KeyDerivation(*key, pParameterList, pbDerivedKey, cbDerivedKey, pcbResult);
    });
}

NTSTATUS KZ_WINAPI BCryptDeriveKeyPBKDF2(BCRYPT_ALG_HANDLE hPrf, PUCHAR pbPassword, ULONG cbPassword,
                                         PUCHAR pbSalt, ULONG cbSalt, ULONGLONG cIterations,
                                         PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags)
{
    // A null password or salt is valid when its count is 0. A zero output length is not tested
    // here but refused in Pbkdf2.
    if ((pbPassword == nullptr && cbPassword != 0) || (pbSalt == nullptr && cbSalt != 0) ||
        pbDerivedKey == nullptr || dwFlags != 0)
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        std::shared_ptr<AlgorithmObject> prf = LookUp<AlgorithmObject>(hPrf);
        // The provider must be a hash opened for HMAC, the function PBKDF2 iterates; a plain hash
        // provider is refused.
        if (prf == nullptr || prf->Algorithm().algorithmClass != AlgorithmClass::Hash || !prf->IsHmac())
            return STATUS_INVALID_HANDLE;
        return Pbkdf2(prf->Algorithm(), {pbPassword, cbPassword}, {pbSalt, cbSalt}, cIterations, pbDerivedKey,
                      cbDerivedKey);
    });
}

NTSTATUS KZ_WINAPI BCryptDeriveKeyCapi(BCRYPT_HASH_HANDLE hHash, BCRYPT_ALG_HANDLE hTargetAlg,
                                       PUCHAR pbDerivedKey, ULONG cbDerivedKey, ULONG dwFlags)
{
    if (pbDerivedKey == nullptr || cbDerivedKey == 0 || dwFlags != 0) return STATUS_INVALID_PARAMETER;
    return Guarded([&] { return DeriveKeyCapi(hHash, hTargetAlg, pbDerivedKey, cbDerivedKey); });
}

} // extern "C"

} // namespace kz::cng
