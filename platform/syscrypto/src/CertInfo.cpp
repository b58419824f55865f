/*
 * Turns a DER certificate into a CERT_INFO record whose pointers all lead into one arena, and
 * converts between FILETIME, calendar time and seconds since 1970. DecodeCertificate checks the
 * outer frame and hands the signed part to DecodeToBeSigned, which walks its fields in order and
 * passes algorithms, bit strings, times and extensions to the Read helpers. Those helpers report
 * malformed input by returning false, and Require turns that into a thrown Error. The record stays
 * valid only as long as the arena it was built in.
 */
#include "CertInfo.h"

#include "Der.h"
#include "StructCodec.h"

#include <openssl/asn1.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace kz::cng::cert {
namespace {

constexpr int64_t kFileTimeOf1970 = 116444736000000000LL; // 100 ns steps from 1601 to 1970
constexpr int64_t kTicksPerSecond = 10000000;

} // namespace

CRYPTOAPI_BLOB BlobOf(Arena& arena, std::span<const uint8_t> bytes)
{
    // Empty input gives a null pointer with length 0 and takes no arena space.
    return {static_cast<DWORD>(bytes.size()),
            bytes.empty() ? nullptr : arena.Copy(bytes.data(), bytes.size())};
}

/// An AlgorithmIdentifier: the OID as text, the parameters as their DER (empty when absent).
bool ReadAlgorithm(const der::Tlv& tlv, Arena& arena, CRYPT_ALGORITHM_IDENTIFIER& out)
{
    der::Reader r(tlv.content);
    std::optional<der::Tlv> oid = r.NextIf(der::kOid);
    if (!oid) return false;
    const std::string text = der::OidToText(oid->content);
    if (text.empty()) return false;
    out.pszObjId = arena.Text(text);
    // The OID is the first element, so its full encoded size is the offset of the parameters. With
    // 13 content bytes, an 11-byte OID element leaves 2 bytes, such as 05 00 for NULL, tag and
    // length included.
    const std::span<const uint8_t> rest = tlv.content.subspan(oid->whole.size());
    out.Parameters = BlobOf(arena, rest);
    return true;
}

bool ReadBitString(const der::Tlv& tlv, Arena& arena, CRYPT_BIT_BLOB& out)
{
    // The first content byte counts the unused low bits of the last byte, so it must be 0 to 7.
    // Content 03 A0 gives one data byte, A0, with 3 unused bits.
    if (tlv.content.empty() || tlv.content[0] > 7) return false;
    const std::span<const uint8_t> bits = tlv.content.subspan(1);
    out.cbData = static_cast<DWORD>(bits.size());
    out.pbData = bits.empty() ? nullptr : arena.Copy(bits.data(), bits.size());
    out.cUnusedBits = tlv.content[0];
    return true;
}

bool ReadTime(const der::Tlv& tlv, FILETIME& out)
{
    // d2i_ASN1_TIME advances the pointer it is given, hence a local copy. It gets the whole
    // element because the tag tells UTCTime from GeneralizedTime.
    const unsigned char* p = tlv.whole.data();
    ASN1_TIME* t = d2i_ASN1_TIME(nullptr, &p, static_cast<long>(tlv.whole.size()));
    if (t == nullptr) return false;
    std::tm tm{};
    const bool ok = ASN1_TIME_to_tm(t, &tm) == 1;
    // Freed before the result is tested, so that both outcomes release it.
    ASN1_TIME_free(t);
    if (!ok) return false;
    out = FileTimeOf(UnixSecondsOf(tm));
    return true;
}

// Count and list are set before the entries are checked, so after a false return they may describe
// a partly filled array and must not be used.
bool ReadExtensionList(std::span<const uint8_t> sequence, Arena& arena, DWORD& count, CERT_EXTENSION*& list)
{
    std::optional<der::Tlv> whole = der::Whole(sequence);
    if (!whole || whole->tag != der::kSequence) return false;
    // The elements are gathered first because the array is one contiguous block whose length must
    // be known when it is allocated.
    std::vector<der::Tlv> items;
    for (der::Reader r(whole->content); r.More();) {
        items.push_back(r.Next());
        if (items.back().tag != der::kSequence) return false;
    }
    count = static_cast<DWORD>(items.size());
    list = arena.Make<CERT_EXTENSION>(items.size() + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        der::Reader r(items[i].content);
        std::optional<der::Tlv> oid = r.NextIf(der::kOid);
        if (!oid) return false;
        // The critical flag is an optional BOOLEAN; when absent the extension is not critical, and
        // any nonzero first byte counts as true.
        std::optional<der::Tlv> critical = r.NextIf(0x01);
        std::optional<der::Tlv> value = r.NextIf(der::kOctetString);
        if (!value || r.More()) return false;
        CERT_EXTENSION& e = list[i];
        const std::string text = der::OidToText(oid->content);
        if (text.empty()) return false;
        e.pszObjId = arena.Text(text);
        e.fCritical = critical && !critical->content.empty() && critical->content[0] != 0;
        e.Value = BlobOf(arena, value->content);
    }
    return true;
}

