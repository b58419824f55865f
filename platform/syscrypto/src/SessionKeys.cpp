// Session keys of the CryptoAPI providers: key lengths, the engine's ciphers, and encryption with the
// system's rules: PKCS #5 padding on the final call of a block cipher, the chaining state carried from call
// to call until that final call, and a fresh start from the key's IV afterwards.

#include "CspObjects.h"
#include "LibraryContext.h"

#include <openssl/evp.h>

#include <cstring>
#include <map>
#include <string>

namespace kz::capi {

// The context may still be null when Start fails early; freeing null does nothing.
CipherState::~CipherState()
{
    EVP_CIPHER_CTX_free(context);
}

namespace {

constexpr int kMaxRc2EffectiveBits = 1024;

bool IsVariable(ALG_ID algorithm)
{
    return algorithm == CALG_RC2 || algorithm == CALG_RC4;
}

// Gives an empty name for an algorithm or combination not offered, such as RC2 with CFB, which
// FetchCipher turns into null. RC4 has one name whatever the mode.
std::string CipherName(ALG_ID algorithm, DWORD mode)
{
    const char* suffix = mode == CRYPT_MODE_ECB ? "-ECB" : mode == CRYPT_MODE_CFB ? "-CFB8" : "-CBC";
    switch (algorithm) {
    case CALG_AES_128:
        return std::string("AES-128") + suffix;
    case CALG_AES_192:
        return std::string("AES-192") + suffix;
    case CALG_AES_256:
        return std::string("AES-256") + suffix;
    case CALG_DES:
        return std::string("DES") + suffix;
    // Two-key triple DES runs as three-key with the first key repeated.
    case CALG_3DES:
    case CALG_3DES_112:
        return std::string("DES-EDE3") + suffix;
    case CALG_RC2:
        return mode == CRYPT_MODE_CFB ? std::string() : std::string("RC2") + suffix;
    case CALG_RC4:
        return "RC4";
    default:
        return {};
    }
}

/// The engine's cipher, fetched once per name; null when the engine lacks it.
const EVP_CIPHER* FetchCipher(const std::string& name)
{
    static std::mutex mutex;
    static std::map<std::string, EVP_CIPHER*> ciphers; // kept for the life of the process
    if (name.empty()) return nullptr;
    // Held during the fetch too, so that two threads never fetch the same name twice.
    std::lock_guard lock(mutex);
    auto found = ciphers.find(name);
    if (found != ciphers.end()) return found->second;
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(cng::LibraryContext::Instance().OpenSsl(), name.c_str(), nullptr);
    // A miss is stored as null as well, so a cipher not available at the first request stays
    // unavailable.
    ciphers.emplace(name, cipher);
    return cipher;
}

// The copy holds key material, which Start wipes after use. For CALG_3DES_112 the 16 bytes K1 K2
// become the 24 bytes K1 K2 K1.
Bytes EngineKey(const KeyObject& key)
{
    std::span<const BYTE> bytes = key.SessionKey().View();
    Bytes out(bytes.begin(), bytes.end());
    if (key.Algorithm() == CALG_3DES_112) out.insert(out.end(), bytes.begin(), bytes.begin() + 8);
    return out;
}

// Sets up a context at the beginning of a message, from the key's current mode, IV and effective
// length. Changes to these on the key do not reach a state that is already running.
std::unique_ptr<CipherState> Start(const KeyObject& key, bool encrypt)
{
    const EVP_CIPHER* cipher = FetchCipher(CipherName(key.Algorithm(), key.mode));
    if (cipher == nullptr) Fail(NTE_BAD_ALGID);
    auto state = std::make_unique<CipherState>();
    state->encrypting = encrypt;
    state->context = EVP_CIPHER_CTX_new();
    if (state->context == nullptr) Fail(NTE_NO_MEMORY);
    EVP_CIPHER_CTX* context = state->context;
    Bytes engineKey = EngineKey(key);
    const int enc = encrypt ? 1 : 0;
    // The first of two initialisations: it selects the cipher only, because the key length and the
    // RC2 bits must be set before the key itself is loaded.
    bool ok = EVP_CipherInit_ex(context, cipher, nullptr, nullptr, nullptr, enc) == 1;
    if (ok && IsVariable(key.Algorithm()))
        ok = EVP_CIPHER_CTX_set_key_length(context, static_cast<int>(engineKey.size())) == 1;
    if (ok && key.Algorithm() == CALG_RC2) {
        // Without an explicit setting all bits of the key count: 16 bytes give 128.
        const int bits = static_cast<int>(key.effectiveBits != 0 ? key.effectiveBits : engineKey.size() * 8);
        ok = EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_SET_RC2_KEY_BITS, std::min(bits, kMaxRc2EffectiveBits),
                                 nullptr) == 1;
    }
    // ECB and RC4 have no IV, so this is empty and null is passed on. A key IV shorter than the
    // cipher's is filled up with zeros.
    Bytes iv(static_cast<std::size_t>(EVP_CIPHER_CTX_get_iv_length(context)), 0);
    if (!iv.empty() && !key.iv.empty())
        std::memcpy(iv.data(), key.iv.data(), std::min(iv.size(), key.iv.size()));
    ok = ok && EVP_CipherInit_ex(context, nullptr, nullptr, engineKey.data(),
                                 iv.empty() ? nullptr : iv.data(), enc) == 1;
    OPENSSL_cleanse(engineKey.data(), engineKey.size());
    if (!ok) Fail(NTE_BAD_KEY);
    // SessionEncrypt and Unpad handle the padding. If the engine did it, decryption would hold
    // back the last block and Run would see too few bytes.
    EVP_CIPHER_CTX_set_padding(context, 0);
    return state;
}

// Works in place and insists on as many bytes out as in. That holds for a stream cipher and for
// whole blocks, so callers must pad or check the length first.
void Run(CipherState& state, BYTE* data, DWORD length)
{
    if (length == 0) return;
    int written = 0;
    if (EVP_CipherUpdate(state.context, data, &written, data, static_cast<int>(length)) != 1 ||
        written != static_cast<int>(length)) {
        Fail(NTE_FAIL);
    }
}

/// Strips PKCS #5 padding; damaged padding (a wrong key, corrupted data) is NTE_BAD_DATA.
DWORD Unpad(const BYTE* data, DWORD length, DWORD block)
{
    if (length == 0) Fail(NTE_BAD_DATA);
    const BYTE pad = data[length - 1];
    if (pad == 0 || pad > block || pad > length) Fail(NTE_BAD_DATA);
    for (DWORD i = length - pad; i < length; ++i) {
        if (data[i] != pad) Fail(NTE_BAD_DATA);
    }
    return length - pad;
}

} // namespace

