// CryptoAPI keys: generation, derivation, import and export in the published blob layouts, parameters,
// encryption and decryption. RSA cipher text goes out and comes in least significant byte first.

#include "CspObjects.h"
#include "LibraryContext.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

namespace kz::capi {
namespace {

// Makes, imports, exports and uses two kinds of key object: RSA pairs and session keys. The
// exported functions run inside Api, where handles are resolved to shared objects and flags and
// algorithms are checked before the work starts. Generated pairs and imported private pairs also
// become the provider's pair of their kind, while session keys and imported public keys exist just
// behind their handles. A key's mode, IV, permissions and running message are used under its
// mutex. Where a second lock is needed, the order is pair before session key, and key before hash.
constexpr DWORD kPairFlags = CRYPT_EXPORTABLE | CRYPT_USER_PROTECTED | CRYPT_ARCHIVABLE;
// Flags accepted in the low 16 bits when a key is generated or derived. The high 16 bits carry the
// key length and are cut off before this check.
constexpr DWORD kGenFlags = CRYPT_EXPORTABLE | CRYPT_USER_PROTECTED | CRYPT_CREATE_SALT | CRYPT_NO_SALT |
                            CRYPT_ARCHIVABLE | CRYPT_FORCE_KEY_PROTECTION_HIGH;
// Checked against the whole dwFlags word: an import takes its length from the blob, so length bits
// are refused.
constexpr DWORD kImportFlags = CRYPT_EXPORTABLE | CRYPT_USER_PROTECTED | CRYPT_NO_SALT | CRYPT_OAEP |
                               CRYPT_IPSEC_HMAC_KEY | CRYPT_ARCHIVABLE | CRYPT_UPDATE_KEY;
constexpr DWORD kDefaultRsaBits = 1024;
// Length of both padded buffers in DeriveBytes, and so the longest hash value it can expand; a
// 64-byte SHA-512 value just fits.
constexpr std::size_t kDeriveBuffer = 64;

/// The pair that a key-pair algorithm or key spec stands for: 0 when it is not one.
DWORD PairSpec(ALG_ID algorithm)
{
    if (algorithm == AT_KEYEXCHANGE || algorithm == CALG_RSA_KEYX) return AT_KEYEXCHANGE;
    if (algorithm == AT_SIGNATURE || algorithm == CALG_RSA_SIGN) return AT_SIGNATURE;
    return 0;
}

ALG_ID PairAlgorithm(DWORD spec)
{
    return spec == AT_KEYEXCHANGE ? CALG_RSA_KEYX : CALG_RSA_SIGN;
}

std::shared_ptr<KeyObject> FindKey(HCRYPTKEY hKey)
{
    return Find<KeyObject>(hKey, NTE_BAD_KEY);
}

HCRYPTKEY NewSessionKey(const std::shared_ptr<ProviderObject>& provider, ALG_ID algorithm,
                        std::span<const BYTE> bytes, DWORD flags)
{
    // Only the flags in kPairFlags stay with the key. Others, such as CRYPT_CREATE_SALT, are
    // accepted at generation but not kept.
    return Register(std::make_shared<KeyObject>(provider, algorithm, Secret(bytes), flags & kPairFlags));
}

/// Checks a session key's length for import: exact for the fixed-length ciphers, within the provider's
/// range for RC2 and RC4 (any length for an HMAC key).
void CheckSessionLength(const ProviderInfo& provider, ALG_ID algorithm, std::size_t bytes, DWORD flags)
{
    const CspAlgorithm* row = FindCspAlgorithm(provider, algorithm);
    if (row == nullptr || !IsSessionAlgorithm(algorithm)) Fail(NTE_BAD_ALGID);
    if (algorithm == CALG_RC2 || algorithm == CALG_RC4) {
        // CRYPT_IPSEC_HMAC_KEY lifts the upper limit, as the cipher's ALG_ID is then just a label
        // on HMAC key bytes. An empty key is still refused.
        const bool hmacKey = (flags & CRYPT_IPSEC_HMAC_KEY) != 0;
        if (bytes == 0 || (!hmacKey && bytes * 8 > row->maxLen)) Fail(NTE_BAD_DATA);
        return;
    }
    // CryptGenKey also passes 0 bits when no length is requested, so the imported key must have
    // the size that such a generated key would get.
    if (bytes != SessionKeyBytes(provider, algorithm, 0)) Fail(NTE_BAD_DATA);
}

Bytes Reversed(std::span<const BYTE> bytes)
{
    return Bytes(bytes.rbegin(), bytes.rend());
}

void GenKey(HCRYPTPROV hProv, ALG_ID algorithm, DWORD dwFlags, HCRYPTKEY* phKey)
{
    if (phKey == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
    // The word holds both length and flags: 0x08000001 asks for 2048 bits with CRYPT_EXPORTABLE. A
    // zero length picks kDefaultRsaBits for a pair, and for a session key is handed on to
    // SessionKeyBytes.
    const DWORD bits = dwFlags >> 16;
    const DWORD flags = dwFlags & 0xFFFF;
    if ((flags & ~kGenFlags) != 0) Fail(NTE_BAD_FLAGS);
    if (const DWORD spec = PairSpec(algorithm); spec != 0) {
        // A generated pair is the context's pair of its kind, stored with a persisted container.
        KeyPair pair{GenerateRsa(bits != 0 ? bits : kDefaultRsaBits), PairAlgorithm(spec),
                     flags & kPairFlags};
        provider->SetPair(spec, pair);
        *phKey = Register(std::make_shared<KeyObject>(provider, std::move(pair)));
        return;
    }
    if (FindCspAlgorithm(provider->Info(), algorithm) == nullptr || !IsSessionAlgorithm(algorithm))
        Fail(NTE_BAD_ALGID);
    if ((flags & CRYPT_ARCHIVABLE) != 0) Fail(NTE_BAD_FLAGS); // only key pairs can be archived
    const DWORD size = SessionKeyBytes(provider->Info(), algorithm, bits);
    // SessionKeyBytes answers 0 for a length it does not accept, so that is tested before a buffer
    // is sized.
    if (size == 0) Fail(NTE_BAD_ALGID);
    Bytes fresh(size);
    if (RAND_priv_bytes_ex(cng::LibraryContext::Instance().OpenSsl(), fresh.data(), size, 0) != 1)
        Fail(NTE_FAIL);
    *phKey = NewSessionKey(provider, algorithm, fresh, flags);
    OPENSSL_cleanse(fresh.data(), fresh.size());
}

bool IsSha2(ALG_ID algorithm)
{
    return algorithm == CALG_SHA_256 || algorithm == CALG_SHA_384 || algorithm == CALG_SHA_512;
}

/// The published expansion: the hash value itself, or, for triple DES and AES from a digest outside the
/// SHA-2 family (and whenever the value is too short), the digests of the value padded with 0x36 and
/// with 0x5C, one after the other.
Bytes DeriveBytes(const cng::AlgorithmInfo& digest, ALG_ID hashAlgorithm, const Bytes& value,
                  ALG_ID algorithm, std::size_t size)
{
    const bool wide = algorithm == CALG_3DES || algorithm == CALG_3DES_112 || algorithm == CALG_AES_128 ||
                      algorithm == CALG_AES_192 || algorithm == CALG_AES_256;
    // Direct use when the value is long enough: the 16 bytes of MD5 serve a 128-bit RC4 key as
    // they are, and SHA-256 gives all 32 bytes of an AES-256 key. SHA-1 with AES-128 goes on to
    // the expansion, although its 20 bytes would cover the 16 needed.
    if ((!wide || IsSha2(hashAlgorithm)) && size <= value.size())
        return Bytes(value.begin(), value.begin() + size);
    // Without this limit the loop below would write past both buffers.
    if (value.size() > kDeriveBuffer) Fail(NTE_BAD_HASH);
    Bytes inner(kDeriveBuffer, 0x36);
    Bytes outer(kDeriveBuffer, 0x5C);
    for (std::size_t i = 0; i < value.size(); ++i) {
        inner[i] ^= value[i];
        outer[i] ^= value[i];
    }
    Bytes out = Digest(digest, inner);
    Bytes second = Digest(digest, outer);
    out.insert(out.end(), second.begin(), second.end());
    // Two digests are the most this scheme yields. From SHA-1 they make 20 + 20 = 40 bytes, of
    // which an AES-256 key keeps the first 32; a size above 40 would be refused.
    if (out.size() < size) Fail(NTE_BAD_ALGID);
    out.resize(size);
    OPENSSL_cleanse(inner.data(), inner.size());
    OPENSSL_cleanse(outer.data(), outer.size());
    OPENSSL_cleanse(second.data(), second.size());
    return out;
}

void DeriveKey(HCRYPTPROV hProv, ALG_ID algorithm, HCRYPTHASH hBaseData, DWORD dwFlags, HCRYPTKEY* phKey)
{
    if (phKey == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
    std::shared_ptr<HashObjectCsp> hash = Find<HashObjectCsp>(hBaseData, NTE_BAD_HASH);
    const DWORD flags = dwFlags & 0xFFFF;
    if ((flags & ~kGenFlags) != 0 || (flags & CRYPT_ARCHIVABLE) != 0) Fail(NTE_BAD_FLAGS);
    if (FindCspAlgorithm(provider->Info(), algorithm) == nullptr || !IsSessionAlgorithm(algorithm))
        Fail(NTE_BAD_ALGID);
    const DWORD size = SessionKeyBytes(provider->Info(), algorithm, dwFlags >> 16);
    if (size == 0) Fail(NTE_BAD_ALGID);
    // The mutex is held to the end because DeriveBytes reads the value by reference. HashValue
    // also finishes the hash, so it takes no more data afterwards.
    std::lock_guard lock(hash->Mutex());
    if (hash->digest == nullptr) Fail(NTE_BAD_HASH_STATE);
    const Bytes& value = HashValue(*hash);
    // An HMAC is passed as 0, which is outside the SHA-2 family. AES-128 from an HMAC over SHA-256
    // therefore takes the expansion, made with plain SHA-256, and keeps 16 of its 64 bytes.
    const ALG_ID hashAlgorithm = hash->Algorithm() == CALG_HMAC ? 0 : hash->Algorithm();
    Bytes bytes = DeriveBytes(*hash->digest, hashAlgorithm, value, algorithm, size);
    *phKey = NewSessionKey(provider, algorithm, bytes, flags);
    OPENSSL_cleanse(bytes.data(), bytes.size());
}

// ---- import

HCRYPTKEY ImportPair(const std::shared_ptr<ProviderObject>& provider, const BLOBHEADER& header,
                     std::span<const BYTE> body, HCRYPTKEY hPubKey, DWORD flags)
{
    const DWORD spec = PairSpec(header.aiKeyAlg);
    // PairSpec also accepts the small key specs AT_KEYEXCHANGE and AT_SIGNATURE, but a blob has to
    // carry a real ALG_ID.
    if (spec == 0 || header.aiKeyAlg < 0x100) Fail(NTE_BAD_ALGID);
    if (header.bType == PUBLICKEYBLOB) {
        // A public key stays behind its handle: it does not replace the provider's pair, and
        // hPubKey and the flags play no part.
        KeyPair pair{RsaFromBlob(body, false), header.aiKeyAlg, 0};
        return Register(std::make_shared<KeyObject>(provider, std::move(pair)));
    }
    Bytes plain(body.begin(), body.end());
    // With hPubKey set, the part after the header is cipher text under that session key, the
    // layout that ExportPrivate writes. The session key's lock ends with this block, before
    // SetPair runs.
    if (hPubKey != 0) {
        std::shared_ptr<KeyObject> unwrap = FindKey(hPubKey);
        if (unwrap->IsRsa()) Fail(NTE_BAD_KEY);
        std::lock_guard lock(unwrap->Mutex());
        plain = SessionSeal(*unwrap, body, false);
    }
    std::shared_ptr<const RsaKey> key;
    // RsaFromBlob can throw, for instance on bytes unwrapped with the wrong key, and the copy of
    // the private key must be wiped then too.
    try {
        key = RsaFromBlob(plain, true);
    } catch (...) {
        OPENSSL_cleanse(plain.data(), plain.size());
        throw;
    }
    OPENSSL_cleanse(plain.data(), plain.size());
    // An imported pair becomes the context's pair of its kind, as a generated one does.
    KeyPair pair{std::move(key), header.aiKeyAlg, flags & kPairFlags};
    provider->SetPair(spec, pair);
    return Register(std::make_shared<KeyObject>(provider, std::move(pair)));
}

// The body is a DWORD length followed by the key, so a 16-byte AES key needs 4 + 16 = 20 bytes.
// Bytes after the stated length are ignored.
HCRYPTKEY ImportPlain(const std::shared_ptr<ProviderObject>& provider, const BLOBHEADER& header,
                      std::span<const BYTE> body, HCRYPTKEY hPubKey, DWORD flags)
{
    if (hPubKey != 0) Fail(NTE_BAD_KEY);
    DWORD size = 0;
    if (body.size() < sizeof size) Fail(NTE_BAD_DATA);
    std::memcpy(&size, body.data(), sizeof size);
    // The test above keeps this subtraction from wrapping, and comparing this way round avoids
    // adding to a length that the caller chose.
    if (body.size() - sizeof size < size) Fail(NTE_BAD_DATA);
    CheckSessionLength(provider->Info(), header.aiKeyAlg, size, flags);
    return NewSessionKey(provider, header.aiKeyAlg, body.subspan(sizeof size, size), flags);
}

// Unwraps a session key that was encrypted to an RSA public key. After the header come the
// wrapping ALG_ID and then the cipher text, least significant byte first, hence the reversal
// before RsaDecrypt.
HCRYPTKEY ImportSimple(const std::shared_ptr<ProviderObject>& provider, const BLOBHEADER& header,
                       std::span<const BYTE> body, HCRYPTKEY hPubKey, DWORD flags)
{
    if (hPubKey == 0) Fail(NTE_NO_KEY);
    std::shared_ptr<KeyObject> unwrap = FindKey(hPubKey);
    if (!unwrap->IsRsa() || !unwrap->Rsa()->HasPrivate()) Fail(NTE_BAD_KEY);
    ALG_ID wrapAlgorithm = 0;
    if (body.size() < sizeof wrapAlgorithm) Fail(NTE_BAD_DATA);
    std::memcpy(&wrapAlgorithm, body.data(), sizeof wrapAlgorithm);
    if (wrapAlgorithm != CALG_RSA_KEYX) Fail(NTE_BAD_ALGID);
    Bytes wrapped = Reversed(body.subspan(sizeof wrapAlgorithm));
    Bytes bytes = RsaDecrypt(*unwrap->Rsa(), wrapped, flags & CRYPT_OAEP);
    // The key's length is known only after decryption, so the check runs here, and the bytes are
    // wiped if it throws.
    try {
        CheckSessionLength(provider->Info(), header.aiKeyAlg, bytes.size(), flags);
    } catch (...) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw;
    }
    HCRYPTKEY key = NewSessionKey(provider, header.aiKeyAlg, bytes, flags);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

void ImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey, DWORD dwFlags,
               HCRYPTKEY* phKey)
{
    if (phKey == nullptr || (pbData == nullptr && dwDataLen != 0)) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
    if ((dwFlags & ~kImportFlags) != 0) Fail(NTE_BAD_FLAGS);
    BLOBHEADER header{};
    if (dwDataLen < sizeof header) Fail(NTE_BAD_DATA);
    std::memcpy(&header, pbData, sizeof header);
    if (header.bVersion != CUR_BLOB_VERSION) Fail(NTE_BAD_VER);
    const std::span<const BYTE> body(pbData + sizeof header, dwDataLen - sizeof header);
    switch (header.bType) {
    case PUBLICKEYBLOB:
    case PRIVATEKEYBLOB:
        *phKey = ImportPair(provider, header, body, hPubKey, dwFlags);
        return;
    case PLAINTEXTKEYBLOB:
        *phKey = ImportPlain(provider, header, body, hPubKey, dwFlags);
        return;
    case SIMPLEBLOB:
        *phKey = ImportSimple(provider, header, body, hPubKey, dwFlags);
        return;
    default:
        Fail(NTE_BAD_TYPE);
    }
}

// ---- export

void RequireExportable(const KeyObject& key)
{
    // Both must allow it: CRYPT_EXPORTABLE comes from the flags given when the key was made, while
    // the CRYPT_EXPORT permission can be dropped later through KP_PERMISSIONS.
    if ((key.permissions & CRYPT_EXPORT) == 0 || (key.Flags() & CRYPT_EXPORTABLE) == 0)
        Fail(NTE_BAD_KEY_STATE);
}

// Without hExpKey the clear blob is returned. With it, just the part after BLOBHEADER is
// encrypted, so an importer can read the type and algorithm before it unwraps the rest. ExportKey
// already holds the pair's mutex.
Bytes ExportPrivate(KeyObject& key, HCRYPTKEY hExpKey)
{
    if (!key.IsRsa() || !key.Rsa()->HasPrivate()) Fail(NTE_BAD_KEY);
    RequireExportable(key);
    Bytes blob = RsaToBlob(*key.Rsa(), PRIVATEKEYBLOB, key.Algorithm());
    if (hExpKey == 0) return blob;
    std::shared_ptr<KeyObject> wrap = FindKey(hExpKey);
    // This also stops hExpKey from naming the pair itself, whose mutex is already held, before the
    // lock below is tried.
    if (wrap->IsRsa()) Fail(NTE_BAD_KEY);
    // Locks go from the pair to the session key, never back, so two exports cannot wait on each other.
    std::lock_guard lock(wrap->Mutex());
    Bytes sealed = SessionSeal(*wrap, std::span<const BYTE>(blob).subspan(sizeof(BLOBHEADER)), true);
    OPENSSL_cleanse(blob.data() + sizeof(BLOBHEADER), blob.size() - sizeof(BLOBHEADER));
    blob.resize(sizeof(BLOBHEADER));
    blob.insert(blob.end(), sealed.begin(), sealed.end());
    return blob;
}

Bytes SessionHeader(const KeyObject& key, BYTE type)
{
    const BLOBHEADER header{type, CUR_BLOB_VERSION, 0, key.Algorithm()};
    Bytes blob(sizeof header);
    std::memcpy(blob.data(), &header, sizeof header);
    return blob;
}

Bytes ExportPlain(const KeyObject& key, HCRYPTKEY hExpKey)
{
    if (key.IsRsa()) Fail(NTE_BAD_TYPE);
    if (hExpKey != 0) Fail(NTE_BAD_KEY);
    RequireExportable(key);
    Bytes blob = SessionHeader(key, PLAINTEXTKEYBLOB);
    const DWORD size = static_cast<DWORD>(key.SessionKey().Size());
    const BYTE* p = reinterpret_cast<const BYTE*>(&size);
    blob.insert(blob.end(), p, p + sizeof size);
    blob.insert(blob.end(), key.SessionKey().View().begin(), key.SessionKey().View().end());
    return blob;
}

Bytes ExportSimple(const KeyObject& key, HCRYPTKEY hExpKey, DWORD flags)
{
    if (key.IsRsa()) Fail(NTE_BAD_TYPE);
    RequireExportable(key);
    if (hExpKey == 0) Fail(NTE_BAD_KEY);
    std::shared_ptr<KeyObject> wrap = FindKey(hExpKey);
    if (!wrap->IsRsa() || wrap->Algorithm() != CALG_RSA_KEYX) Fail(NTE_BAD_KEY);
    Bytes blob = SessionHeader(key, SIMPLEBLOB);
    const ALG_ID wrapAlgorithm = CALG_RSA_KEYX;
    const BYTE* p = reinterpret_cast<const BYTE*>(&wrapAlgorithm);
    blob.insert(blob.end(), p, p + sizeof wrapAlgorithm);
    Bytes wrapped = RsaEncrypt(*wrap->Rsa(), key.SessionKey().View(), (flags & CRYPT_OAEP) != 0);
    // Appended from the end, so the cipher text lands least significant byte first; ImportSimple
    // reverses it again.
    blob.insert(blob.end(), wrapped.rbegin(), wrapped.rend());
    return blob;
}

// Builds the complete blob under the key's mutex, then copies it out with the lock released. The
// blob is built even when pbData is null, so a size query needs the same rights as a real export.
// Since it may hold clear key bytes, it is wiped both on success and when CopyOut throws.
void ExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags, BYTE* pbData,
               DWORD* pdwDataLen)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<KeyObject> key = FindKey(hKey);
    if ((dwFlags & ~CRYPT_OAEP) != 0) Fail(NTE_BAD_FLAGS);
    Bytes blob;
    {
        std::lock_guard lock(key->Mutex());
        switch (dwBlobType) {
        case PUBLICKEYBLOB:
            if (!key->IsRsa()) Fail(NTE_BAD_KEY);
            blob = RsaToBlob(*key->Rsa(), PUBLICKEYBLOB, key->Algorithm());
            break;
        case PRIVATEKEYBLOB:
            blob = ExportPrivate(*key, hExpKey);
            break;
        case PLAINTEXTKEYBLOB:
            blob = ExportPlain(*key, hExpKey);
            break;
        case SIMPLEBLOB:
            blob = ExportSimple(*key, hExpKey, dwFlags);
            break;
        default:
            Fail(NTE_BAD_TYPE);
        }
    }
    try {
        CopyOut(blob.data(), static_cast<DWORD>(blob.size()), pbData, pdwDataLen);
    } catch (...) {
        OPENSSL_cleanse(blob.data(), blob.size());
        throw;
    }
    OPENSSL_cleanse(blob.data(), blob.size());
}

// ---- parameters

DWORD KeyBits(const KeyObject& key)
{
    if (key.IsRsa()) return key.Rsa()->Bits();
    // DES keys are reported without their parity bits: a DES key stored in 8 bytes counts as 56
    // bits, not 64. Other session keys count each stored bit, so 16 bytes give 128.
    switch (key.Algorithm()) {
    case CALG_DES:
        return 56;
    case CALG_3DES_112:
        return 112;
    case CALG_3DES:
        return 168;
    default:
        return static_cast<DWORD>(key.SessionKey().Size() * 8);
    }
}

void GetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen)
{
    std::shared_ptr<KeyObject> key = FindKey(hKey);
    std::lock_guard lock(key->Mutex());
    auto dword = [&](DWORD value) { CopyOut(&value, sizeof value, pbData, pdwDataLen); };
    switch (dwParam) {
    case KP_ALGID:
        return dword(key->Algorithm());
    case KP_KEYLEN:
        return dword(KeyBits(*key));
    case KP_BLOCKLEN:
        // Reported in bits: the modulus length for RSA, or 128 for a cipher with 16-byte blocks.
        return dword(key->IsRsa() ? key->Rsa()->Bits() : key->BlockBytes() * 8);
    case KP_PERMISSIONS:
        return dword(key->permissions);
    default:
        break;
    }
    if (key->IsRsa()) Fail(NTE_BAD_TYPE);
    switch (dwParam) {
    case KP_MODE:
        return dword(key->mode);
    case KP_MODE_BITS:
        return dword(key->modeBits);
    case KP_PADDING:
        return dword(key->padding);
    case KP_EFFECTIVE_KEYLEN:
        // 0 means that no effective length was set, so the key's own length is reported.
        return dword(key->effectiveBits != 0 ? key->effectiveBits : KeyBits(*key));
    case KP_IV:
        return CopyOut(key->iv.data(), static_cast<DWORD>(key->iv.size()), pbData, pdwDataLen);
    case KP_SALT:
        return CopyOut(nullptr, 0, pbData, pdwDataLen);
    default:
        Fail(NTE_BAD_TYPE);
    }
}

void SetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData)
{
    std::shared_ptr<KeyObject> key = FindKey(hKey);
    if (pbData == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(key->Mutex());
    DWORD value = 0;
    if (dwParam != KP_IV) std::memcpy(&value, pbData, sizeof value);
    if (dwParam == KP_PERMISSIONS) {
        // With permissions 0x7, a request for 0x3 passes, while 0x9 fails because bit 0x8 is not
        // held.
        if ((value & ~key->permissions) != 0) Fail(NTE_PERM); // permissions can be dropped, never added
        key->permissions = value;
        // Returns before the reset at the end, so dropping a permission does not disturb a message
        // in progress.
        return;
    }
    if (key->IsRsa()) Fail(NTE_BAD_TYPE);
    switch (dwParam) {
    case KP_IV:
        // No length is passed in, so pbData must supply as many bytes as the key's IV has. For a
        // key without an IV the call succeeds and copies nothing.
        if (!key->iv.empty()) std::memcpy(key->iv.data(), pbData, key->iv.size());
        break;
    case KP_MODE:
        if (!ModeSupported(key->Algorithm(), value)) Fail(NTE_BAD_DATA);
        key->mode = value;
        break;
    case KP_MODE_BITS:
        if (value != 8) Fail(NTE_BAD_DATA);
        break;
    case KP_PADDING:
        if (value != PKCS5_PADDING) Fail(NTE_BAD_DATA);
        break;
    case KP_EFFECTIVE_KEYLEN:
        if (key->Algorithm() != CALG_RC2 || value == 0 || value > 1024) Fail(NTE_BAD_DATA);
        key->effectiveBits = value;
        break;
    default:
        Fail(NTE_BAD_TYPE);
    }
    key->state.reset(); // a changed key starts a new message
}

// ---- encryption

void Encrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen,
             DWORD dwBufLen)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<KeyObject> key = FindKey(hKey);
    std::lock_guard lock(key->Mutex());
    if ((key->permissions & CRYPT_ENCRYPT) == 0) Fail(NTE_PERM);
    if (!key->IsRsa()) {
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        // SessionEncrypt gets the same buffer for input and output, so the plain text has to be
        // hashed first.
        if (pbData != nullptr && hHash != 0) FeedHash(hHash, pbData, *pdwDataLen);
        SessionEncrypt(*key, Final != FALSE, pbData, pdwDataLen, dwBufLen);
        return;
    }
    if ((dwFlags & ~CRYPT_OAEP) != 0) Fail(NTE_BAD_FLAGS);
    if (key->Algorithm() != CALG_RSA_KEYX) Fail(NTE_BAD_KEY);
    const DWORD size = key->Rsa()->Bytes();
    // The input length is saved before the same variable is overwritten with the output length,
    // which the caller needs from a size query and after ERROR_MORE_DATA. A 2048-bit key reports
    // 256 whatever the input length.
    const DWORD given = *pdwDataLen;
    *pdwDataLen = size;
    if (pbData == nullptr) return;
    // Tested before hashing, so a retry with a larger buffer does not feed the same data twice.
    if (dwBufLen < size) Fail(ERROR_MORE_DATA);
    if (hHash != 0) FeedHash(hHash, pbData, given);
    Bytes cipher = RsaEncrypt(*key->Rsa(), std::span<const BYTE>(pbData, given), (dwFlags & CRYPT_OAEP) != 0);
    std::reverse_copy(cipher.begin(), cipher.end(), pbData);
}

void Decrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData, DWORD* pdwDataLen)
{
    if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
    std::shared_ptr<KeyObject> key = FindKey(hKey);
    std::lock_guard lock(key->Mutex());
    if ((key->permissions & CRYPT_DECRYPT) == 0) Fail(NTE_PERM);
    if (!key->IsRsa()) {
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        SessionDecrypt(*key, Final != FALSE, pbData, pdwDataLen);
    } else {
        if ((dwFlags & ~(CRYPT_OAEP | CRYPT_DECRYPT_RSA_NO_PADDING_CHECK)) != 0) Fail(NTE_BAD_FLAGS);
        if (pbData == nullptr) Fail(ERROR_INVALID_PARAMETER);
        Bytes plain = RsaDecrypt(*key->Rsa(), Reversed(std::span<const BYTE>(pbData, *pdwDataLen)), dwFlags);
        // A block without its padding check is a number, so it goes out in the provider's byte order.
        if ((dwFlags & CRYPT_DECRYPT_RSA_NO_PADDING_CHECK) != 0) std::reverse(plain.begin(), plain.end());
        // An empty result is possible, and its vector's data pointer may be null, which memcpy
        // does not allow.
        if (!plain.empty()) std::memcpy(pbData, plain.data(), plain.size());
        *pdwDataLen = static_cast<DWORD>(plain.size());
        OPENSSL_cleanse(plain.data(), plain.size());
    }
    // Hashing comes last, since only now does pbData hold the plain text and *pdwDataLen its
    // length.
    if (hHash != 0) FeedHash(hHash, pbData, *pdwDataLen);
}

} // namespace

