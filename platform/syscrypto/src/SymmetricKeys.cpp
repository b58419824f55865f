// Symmetric keys: making and importing them, exporting them as key data blobs, and encryption in ECB, CBC,
// CFB (8-bit feedback) and GCM. The IV buffer of CBC and CFB is updated in place, so that consecutive calls
// chain as one long operation; GCM chains through the mode record's MAC context.

#include "BCrypt.h"
#include "Boundary.h"
#include "ComposedModes.h"
#include "KeyOperations.h"
#include "LibraryContext.h"
#include "Text.h"

#include <nettle/gcm.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string.h>
#include <string>

namespace kz::cng {
namespace {

constexpr ULONG kGcmNonceLength = 12;
constexpr ULONG kGcmMinTag = 12;
constexpr ULONG kGcmMaxTag = 16;

const char* ModeSuffix(ChainingMode mode)
{
    switch (mode) {
    case ChainingMode::Ecb:
        return "-ECB";
    case ChainingMode::Cbc:
        return "-CBC";
    case ChainingMode::Cfb:
        return "-CFB8";
    case ChainingMode::Gcm:
        return "-GCM";
    case ChainingMode::NotApplicable:
        break;
    }
    return "";
}

const EVP_CIPHER* FetchCipherOf(const KeyObject& key, ChainingMode mode)
{
    const AlgorithmInfo& info = key.Algorithm();
    if (info.engine == Engine::StreamCipher) return LibraryContext::Instance().Cipher(info.engineName);
    std::string name = info.engineName;
    if (name == "AES") name += "-" + std::to_string(key.secret.size() * 8);
    return LibraryContext::Instance().Cipher(name + ModeSuffix(mode));
}

const EVP_CIPHER* CipherOf(const KeyObject& key, ChainingMode mode)
{
    // The engine's cipher follows from the row, the mode and the key's length in 64-bit steps, and
    // never changes once fetched, so each is looked up by name once.
    constexpr std::size_t kRows = 64, kModes = 5, kLengths = 5;
    static std::atomic<const EVP_CIPHER*> cache[kRows][kModes][kLengths];
    const std::size_t row = AlgorithmIndex(key.Algorithm());
    const auto modeIndex = static_cast<std::size_t>(mode);
    const std::size_t length = key.secret.size() / 8;
    if (row >= kRows || modeIndex >= kModes || length >= kLengths || key.secret.size() % 8 != 0)
        return FetchCipherOf(key, mode);
    std::atomic<const EVP_CIPHER*>& slot = cache[row][modeIndex][length];
    const EVP_CIPHER* cipher = slot.load(std::memory_order_acquire);
    if (cipher == nullptr) {
        cipher = FetchCipherOf(key, mode);
        if (cipher != nullptr) slot.store(cipher, std::memory_order_release);
    }
    return cipher;
}

/// 3DES_112 runs on the engine as three-key triple DES with the first key again as the third.
bool IsTwoKeyTripleDes(const KeyObject& key)
{
    return key.Algorithm().name == std::u16string_view(u"3DES_112");
}

/// The key as the engine takes it.
SecureBytes EngineKey(const KeyObject& key)
{
    SecureBytes engineKey(key.secret.begin(), key.secret.end());
    if (IsTwoKeyTripleDes(key)) engineKey.insert(engineKey.end(), key.secret.begin(), key.secret.begin() + 8);
    return engineKey;
}

/// Keys `context` for `cipher`. RC2, whose keys vary in length, is told the length first, or it would
/// read a key of its default length; its effective key length is the length of the key given.
bool Key(EVP_CIPHER_CTX* context, const EVP_CIPHER* cipher, const SecureBytes& engineKey, const uint8_t* iv,
         bool encrypt, bool rc2)
{
    const int direction = encrypt ? 1 : 0;
    if (!rc2) return EVP_CipherInit_ex2(context, cipher, engineKey.data(), iv, direction, nullptr) == 1;
    const int length = static_cast<int>(engineKey.size());
    return EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, direction, nullptr) == 1 &&
           EVP_CIPHER_CTX_set_key_length(context, length) == 1 &&
           EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_SET_RC2_KEY_BITS, length * 8, nullptr) == 1 &&
           EVP_CipherInit_ex2(context, nullptr, engineKey.data(), iv, direction, nullptr) == 1;
}