bool IsSessionAlgorithm(ALG_ID algorithm)
{
    switch (algorithm) {
    case CALG_DES:
    case CALG_3DES:
    case CALG_3DES_112:
    case CALG_RC2:
    case CALG_RC4:
    case CALG_AES_128:
    case CALG_AES_192:
    case CALG_AES_256:
        return true;
    default:
        return false;
    }
}

// The key length in bytes, or 0 when the provider or the engine does not offer the algorithm. A
// length that the algorithm does not allow fails with NTE_BAD_FLAGS instead.
DWORD SessionKeyBytes(const ProviderInfo& provider, ALG_ID algorithm, DWORD bits)
{
    // Accepts the length with or without parity bits, and 0 for the default: DES asked for with 0,
    // 56 or 64 bits gives 8 bytes.
    auto fixed = [&](DWORD effective, DWORD full) -> DWORD {
        if (bits != 0 && bits != effective && bits != full) Fail(NTE_BAD_FLAGS);
        return full / 8;
    };
    DWORD bytes = 0;
    switch (algorithm) {
    case CALG_DES:
        bytes = fixed(56, 64);
        break;
    case CALG_3DES:
        bytes = provider.strong ? fixed(168, 192) : 0;
        break;
    case CALG_3DES_112:
        bytes = provider.strong ? fixed(112, 128) : 0;
        break;
    case CALG_AES_128:
        bytes = provider.aes ? fixed(128, 128) : 0;
        break;
    case CALG_AES_192:
        bytes = provider.aes ? fixed(192, 192) : 0;
        break;
    case CALG_AES_256:
        bytes = provider.aes ? fixed(256, 256) : 0;
        break;
    case CALG_RC2:
    case CALG_RC4: {
        // Strong providers default to 128 bits and allow 40 to 128; the others default to 40 and
        // stop at 56, in whole bytes.
        const DWORD wanted = bits != 0 ? bits : provider.strong ? 128 : 40;
        if (wanted < 40 || wanted > (provider.strong ? 128u : 56u) || wanted % 8 != 0) Fail(NTE_BAD_FLAGS);
        bytes = wanted / 8;
        break;
    }
    default:
        return 0;
    }
    // The algorithm may be known here and still missing from the engine; CBC stands for all its
    // modes.
    if (bytes != 0 && FetchCipher(CipherName(algorithm, CRYPT_MODE_CBC)) == nullptr) return 0;
    return bytes;
}

bool ModeSupported(ALG_ID algorithm, DWORD mode)
{
    if (algorithm == CALG_RC4) return true; // a stream cipher ignores the mode
    if (mode != CRYPT_MODE_CBC && mode != CRYPT_MODE_ECB && mode != CRYPT_MODE_CFB) return false;
    return FetchCipher(CipherName(algorithm, mode)) != nullptr;
}