extern "C" {

BOOL KZ_WINAPI CryptGenKey(HCRYPTPROV hProv, ALG_ID Algid, DWORD dwFlags, HCRYPTKEY* phKey)
{
    return Api([&] { GenKey(hProv, Algid, dwFlags, phKey); });
}

BOOL KZ_WINAPI CryptDeriveKey(HCRYPTPROV hProv, ALG_ID Algid, HCRYPTHASH hBaseData, DWORD dwFlags,
                              HCRYPTKEY* phKey)
{
    return Api([&] { DeriveKey(hProv, Algid, hBaseData, dwFlags, phKey); });
}

BOOL KZ_WINAPI CryptDestroyKey(HCRYPTKEY hKey)
{
    return Api([&] {
        // Unregistering ends the handle, not necessarily the object: a call in progress keeps its
        // own shared_ptr, and a pair stored in the provider stays there.
        if (cng::UnregisterHandle(reinterpret_cast<const void*>(hKey), cng::ObjectKind::CspKey) == nullptr)
            Fail(NTE_BAD_KEY);
    });
}

BOOL KZ_WINAPI CryptGetUserKey(HCRYPTPROV hProv, DWORD dwKeySpec, HCRYPTKEY* phUserKey)
{
    return Api([&] {
        if (phUserKey == nullptr) Fail(ERROR_INVALID_PARAMETER);
        std::shared_ptr<ProviderObject> provider = Find<ProviderObject>(hProv, NTE_BAD_UID);
        if (dwKeySpec != AT_KEYEXCHANGE && dwKeySpec != AT_SIGNATURE) Fail(NTE_BAD_KEY);
        // Each call wraps the pair in a new key object. Two handles to one pair keep separate
        // permissions, so a right dropped on one remains on the other.
        KeyPair pair = provider->Pair(dwKeySpec);
        if (pair.key == nullptr) Fail(NTE_NO_KEY);
        *phUserKey = Register(std::make_shared<KeyObject>(provider, std::move(pair)));
    });
}

BOOL KZ_WINAPI CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                              DWORD dwFlags, HCRYPTKEY* phKey)
{
    return Api([&] { ImportKey(hProv, pbData, dwDataLen, hPubKey, dwFlags, phKey); });
}