/// The key's context, keyed for `cipher` and ready to start with `iv` in the given direction.
EVP_CIPHER_CTX* Prepare(KeyObject& key, const EVP_CIPHER* cipher, const uint8_t* iv, bool encrypt)
{
    if (!key.context) key.context.reset(EVP_CIPHER_CTX_new());
    if (!key.context) return nullptr;
    int ok = 1;
    // The key schedule depends on the direction, so a change of direction keys the context again.
    if (key.contextCipher != cipher || key.contextEncrypting != encrypt) {
        const bool rc2 = key.Algorithm().engineName == std::string_view("RC2");
        ok = Key(key.context.get(), cipher, EngineKey(key), iv, encrypt, rc2) ? 1 : 0;
        key.contextCipher = ok == 1 ? cipher : nullptr;
        key.contextEncrypting = encrypt;
    } else {
        ok = EVP_CipherInit_ex2(key.context.get(), nullptr, nullptr, iv, encrypt ? 1 : 0, nullptr);
    }
    if (ok != 1) return nullptr;
    EVP_CIPHER_CTX_set_padding(key.context.get(), 0);
    return key.context.get();
}

bool Update(EVP_CIPHER_CTX* context, uint8_t* out, const uint8_t* in, std::size_t size)
{
    // The engine takes int sizes; the system's are 32-bit unsigned.
    constexpr std::size_t kStep = 1u << 30;
    for (std::size_t done = 0; done < size;) {
        const int n = static_cast<int>(std::min(kStep, size - done));
        int written = 0;
        if (EVP_CipherUpdate(context, out + done, &written, in + done, n) != 1 || written != n) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool IsDesx(const KeyObject& key)
{
    return key.Algorithm().name == std::u16string_view(u"DESX");
}

/// One encryption or decryption call of a block cipher: in the engine's own mode where it has one, and
/// otherwise composed here from the engine's ECB blocks. DESX is always composed: its family is DES, and
/// its key is the DES key, then the input whitening, then the output whitening.
class BlockRun
{
public:
    bool Start(KeyObject& key, const uint8_t* iv, bool encrypt)
    {
        if (!IsDesx(key)) {
            if (const EVP_CIPHER* cipher = CipherOf(key, key.mode); cipher != nullptr) {
                context_ = Prepare(key, cipher, iv, encrypt);
                return context_ != nullptr;
            }
        }
        const std::string core = std::string(key.Algorithm().engineName) + "-ECB";
        const EVP_CIPHER* cipher = LibraryContext::Instance().Cipher(core);
        if (cipher == nullptr || key.Algorithm().blockLength != ComposedMode::kBlock) return false;
        EVP_CIPHER_CTX* context =
            Prepare(key, cipher, nullptr, ComposedMode::CoreEncrypts(key.mode, encrypt));
        if (context == nullptr) return false;
        composed_.emplace(context, key.mode, encrypt, iv, IsDesx(key) ? key.secret.data() + 8 : nullptr);
        return true;
    }

    bool Crypt(uint8_t* out, const uint8_t* in, std::size_t size)
    {
        return composed_ ? composed_->Update(out, in, size) : Update(context_, out, in, size);
    }

    bool UpdatedIv(uint8_t* iv, ULONG block)
    {
        if (composed_) {
            composed_->UpdatedIv(iv);
            return true;
        }
        return EVP_CIPHER_CTX_get_updated_iv(context_, iv, block) == 1;
    }

private:
    EVP_CIPHER_CTX* context_ = nullptr;
    std::optional<ComposedMode> composed_;
};

NTSTATUS StreamCrypt(KeyObject& key, const UCHAR* in, ULONG cbIn, PUCHAR out, ULONG cbOut, ULONG* pcbResult)
{
    *pcbResult = cbIn;
    if (out == nullptr) return STATUS_SUCCESS;
    if (cbOut < cbIn) return STATUS_BUFFER_TOO_SMALL;
    // The key stream runs on from call to call, in both directions alike.
    if (!key.stream) {
        key.stream.reset(EVP_CIPHER_CTX_new());
        if (!key.stream ||
            EVP_CipherInit_ex2(key.stream.get(), CipherOf(key, ChainingMode::NotApplicable), nullptr, nullptr,
                               1, nullptr) != 1 ||
            EVP_CIPHER_CTX_set_key_length(key.stream.get(), static_cast<int>(key.secret.size())) != 1 ||
            EVP_CipherInit_ex2(key.stream.get(), nullptr, key.secret.data(), nullptr, 1, nullptr) != 1) {
            key.stream.reset();
            return STATUS_INTERNAL_ERROR;
        }
    }
    return Update(key.stream.get(), out, in, cbIn) ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
}

/// The unit that padding fills up to: the cipher block, or one byte for 8-bit CFB, whose message block
/// is one byte (so padding there is always the single byte 01).
ULONG PaddingUnit(const KeyObject& key)
{
    return key.mode == ChainingMode::Cfb ? 1 : key.Algorithm().blockLength;
}

NTSTATUS BlockEncrypt(KeyObject& key, const UCHAR* in, ULONG cbIn, PUCHAR iv, PUCHAR out, ULONG cbOut,
                      ULONG* pcbResult, bool pad)
{
    const ULONG block = PaddingUnit(key);
    const ULONG tail = cbIn % block;
    if (!pad && tail != 0 && key.mode != ChainingMode::Cfb) return STATUS_INVALID_BUFFER_SIZE;
    if (pad && static_cast<uint64_t>(cbIn) + block > UINT32_MAX) return STATUS_INVALID_BUFFER_SIZE;
    const ULONG size = pad ? cbIn - tail + block : cbIn;
    *pcbResult = size;
    if (out == nullptr) return STATUS_SUCCESS;
    if (cbOut < size) return STATUS_BUFFER_TOO_SMALL;
    BlockRun run;
    if (!run.Start(key, iv, true)) return STATUS_NOT_SUPPORTED;
    const ULONG whole = pad ? cbIn - tail : cbIn;
    bool ok = run.Crypt(out, in, whole);
    if (ok && pad) {
        uint8_t last[32];
        std::memcpy(last, in + whole, tail);
        std::memset(last + tail, static_cast<int>(block - tail), block - tail);
        ok = run.Crypt(out + whole, last, block);
    }
    if (ok && iv != nullptr) ok = run.UpdatedIv(iv, key.Algorithm().blockLength);
    return ok ? STATUS_SUCCESS : STATUS_INTERNAL_ERROR;
}

NTSTATUS BlockDecrypt(KeyObject& key, const UCHAR* in, ULONG cbIn, PUCHAR iv, PUCHAR out, ULONG cbOut,
                      ULONG* pcbResult, bool pad)
{
    const ULONG block = PaddingUnit(key);
    if ((pad || key.mode != ChainingMode::Cfb) && cbIn % block != 0) return STATUS_INVALID_BUFFER_SIZE;
    if (pad && cbIn == 0) return STATUS_INVALID_BUFFER_SIZE;
    *pcbResult = cbIn;
    if (out == nullptr) return STATUS_SUCCESS;
    if (cbOut < (pad ? cbIn - block : cbIn)) return STATUS_BUFFER_TOO_SMALL;
    BlockRun run;
    if (!run.Start(key, iv, false)) return STATUS_NOT_SUPPORTED;
    // The last block goes through a buffer of ours, so that its padding never lands beyond the output.
    const ULONG direct = pad ? cbIn - block : cbIn;
    uint8_t last[32];
    bool ok = run.Crypt(out, in, direct) && (!pad || run.Crypt(last, in + direct, block));
    if (ok && iv != nullptr) ok = run.UpdatedIv(iv, key.Algorithm().blockLength);
    if (!ok) return STATUS_INTERNAL_ERROR;
    if (!pad) return STATUS_SUCCESS;
    const ULONG padding = last[block - 1];
    bool valid = padding >= 1 && padding <= block;
    for (ULONG i = 0; valid && i < padding; ++i)
        valid = last[block - 1 - i] == padding;
    OPENSSL_cleanse(last + (valid ? block - padding : 0), valid ? padding : block);
    if (!valid) return STATUS_DATA_ERROR;
    const ULONG kept = block - padding;
    if (cbOut < direct + kept) return STATUS_BUFFER_TOO_SMALL;
    std::memcpy(out + direct, last, kept);
    OPENSSL_cleanse(last, kept);
    *pcbResult = direct + kept;
    return STATUS_SUCCESS;
}

bool ValidModeInfo(const BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO* info)
{
    return info != nullptr && info->cbSize == sizeof *info &&
           info->dwInfoVersion == BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION && info->pbNonce != nullptr &&
           info->cbNonce == kGcmNonceLength && info->pbTag != nullptr && info->cbTag >= kGcmMinTag &&
           info->cbTag <= kGcmMaxTag && (info->pbAuthData != nullptr || info->cbAuthData == 0);
}

/// Starts a GCM operation: nonce, key and the authenticated data.
CipherContextPtr StartGcm(const KeyObject& key, const BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info,
                          bool encrypt)
{
    CipherContextPtr context(EVP_CIPHER_CTX_new());
    int written = 0;
    // GCM is AES only, whose engine key is the key as given.
    if (!context || EVP_CipherInit_ex2(context.get(), CipherOf(key, ChainingMode::Gcm), key.secret.data(),
                                       info.pbNonce, encrypt ? 1 : 0, nullptr) != 1)
        return nullptr;
    if (info.cbAuthData > 0 && EVP_CipherUpdate(context.get(), nullptr, &written, info.pbAuthData,
                                                static_cast<int>(info.cbAuthData)) != 1)
        return nullptr;
    return context;
}

NTSTATUS FinishGcm(EVP_CIPHER_CTX* context, BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info, bool encrypt)
{
    int written = 0;
    uint8_t rest[16];
    // The tag goes through the engine's parameter directly: its control call only wraps the same parameter.
    OSSL_PARAM tag[] = {OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, info.pbTag, info.cbTag),
                        OSSL_PARAM_construct_end()};
    if (encrypt) {
        if (EVP_CipherFinal_ex(context, rest, &written) != 1 || EVP_CIPHER_CTX_get_params(context, tag) != 1)
            return STATUS_INTERNAL_ERROR;
        return STATUS_SUCCESS;
    }
    if (EVP_CIPHER_CTX_set_params(context, tag) != 1) return STATUS_INTERNAL_ERROR;
    return EVP_CipherFinal_ex(context, rest, &written) == 1 ? STATUS_SUCCESS : STATUS_AUTH_TAG_MISMATCH;
}

/// Whole messages up to this length go through Nettle's AES-GCM: making and freeing the engine's cipher
/// context costs more than such a message costs to encrypt. Beyond it the engine's combined GCM code is the
/// faster of the two (they meet at about 2 KiB here).
constexpr ULONG kSmallGcmMessage = 1024;

template <class Context, void (*SetKey)(Context*, const uint8_t*),
          void (*SetIv)(Context*, size_t, const uint8_t*), void (*Feed)(Context*, size_t, const uint8_t*),
          void (*Encrypt)(Context*, size_t, uint8_t*, const uint8_t*),
          void (*Decrypt)(Context*, size_t, uint8_t*, const uint8_t*),
          void (*Digest)(Context*, size_t, uint8_t*)>
NTSTATUS SmallGcm(const uint8_t* key, bool encrypt, const BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info,
                  const UCHAR* in, ULONG cbIn, PUCHAR out)
{
    Context context;
    SetKey(&context, key);
    SetIv(&context, info.cbNonce, info.pbNonce);
    if (info.cbAuthData > 0) Feed(&context, info.cbAuthData, info.pbAuthData);
    (encrypt ? Encrypt : Decrypt)(&context, cbIn, out, in);
    NTSTATUS status = STATUS_SUCCESS;
    uint8_t tag[kGcmMaxTag];
    Digest(&context, info.cbTag, encrypt ? info.pbTag : tag);
    // The engine's AES code returns with round keys in the vector registers.
    ClearVectorRegisters();
    if (!encrypt && CRYPTO_memcmp(tag, info.pbTag, info.cbTag) != 0) status = STATUS_AUTH_TAG_MISMATCH;
    // The context holds the key schedule and the hash key, and the engine's calls leave pieces of the
    // schedule in their own frames.
    explicit_bzero(tag, sizeof tag);
    explicit_bzero(&context, sizeof context);
    WipeStackBelow();
    return status;
}

/// One whole GCM message of at most kSmallGcmMessage bytes under the key.
NTSTATUS SmallGcmCrypt(const KeyObject& key, bool encrypt, const BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info,
                       const UCHAR* in, ULONG cbIn, PUCHAR out)
{
    switch (key.secret.size()) {
    case 16:
        return SmallGcm<gcm_aes128_ctx, gcm_aes128_set_key, gcm_aes128_set_iv, gcm_aes128_update,
                        gcm_aes128_encrypt, gcm_aes128_decrypt, gcm_aes128_digest>(key.secret.data(), encrypt,
                                                                                   info, in, cbIn, out);
    case 24:
        return SmallGcm<gcm_aes192_ctx, gcm_aes192_set_key, gcm_aes192_set_iv, gcm_aes192_update,
                        gcm_aes192_encrypt, gcm_aes192_decrypt, gcm_aes192_digest>(key.secret.data(), encrypt,
                                                                                   info, in, cbIn, out);
    case 32:
        return SmallGcm<gcm_aes256_ctx, gcm_aes256_set_key, gcm_aes256_set_iv, gcm_aes256_update,
                        gcm_aes256_encrypt, gcm_aes256_decrypt, gcm_aes256_digest>(key.secret.data(), encrypt,
                                                                                   info, in, cbIn, out);
    default:
        return STATUS_INTERNAL_ERROR;
    }
}

NTSTATUS GcmCrypt(KeyObject& key, bool encrypt, const UCHAR* in, ULONG cbIn, void* paddingInfo, PUCHAR out,
                  ULONG cbOut, ULONG* pcbResult, ULONG flags)
{
    auto* info = static_cast<BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO*>(paddingInfo);
    if (!ValidModeInfo(info) || flags != 0) return STATUS_INVALID_PARAMETER;
    const bool chained = (info->dwFlags & BCRYPT_AUTH_MODE_CHAIN_CALLS_FLAG) != 0;
    if (chained && info->pbMacContext == nullptr) return STATUS_INVALID_PARAMETER;
    *pcbResult = cbIn;
    if (out == nullptr) return STATUS_SUCCESS;
    if (cbOut < cbIn) return STATUS_BUFFER_TOO_SMALL;

    // A chain goes on while the caller passes the same MAC context in the same direction.
    const bool continues =
        key.gcmChain && key.gcmMacContext == info->pbMacContext && key.gcmEncrypting == encrypt;
    CipherContextPtr local;
    EVP_CIPHER_CTX* context = nullptr;
    if (continues) {
        context = key.gcmChain.get();
    } else if (!chained && cbIn <= kSmallGcmMessage) {
        key.gcmChain.reset();
        key.gcmMacContext = nullptr;
        info->cbAAD = info->cbAuthData;
        info->cbData = cbIn;
        return SmallGcmCrypt(key, encrypt, *info, in, cbIn, out);
    } else {
        key.gcmChain.reset();
        local = StartGcm(key, *info, encrypt);
        if (!local) return STATUS_INTERNAL_ERROR;
        context = local.get();
        info->cbAAD = info->cbAuthData;
        info->cbData = 0;
    }
    if (!Update(context, out, in, cbIn)) return STATUS_INTERNAL_ERROR;
    info->cbData += cbIn;
    if (chained) {
        if (local) key.gcmChain = std::move(local);
        key.gcmMacContext = info->pbMacContext;
        key.gcmEncrypting = encrypt;
        return STATUS_SUCCESS;
    }
    NTSTATUS status = FinishGcm(context, *info, encrypt);
    key.gcmChain.reset();
    key.gcmMacContext = nullptr;
    return status;
}

} // namespace