// The wrapper is an explicit tag, so its content is the complete extension SEQUENCE that
// ReadExtensionList expects.
static bool ReadExtensions(const der::Tlv& wrapper, Arena& arena, CERT_INFO& info)
{
    return ReadExtensionList(wrapper.content, arena, info.cExtension, info.rgExtension);
}

void Fail(DWORD code)
{
    throw Error{code};
}

void Require(bool condition, DWORD code)
{
    if (!condition) Fail(code);
}

// Reserves aligned, zero-filled space in either mode. The offset arithmetic is the same with and
// without a buffer, so a counting run and a filling run that make the same calls agree on Used.
uint8_t* Arena::Zeroed(std::size_t size)
{
    constexpr std::size_t kAlign = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
    // Rounds up to the next multiple of kAlign: with 8, a used_ of 13 starts the piece at 16. The
    // offset is relative to the buffer, so the buffer itself must be suitably aligned.
    const std::size_t start = (used_ + kAlign - 1) & ~(kAlign - 1);
    used_ = start + size;
    if (buffer_ != nullptr) {
        Require(used_ <= capacity_, ERROR_MORE_DATA);
        std::memset(buffer_ + start, 0, size);
        return buffer_ + start;
    }
    // A zero-size request still gets one byte, so the piece has an address of its own.
    pieces_.push_back(std::make_unique<uint8_t[]>(size == 0 ? 1 : size)); // value-initialised: zeroed
    return pieces_.back().get();
}

uint8_t* Arena::Copy(const void* data, std::size_t size)
{
    uint8_t* p = Zeroed(size);
    if (size != 0) std::memcpy(p, data, size);
    return p;
}

char* Arena::Text(const std::string& text)
{
    return reinterpret_cast<char*>(Copy(text.c_str(), text.size() + 1));
}

FILETIME FileTimeOf(int64_t unixSeconds)
{
    // Zero seconds yields high 0x019DB1DE and low 0xD53E8000.
    const uint64_t ticks = static_cast<uint64_t>(unixSeconds * kTicksPerSecond + kFileTimeOf1970);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

int64_t UnixSecondsOf(const FILETIME& time)
{
    const int64_t ticks =
        static_cast<int64_t>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - kFileTimeOf1970) / kTicksPerSecond;
}

int64_t UnixSecondsOf(const std::tm& utc)
{
    using namespace std::chrono;
    // tm counts years from 1900 and months from 0. 2 January 1970 00:01:00 arrives as 70, 0, 2 and
    // gives 1 * 86400 + 60 = 86460.
    const sys_days date = year{utc.tm_year + 1900} / month{static_cast<unsigned>(utc.tm_mon + 1)} /
                          day{static_cast<unsigned>(utc.tm_mday)};
    return int64_t{date.time_since_epoch().count()} * 86400 + utc.tm_hour * 3600 + utc.tm_min * 60 +
           utc.tm_sec;
}

std::tm CalendarTimeOf(int64_t unixSeconds)
{
    using namespace std::chrono;
    const sys_seconds at{seconds{unixSeconds}};
    // Floor rather than truncation keeps the clock part non-negative before 1970: -1 becomes 31
    // December 1969, 23:59:59.
    const sys_days date = floor<days>(at);
    const year_month_day ymd{date};
    const hh_mm_ss clock{at - date};
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_hour = static_cast<int>(clock.hours().count());
    tm.tm_min = static_cast<int>(clock.minutes().count());
    tm.tm_sec = static_cast<int>(clock.seconds().count());
    return tm;
}