BOOL KZ_WINAPI CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                              BYTE* pbData, DWORD* pdwDataLen)
{
    return Api([&] { ExportKey(hKey, hExpKey, dwBlobType, dwFlags, pbData, pdwDataLen); });
}

BOOL KZ_WINAPI CryptGetKeyParam(HCRYPTKEY hKey, DWORD dwParam, BYTE* pbData, DWORD* pdwDataLen, DWORD dwFlags)
{
    return Api([&] {
        if (pdwDataLen == nullptr) Fail(ERROR_INVALID_PARAMETER);
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        GetKeyParam(hKey, dwParam, pbData, pdwDataLen);
    });
}

BOOL KZ_WINAPI CryptSetKeyParam(HCRYPTKEY hKey, DWORD dwParam, const BYTE* pbData, DWORD dwFlags)
{
    return Api([&] {
        if (dwFlags != 0) Fail(NTE_BAD_FLAGS);
        SetKeyParam(hKey, dwParam, pbData);
    });
}

BOOL KZ_WINAPI CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                            DWORD* pdwDataLen, DWORD dwBufLen)
{
    return Api([&] { Encrypt(hKey, hHash, Final, dwFlags, pbData, pdwDataLen, dwBufLen); });
}

BOOL KZ_WINAPI CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                            DWORD* pdwDataLen)
{
    return Api([&] { Decrypt(hKey, hHash, Final, dwFlags, pbData, pdwDataLen); });
}

} // extern "C"

} // namespace kz::capi
