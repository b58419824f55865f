// The encoders: CryptoAPI records in, DER out.

#include "KeyMaterial.h"
#include "StructCodec.h"

#include <kz/rtl/Rtl.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>

namespace kz::cng::codec {
namespace {

using cert::Fail;
using der::Wrap;

constexpr DWORD CRYPT_E_INVALID_IA5_STRING = 0x80092022;
constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;
// Context tags [0] and [3] with the constructed bit set. They serve as explicit wrappers, as
// around a certificate's version, and [0] also replaces the SET tag of attribute lists in requests
// and private keys.
constexpr uint8_t kContext0 = 0xA0, kContext3 = 0xA3;

// Gives a view of the caller's memory without copying, so it is valid only as long as the
// structure is. A null pointer is accepted with length 0 and refused with any other length.
std::span<const uint8_t> View(const CRYPTOAPI_BLOB& blob)
{
    if (blob.cbData != 0 && blob.pbData == nullptr) Fail(ERROR_INVALID_PARAMETER);
    return {blob.pbData, blob.cbData};
}

void Append(Bytes& out, std::span<const uint8_t> piece)
{
    out.insert(out.end(), piece.begin(), piece.end());
}

// Joins parts that are already encoded and puts one header around them. An empty part adds no
// bytes, and that is how callers leave out optional fields. The parts are views, often of
// temporaries, which live until the end of the calling expression; the list must not be kept
// beyond it.
Bytes Sequence(std::initializer_list<std::span<const uint8_t>> parts, uint8_t tag = der::kSequence)
{
    Bytes content;
    for (auto part : parts)
        Append(content, part);
    return Wrap(tag, content);
}

// Gives the complete element, tag and length included. Null text and text that does not encode
// both fail with the same specific code.
Bytes Oid(LPCSTR text)
{
    if (text == nullptr) Fail(CRYPT_E_OID_FORMAT);
    Bytes oid = der::EncodeOid(text);
    if (oid.empty()) Fail(CRYPT_E_OID_FORMAT);
    return oid;
}

Bytes Integer(int32_t value)
{
    uint8_t little[4];
    // The value's bytes are taken in the machine's little-endian order, which is the form
    // IntegerContent accepts. For 300 they are 2C 01 00 00, trimmed and turned to 01 2C, so the
    // element is 02 02 01 2C. For -1 the four FF bytes shrink to one.
    std::memcpy(little, &value, 4);
    CRYPT_INTEGER_BLOB blob{4, little};
    return Wrap(der::kInteger, IntegerContent(blob));
}

// Encodes a number without a sign, such as a modulus. An INTEGER is signed, so a value with its
// top bit set would read as negative without an additional zero byte.
Bytes UnsignedInteger(std::span<const uint8_t> bigEndian)
{
    std::size_t skip = 0;
    // Stops one byte before the end, so a number of only zeros keeps a single 00.
    while (skip + 1 < bigEndian.size() && bigEndian[skip] == 0)
        ++skip;
    Bytes content;
    // After trimming, 00 80 has become 80 and gets its zero back, while 00 7F is written as 7F. An
    // empty input also gets a zero, since an INTEGER needs at least one content byte.
    if (bigEndian.empty() || (bigEndian[skip] & 0x80)) content.push_back(0);
    content.insert(content.end(), bigEndian.begin() + static_cast<std::ptrdiff_t>(skip), bigEndian.end());
    return Wrap(der::kInteger, content);
}

Bytes Bits(const CRYPT_BIT_BLOB& bits, bool reverse = false)
{
    if (bits.cbData != 0 && bits.pbData == nullptr) Fail(ERROR_INVALID_PARAMETER);
    // The count refers to the last byte, so it can be at most 7, and with no bytes at all it must
    // be 0.
    if (bits.cUnusedBits > 7 || (bits.cbData == 0 && bits.cUnusedBits != 0)) Fail(CRYPT_E_BAD_ENCODE);
    Bytes content{static_cast<uint8_t>(bits.cUnusedBits)};
    content.insert(content.end(), bits.pbData, bits.pbData + bits.cbData);
    // The first content byte is the count of unused bits and must stay in front, so only the bytes
    // after it are turned round. Signatures need this; keys and plain bit strings do not.
    if (reverse) std::reverse(content.begin() + 1, content.end());
    return Wrap(der::kBitString, content);
}

/// UTCTime for the years 1950 to 2049, GeneralizedTime otherwise (the rule of certificates).
Bytes Time(const FILETIME& time, bool utcOnly = false)
{
    const std::tm tm = cert::CalendarTimeOf(cert::UnixSecondsOf(time));
    const int year = tm.tm_year + 1900;
    // This one flag selects both the text form and the tag, so the two cannot disagree. The year
    // 2049 gives a text starting with 49, while 2050 is written in full, because a two-digit 50
    // means 1950.
    const bool utc = year >= 1950 && year < 2050;
    // PKCS_UTC_TIME has no second form to fall back on, so a year outside the range is an error
    // there.
    if (!utc && utcOnly) Fail(CRYPT_E_BAD_ENCODE);
    char text[32];
    const int n = utc ? std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", year % 100,
                                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec)
                      : std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", year, tm.tm_mon + 1,
                                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return Wrap(utc ? der::kUtcTime : der::kGeneralizedTime,
                std::span(reinterpret_cast<const uint8_t*>(text), static_cast<std::size_t>(n)));
}

Bytes Ia5(LPCWSTR text, uint8_t tag)
{
    if (text == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (const char16_t* p = text; *p != 0; ++p) {
        // One IA5 character takes one byte and ends at 0x7F. A wider character fails with its own
        // code instead of being cut to its low byte, which would silently produce a different
        // name.
        if (*p > 0x7F) Fail(CRYPT_E_INVALID_IA5_STRING);
        content.push_back(static_cast<uint8_t>(*p));
    }
    return Wrap(tag, content);
}

/// A name given as its encoding must be one whole element.
std::span<const uint8_t> Name(const CERT_NAME_BLOB& name)
{
    auto bytes = View(name);
    // Whole is tested first, so the tag byte is read only from a complete element. An empty blob
    // is therefore refused; a name without parts has to be given as 30 00.
    if (!der::Whole(bytes) || bytes[0] != der::kSequence) Fail(CRYPT_E_BAD_ENCODE);
    return bytes;
}

// A count of 0 still gives an element, the empty SEQUENCE 30 00. Callers for which extensions are
// optional therefore test the count before they call.
Bytes Extensions(DWORD count, const CERT_EXTENSION* extensions)
{
    if (count != 0 && extensions == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (DWORD i = 0; i < count; ++i) {
        const CERT_EXTENSION& e = extensions[i];
        // DER leaves out a value equal to its default, and the default here is false. So the
        // BOOLEAN is written only when the flag is set, always as FF.
        const Bytes critical = e.fCritical ? Bytes{0x01, 0x01, 0xFF} : Bytes{};
        Append(content, Sequence({Oid(e.pszObjId), critical, Wrap(der::kOctetString, View(e.Value))}));
    }
    return Wrap(der::kSequence, content);
}

Bytes Attribute(const CRYPT_ATTRIBUTE& attribute)
{
    if (attribute.cValue != 0 && attribute.rgValue == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes values;
    for (DWORD i = 0; i < attribute.cValue; ++i)
        Append(values, View(attribute.rgValue[i]));
    return Sequence({Oid(attribute.pszObjId), Wrap(der::kSet, values)});
}

// The caller chooses the tag: SET for a list that stands alone, [0] inside a request or a private
// key. A count of 0 gives an empty element, not nothing.
Bytes Attributes(DWORD count, const CRYPT_ATTRIBUTE* attributes, uint8_t tag)
{
    if (count != 0 && attributes == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (DWORD i = 0; i < count; ++i)
        Append(content, Attribute(attributes[i]));
    return Wrap(tag, content);
}

Bytes AltNameEntry(const CERT_ALT_NAME_ENTRY& e)
{
    switch (e.dwAltNameChoice) {
    case CERT_ALT_NAME_OTHER_NAME:
        if (e.pOtherName == nullptr) Fail(ERROR_INVALID_PARAMETER);
        // The value gets an explicit [0] inside the outer [0], the two layers that the decoder
        // takes off again.
        return Sequence({Oid(e.pOtherName->pszObjId), Wrap(kContext0, View(e.pOtherName->Value))}, 0xA0);
    case CERT_ALT_NAME_RFC822_NAME:
        return Ia5(e.pwszRfc822Name, 0x81);
    case CERT_ALT_NAME_DNS_NAME:
        return Ia5(e.pwszDNSName, 0x82);
    case CERT_ALT_NAME_DIRECTORY_NAME:
        // A name is a choice of types, so its tag cannot be replaced. The context tag goes around
        // the complete SEQUENCE instead.
        return Wrap(0xA4, Name(e.DirectoryName));
    case CERT_ALT_NAME_URL:
        return Ia5(e.pwszURL, 0x86);
    case CERT_ALT_NAME_IP_ADDRESS:
        return Wrap(0x87, View(e.IPAddress));
    case CERT_ALT_NAME_REGISTERED_ID: {
        Bytes oid = Oid(e.pszRegisteredID);
        // The identifier's own tag is overwritten, while length and content stay the same: 1.2.3
        // is 06 02 2A 03 and becomes 88 02 2A 03.
        oid[0] = 0x88;
        return oid;
    }
    default:
        Fail(CRYPT_E_BAD_ENCODE);
    }
}

Bytes AltName(const CERT_ALT_NAME_INFO& info)
{
    if (info.cAltEntry != 0 && info.rgAltEntry == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (DWORD i = 0; i < info.cAltEntry; ++i)
        Append(content, AltNameEntry(info.rgAltEntry[i]));
    return Wrap(der::kSequence, content);
}

// A length of 0 marks a field as absent. The order of the three lines is the order of the
// encoding, and the decoder accepts no other.
Bytes AuthorityKeyId(const CERT_AUTHORITY_KEY_ID_INFO& info)
{
    Bytes content;
    if (info.KeyId.cbData != 0) Append(content, Wrap(0x80, View(info.KeyId)));
    // The issuer is a list of general names, here with a single directory name. The inner tag
    // marks the kind of name and the outer one the field.
    if (info.CertIssuer.cbData != 0) Append(content, Wrap(0xA1, Wrap(0xA4, Name(info.CertIssuer))));
    // The context tag takes the place of the INTEGER tag, so only the trimmed content is wrapped.
    if (info.CertSerialNumber.cbData != 0) Append(content, Wrap(0x82, IntegerContent(info.CertSerialNumber)));
    return Wrap(der::kSequence, content);
}

Bytes BasicConstraints(const CERT_BASIC_CONSTRAINTS2_INFO& info)
{
    Bytes content;
    // A false flag is the default and is not written. An authority with a limit of 0 gives 30 06
    // 01 01 FF 02 01 00; with neither flag set, the result is 30 00.
    if (info.fCA) content = {0x01, 0x01, 0xFF};
    if (info.fPathLenConstraint) Append(content, Integer(static_cast<int32_t>(info.dwPathLenConstraint)));
    return Wrap(der::kSequence, content);
}

Bytes EnhancedKeyUsage(const CERT_ENHKEY_USAGE& usage)
{
    if (usage.cUsageIdentifier != 0 && usage.rgpszUsageIdentifier == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (DWORD i = 0; i < usage.cUsageIdentifier; ++i)
        Append(content, Oid(usage.rgpszUsageIdentifier[i]));
    return Wrap(der::kSequence, content);
}

// Appends the fields in the order the certificate format fixes. The pieces carry no names in the
// encoding, so a changed order would give a different or unreadable certificate.
Bytes ToBeSigned(const CERT_INFO& info)
{
    Bytes content;
    if (info.dwVersion > 2) Fail(CRYPT_E_BAD_ENCODE);
    // Version 0 is the default and is left out. Otherwise the number goes into an explicit [0], so
    // that it is not mistaken for the serial number that follows: a dwVersion of 2 gives A0 03 02
    // 01 02.
    if (info.dwVersion != 0) Append(content, Wrap(kContext0, Integer(static_cast<int32_t>(info.dwVersion))));
    Append(content, Wrap(der::kInteger, IntegerContent(info.SerialNumber)));
    Append(content, EncodeAlgorithm(info.SignatureAlgorithm));
    Append(content, Name(info.Issuer));
    Append(content, Sequence({Time(info.NotBefore), Time(info.NotAfter)}));
    Append(content, Name(info.Subject));
    Append(content, EncodePublicKeyInfo(info.SubjectPublicKeyInfo));
    if (info.IssuerUniqueId.cbData != 0) {
        Bytes bits = Bits(info.IssuerUniqueId);
        // The tag of the BIT STRING is overwritten with the context tag of the field. The count of
        // unused bits stays as the first content byte. The subject's identifier below is treated
        // the same way.
        bits[0] = 0x81;
        Append(content, bits);
    }
    if (info.SubjectUniqueId.cbData != 0) {
        Bytes bits = Bits(info.SubjectUniqueId);
        bits[0] = 0x82;
        Append(content, bits);
    }
    if (info.cExtension != 0) Append(content, Wrap(kContext3, Extensions(info.cExtension, info.rgExtension)));
    return Wrap(der::kSequence, content);
}

Bytes CrlToBeSigned(const CRL_INFO& info)
{
    Bytes content;
    // Unlike in a certificate, the version here is a bare INTEGER. That is unambiguous, because
    // the algorithm after it is a SEQUENCE.
    if (info.dwVersion != 0) Append(content, Integer(static_cast<int32_t>(info.dwVersion)));
    Append(content, EncodeAlgorithm(info.SignatureAlgorithm));
    Append(content, Name(info.Issuer));
    Append(content, Time(info.ThisUpdate));
    // A time with both halves zero means that no next update is given, and the decoder leaves the
    // field so when it is missing.
    if (info.NextUpdate.dwLowDateTime != 0 || info.NextUpdate.dwHighDateTime != 0)
        Append(content, Time(info.NextUpdate));
    if (info.cCRLEntry != 0 && info.rgCRLEntry == nullptr) Fail(ERROR_INVALID_PARAMETER);
    // With no entries the element is left out altogether; an empty SEQUENCE is not written.
    if (info.cCRLEntry != 0) {
        Bytes entries;
        for (DWORD i = 0; i < info.cCRLEntry; ++i) {
            const CRL_ENTRY& e = info.rgCRLEntry[i];
            // The count is tested because Extensions would return an empty SEQUENCE for 0. The
            // empty bytes make the field vanish from the entry.
            const Bytes extensions = e.cExtension != 0 ? Extensions(e.cExtension, e.rgExtension) : Bytes{};
            Append(entries, Sequence({Wrap(der::kInteger, IntegerContent(e.SerialNumber)),
                                      Time(e.RevocationDate), extensions}));
        }
        Append(content, Wrap(der::kSequence, entries));
    }
    // Revocation lists use [0] for their extensions, where certificates use [3].
    if (info.cExtension != 0) Append(content, Wrap(kContext0, Extensions(info.cExtension, info.rgExtension)));
    return Wrap(der::kSequence, content);
}

Bytes Request(const CERT_REQUEST_INFO& info)
{
    // The version is written even when it is 0, since a request has no default for it. The
    // attributes element is also always there, as A0 00 for a request without attributes.
    return Sequence({Integer(static_cast<int32_t>(info.dwVersion)), Name(info.Subject),
                     EncodePublicKeyInfo(info.SubjectPublicKeyInfo),
                     Attributes(info.cAttribute, info.rgAttribute, kContext0)});
}

Bytes SignedContent(const CERT_SIGNED_CONTENT_INFO& info)
{
    auto tbs = View(info.ToBeSigned);
    if (!der::Whole(tbs)) Fail(CRYPT_E_BAD_ENCODE);
    // The signed part goes in byte for byte, because encoding it afresh could change the bytes
    // that the signature covers. The signature is turned from CryptoAPI's little-endian order into
    // the encoded order.
    return Sequence({tbs, EncodeAlgorithm(info.SignatureAlgorithm), Bits(info.Signature, true)});
}

/// A name attribute's value by its value type; UTF-8 and BMP values are given as UTF-16 text.
Bytes NameValue(const CERT_RDN_ATTR& attr)
{
    auto value = View(attr.Value);
    auto wide = [&] {
        // The length is in bytes, so it is halved to get the number of UTF-16 units. The text is
        // taken by length and needs no terminator.
        return std::u16string(reinterpret_cast<const char16_t*>(value.data()), value.size() / 2);
    };
    switch (attr.dwValueType) {
    case CERT_RDN_ENCODED_BLOB:
        // The value brings its own tag and must be one whole element, so that it cannot spill into
        // the attribute around it.
        if (!der::Whole(value)) Fail(CRYPT_E_BAD_ENCODE);
        return Bytes(value.begin(), value.end());
    case CERT_RDN_OCTET_STRING:
        return Wrap(der::kOctetString, value);
    case CERT_RDN_NUMERIC_STRING:
        return Wrap(0x12, value);
    // A caller that leaves the type open gets a PrintableString.
    case CERT_RDN_ANY_TYPE:
    case CERT_RDN_PRINTABLE_STRING:
        return Wrap(der::kPrintableString, value);
    case CERT_RDN_TELETEX_STRING:
        return Wrap(der::kT61String, value);
    case CERT_RDN_IA5_STRING:
        return Wrap(der::kIa5String, value);
    case CERT_RDN_UTF8_STRING: {
        const std::string utf8 = kz::ToUtf8(wide());
        return Wrap(der::kUtf8String, std::span(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size()));
    }
    case CERT_RDN_BMP_STRING: {
        Bytes content;
        for (char16_t c : wide()) {
            // Each unit is written with its high byte first, whatever the machine's order, so
            // 0x0044 becomes 00 44.
            content.push_back(static_cast<uint8_t>(c >> 8));
            content.push_back(static_cast<uint8_t>(c));
        }
        return Wrap(der::kBmpString, content);
    }
    default:
        Fail(CRYPT_E_BAD_ENCODE);
    }
}

// Builds the name from the inside out: pairs of identifier and value, a SET around those of one
// CERT_RDN, and a SEQUENCE around the SETs. The caller's order is kept at both levels.
Bytes NameInfo(const CERT_NAME_INFO& info)
{
    if (info.cRDN != 0 && info.rgRDN == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes rdns;
    for (DWORD i = 0; i < info.cRDN; ++i) {
        const CERT_RDN& rdn = info.rgRDN[i];
        if (rdn.cRDNAttr != 0 && rdn.rgRDNAttr == nullptr) Fail(ERROR_INVALID_PARAMETER);
        Bytes set;
        for (DWORD j = 0; j < rdn.cRDNAttr; ++j)
            Append(set, Sequence({Oid(rdn.rgRDNAttr[j].pszObjId), NameValue(rdn.rgRDNAttr[j])}));
        Append(rdns, Wrap(der::kSet, set));
    }
    return Wrap(der::kSequence, rdns);
}

Bytes SequenceOfAny(const CRYPT_SEQUENCE_OF_ANY& sequence)
{
    if (sequence.cValue != 0 && sequence.rgValue == nullptr) Fail(ERROR_INVALID_PARAMETER);
    Bytes content;
    for (DWORD i = 0; i < sequence.cValue; ++i) {
        auto value = View(sequence.rgValue[i]);
        // Each value is tested on its own. Otherwise two broken values could join into something
        // that parses, but with different borders between the elements.
        if (!der::Whole(value)) Fail(CRYPT_E_BAD_ENCODE);
        Append(content, value);
    }
    return Wrap(der::kSequence, content);
}

Bytes PrivateKeyInfo(const CRYPT_PRIVATE_KEY_INFO& info)
{
    // Only a null pointer leaves the attributes out. A list with a count of 0 is still written, as
    // an empty [0].
    const Bytes attributes = info.pAttributes != nullptr
                                 ? Attributes(info.pAttributes->cAttr, info.pAttributes->rgAttr, kContext0)
                                 : Bytes{};
    return Sequence({Integer(static_cast<int32_t>(info.Version)), EncodeAlgorithm(info.Algorithm),
                     Wrap(der::kOctetString, View(info.PrivateKey)), attributes});
}

Bytes RsaPrivateKey(const void* structInfo)
{
    SecureBytes der;
    // The structure is the key blob itself and no length goes with it, so its header must describe
    // the memory behind it correctly.
    if (!EncodeCapiRsaPrivateKey(static_cast<const uint8_t*>(structInfo), der)) Fail(CRYPT_E_BAD_ENCODE);
    return Bytes(der.begin(), der.end());
}

// The cast checks nothing. The type number given to Encode is the only evidence of what the
// pointer refers to.
template <class T>
const T& As(const void* p)
{
    return *static_cast<const T*>(p);
}

} // namespace

Bytes IntegerContent(const CRYPT_INTEGER_BLOB& littleEndian)
{
    auto little = View(littleEndian);
    Bytes big(little.rbegin(), little.rend());
    // A blob without bytes stands for zero, because an INTEGER must have content.
    if (big.empty()) return {0};
    // Drop the sign bytes that DER does not allow.
    std::size_t skip = 0;
    // A leading byte may go only when the next byte shows the same sign. So 00 7F becomes 7F and
    // FF 80 becomes 80, while 00 80 and FF 7F stay as they are, since trimming would flip their
    // sign. The last byte is always kept.
    while (skip + 1 < big.size() &&
           ((big[skip] == 0x00 && !(big[skip + 1] & 0x80)) || (big[skip] == 0xFF && (big[skip + 1] & 0x80))))
        ++skip;
    return Bytes(big.begin() + static_cast<std::ptrdiff_t>(skip), big.end());
}

Bytes EncodeAlgorithm(const CRYPT_ALGORITHM_IDENTIFIER& algorithm)
{
    auto parameters = View(algorithm.Parameters);
    // Parameters are optional, and an empty blob leaves them out. An algorithm that needs an
    // explicit NULL must get it from the caller as 05 00.
    if (!parameters.empty() && !der::Whole(parameters)) Fail(CRYPT_E_BAD_ENCODE);
    return Sequence({Oid(algorithm.pszObjId), parameters});
}

Bytes EncodePublicKeyInfo(const CERT_PUBLIC_KEY_INFO& info)
{
    return Sequence({EncodeAlgorithm(info.Algorithm), Bits(info.PublicKey)});
}

Bytes EncodeRsaPublicKeyBlob(std::span<const uint8_t> blob)
{
    // BLOBHEADER (8), then the magic "RSA1", the bit length and the exponent, then the modulus.
    constexpr std::size_t kHeader = 20;
    // Both magics are accepted, as the private form starts with the same fields and the same
    // modulus. What follows the modulus is ignored.
    constexpr uint32_t kMagicRsa1 = 0x31415352, kMagicRsa2 = 0x32415352;
    if (blob.size() < kHeader) Fail(CRYPT_E_BAD_ENCODE);
    uint32_t magic, bits, exponent;
    std::memcpy(&magic, blob.data() + 8, 4);
    std::memcpy(&bits, blob.data() + 12, 4);
    std::memcpy(&exponent, blob.data() + 16, 4);
    // Rounds up to whole bytes: 2048 bits give 256 bytes, and 2049 bits give 257.
    const std::size_t modulusSize = (bits + 7) / 8;
    // The subtraction cannot wrap, because a blob shorter than the header has already been
    // refused.
    if ((magic != kMagicRsa1 && magic != kMagicRsa2) || bits == 0 || blob.size() - kHeader < modulusSize)
        Fail(CRYPT_E_BAD_ENCODE);
    // The blob stores the modulus with its lowest byte first, while UnsignedInteger expects the
    // highest first.
    const SecureBytes modulus = Reversed(blob.subspan(kHeader, modulusSize));
    // The shifts give big-endian order on any machine. An exponent of 65537 becomes 00 01 00 01,
    // and UnsignedInteger trims it to 01 00 01.
    const uint8_t e[4] = {static_cast<uint8_t>(exponent >> 24), static_cast<uint8_t>(exponent >> 16),
                          static_cast<uint8_t>(exponent >> 8), static_cast<uint8_t>(exponent)};
    return Sequence({UnsignedInteger(modulus), UnsignedInteger(e)});
}

// Casts the structure to the record that belongs to the type and calls its encoder. The result is
// always complete, as every failure leaves through Fail. A null structure is refused here once, so
// the encoders need to check only the pointers inside it.
Bytes Encode(uintptr_t type, const void* s)
{
    if (s == nullptr) Fail(ERROR_INVALID_PARAMETER);
    switch (type) {
    case X509_CERT:
        return SignedContent(As<CERT_SIGNED_CONTENT_INFO>(s));
    case X509_CERT_TO_BE_SIGNED:
        return ToBeSigned(As<CERT_INFO>(s));
    case X509_CERT_CRL_TO_BE_SIGNED:
        return CrlToBeSigned(As<CRL_INFO>(s));
    case X509_CERT_REQUEST_TO_BE_SIGNED:
        return Request(As<CERT_REQUEST_INFO>(s));
    case X509_EXTENSIONS:
        return Extensions(As<CERT_EXTENSIONS>(s).cExtension, As<CERT_EXTENSIONS>(s).rgExtension);
    case X509_NAME:
        return NameInfo(As<CERT_NAME_INFO>(s));
    case X509_PUBLIC_KEY_INFO:
        return EncodePublicKeyInfo(As<CERT_PUBLIC_KEY_INFO>(s));
    case X509_AUTHORITY_KEY_ID:
        return AuthorityKeyId(As<CERT_AUTHORITY_KEY_ID_INFO>(s));
    case X509_ALTERNATE_NAME:
        return AltName(As<CERT_ALT_NAME_INFO>(s));
    case X509_KEY_USAGE:
    case X509_BITS:
        return Bits(As<CRYPT_BIT_BLOB>(s));
    case X509_BASIC_CONSTRAINTS2:
        return BasicConstraints(As<CERT_BASIC_CONSTRAINTS2_INFO>(s));
    case PKCS_UTC_TIME:
        return Time(As<FILETIME>(s), true);
    case X509_CHOICE_OF_TIME:
        return Time(As<FILETIME>(s));
    case RSA_CSP_PUBLICKEYBLOB: {
        // The blob's length follows from its own header; the encoder trusts the caller for it.
        const auto* blob = static_cast<const uint8_t*>(s);
        // The bit length stands at offset 12, after the 8-byte header and the magic. For 2048 bits
        // the view covers 20 + 256 = 276 bytes, and the memory must really extend that far.
        uint32_t bits;
        std::memcpy(&bits, blob + 12, 4);
        return EncodeRsaPublicKeyBlob(std::span(blob, 20 + (bits + 7) / 8));
    }
    case PKCS_ATTRIBUTE:
        return Attribute(As<CRYPT_ATTRIBUTE>(s));
    case PKCS_ATTRIBUTES:
        return Attributes(As<CRYPT_ATTRIBUTES>(s).cAttr, As<CRYPT_ATTRIBUTES>(s).rgAttr, der::kSet);
    case X509_OCTET_STRING:
        return Wrap(der::kOctetString, View(As<CRYPTOAPI_BLOB>(s)));
    case X509_INTEGER:
        return Integer(As<int32_t>(s));
    case X509_ENUMERATED: {
        Bytes value = Integer(As<int32_t>(s));
        // Only the tag separates an ENUMERATED from an INTEGER, so the finished element is
        // relabelled.
        value[0] = 0x0A;
        return value;
    }
    case X509_MULTI_BYTE_INTEGER:
        return Wrap(der::kInteger, IntegerContent(As<CRYPT_INTEGER_BLOB>(s)));
    case X509_SEQUENCE_OF_ANY:
        return SequenceOfAny(As<CRYPT_SEQUENCE_OF_ANY>(s));
    case X509_ENHANCED_KEY_USAGE:
        return EnhancedKeyUsage(As<CERT_ENHKEY_USAGE>(s));
    case PKCS_RSA_PRIVATE_KEY:
        return RsaPrivateKey(s);
    case PKCS_PRIVATE_KEY_INFO:
        return PrivateKeyInfo(As<CRYPT_PRIVATE_KEY_INFO>(s));
    case X509_OBJECT_IDENTIFIER:
        // The structure is the address of a string pointer, so one more level is followed before
        // the text is read.
        return Oid(As<LPSTR>(s));
    case X509_ALGORITHM_IDENTIFIER:
        return EncodeAlgorithm(As<CRYPT_ALGORITHM_IDENTIFIER>(s));
    default:
        Fail(ERROR_FILE_NOT_FOUND_CODE);
    }
}

uintptr_t StructTypeOf(LPCSTR lpszStructType)
{
    const auto number = reinterpret_cast<uintptr_t>(lpszStructType);
    // Windows passes numbered types as small integers in the pointer itself, so such a value must
    // not be dereferenced. Null falls in this range too and gives 0. The number is not checked
    // against the known types; Encode and Decode refuse those they lack.
    if (number <= 0xFFFF) return number;
    struct Named
    {
        std::string_view oid;
        uintptr_t type;
    };
    // Several identifiers may share one type, as the alternative names of subject and issuer do.
    // An identifier must match in full, so one that merely starts like an entry is not found.
    static constexpr Named kNamed[] = {
        {"2.5.29.1", X509_AUTHORITY_KEY_ID},
        {"2.5.29.14", X509_OCTET_STRING},
        {"2.5.29.15", X509_KEY_USAGE},
        {"2.5.29.17", X509_ALTERNATE_NAME},
        {"2.5.29.18", X509_ALTERNATE_NAME},
        {"2.5.29.19", X509_BASIC_CONSTRAINTS2},
        {"2.5.29.20", X509_INTEGER},
        {"2.5.29.21", X509_ENUMERATED},
        {"2.5.29.37", X509_ENHANCED_KEY_USAGE},
        {"1.2.840.113549.1.9.5", PKCS_UTC_TIME},
        {"1.2.840.113549.1.1.1", RSA_CSP_PUBLICKEYBLOB},
    };
    for (const Named& named : kNamed)
        if (named.oid == lpszStructType) return named.type;
    return 0;
}

} // namespace kz::cng::codec
