// CryptoAPI hashes and HMACs on the digest engines, and RSA signatures over them. Signatures go out and
// come in least significant byte first, with the hash's DigestInfo unless CRYPT_NOHASHOID is given.

#include "CspObjects.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace kz::capi {
namespace {

// Takes a hash object from creation through feeding to a final value, and signs or verifies that
// value with RSA. A plain hash starts its engine at creation, while an HMAC has none until
// HP_HMAC_INFO names its digest. HashValue is the turning point: the first caller that needs the
// value, be it a read, a signature, a check or a key derivation, finishes the engine and caches
// the result, after which Feed refuses data. Calls on one handle share the engine, digest and
// value, so these are used under the hash's mutex.
std::shared_ptr<HashObjectCsp> FindHash(HCRYPTHASH hHash)
{
    return Find<HashObjectCsp>(hHash, NTE_BAD_HASH);
}

/// Starts the engine: a plain digest, or the HMAC once its key and digest are known.
void StartEngine(HashObjectCsp& hash)
{
    // The digest must be set first, as it is dereferenced here. A non-null engine therefore proves
    // that the digest is known.
    hash.engine = cng::StartDigest(*hash.digest, hash.Algorithm() == CALG_HMAC, hash.hmacKey.View());
    if (hash.engine == nullptr) Fail(NTE_NO_MEMORY);
}

void CreateHash(HCRYPTPROV hProv, ALG_ID algorithm, HCRYPTKEY hKey, DWORD dwFlags, HCRYPTHASH* phHash)
{
    if (phHash == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
    if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
    auto hash = std::make_shared<HashObjectCsp>(provider, algorithm);
    if (algorithm == CALG_HMAC) {
        // The digest comes with HP_HMAC_INFO; the key is the session key's bytes.
        if (hKey == 0) Fail(NTE_BAD_KEY);
        std::shared_ptr<KeyObject> key = Find<KeyObject>(hKey, NTE_BAD_KEY);
        if (key->IsRsa()) Fail(NTE_BAD_KEY);
        hash->hmacKey = key->SessionKey();
    } else {
        if (hKey != 0) Fail(NTE_BAD_KEY);
        hash->digest = DigestOf(provider->Info(), algorithm);
        if (hash->digest == nullptr) Fail(NTE_BAD_ALGID);
        StartEngine(*hash);
    }
    *phHash = Register(std::move(hash));
}

// The caller must hold the hash's mutex. Data is refused in two states: while an HMAC still waits
// for its digest and has no engine, and once a value exists. In a valid state zero bytes succeed
// without reaching the engine, so a null pointer with length 0 does no harm.
void Feed(HashObjectCsp& hash, const BYTE* data, DWORD length)
{
    if (hash.engine == nullptr || !hash.value.empty()) Fail(NTE_BAD_HASH_STATE);
    if (length != 0 && !hash.engine->Update(data, length)) Fail(NTE_FAIL);
}

void SetHmacInfo(HashObjectCsp& hash, const HMAC_INFO& info)
{
    if (hash.Algorithm() != CALG_HMAC) Fail(NTE_BAD_TYPE);
    // A started engine means the digest is already chosen, so HP_HMAC_INFO succeeds once per HMAC.
    // After an unknown HashAlgid the engine is still null and the call can be repeated.
    if (hash.engine != nullptr) Fail(NTE_BAD_HASH_STATE);
    // Pads of the caller's own are not offered: only the standard ones.
    if (info.cbInnerString != 0 || info.cbOuterString != 0) Fail(NTE_BAD_DATA);
    hash.digest = DigestOf(hash.Provider()->Info(), info.HashAlgid);
    if (hash.digest == nullptr) Fail(NTE_BAD_ALGID);
    StartEngine(hash);
}

void SetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags)
{
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    if (pbData == nullptr) Fail(ERROR_INVALID_PARAMETER);
    if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
    std::lock_guard lock(hash->Mutex());
    if (dwParam == HP_HMAC_INFO) {
        HMAC_INFO info{};
        std::memcpy(&info, pbData, sizeof info);
        return SetHmacInfo(*hash, info);
    }
    if (dwParam != HP_HASHVAL) Fail(NTE_BAD_TYPE);
    // A value computed elsewhere, to be signed: it finishes the hash.
    if (hash->digest == nullptr || hash->Algorithm() == CALG_HMAC) Fail(NTE_BAD_HASH_STATE);
    // No length is passed in: the digest decides it, so pbData must hold that many bytes, for
    // example 32 for SHA-256. The engine is left as it is; the non-empty value is what stops later
    // feeding.
    hash->value.assign(pbData, pbData + hash->digest->digestLength);
}

void GetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
    std::lock_guard lock(hash->Mutex());
    auto dword = [&](DWORD value) { CopyOut(&value, sizeof value, pbData, pdwDataLen); };
    switch (dwParam) {
    case HP_ALGID:
        return dword(hash->Algorithm());
    case HP_HASHSIZE:
        if (hash->digest == nullptr) Fail(NTE_BAD_HASH_STATE);
        return dword(hash->digest->digestLength);
    case HP_HASHVAL: {
        if (hash->digest == nullptr) Fail(NTE_BAD_HASH_STATE);
        if (pbData == nullptr) return dword(hash->digest->digestLength); // a size query does not finish
        // The first read finishes the hash, so later reads return the same cached bytes and
        // CryptHashData fails from then on.
        const Bytes& value = HashValue(*hash);
        return CopyOut(value.data(), static_cast<DWORD>(value.size()), pbData, pdwDataLen);
    }
    default:
        Fail(NTE_BAD_TYPE);
    }
}

