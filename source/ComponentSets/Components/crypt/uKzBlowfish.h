#pragma once
// Blowfish, computed here, in ECB mode: each 8-byte block on its own, its two halves most significant
// byte first. Keys are 4 to 56 bytes. No state survives a call, so calls on different threads do not
// interfere.
#include <kz/base/Base.h>

namespace kz {

/// What fills the last block when the plain text is not a whole number of blocks (n bytes missing):
/// padCount n bytes of n; pad80 the byte 80 then n - 1 bytes of n (kept as stored data has it);
/// padZeroCount n - 1 zero bytes then n; padZero n zero bytes; padSpace n blanks.
enum TPadding : Byte
{
    padCount,
    pad80,
    padZeroCount,
    padZero,
    padSpace
};

/// Declared for callers; every routine works in ECB mode.
enum TCipherOp : Byte
{
    coECB,
    coCBC,
    coCFB,
    coOFB
};

/// Encrypts from the source's position to its end. The padding follows from the bytes left and is
/// added in a buffer of its own: the source is never written. A source of size 0 writes nothing and
/// checks no key. Raises "Invalid keylength" for keys shorter than 4 or longer than 56 bytes.
KZ_EXPORT void KzBlowFishEnc(const std::string& AKey, TStream& ASource, TStream& ADest, TPadding APadding);
/// The cipher text of the 8-bit text's bytes in the encoding; empty for an empty text.
KZ_EXPORT std::string KzBlowFishEnc(const std::string& AKey, const std::string& ASource,
                                    TKzBinEncoding AEncoding, TPadding APadding);
/// The cipher text of the wide text's UTF-16LE bytes in the encoding; empty for an empty text.
KZ_EXPORT std::string KzBlowFishEnc(const std::string& AKey, const String& ASource, TKzBinEncoding AEncoding,
                                    TPadding APadding);

/// Decrypts whole blocks from the source's position; a shorter tail is not used. Padding is left as
/// it is, and a wrong key is not noticed.
KZ_EXPORT void KzBlowFishDec(const std::string& AKey, TStream& ASource, TStream& ADest);
/// Decrypts text of the encoding. `ALength` 0 drops trailing zero characters; another length cuts
/// the text to it (a length beyond the text keeps the whole text). An empty source leaves `ADest`
/// unchanged.
KZ_EXPORT void KzBlowFishDec(const std::string& AKey, const std::string& ASource, TKzBinEncoding AEncoding,
                             std::string& ADest, LongWord ALength);
KZ_EXPORT void KzBlowFishDec(const std::string& AKey, const std::string& ASource, TKzBinEncoding AEncoding,
                             String& ADest, LongWord ALength);

} // namespace kz
