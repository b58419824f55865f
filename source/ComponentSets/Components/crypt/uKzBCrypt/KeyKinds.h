#pragma once
// What the key-pair and key-storage classes share about asymmetric keys: the algorithm families,
// the refusal of an algorithm outside them, and the body of PEM armour. Private to the library.
#include "../uKzCNG.h"

namespace kz::cng {

inline bool IsRsa(TKzCryptAlgorithm a)
{
    return a == calgRSA || a == calgRSA_SIGN;
}
inline bool IsEcdsa(TKzCryptAlgorithm a)
{
    return a >= calgECDSA && a <= calgECDSA_P521;
}
inline bool IsEcc(TKzCryptAlgorithm a)
{
    return IsEcdsa(a) || (a >= calgECDH && a <= calgECDH_P521);
}

[[noreturn]] inline void Unsupported()
{
    throw Exception(u"Unsupported Algorithm!");
}

/// Base64 in lines of 64 characters, each ended by CR LF; an empty text gives one empty line.
inline String PemBodyLines(const TKzBytes& der)
{
    const String text = der.Encode(TKzBinEncoding::beBase64);
    if (text.empty()) return u"\r\n";
    String lines;
    for (std::size_t i = 0; i < text.size(); i += 64)
        lines += text.substr(i, 64) + u"\r\n";
    return lines;
}

} // namespace kz::cng