KeyObject::KeyObject(std::shared_ptr<ProviderObject> provider, ALG_ID algorithm, Secret secret, DWORD flags)
    : Object(kKind), provider_(std::move(provider)), algorithm_(algorithm), secret_(std::move(secret)),
      flags_(flags)
{
    permissions = CRYPT_ENCRYPT | CRYPT_DECRYPT | CRYPT_READ | CRYPT_WRITE | CRYPT_MAC;
    if ((flags & CRYPT_EXPORTABLE) != 0) permissions |= CRYPT_EXPORT;
    // The IV starts as one block of zeros, and is empty for RC4, which has no blocks.
    iv.assign(BlockBytes(), 0);
}

// A key pair has no block size or chaining, so the IV is left empty.
KeyObject::KeyObject(std::shared_ptr<ProviderObject> provider, KeyPair pair)
    : Object(kKind), provider_(std::move(provider)), algorithm_(pair.algorithm), rsa_(std::move(pair.key)),
      flags_(pair.flags)
{
    permissions = CRYPT_ENCRYPT | CRYPT_DECRYPT | CRYPT_READ | CRYPT_WRITE | CRYPT_MAC;
    if ((flags_ & CRYPT_EXPORTABLE) != 0) permissions |= CRYPT_EXPORT;
}

KeyObject::~KeyObject() = default;

DWORD KeyObject::BlockBytes() const
{
    switch (algorithm_) {
    case CALG_AES_128:
    case CALG_AES_192:
    case CALG_AES_256:
        return 16;
    case CALG_DES:
    case CALG_3DES:
    case CALG_3DES_112:
    case CALG_RC2:
        return 8;
    default:
        return 0;
    }
}

// Encrypts in place. `*length` is the plain length on entry and the encrypted length on return,
// set before the buffer is checked so that a caller who gets ERROR_MORE_DATA knows the size to
// provide.
void SessionEncrypt(KeyObject& key, bool final, BYTE* data, DWORD* length, DWORD bufferLength)
{
    const DWORD block = key.BlockBytes();
    const DWORD given = *length;
    DWORD needed = given;
    if (block != 0) {
        if (final) {
            // Padding is added even to whole blocks, so that it can be removed unambiguously: with
            // 8-byte blocks 13 bytes become 16, 16 become 24 and 0 become 8.
            needed = given + block - given % block;
        } else if (given % block != 0) {
            Fail(NTE_BAD_DATA);
        }
    }
    *length = needed;
    if (data == nullptr) return; // the size query
    if (bufferLength < needed) Fail(ERROR_MORE_DATA);
    // A state left over from decryption is dropped, and the message starts from the key's IV.
    if (key.state == nullptr || !key.state->encrypting) key.state = Start(key, true);
    if (final && block != 0) std::memset(data + given, static_cast<int>(needed - given), needed - given);
    try {
        Run(*key.state, data, needed);
    } catch (...) {
        // After a failure the chaining state is unknown, so the next call must start afresh.
        key.state.reset();
        throw;
    }
    if (final) key.state.reset(); // the next message starts from the key's IV again
}

// Decrypts in place. `*length` changes only on the final call, where a block cipher's padding is
// taken off; earlier calls return as many bytes as they were given.
void SessionDecrypt(KeyObject& key, bool final, BYTE* data, DWORD* length)
{
    const DWORD block = key.BlockBytes();
    const DWORD given = *length;
    if (block != 0 && given % block != 0) Fail(NTE_BAD_DATA);
    if (given != 0 && data == nullptr) Fail(ERROR_INVALID_PARAMETER);
    if (key.state == nullptr || key.state->encrypting) key.state = Start(key, false);
    try {
        Run(*key.state, data, given);
    } catch (...) {
        key.state.reset();
        throw;
    }
    if (!final) return;
    // Reset before the padding is checked, so that damaged padding also leaves the key ready for a
    // new message.
    key.state.reset();
    *length = block != 0 ? Unpad(data, given, block) : given;
}

// Encrypts or decrypts a complete message into a new buffer, using the key's own mode and IV.
Bytes SessionSeal(KeyObject& key, std::span<const BYTE> data, bool encrypt)
{
    // A blob is one whole message: a state of its own leaves the key's chaining untouched.
    std::unique_ptr<CipherState> saved = std::move(key.state);
    Bytes out(data.begin(), data.end());
    try {
        DWORD length = static_cast<DWORD>(out.size());
        if (encrypt) {
            DWORD needed = length;
            // The size query returns before it touches any state, so the second call still starts
            // from the IV.
            SessionEncrypt(key, true, nullptr, &needed, 0);
            out.resize(needed);
            SessionEncrypt(key, true, out.data(), &length, needed);
        } else {
            SessionDecrypt(key, true, out.data(), &length);
        }
        out.resize(length);
    } catch (...) {
        // After a failed decryption the buffer may hold plain text, so it is wiped before the
        // error goes on.
        OPENSSL_cleanse(out.data(), out.size());
        key.state = std::move(saved);
        throw;
    }
    key.state = std::move(saved);
    return out;
}

} // namespace kz::capi