void DuplicateHash(HCRYPTHASH hHash, HCRYPTHASH* phHash)
{
    if (phHash == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    std::lock_guard lock(hash->Mutex());
    auto copy = std::make_shared<HashObjectCsp>(hash->Provider(), hash->Algorithm());
    copy->digest = hash->digest;
    copy->hmacKey = hash->hmacKey;
    // Copying the value keeps a finished hash finished in the copy. An unfinished one carries its
    // progress in the cloned engine, so the two handles can then take different data.
    copy->value = hash->value;
    if (hash->engine != nullptr) {
        copy->engine = hash->engine->Clone();
        if (copy->engine == nullptr) Fail(NTE_NO_MEMORY);
    }
    *phHash = Register(std::move(copy));
}

/// What the signature covers: the hash value, behind its DigestInfo unless told otherwise.
Bytes Payload(HashObjectCsp& hash, DWORD flags)
{
    if (hash.digest == nullptr) Fail(NTE_BAD_HASH_STATE);
    // This finishes the hash, even when the algorithm then turns out to have no prefix and the
    // call fails.
    const Bytes& value = HashValue(hash);
    Bytes payload;
    // With SHA-256 the standard prefix is 19 bytes, so the payload is 19 + 32 = 51 bytes, or the
    // bare 32 with CRYPT_NOHASHOID.
    if ((flags & CRYPT_NOHASHOID) == 0) {
        std::span<const BYTE> prefix = DigestInfoPrefix(hash.Algorithm());
        if (prefix.empty()) Fail(NTE_BAD_ALGID);
        payload.assign(prefix.begin(), prefix.end());
    }
    payload.insert(payload.end(), value.begin(), value.end());
    return payload;
}

void SignHash(HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription, DWORD dwFlags, BYTE* pbSignature,
              DWORD* pdwSigLen)
{
    if (pdwSigLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    if (szDescription != nullptr) Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~CRYPT_NOHASHOID) != 0) Fail(NTE_BAD_FLAGS);
    if (dwKeySpec != AT_KEYEXCHANGE && dwKeySpec != AT_SIGNATURE) Fail(NTE_BAD_ALGID);
    // The signing pair comes from the provider that the hash was created in, so the caller passes
    // no key handle.
    KeyPair pair = hash->Provider()->Pair(dwKeySpec);
    if (pair.key == nullptr) Fail(NTE_NO_KEY);
    // A size query answers with the signature length, such as 256 for a 2048-bit key, and leaves
    // the hash open for more data.
    if (pbSignature == nullptr) {
        *pdwSigLen = pair.key->Bytes();
        return;
    }
    std::lock_guard lock(hash->Mutex());
    Bytes signature = RsaSign(*pair.key, Payload(*hash, dwFlags));
    std::reverse(signature.begin(), signature.end());
    CopyOut(signature.data(), static_cast<DWORD>(signature.size()), pbSignature, pdwSigLen);
}

void VerifySignature(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen, HCRYPTKEY hPubKey,
                     LPCWSTR szDescription, DWORD dwFlags)
{
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    std::shared_ptr<KeyObject> key = Find<KeyObject>(hPubKey, NTE_BAD_KEY);
    if (!key->IsRsa()) Fail(NTE_BAD_KEY);
    if (szDescription != nullptr || (pbSignature == nullptr && dwSigLen != 0)) Fail(ERROR_INVALID_PARAMETER);
    if ((dwFlags & ~CRYPT_NOHASHOID) != 0) Fail(NTE_BAD_FLAGS);
    Bytes signature(pbSignature, pbSignature + dwSigLen);
    std::reverse(signature.begin(), signature.end());
    std::lock_guard lock(hash->Mutex());
    // Building the payload finishes the hash, so no data can be added after a check, whether or
    // not the signature matches.
    if (!RsaVerify(*key->Rsa(), Payload(*hash, dwFlags), signature)) Fail(NTE_BAD_SIGNATURE);
}