ChainingMode DefaultMode(const AlgorithmInfo& info)
{
    return info.engine == Engine::BlockCipher ? ChainingMode::Cbc : ChainingMode::NotApplicable;
}

NTSTATUS ReturnBytes(std::span<const uint8_t> bytes, PUCHAR out, ULONG cbOut, ULONG* pcbResult)
{
    *pcbResult = static_cast<ULONG>(bytes.size());
    if (out == nullptr) return STATUS_SUCCESS;
    if (cbOut < bytes.size()) return STATUS_BUFFER_TOO_SMALL;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    return STATUS_SUCCESS;
}

NTSTATUS CheckKeyObjectBuffer(PUCHAR pbKeyObject, ULONG cbKeyObject)
{
    if (pbKeyObject == nullptr) return cbKeyObject == 0 ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    return cbKeyObject >= kKeyObjectLength ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
}

bool IsOfferedKeyLength(const AlgorithmInfo& info, ULONG bits)
{
    if (bits < info.minKeyBits || bits > info.maxKeyBits) return false;
    return info.keyBitsStep == 0 ? bits == info.minKeyBits || bits == info.maxKeyBits
                                 : (bits - info.minKeyBits) % info.keyBitsStep == 0;
}

NTSTATUS SymmetricCrypt(KeyObject& key, bool encrypt, const UCHAR* in, ULONG cbIn, void* paddingInfo,
                        PUCHAR iv, ULONG cbIV, PUCHAR out, ULONG cbOut, ULONG* pcbResult, ULONG flags)
{
    if (key.Algorithm().engine == Engine::StreamCipher) {
        // A stream cipher has nothing to pad: the padding flag is taken and has no effect, as the IV.
        if ((flags & ~BCRYPT_BLOCK_PADDING) != 0 || paddingInfo != nullptr) return STATUS_INVALID_PARAMETER;
        return StreamCrypt(key, in, cbIn, out, cbOut, pcbResult);
    }
    if (key.mode == ChainingMode::Gcm)
        return GcmCrypt(key, encrypt, in, cbIn, paddingInfo, out, cbOut, pcbResult, flags);
    if (paddingInfo != nullptr || (flags & ~BCRYPT_BLOCK_PADDING) != 0) return STATUS_INVALID_PARAMETER;
    const ULONG block = key.Algorithm().blockLength;
    if (key.mode == ChainingMode::Ecb) {
        iv = nullptr; // ECB has no IV; one given is not used
    } else if (iv != nullptr && cbIV != block) {
        return STATUS_INVALID_PARAMETER;
    }
    // Without an IV of the caller's, every call starts from the zero IV of a fresh key.
    uint8_t zero[32] = {};
    uint8_t* startIv = iv != nullptr ? iv : (key.mode == ChainingMode::Ecb ? nullptr : zero);
    const bool pad = (flags & BCRYPT_BLOCK_PADDING) != 0;
    if (encrypt) return BlockEncrypt(key, in, cbIn, startIv, out, cbOut, pcbResult, pad);
    return BlockDecrypt(key, in, cbIn, startIv, out, cbOut, pcbResult, pad);
}