// Optional fields that are absent are not written, apart from the version, so the caller must pass
// a zeroed record. After a false return it may be partly filled.
bool DecodeToBeSigned(std::span<const uint8_t> tbs, Arena& arena, CERT_INFO& info)
{
    std::optional<der::Tlv> whole = der::Whole(tbs);
    if (!whole || whole->tag != der::kSequence) return false;
    der::Reader r(whole->content);
    info.dwVersion = 0;
    // The version is an INTEGER inside an explicit tag; without it the value stays 0, which means
    // v1. The bytes 02 01 02 give 2, meaning v3.
    if (std::optional<der::Tlv> v = r.NextIf(0xA0)) {
        std::optional<der::Tlv> number = der::Whole(v->content);
        if (!number || number->tag != der::kInteger || number->content.size() != 1) return false;
        info.dwVersion = number->content[0];
    }
    std::optional<der::Tlv> serial = r.NextIf(der::kInteger);
    if (!serial || serial->content.empty()) return false;
    // DER stores the serial most significant byte first, so 01 02 03 becomes 03 02 01. A leading
    // zero byte is kept and ends up last.
    Bytes reversed(serial->content.rbegin(), serial->content.rend()); // least significant byte first
    info.SerialNumber = BlobOf(arena, reversed);
    std::optional<der::Tlv> alg = r.NextIf(der::kSequence);
    if (!alg || !ReadAlgorithm(*alg, arena, info.SignatureAlgorithm)) return false;
    std::optional<der::Tlv> issuer = r.NextIf(der::kSequence);
    std::optional<der::Tlv> validity = r.NextIf(der::kSequence);
    std::optional<der::Tlv> subject = r.NextIf(der::kSequence);
    std::optional<der::Tlv> spki = r.NextIf(der::kSequence);
    if (!issuer || !validity || !subject || !spki) return false;
    // Names keep their tag and length, since the blobs hold complete encoded names.
    info.Issuer = BlobOf(arena, issuer->whole);
    info.Subject = BlobOf(arena, subject->whole);
    der::Reader times(validity->content);
    const der::Tlv from = times.Next(), to = times.Next();
    if (!times.Ok() || !ReadTime(from, info.NotBefore) || !ReadTime(to, info.NotAfter)) return false;
    der::Reader key(spki->content);
    std::optional<der::Tlv> keyAlg = key.NextIf(der::kSequence);
    std::optional<der::Tlv> keyBits = key.NextIf(der::kBitString);
    if (!keyAlg || !keyBits || !ReadAlgorithm(*keyAlg, arena, info.SubjectPublicKeyInfo.Algorithm) ||
        !ReadBitString(*keyBits, arena, info.SubjectPublicKeyInfo.PublicKey))
        return false;
    // The unique identifiers are implicitly tagged: the tag replaces that of the BIT STRING, so
    // the content can go straight to ReadBitString.
    if (std::optional<der::Tlv> id = r.NextIf(0x81); id && !ReadBitString(*id, arena, info.IssuerUniqueId))
        return false;
    if (std::optional<der::Tlv> id = r.NextIf(0x82); id && !ReadBitString(*id, arena, info.SubjectUniqueId))
        return false;
    if (std::optional<der::Tlv> ext = r.NextIf(0xA3); ext && !ReadExtensions(*ext, arena, info)) return false;
    // Leftover elements, including known fields out of order, make the whole decode fail.
    return r.Ok() && !r.More();
}

std::unique_ptr<DecodedCertificate> DecodeCertificate(const uint8_t* data, std::size_t size)
{
    Require(data != nullptr && size != 0, CRYPT_E_ASN1_BADTAG);
    // The whole certificate: the part signed, the signature algorithm and the signature, nothing after.
    auto cert = std::make_unique<DecodedCertificate>();
    // The bytes are copied before parsing, so the parsed views refer to the certificate's own
    // storage and the caller may release its buffer afterwards.
    cert->encoded.assign(data, data + size);
    std::optional<der::Tlv> outer = der::Whole(cert->encoded);
    Require(outer && outer->tag == der::kSequence, CRYPT_E_ASN1_BADTAG);
    der::Reader r(outer->content);
    const der::Tlv tbs = r.Next();
    std::optional<der::Tlv> algorithm = r.NextIf(der::kSequence);
    std::optional<der::Tlv> signature = r.NextIf(der::kBitString);
    Require(r.Ok() && !r.More() && algorithm && signature && tbs.tag == der::kSequence, CRYPT_E_ASN1_BADTAG);
    // Made before anything else in the arena, so that Arena::First returns the record.
    cert->info = cert->arena.Make<CERT_INFO>();
    Require(DecodeToBeSigned(tbs.whole, cert->arena, *cert->info), CRYPT_E_ASN1_BADTAG);
    return cert;
}

} // namespace kz::cng::cert