void HashSessionKey(HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags)
{
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    std::shared_ptr<KeyObject> key = Find<KeyObject>(hKey, NTE_BAD_KEY);
    if (key->IsRsa()) Fail(NTE_BAD_KEY);
    if ((dwFlags & ~CRYPT_LITTLE_ENDIAN) != 0) Fail(NTE_BAD_FLAGS);
    // The key's bytes go in most significant first unless the caller asks for their stored order.
    Bytes bytes(key->SessionKey().View().begin(), key->SessionKey().View().end());
    if ((dwFlags & CRYPT_LITTLE_ENDIAN) == 0) std::reverse(bytes.begin(), bytes.end());
    std::lock_guard lock(hash->Mutex());
    // Feed fails by exception, so the key copy has to be wiped on both paths.
    try {
        Feed(*hash, bytes.data(), static_cast<DWORD>(bytes.size()));
    } catch (...) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw;
    }
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

} // namespace

// Takes the hash's mutex itself, unlike Feed, which is for callers that already hold it.
// CryptEncrypt and CryptDecrypt come here while they hold the key's mutex, so the lock order is
// key first, then hash.
void FeedHash(HCRYPTHASH hHash, const BYTE* data, DWORD length)
{
    std::shared_ptr<HashObjectCsp> hash = FindHash(hHash);
    std::lock_guard lock(hash->Mutex());
    Feed(*hash, data, length);
}

// Finishes the hash on first use and returns the cached value afterwards. The caller must hold the
// hash's mutex for as long as it uses the reference, since setting HP_HASHVAL can replace the
// bytes.
const Bytes& HashValue(HashObjectCsp& hash)
{
    if (hash.value.empty()) {
        if (hash.engine == nullptr) Fail(NTE_BAD_HASH_STATE);
        // The result goes into a local first, so a failed Finish leaves the hash without a value.
        Bytes value(hash.digest->digestLength);
        if (!hash.engine->Finish(value.data())) Fail(NTE_FAIL);
        hash.value = std::move(value); // finished: the value stays, more data is refused
    }
    return hash.value;
}

// One-shot digest of a buffer, with no key and no hash object; DeriveBytes uses it for its two
// expansion digests.
Bytes Digest(const cng::AlgorithmInfo& digest, std::span<const BYTE> data)
{
    std::unique_ptr<cng::DigestEngine> engine = cng::StartDigest(digest, false, {});
    Bytes out(digest.digestLength);
    if (engine == nullptr || !engine->Update(data.data(), data.size()) || !engine->Finish(out.data()))
        Fail(NTE_FAIL);
    return out;
}

extern "C" {

BOOL KZ_WINAPI CryptCreateHash(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTKEY hKey, DWORD dwFlags,
                               HCRYPTHASH* phHash)
{
    return Api([&] { CreateHash(hProv, Algid, hKey, dwFlags, phHash); });
}

BOOL KZ_WINAPI CryptHashData(HCRYPTHASH hHash, const BYTE* pbData, DWORD dwDataLen, DWORD dwFlags)
{
    return Api([&] {
        if (pbData == nullptr && dwDataLen != 0) Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        FeedHash(hHash, pbData, dwDataLen);
    });
}

BOOL KZ_WINAPI CryptHashSessionKey(HCRYPTHASH hHash, HCRYPTKEY hKey, DWORD dwFlags)
{
    return Api([&] { HashSessionKey(hHash, hKey, dwFlags); });
}

BOOL KZ_WINAPI CryptGetHashParam(HCRYPTHASH hHash, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen,
                                 DWORD dwFlags)
{
    return Api([&] { GetHashParam(hHash, dwParam, pbData, pdwDataLen, dwFlags); });
}

BOOL KZ_WINAPI CryptSetHashParam(HCRYPTHASH hHash, DWORD dwParam, const BYTE* pbData, DWORD dwFlags)
{
    return Api([&] { SetHashParam(hHash, dwParam, pbData, dwFlags); });
}

BOOL KZ_WINAPI CryptDuplicateHash(HCRYPTHASH hHash, DWORD* pdwReserved, DWORD dwFlags, HCRYPTHASH* phHash)
{
    return Api([&] {
        if (pdwReserved != nullptr) Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        DuplicateHash(hHash, phHash);
    });
}

BOOL KZ_WINAPI CryptDestroyHash(HCRYPTHASH hHash)
{
    return Api([&] {
        // Calls already running hold their own shared_ptr, so the object lives until they return.
        if (cng::UnregisterHandle(reinterpret_cast<const void*>(hHash), cng::ObjectKind::CspHash) == nullptr)
            Fail(NTE_BAD_HASH);
    });
}

BOOL KZ_WINAPI CryptSignHashW(HCRYPTHASH hHash, DWORD dwKeySpec, LPCWSTR szDescription, DWORD dwFlags,
                              BYTE* pbSignature, DWORD* pdwSigLen)
{
    return Api([&] { SignHash(hHash, dwKeySpec, szDescription, dwFlags, pbSignature, pdwSigLen); });
}

BOOL KZ_WINAPI CryptVerifySignatureW(HCRYPTHASH hHash, const BYTE* pbSignature, DWORD dwSigLen,
                                     HCRYPTKEY hPubKey, LPCWSTR szDescription, DWORD dwFlags)
{
    return Api([&] { VerifySignature(hHash, pbSignature, dwSigLen, hPubKey, szDescription, dwFlags); });
}

} // extern "C"

} // namespace kz::capi
