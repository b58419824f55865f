// The decoders: DER in, CryptoAPI records out, laid out in one buffer with everything they point to.

#include "CspObjects.h"
#include "LibraryContext.h"
#include "StructCodec.h"

#include <kz/rtl/Rtl.h>

#include <openssl/decoder.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace kz::cng::codec {
namespace {

using cert::BlobOf;
using der::Tlv;
using Span = std::span<const uint8_t>;

// Raised by Decode for a structure type without a decoder; a malformed encoding is reported by
// returning false instead, so callers can tell the two apart.
constexpr DWORD ERROR_FILE_NOT_FOUND_CODE = 2;

// Most decoders start here: the data must parse as one whole element and carry the expected tag.
// Both failures come back as nothing, which the callers turn into false.
std::optional<Tlv> WholeOf(Span data, uint8_t tag)
{
    std::optional<Tlv> tlv = der::Whole(data);
    if (!tlv || tlv->tag != tag) return std::nullopt;
    return tlv;
}

/// The elements of a constructed element's content; nothing when one is malformed.
std::optional<std::vector<Tlv>> Items(Span content)
{
    std::vector<Tlv> items;
    der::Reader r(content);
    while (r.More())
        items.push_back(r.Next());
    // The reader's state is checked once, after the loop, so a caller gets either the complete
    // list or nothing, never the elements before a malformed one. Empty content gives an empty
    // list, which is a valid result and differs from nothing.
    if (!r.Ok()) return std::nullopt;
    return items;
}

// Null stands for an identifier that has no text form. Callers must test for it and refuse the
// encoding, because the record would otherwise carry a null identifier.
char* OidText(Span content, Layout& layout)
{
    const std::string text = der::OidToText(content);
    return text.empty() ? nullptr : layout.Text(text);
}

/// An INTEGER's content into CryptoAPI's little-endian order.
CRYPT_INTEGER_BLOB Integer(const Tlv& tlv, Layout& layout)
{
    // DER stores the most significant byte first, so the content is copied backwards: 01 2C (300)
    // becomes 2C 01. A leading sign byte is kept and ends up last, so 00 80 becomes 80 00 and
    // still reads as positive 128. IntegerContent in the encoder does the reverse.
    Bytes little(tlv.content.rbegin(), tlv.content.rend());
    return BlobOf(layout, little);
}

// Reads a two's complement INTEGER or ENUMERATED of one to four content bytes. Empty content and
// anything longer are refused, so the final narrowing to 32 bits loses nothing.
bool SmallInteger(const Tlv& tlv, int32_t& out)
{
    if (tlv.content.empty() || tlv.content.size() > 4) return false;
    // Starting from -1 for a set top bit extends the sign. For FF 7F the value goes from -1 to -1
    // and then to -129; for 00 80 it starts at 0 and ends at 128.
    int64_t value = (tlv.content[0] & 0x80) ? -1 : 0;
    for (uint8_t b : tlv.content)
        value = (value << 8) | b;
    out = static_cast<int32_t>(value);
    return true;
}

LPWSTR Wide(Span ascii, Layout& layout)
{
    // The additional element is the terminator. The loop does not write it, so this relies on Make
    // handing out zeroed storage.
    auto* text = layout.Make<char16_t>(ascii.size() + 1);
    for (std::size_t i = 0; i < ascii.size(); ++i)
        text[i] = ascii[i];
    return text;
}

// Turns one GeneralName into the matching member of the entry's union. The tag alone decides the
// choice, and a primitive tag such as 0x82 carries its bytes directly, while 0xA0 and 0xA4 hold
// further elements.
bool AltNameEntry(const Tlv& tlv, Layout& layout, CERT_ALT_NAME_ENTRY& e)
{
    switch (tlv.tag) {
    case 0xA0: {
        // An other name holds an identifier and then its value inside an explicit [0]. The blob
        // gets what is inside that wrapper, tag included, which is the form the encoder expects
        // when it puts the wrapper back.
        der::Reader r(tlv.content);
        std::optional<Tlv> oid = r.NextIf(der::kOid);
        std::optional<Tlv> value = r.NextIf(0xA0);
        if (!oid || !value || r.More()) return false;
        e.dwAltNameChoice = CERT_ALT_NAME_OTHER_NAME;
        e.pOtherName = layout.Make<CERT_OTHER_NAME>();
        e.pOtherName->pszObjId = OidText(oid->content, layout);
        e.pOtherName->Value = BlobOf(layout, value->content);
        return e.pOtherName->pszObjId != nullptr;
    }
    case 0x81:
        e.dwAltNameChoice = CERT_ALT_NAME_RFC822_NAME;
        e.pwszRfc822Name = Wide(tlv.content, layout);
        return true;
    case 0x82:
        e.dwAltNameChoice = CERT_ALT_NAME_DNS_NAME;
        e.pwszDNSName = Wide(tlv.content, layout);
        return true;
    case 0x86:
        e.dwAltNameChoice = CERT_ALT_NAME_URL;
        e.pwszURL = Wide(tlv.content, layout);
        return true;
    case 0x87:
        e.dwAltNameChoice = CERT_ALT_NAME_IP_ADDRESS;
        // The address is copied as raw bytes in the order in which they are encoded, and its
        // length is what tells the address families apart.
        e.IPAddress = BlobOf(layout, tlv.content);
        return true;
    case 0xA4:
        e.dwAltNameChoice = CERT_ALT_NAME_DIRECTORY_NAME;
        e.DirectoryName = BlobOf(layout, tlv.content);
        // The name sits explicitly inside the tag, so the content must itself be one whole
        // SEQUENCE. The blob is filled before this test, which does no harm because a false result
        // discards the whole layout.
        return WholeOf(tlv.content, der::kSequence).has_value();
    case 0x88:
        e.dwAltNameChoice = CERT_ALT_NAME_REGISTERED_ID;
        // The tag replaces that of an OBJECT IDENTIFIER, so the content is already the bare
        // identifier and needs no further unwrapping.
        e.pszRegisteredID = OidText(tlv.content, layout);
        return e.pszRegisteredID != nullptr;
    default:
        // A form of name without a case here makes the whole list fail, rather than being skipped
        // and leaving a gap in the array.
        return false;
    }
}

bool AltName(Span data, Layout& layout)
{
    // The record is made before anything is parsed, because it must stand at the start of the
    // output. The entry array follows it, and then the strings and blobs of the entries, in the
    // order they are read. The other decoders with a fixed record keep the same order.
    auto* info = layout.Make<CERT_ALT_NAME_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    std::optional<std::vector<Tlv>> items = seq ? Items(seq->content) : std::nullopt;
    if (!items) return false;
    info->cAltEntry = static_cast<DWORD>(items->size());
    // The entries need one contiguous array, so all of them are reserved before the first is
    // decoded and starts placing its own strings. An empty SEQUENCE is accepted and gives a count
    // of 0.
    info->rgAltEntry = layout.Make<CERT_ALT_NAME_ENTRY>(items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
        if (!AltNameEntry((*items)[i], layout, info->rgAltEntry[i])) return false;
    return true;
}

// The three fields are optional but have a fixed order. NextIf takes an element only when its tag
// matches, so one that is unknown, repeated or out of order stays unread and makes the closing
// test fail.
bool AuthorityKeyId(Span data, Layout& layout)
{
    auto* info = layout.Make<CERT_AUTHORITY_KEY_ID_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return false;
    der::Reader r(seq->content);
    if (std::optional<Tlv> id = r.NextIf(0x80)) info->KeyId = BlobOf(layout, id->content);
    if (std::optional<Tlv> names = r.NextIf(0xA1)) {
        // The issuer's directory name: the first such entry among the general names.
        std::optional<std::vector<Tlv>> entries = Items(names->content);
        if (!entries) return false;
        // The zero length of the record's issuer serves as the marker for "none found yet", so
        // later directory names do not replace the first. Entries of other kinds are passed over
        // here, whereas AltNameEntry may refuse them.
        for (const Tlv& entry : *entries)
            if (entry.tag == 0xA4 && info->CertIssuer.cbData == 0)
                info->CertIssuer = BlobOf(layout, entry.content);
    }
    if (std::optional<Tlv> serial = r.NextIf(0x82)) info->CertSerialNumber = Integer(*serial, layout);
    // Both tests are needed: one catches a malformed element, the other catches elements left over
    // after the known fields.
    return r.Ok() && !r.More();
}

bool BasicConstraints(Span data, Layout& layout)
{
    auto* info = layout.Make<CERT_BASIC_CONSTRAINTS2_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return false;
    der::Reader r(seq->content);
    // An absent BOOLEAN leaves the flag at zero, the default for a certificate that is not an
    // authority. A nonzero content byte counts as true, and the record then holds 1 whatever that
    // byte was.
    if (std::optional<Tlv> ca = r.NextIf(0x01)) info->fCA = !ca->content.empty() && ca->content[0] != 0;
    if (std::optional<Tlv> length = r.NextIf(der::kInteger)) {
        int32_t value = 0;
        // A negative length is refused because the cast to an unsigned field would turn -1 into
        // 4294967295, which reads as practically no limit.
        if (!SmallInteger(*length, value) || value < 0) return false;
        // The separate flag tells a limit of 0, which allows no further authorities below this
        // one, from the absence of a limit.
        info->fPathLenConstraint = 1;
        info->dwPathLenConstraint = static_cast<DWORD>(value);
    }
    return r.Ok() && !r.More();
}

bool Oids(Span data, Layout& layout)
{
    auto* usage = layout.Make<CERT_ENHKEY_USAGE>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    std::optional<std::vector<Tlv>> items = seq ? Items(seq->content) : std::nullopt;
    if (!items) return false;
    usage->cUsageIdentifier = static_cast<DWORD>(items->size());
    // This array holds only pointers; the texts are placed after it, one by one. An element that
    // is not an identifier, or has no text form, fails the whole list.
    usage->rgpszUsageIdentifier = layout.Make<LPSTR>(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        if ((*items)[i].tag != der::kOid) return false;
        usage->rgpszUsageIdentifier[i] = OidText((*items)[i].content, layout);
        if (usage->rgpszUsageIdentifier[i] == nullptr) return false;
    }
    return true;
}

// Decodes an identifier and its SET of values. The tag of the attribute itself is for the caller
// to check, as AttributeList and Decode do, since only the content is read here.
bool Attribute(const Tlv& tlv, Layout& layout, CRYPT_ATTRIBUTE& out)
{
    der::Reader r(tlv.content);
    std::optional<Tlv> oid = r.NextIf(der::kOid);
    std::optional<Tlv> set = r.NextIf(der::kSet);
    std::optional<std::vector<Tlv>> values = set ? Items(set->content) : std::nullopt;
    if (!oid || !values || r.More()) return false;
    out.pszObjId = OidText(oid->content, layout);
    out.cValue = static_cast<DWORD>(values->size());
    out.rgValue = layout.Make<CRYPTOAPI_BLOB>(values->size());
    for (std::size_t i = 0; i < values->size(); ++i)
        out.rgValue[i] = BlobOf(layout, (*values)[i].whole);
    return out.pszObjId != nullptr;
}

// Takes the content without its outer tag, because the same list appears as a SET on its own and
// under [0] in requests and private keys. The count and the list are written straight into the
// caller's record.
bool AttributeList(Span content, Layout& layout, DWORD& count, CRYPT_ATTRIBUTE*& list)
{
    std::optional<std::vector<Tlv>> items = Items(content);
    if (!items) return false;
    count = static_cast<DWORD>(items->size());
    list = layout.Make<CRYPT_ATTRIBUTE>(items->size());
    for (std::size_t i = 0; i < items->size(); ++i)
        if ((*items)[i].tag != der::kSequence || !Attribute((*items)[i], layout, list[i])) return false;
    return true;
}

bool PublicKeyInfo(const Tlv& tlv, Layout& layout, CERT_PUBLIC_KEY_INFO& out)
{
    // The key's bytes keep their encoded order, unlike the signature in SignedContent, which is
    // reversed. The chain of tests makes sure that both elements exist before either is
    // dereferenced.
    der::Reader r(tlv.content);
    std::optional<Tlv> alg = r.NextIf(der::kSequence);
    std::optional<Tlv> bits = r.NextIf(der::kBitString);
    return alg && bits && !r.More() && cert::ReadAlgorithm(*alg, layout, out.Algorithm) &&
           cert::ReadBitString(*bits, layout, out.PublicKey);
}

// Reads version, subject, public key and the optional [0] attributes in that order. The presence
// and order of all elements are settled before data is copied, so what can still fail afterwards
// is the content of the key and of the attributes.
bool Request(Span data, Layout& layout)
{
    auto* info = layout.Make<CERT_REQUEST_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return false;
    der::Reader r(seq->content);
    std::optional<Tlv> version = r.NextIf(der::kInteger);
    std::optional<Tlv> subject = r.NextIf(der::kSequence);
    std::optional<Tlv> key = r.NextIf(der::kSequence);
    std::optional<Tlv> attributes = r.NextIf(0xA0);
    int32_t v = 0;
    if (!version || !SmallInteger(*version, v) || !subject || !key || r.More()) return false;
    info->dwVersion = static_cast<DWORD>(v);
    // The subject stays encoded, SEQUENCE tag included. That makes the blob usable as input for
    // X509_NAME, whose decoder expects that outer SEQUENCE.
    info->Subject = BlobOf(layout, subject->whole);
    return PublicKeyInfo(*key, layout, info->SubjectPublicKeyInfo) &&
           (!attributes || AttributeList(attributes->content, layout, info->cAttribute, info->rgAttribute));
}

/// The parts of a signed whole (certificate, revocation list or request); nothing when it is not one.
struct Signed
{
    Tlv toBeSigned, algorithm, signature;
};
// Splits a signed whole into its three elements without looking inside them. The parts are views
// used while the caller's data lives; nothing is copied into a layout here.
std::optional<Signed> SignedParts(Span data)
{
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return std::nullopt;
    der::Reader r(seq->content);
    const Tlv tbs = r.Next();
    std::optional<Tlv> alg = r.NextIf(der::kSequence);
    std::optional<Tlv> sig = r.NextIf(der::kBitString);
    // The first element is read without demanding a tag, so its tag is tested here along with the
    // reader's state. Exactly three elements must be present; a fourth makes the result nothing.
    if (!r.Ok() || r.More() || !alg || !sig || tbs.tag != der::kSequence) return std::nullopt;
    return Signed{tbs, *alg, *sig};
}

// Only the outer layer is opened: the signed part is handed out as its exact encoding, which is
// what a signature is computed over.
bool SignedContent(Span data, DWORD flags, Layout& layout)
{
    auto* info = layout.Make<CERT_SIGNED_CONTENT_INFO>();
    std::optional<Signed> parts = SignedParts(data);
    if (!parts || !cert::ReadAlgorithm(parts->algorithm, layout, info->SignatureAlgorithm) ||
        !cert::ReadBitString(parts->signature, layout, info->Signature))
        return false;
    info->ToBeSigned = BlobOf(layout, parts->toBeSigned.whole);
    // CryptoAPI holds signature bytes in little-endian order, so 01 02 03 in the encoding comes
    // out as 03 02 01 unless the flag asks for the encoded order. The swap works on the copy in
    // the layout and leaves the input as it was. The encoder swaps back on its side.
    if ((flags & CRYPT_DECODE_NO_SIGNATURE_BYTE_REVERSAL_FLAG) == 0)
        std::reverse(info->Signature.pbData, info->Signature.pbData + info->Signature.cbData);
    return true;
}

/// The part signed: given alone, or taken from the signed whole unless the flag says it stands alone.
Span ToBeSignedOf(Span data, DWORD flags)
{
    // Without the flag, data that does not split into signed parts is still passed on unchanged,
    // so a bare signed part is accepted either way. With the flag no split is attempted at all.
    if ((flags & CRYPT_DECODE_TO_BE_SIGNED_FLAG) == 0)
        if (std::optional<Signed> parts = SignedParts(data)) return parts->toBeSigned.whole;
    return data;
}

// Each entry is a serial number, a time and optional extensions. The array is reserved first, and
// serials and extensions are then placed behind it.
bool CrlEntries(const Tlv& list, Layout& layout, CRL_INFO& info)
{
    std::optional<std::vector<Tlv>> items = Items(list.content);
    if (!items) return false;
    info.cCRLEntry = static_cast<DWORD>(items->size());
    info.rgCRLEntry = layout.Make<CRL_ENTRY>(items->size());
    for (std::size_t i = 0; i < items->size(); ++i) {
        der::Reader r((*items)[i].content);
        std::optional<Tlv> serial = r.NextIf(der::kInteger);
        // The revocation date may be either of two time types, so it is read without a fixed tag
        // and ReadTime judges it. The reader's state is tested first, so ReadTime never sees the
        // result of a failed read.
        const Tlv when = r.Next();
        std::optional<Tlv> extensions = r.NextIf(der::kSequence);
        CRL_ENTRY& e = info.rgCRLEntry[i];
        if (!serial || !r.Ok() || r.More() || !cert::ReadTime(when, e.RevocationDate)) return false;
        e.SerialNumber = Integer(*serial, layout);
        // The extension reader wants the SEQUENCE itself, hence the whole element and not its
        // content.
        if (extensions && !cert::ReadExtensionList(extensions->whole, layout, e.cExtension, e.rgExtension))
            return false;
    }
    return true;
}

bool IsTime(const Tlv& tlv)
{
    return tlv.tag == der::kUtcTime || tlv.tag == der::kGeneralizedTime;
}

// Walks the elements with an index instead of a reader, because several optional fields are told
// apart by tag and position together: the same SEQUENCE tag marks the algorithm, the issuer and
// the list of entries.
bool CrlToBeSigned(Span data, Layout& layout)
{
    auto* info = layout.Make<CRL_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return false;
    std::optional<std::vector<Tlv>> items = Items(seq->content);
    if (!items) return false;
    std::size_t at = 0;
    // Looks at the current element without moving on, and gives null past the end. Each step below
    // tests the pointer first and advances only after the tag matched, so an absent optional field
    // consumes nothing.
    auto next = [&]() -> const Tlv* { return at < items->size() ? &(*items)[at] : nullptr; };
    int32_t version = 0;
    // The version is optional and stays 0 when left out. An encoded 1 gives a dwVersion of 1, the
    // second version of the format, since the numbering starts at zero.
    if (next() && next()->tag == der::kInteger && !SmallInteger((*items)[at++], version)) return false;
    info->dwVersion = static_cast<DWORD>(version);
    if (!next() || next()->tag != der::kSequence ||
        !cert::ReadAlgorithm((*items)[at++], layout, info->SignatureAlgorithm))
        return false;
    if (!next() || next()->tag != der::kSequence) return false;
    info->Issuer = BlobOf(layout, (*items)[at++].whole);
    if (!next() || !IsTime(*next()) || !cert::ReadTime((*items)[at++], info->ThisUpdate)) return false;
    // When the next update is absent the field stays zero, and the encoder takes a zero time to
    // mean exactly that.
    if (next() && IsTime(*next()) && !cert::ReadTime((*items)[at++], info->NextUpdate)) return false;
    // After the times a SEQUENCE can only be the list of revoked entries. A list with no such
    // element leaves the count at 0.
    if (next() && next()->tag == der::kSequence && !CrlEntries((*items)[at++], layout, *info)) return false;
    if (next() && next()->tag == 0xA0) {
        // The [0] wrapper is explicit, so its content is already the complete SEQUENCE that the
        // extension reader expects.
        if (!cert::ReadExtensionList((*items)[at].content, layout, info->cExtension, info->rgExtension))
            return false;
        ++at;
    }
    // Every element must have been consumed. A field out of order stops the index early and is
    // caught here.
    return at == items->size();
}

// Chooses the value type by tag. Single-byte string types and octet strings leave the switch and
// are copied as they are; UTF-8 and BMP text is converted to UTF-16 and returns early; other types
// are kept as an encoded blob.
bool NameValue(const Tlv& tlv, Layout& layout, CERT_RDN_ATTR& attr)
{
    auto wide = [&](const std::u16string& text) {
        // The length counts the text without its terminator, although the terminator is copied
        // too. A two-character country code gives a cbData of 4 while 6 bytes are placed.
        attr.Value.cbData = static_cast<DWORD>(text.size() * 2);
        attr.Value.pbData = layout.Copy(text.c_str(), (text.size() + 1) * 2);
    };
    switch (tlv.tag) {
    case der::kPrintableString:
        attr.dwValueType = CERT_RDN_PRINTABLE_STRING;
        break;
    case der::kIa5String:
        attr.dwValueType = CERT_RDN_IA5_STRING;
        break;
    case der::kT61String:
        attr.dwValueType = CERT_RDN_TELETEX_STRING;
        break;
    case 0x12:
        attr.dwValueType = CERT_RDN_NUMERIC_STRING;
        break;
    case der::kOctetString:
        attr.dwValueType = CERT_RDN_OCTET_STRING;
        break;
    case der::kUtf8String:
        attr.dwValueType = CERT_RDN_UTF8_STRING;
        // The type still says UTF-8, but the value is stored as UTF-16 text. The encoder relies on
        // this and converts back.
        wide(kz::FromUtf8(std::string(tlv.content.begin(), tlv.content.end())));
        return true;
    case der::kBmpString: {
        attr.dwValueType = CERT_RDN_BMP_STRING;
        std::u16string text;
        // BMP text is encoded as big-endian pairs, so 00 44 is put together into the single unit
        // 0x0044 regardless of the machine's own byte order.
        for (std::size_t i = 0; i + 1 < tlv.content.size(); i += 2)
            text.push_back(static_cast<char16_t>((tlv.content[i] << 8) | tlv.content[i + 1]));
        wide(text);
        return true;
    }
    default:
        attr.dwValueType = CERT_RDN_ENCODED_BLOB;
        // The whole element is kept, tag included, so that a value of an unlisted type can be
        // encoded again without loss.
        attr.Value = BlobOf(layout, tlv.whole);
        return true;
    }
    attr.Value.cbData = static_cast<DWORD>(tlv.content.size());
    attr.Value.pbData = layout.Copy(tlv.content.data(), tlv.content.size() + 1); // a terminator after it
    return true;
}

// Decodes three nested levels: the name is a SEQUENCE of SETs, and each SET holds pairs of an
// identifier and a value. Most names have one pair per SET, so CN=A, O=B gives two CERT_RDN
// records with one attribute each.
bool NameInfo(Span data, Layout& layout)
{
    auto* info = layout.Make<CERT_NAME_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    std::optional<std::vector<Tlv>> rdns = seq ? Items(seq->content) : std::nullopt;
    if (!rdns) return false;
    info->cRDN = static_cast<DWORD>(rdns->size());
    info->rgRDN = layout.Make<CERT_RDN>(rdns->size());
    for (std::size_t i = 0; i < rdns->size(); ++i) {
        std::optional<std::vector<Tlv>> attrs = Items((*rdns)[i].content);
        if ((*rdns)[i].tag != der::kSet || !attrs) return false;
        CERT_RDN& rdn = info->rgRDN[i];
        rdn.cRDNAttr = static_cast<DWORD>(attrs->size());
        // The attribute array of this SET is placed before the texts and values of its attributes,
        // and the next SET's array follows those. The arrays therefore do not adjoin, and each is
        // reached only through its own pointer.
        rdn.rgRDNAttr = layout.Make<CERT_RDN_ATTR>(attrs->size());
        for (std::size_t j = 0; j < attrs->size(); ++j) {
            der::Reader r((*attrs)[j].content);
            std::optional<Tlv> oid = r.NextIf(der::kOid);
            const Tlv value = r.Next();
            // A pair must hold exactly the identifier and one value. The test stands before the
            // value is used, because a failed read would leave nothing meaningful in it.
            if (!oid || !r.Ok() || r.More()) return false;
            rdn.rgRDNAttr[j].pszObjId = OidText(oid->content, layout);
            if (rdn.rgRDNAttr[j].pszObjId == nullptr || !NameValue(value, layout, rdn.rgRDNAttr[j]))
                return false;
        }
    }
    return true;
}

bool SequenceOfAny(Span data, Layout& layout)
{
    auto* seq = layout.Make<CRYPT_SEQUENCE_OF_ANY>();
    std::optional<Tlv> whole = WholeOf(data, der::kSequence);
    std::optional<std::vector<Tlv>> items = whole ? Items(whole->content) : std::nullopt;
    if (!items) return false;
    seq->cValue = static_cast<DWORD>(items->size());
    seq->rgValue = layout.Make<CRYPT_DER_BLOB>(items->size());
    // The elements are not interpreted. Each blob keeps its tag and length, so a caller can pass
    // it to another decoder.
    for (std::size_t i = 0; i < items->size(); ++i)
        seq->rgValue[i] = BlobOf(layout, (*items)[i].whole);
    return true;
}

// Opens the algorithm-neutral wrapper of a private key. The key inside stays encoded, and its
// format depends on the algorithm read beside it.
bool PrivateKeyInfo(Span data, Layout& layout)
{
    auto* info = layout.Make<CRYPT_PRIVATE_KEY_INFO>();
    std::optional<Tlv> seq = WholeOf(data, der::kSequence);
    if (!seq) return false;
    der::Reader r(seq->content);
    std::optional<Tlv> version = r.NextIf(der::kInteger);
    std::optional<Tlv> alg = r.NextIf(der::kSequence);
    std::optional<Tlv> key = r.NextIf(der::kOctetString);
    std::optional<Tlv> attributes = r.NextIf(0xA0);
    int32_t v = 0;
    if (!version || !SmallInteger(*version, v) || !alg || !key || r.More() ||
        !cert::ReadAlgorithm(*alg, layout, info->Algorithm))
        return false;
    info->Version = static_cast<DWORD>(v);
    // Only the content of the OCTET STRING is copied. For an RSA key that content is itself an
    // encoding, which can be decoded next as PKCS_RSA_PRIVATE_KEY.
    info->PrivateKey = BlobOf(layout, key->content);
    // Absent attributes leave the pointer null, which differs from an empty list. The encoder
    // keeps the distinction and writes no element for null.
    if (!attributes) return true;
    info->pAttributes = layout.Make<CRYPT_ATTRIBUTES>();
    return AttributeList(attributes->content, layout, info->pAttributes->cAttr, info->pAttributes->rgAttr);
}

/// RSAPublicKey to PUBLICKEYBLOB, RSAPrivateKey to PRIVATEKEYBLOB, through the engine's decoder.
bool RsaKeyBlob(Span data, bool isPrivate, Layout& layout)
{
    EVP_PKEY* key = nullptr;
    // The "type-specific" structure restricts the input to the bare RSA forms, without the wrapper
    // that names an algorithm. The selection decides whether a private or a public key is
    // demanded.
    OSSL_DECODER_CTX* decoder = OSSL_DECODER_CTX_new_for_pkey(
        &key, "DER", "type-specific", "RSA", isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
        LibraryContext::Instance().OpenSsl(), nullptr);
    if (decoder == nullptr) cert::Fail(ERROR_NOT_ENOUGH_MEMORY);
    const unsigned char* p = data.data();
    std::size_t left = data.size();
    // Success alone is not enough: bytes left after the key mean that the data was not one whole
    // encoding, so they are refused too.
    const bool ok = OSSL_DECODER_from_data(decoder, &p, &left) == 1 && key != nullptr && left == 0;
    OSSL_DECODER_CTX_free(decoder);
    if (!ok) {
        // The decoder may have produced a key even though the input is refused for trailing bytes,
        // so it is released here. Releasing null has no effect.
        EVP_PKEY_free(key);
        return false;
    }
    const capi::RsaKey rsa(key, isPrivate);
    capi::Bytes blob =
        capi::RsaToBlob(rsa, isPrivate ? capi::PRIVATEKEYBLOB : capi::PUBLICKEYBLOB, capi::CALG_RSA_KEYX);
    // The output has no separate record: the blob is itself the structure, so it is the first and
    // only thing placed.
    layout.Copy(blob.data(), blob.size());
    // For a private key this temporary holds the secret numbers, so it is wiped before its memory
    // is given back. The copy in the layout is then the caller's to protect.
    OPENSSL_cleanse(blob.data(), blob.size());
    return true;
}

// Shared frame for types that consist of one element with a known tag. `read` runs only after the
// tag and the extent are confirmed, so the lambdas make their record without checking the outer
// element again.
template <class T>
bool Simple(Span data, uint8_t tag, Layout& layout, T read)
{
    std::optional<Tlv> tlv = WholeOf(data, tag);
    return tlv && read(*tlv);
}

} // namespace

// Picks the decoder by type and hands it the layout. Since the same call serves measuring and
// placing, a decoder must take the same path and reserve the same pieces in both runs for equal
// input. The flags matter only for signed content and the three to-be-signed types.
bool Decode(uintptr_t type, Span data, DWORD flags, Layout& layout)
{
    switch (type) {
    case X509_CERT:
        return SignedContent(data, flags, layout);
    case X509_CERT_TO_BE_SIGNED:
        // The record is made while the arguments are evaluated, so it is reserved before the
        // decoder places anything that it points to.
        return cert::DecodeToBeSigned(ToBeSignedOf(data, flags), layout, *layout.Make<CERT_INFO>());
    case X509_CERT_CRL_TO_BE_SIGNED:
        return CrlToBeSigned(ToBeSignedOf(data, flags), layout);
    case X509_CERT_REQUEST_TO_BE_SIGNED:
        return Request(ToBeSignedOf(data, flags), layout);
    case X509_EXTENSIONS: {
        auto* list = layout.Make<CERT_EXTENSIONS>();
        // The data goes in whole, as the extension reader opens the SEQUENCE itself.
        return cert::ReadExtensionList(data, layout, list->cExtension, list->rgExtension);
    }
    case X509_NAME:
        return NameInfo(data, layout);
    case X509_PUBLIC_KEY_INFO:
        return Simple(data, der::kSequence, layout, [&](const Tlv& t) {
            return PublicKeyInfo(t, layout, *layout.Make<CERT_PUBLIC_KEY_INFO>());
        });
    case X509_AUTHORITY_KEY_ID:
        return AuthorityKeyId(data, layout);
    case X509_ALTERNATE_NAME:
        return AltName(data, layout);
    case X509_KEY_USAGE:
    case X509_BITS:
        return Simple(data, der::kBitString, layout, [&](const Tlv& t) {
            return cert::ReadBitString(t, layout, *layout.Make<CRYPT_BIT_BLOB>());
        });
    case X509_BASIC_CONSTRAINTS2:
        return BasicConstraints(data, layout);
    case PKCS_UTC_TIME:
    case X509_CHOICE_OF_TIME: {
        auto* time = layout.Make<FILETIME>();
        std::optional<Tlv> tlv = der::Whole(data);
        // X509_CHOICE_OF_TIME takes both time types, while PKCS_UTC_TIME insists on UTCTime. The
        // encoder draws the same line by refusing years that UTCTime cannot express.
        return tlv && IsTime(*tlv) && (type == X509_CHOICE_OF_TIME || tlv->tag == der::kUtcTime) &&
               cert::ReadTime(*tlv, *time);
    }
    case RSA_CSP_PUBLICKEYBLOB:
        return RsaKeyBlob(data, false, layout);
    case PKCS_RSA_PRIVATE_KEY:
        return RsaKeyBlob(data, true, layout);
    case PKCS_ATTRIBUTE:
        return Simple(data, der::kSequence, layout,
                      [&](const Tlv& t) { return Attribute(t, layout, *layout.Make<CRYPT_ATTRIBUTE>()); });
    case PKCS_ATTRIBUTES:
        return Simple(data, der::kSet, layout, [&](const Tlv& t) {
            auto* list = layout.Make<CRYPT_ATTRIBUTES>();
            return AttributeList(t.content, layout, list->cAttr, list->rgAttr);
        });
    case X509_OCTET_STRING:
        return Simple(data, der::kOctetString, layout, [&](const Tlv& t) {
            // The record first, then its bytes: the record must stand at the start of the output.
            auto* blob = layout.Make<CRYPTOAPI_BLOB>();
            *blob = BlobOf(layout, t.content);
            return true;
        });
    case X509_INTEGER:
    case X509_ENUMERATED:
        // An ENUMERATED differs from an INTEGER only in its tag, so both share the reader and give
        // a 32-bit value.
        return Simple(data, type == X509_INTEGER ? der::kInteger : uint8_t{0x0A}, layout,
                      [&](const Tlv& t) { return SmallInteger(t, *layout.Make<int32_t>()); });
    case X509_MULTI_BYTE_INTEGER:
        return Simple(data, der::kInteger, layout, [&](const Tlv& t) {
            // The record is reserved before the number's bytes, which would otherwise take the
            // start of the output.
            auto* blob = layout.Make<CRYPT_INTEGER_BLOB>();
            *blob = Integer(t, layout);
            return true;
        });
    case X509_SEQUENCE_OF_ANY:
        return SequenceOfAny(data, layout);
    case X509_ENHANCED_KEY_USAGE:
        return Oids(data, layout);
    case PKCS_PRIVATE_KEY_INFO:
        return PrivateKeyInfo(data, layout);
    case X509_OBJECT_IDENTIFIER:
        return Simple(data, der::kOid, layout, [&](const Tlv& t) {
            // The decoded structure is a pointer to the text, not the text itself, so the pointer
            // is reserved first and then filled in. The encoder likewise expects the address of a
            // string pointer.
            LPSTR* slot = layout.Make<LPSTR>();
            *slot = OidText(t.content, layout);
            return *slot != nullptr;
        });
    case X509_ALGORITHM_IDENTIFIER:
        return Simple(data, der::kSequence, layout, [&](const Tlv& t) {
            return cert::ReadAlgorithm(t, layout, *layout.Make<CRYPT_ALGORITHM_IDENTIFIER>());
        });
    default:
        // Fail raises an error and does not return, so this branch needs no result.
        cert::Fail(ERROR_FILE_NOT_FOUND_CODE);
    }
}

} // namespace kz::cng::codec
