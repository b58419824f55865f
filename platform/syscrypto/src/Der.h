#pragma once
// A small reader and writer of DER, for the structures whose exact bytes the certificate functions hand out
// (names, algorithm parameters, extension values), where a full decoder would re-encode them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kz::cng::der {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kInteger = 0x02;
constexpr uint8_t kBitString = 0x03;
constexpr uint8_t kOctetString = 0x04;
constexpr uint8_t kNull = 0x05;
constexpr uint8_t kOid = 0x06;
constexpr uint8_t kUtf8String = 0x0C;
constexpr uint8_t kPrintableString = 0x13;
constexpr uint8_t kT61String = 0x14;
constexpr uint8_t kIa5String = 0x16;
constexpr uint8_t kUtcTime = 0x17;
constexpr uint8_t kGeneralizedTime = 0x18;
constexpr uint8_t kBmpString = 0x1E;
constexpr uint8_t kSequence = 0x30;
constexpr uint8_t kSet = 0x31;

struct Tlv
{
    uint8_t tag = 0;
    std::span<const uint8_t> whole; ///< tag, length and content
    std::span<const uint8_t> content;
};

/// Reads the elements of one level one after another. A malformed element ends the reading with `ok` false;
/// definite lengths only.
class Reader
{
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool More() const { return ok_ && at_ < data_.size(); }
    bool Ok() const { return ok_; }
    /// The next element; an empty Tlv with `Ok()` false when there is none or it is malformed.
    Tlv Next();
    /// The next element when its tag is `tag`, else nothing (and nothing is consumed).
    std::optional<Tlv> NextIf(uint8_t tag);

private:
    std::span<const uint8_t> data_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

/// Parses one element that must fill `data` exactly.
std::optional<Tlv> Whole(std::span<const uint8_t> data);

void AppendLength(Bytes& out, std::size_t length);
Bytes Wrap(uint8_t tag, std::span<const uint8_t> content);
/// The DER of an object identifier in dotted text; empty when the text is not one.
Bytes EncodeOid(const std::string& dotted);
/// Dotted text of an OID's content bytes; empty when they are malformed.
std::string OidToText(std::span<const uint8_t> content);

} // namespace kz::cng::der
