#pragma once
// The Blowfish cipher state and its block functions.
#include <kz/base/Base.h>

namespace kz::blowfish {

extern const LongWord kInitialP[18];
extern const LongWord kInitialS[4][256];

/// The keyed P-array and S-boxes, wiped when the state goes.
class TState
{
public:
    /// Raises "Invalid keylength" for keys shorter than 4 or longer than 56 bytes.
    explicit TState(const std::string& AKey);
    ~TState();
    TState(const TState&) = delete;
    TState& operator=(const TState&) = delete;

    /// Encrypts or decrypts `count` whole blocks in place.
    void Encrypt(Byte* ABlocks, std::size_t ACount) const;
    void Decrypt(Byte* ABlocks, std::size_t ACount) const;

private:
    void EncryptPair(LongWord& ALeft, LongWord& ARight) const;

    LongWord FP[18];
    LongWord FS[4][256];
};

} // namespace kz::blowfish
