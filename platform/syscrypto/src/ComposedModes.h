#pragma once
// Chaining modes built here from single ECB blocks of the engine, for the ciphers whose mode the engine
// lacks: RC2 in 8-bit CFB, and DESX (DES between an input and an output whitening) in every mode.

#include "Objects.h"

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>

namespace kz::cng {

/// One ECB, CBC or 8-bit CFB operation over a keyed ECB context of 8-byte blocks. The context must run in
/// the direction `CoreEncrypts` names. Input and output may be the same buffer.
class ComposedMode
{
public:
    static constexpr std::size_t kBlock = 8;

    /// `whitening` is null, or the 16 bytes that DESX adds before and after DES: input, then output.
    ComposedMode(EVP_CIPHER_CTX* core, ChainingMode mode, bool encrypt, const uint8_t* iv,
                 const uint8_t* whitening);
    ~ComposedMode();

    /// Whether the ECB context encrypts: always for CFB, whose feedback passes through encryption alone.
    static bool CoreEncrypts(ChainingMode mode, bool encrypt) { return encrypt || mode == ChainingMode::Cfb; }

    /// Whole blocks for ECB and CBC; any length for CFB.
    bool Update(uint8_t* out, const uint8_t* in, std::size_t size);
    /// The chaining value after the bytes so far, as the next call's IV.
    void UpdatedIv(uint8_t* iv) const;

private:
    bool Block(uint8_t* out, const uint8_t* in);
    bool UpdateBlocks(uint8_t* out, const uint8_t* in, std::size_t size);
    bool UpdateCfb(uint8_t* out, const uint8_t* in, std::size_t size);

    EVP_CIPHER_CTX* core_;
    ChainingMode mode_;
    bool encrypt_;
    uint8_t chain_[kBlock] = {};
    uint8_t before_[kBlock] = {}; ///< whitening added to a block on its way into the core
    uint8_t after_[kBlock] = {};  ///< whitening added to a block on its way out
};

} // namespace kz::cng