NTSTATUS ExportSymmetric(const KeyObject& key, LPCWSTR blobType, SecureBytes& blob)
{
    if (!SameText(blobType, BCRYPT_KEY_DATA_BLOB) && !SameText(blobType, BCRYPT_OPAQUE_KEY_BLOB))
        return STATUS_NOT_SUPPORTED;
    const BCRYPT_KEY_DATA_BLOB_HEADER header{BCRYPT_KEY_DATA_BLOB_MAGIC, BCRYPT_KEY_DATA_BLOB_VERSION1,
                                             static_cast<ULONG>(key.secret.size())};
    blob.resize(sizeof header + key.secret.size());
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, key.secret.data(), key.secret.size());
    return STATUS_SUCCESS;
}

void CipherContextFree::operator()(EVP_CIPHER_CTX* context) const
{
    EVP_CIPHER_CTX_free(context);
}

namespace {

/// A new symmetric (or key-derivation) key on `hAlgorithm` with the given key bytes.
NTSTATUS MakeSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey,
                          std::span<const uint8_t> secret)
{
    Pinned<AlgorithmObject> algorithm = Pin<AlgorithmObject>(hAlgorithm);
    if (algorithm == nullptr) return STATUS_INVALID_HANDLE;
    const AlgorithmInfo& info = algorithm->Algorithm();
    if (!IsSymmetric(info) && !IsKeyDerivation(info)) return STATUS_INVALID_HANDLE;
    if (IsSymmetric(info) && !IsOfferedKeyLength(info, static_cast<ULONG>(secret.size() * 8)))
        return STATUS_INVALID_PARAMETER;
    auto key = std::make_shared<KeyObject>(info, hAlgorithm);
    key->secret.assign(secret);
    key->mode = algorithm->Mode();
    *phKey = RegisterHandle(std::move(key));
    return STATUS_SUCCESS;
}

} // namespace

