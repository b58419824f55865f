#pragma once
// The extensions that make the certificates of both families acceptable to standard validators:
// basic constraints of a certification authority and the authority key identifier.
#include <kz/rtl/Rtl.h>

#include <string_view>

namespace kz::certcommon {

constexpr const char* kBasicConstraintsOID = "2.5.29.19";
constexpr const char* kAuthorityKeyIdentifier2OID = "2.5.29.35";

/// The value of a basic-constraints extension that says cA TRUE with no path length; the
/// extension is to be marked critical.
TBytes CaBasicConstraints();

/// The value of an authority-key-identifier extension that carries only the key identifier.
TBytes AuthorityKeyIdentifier(const TBytes& AKeyId);

/// The key identifier of an issuer for the certificates it signs: the identifier of its own
/// subject-key-identifier extension (the DER value `ASubjectKeyIdExtension`, an OCTET STRING);
/// without one, the SHA-1 digest of its public-key bits.
TBytes IssuerKeyId(const TBytes& ASubjectKeyIdExtension, const Byte* APublicKeyBits, std::size_t ASize);

/// One DER element at `at` of the data: its tag and its content. `at` moves past the element.
/// False when the data ends early or the length has a form DER does not allow.
struct TDerElement
{
    Byte Tag = 0;
    const Byte* Content = nullptr;
    std::size_t Length = 0;
};
bool NextDerElement(const TBytes& AData, std::size_t& at, TDerElement& AElement);

/// The value of the extension `AOID` among `ACount` extensions of a certificate; empty without one.
template <class Extension>
TBytes ExtensionValue(const Extension* AExtensions, std::size_t ACount, const char* AOID)
{
    for (std::size_t i = 0; i < ACount; ++i)
        if (AExtensions[i].pszObjId && std::string_view(AExtensions[i].pszObjId) == AOID)
            return TBytes(AExtensions[i].Value.pbData,
                          AExtensions[i].Value.pbData + AExtensions[i].Value.cbData);
    return {};
}

} // namespace kz::certcommon
