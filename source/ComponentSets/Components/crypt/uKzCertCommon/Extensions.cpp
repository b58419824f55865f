/*
 * Builds the DER values of two certificate extensions and reads DER elements back. Both builders
 * go through Element, which writes short-form lengths only, while NextDerElement also accepts
 * long-form ones. IssuerKeyId supplies the identifier that AuthorityKeyIdentifier is meant to
 * wrap. No state is kept between calls.
 */
#include "Extensions.h"

#include <kz/base/Utils.h>

#include <algorithm>

namespace kz::certcommon {

namespace {

constexpr Byte kSequence = 0x30;
constexpr Byte kBoolean = 0x01;
constexpr Byte kOctetString = 0x04;
constexpr Byte kKeyIdentifierTag = 0x80; // [0] IMPLICIT
constexpr Byte kTrue = 0xFF;
constexpr std::size_t kShortLengthLimit = 0x80;

/// A DER element with a short-form length; key identifiers are far shorter than the limit.
TBytes Element(Byte ATag, const TBytes& AContent)
{
    // From 0x80 on, the length byte would mean a count of length bytes instead of a length.
    KZ_ASSERT(AContent.size() < kShortLengthLimit, u"Key identifier too long");
    TBytes out(AContent.size() + 2);
    out[0] = ATag;
    out[1] = static_cast<Byte>(AContent.size());
    std::copy(AContent.begin(), AContent.end(), out.begin() + 2);
    return out;
}

} // namespace

// Content points into AData, so the element is valid only while that data is unchanged. On failure
// `at` may already have moved past the tag and length bytes.
bool NextDerElement(const TBytes& AData, std::size_t& at, TDerElement& AElement)
{
    if (at + 2 > AData.size()) return false;
    AElement.Tag = AData[at++];
    const Byte first = AData[at++];
    std::size_t length = first;
    if (first >= kShortLengthLimit) {
        const std::size_t octets = first & 0x7F;
        // Zero octets is the indefinite form, which DER forbids. More octets than size_t holds
        // would overflow the shift below.
        if (octets == 0 || octets > sizeof(std::size_t) || at + octets > AData.size()) return false;
        length = 0;
        // The octets come most significant first: 82 01 00 gives 256.
        for (std::size_t i = 0; i < octets; ++i)
            length = (length << 8) | AData[at++];
    }
    // Comparing with the remainder avoids the overflow that at + length could have with a huge
    // length.
    if (length > AData.size() - at) return false;
    AElement.Content = AData.data() + at;
    AElement.Length = length;
    at += length;
    return true;
}

TBytes CaBasicConstraints()
{
    // The result is 30 03 01 01 FF.
    return Element(kSequence, TBytes{kBoolean, 1, kTrue});
}

TBytes AuthorityKeyIdentifier(const TBytes& AKeyId)
{
    // A 20-byte identifier becomes 80 14 and its bytes, then 30 16 around those 22 bytes. The
    // outer element adds two bytes, so an identifier may have at most 125.
    return Element(kSequence, Element(kKeyIdentifierTag, AKeyId));
}

TBytes IssuerKeyId(const TBytes& ASubjectKeyIdExtension, const Byte* APublicKeyBits, std::size_t ASize)
{
    const TBytes& e = ASubjectKeyIdExtension;
    // Accepts only a single, non-empty, short-form OCTET STRING that fills the whole value;
    // anything else falls through to the digest.
    if (e.size() >= 2 && e[0] == kOctetString && e[1] < kShortLengthLimit && e[1] > 0 &&
        std::size_t{e[1]} + 2 == e.size())
        return TBytes(e.begin() + 2, e.end());
    return KzSHA1(APublicKeyBits, ASize);
}

} // namespace kz::certcommon
