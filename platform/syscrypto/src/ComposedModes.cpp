/*
 * Runs ECB, CBC and 8-bit CFB as a series of single-block calls into an OpenSSL cipher context
 * that the caller keys and keeps. Update picks the path by mode, and both paths go through Block,
 * which puts the whitening around one core call. The chaining value in chain_ carries over between
 * calls, so pieces of one stream must be passed in order.
 */
#include "ComposedModes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstring>

namespace kz::cng {
namespace {

void Xor(uint8_t* target, const uint8_t* with)
{
    for (std::size_t i = 0; i < ComposedMode::kBlock; ++i)
        target[i] ^= with[i];
}

} // namespace

ComposedMode::ComposedMode(EVP_CIPHER_CTX* core, ChainingMode mode, bool encrypt, const uint8_t* iv,
                           const uint8_t* whitening)
    : core_(core), mode_(mode), encrypt_(encrypt)
{
    if (iv != nullptr) std::memcpy(chain_, iv, kBlock);
    // Without whitening both halves stay zero, so the XORs in Block change nothing.
    if (whitening == nullptr) return;
    // Encryption whitens with the input half first; decryption undoes the output half first.
    const bool forward = CoreEncrypts(mode, encrypt);
    // CBC decryption puts bytes 8 to 15 in before_ and bytes 0 to 7 in after_. CFB decryption uses
    // the encryption order, since its core encrypts.
    std::memcpy(before_, whitening + (forward ? 0 : kBlock), kBlock);
    std::memcpy(after_, whitening + (forward ? kBlock : 0), kBlock);
}

ComposedMode::~ComposedMode()
{
    OPENSSL_cleanse(chain_, sizeof chain_);
    OPENSSL_cleanse(before_, sizeof before_);
    OPENSSL_cleanse(after_, sizeof after_);
}

bool ComposedMode::Block(uint8_t* out, const uint8_t* in)
{
    uint8_t work[kBlock];
    std::memcpy(work, in, kBlock);
    Xor(work, before_);
    int written = 0;
    // A decrypting context with padding on would hold the block back and report 0 bytes, which
    // counts as failure here.
    const bool ok = EVP_CipherUpdate(core_, out, &written, work, kBlock) == 1 && written == kBlock;
    Xor(out, after_);
    OPENSSL_cleanse(work, sizeof work);
    return ok;
}

bool ComposedMode::UpdateBlocks(uint8_t* out, const uint8_t* in, std::size_t size)
{
    uint8_t saved[kBlock];
    for (std::size_t done = 0; done < size; done += kBlock) {
        std::memcpy(saved, in + done, kBlock); // the output may overwrite it
        if (mode_ == ChainingMode::Cbc && encrypt_) Xor(saved, chain_);
        if (!Block(out + done, saved)) return false;
        if (mode_ != ChainingMode::Cbc) continue;
        if (encrypt_) {
            std::memcpy(chain_, out + done, kBlock);
        } else {
            Xor(out + done, chain_);
            // Block whitens its own copy, so saved still holds the cipher block that the next one
            // chains on.
            std::memcpy(chain_, saved, kBlock);
        }
    }
    OPENSSL_cleanse(saved, sizeof saved);
    return true;
}

bool ComposedMode::UpdateCfb(uint8_t* out, const uint8_t* in, std::size_t size)
{
    // Each byte is masked by the first byte of the encrypted register, and the cipher byte shifts in.
    uint8_t mask[kBlock];
    for (std::size_t i = 0; i < size; ++i) {
        if (!Block(mask, chain_)) return false;
        const uint8_t cipherByte = encrypt_ ? static_cast<uint8_t>(in[i] ^ mask[0]) : in[i];
        out[i] = static_cast<uint8_t>(in[i] ^ mask[0]);
        std::memmove(chain_, chain_ + 1, kBlock - 1);
        chain_[kBlock - 1] = cipherByte;
    }
    OPENSSL_cleanse(mask, sizeof mask);
    return true;
}

bool ComposedMode::Update(uint8_t* out, const uint8_t* in, std::size_t size)
{
    if (mode_ == ChainingMode::Cfb) return UpdateCfb(out, in, size);
    return size % kBlock == 0 && UpdateBlocks(out, in, size);
}

void ComposedMode::UpdatedIv(uint8_t* iv) const
{
    std::memcpy(iv, chain_, kBlock);
}

} // namespace kz::cng