extern "C" {

NTSTATUS KZ_WINAPI BCryptGenerateSymmetricKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE* phKey,
                                              PUCHAR pbKeyObject, ULONG cbKeyObject, PUCHAR pbSecret,
                                              ULONG cbSecret, ULONG dwFlags)
{
    if (phKey == nullptr || (pbSecret == nullptr && cbSecret != 0) || dwFlags != 0)
        return STATUS_INVALID_PARAMETER;
    if (NTSTATUS status = CheckKeyObjectBuffer(pbKeyObject, cbKeyObject); status != STATUS_SUCCESS)
        return status;
    return Guarded([&] { return MakeSymmetricKey(hAlgorithm, phKey, {pbSecret, cbSecret}); });
}

NTSTATUS KZ_WINAPI BCryptImportKey(BCRYPT_ALG_HANDLE hAlgorithm, BCRYPT_KEY_HANDLE hImportKey,
                                   LPCWSTR pszBlobType, BCRYPT_KEY_HANDLE* phKey, PUCHAR pbKeyObject,
                                   ULONG cbKeyObject, PUCHAR pbInput, ULONG cbInput, ULONG dwFlags)
{
    if (phKey == nullptr || pszBlobType == nullptr || pbInput == nullptr || dwFlags != 0)
        return STATUS_INVALID_PARAMETER;
    // Wrapped blobs are not offered: the key must come in the clear.
    if (hImportKey != nullptr) return STATUS_NOT_SUPPORTED;
    if (NTSTATUS status = CheckKeyObjectBuffer(pbKeyObject, cbKeyObject); status != STATUS_SUCCESS)
        return status;
    if (!SameText(pszBlobType, BCRYPT_KEY_DATA_BLOB) && !SameText(pszBlobType, BCRYPT_OPAQUE_KEY_BLOB))
        return STATUS_NOT_SUPPORTED;
    BCRYPT_KEY_DATA_BLOB_HEADER header{};
    if (cbInput < sizeof header) return STATUS_INVALID_PARAMETER;
    std::memcpy(&header, pbInput, sizeof header);
    if (header.dwMagic != BCRYPT_KEY_DATA_BLOB_MAGIC || header.dwVersion != BCRYPT_KEY_DATA_BLOB_VERSION1 ||
        header.cbKeyData > cbInput - sizeof header)
        return STATUS_INVALID_PARAMETER;
    return Guarded([&] {
        return MakeSymmetricKey(hAlgorithm, phKey, {pbInput + sizeof header, header.cbKeyData});
    });
}

} // extern "C"

} // namespace kz::cng
