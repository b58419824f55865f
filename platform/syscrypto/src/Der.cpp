/*
 * Walks DER elements in a byte span and builds new ones, converting object identifiers to and from
 * dotted text. Reading copies nothing: the elements returned are views into the input, which must
 * outlive them. A Reader moves its position past each good element, and its first error is final,
 * since More() is false from then on. Writing goes the other way, from content bytes through Wrap,
 * which puts the tag and the length in front.
 */
#include "Der.h"

#include <charconv>

namespace kz::cng::der {

Tlv Reader::Next()
{
    if (!More()) {
        ok_ = false;
        return {};
    }
    const std::size_t start = at_;
    const uint8_t tag = data_[at_++];
    if ((tag & 0x1F) == 0x1F || at_ >= data_.size()) { // high tag numbers are not used here
        ok_ = false;
        return {};
    }
    std::size_t length = data_[at_++];
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        // A count of 0 would be the indefinite form. At most 4 length bytes are taken, and they
        // must all be present.
        if (count == 0 || count > 4 || data_.size() - at_ < count) {
            ok_ = false;
            return {};
        }
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | data_[at_++];
    }
    // at_ never passes the end, so the subtraction cannot wrap.
    if (data_.size() - at_ < length) {
        ok_ = false;
        return {};
    }
    Tlv tlv{tag, data_.subspan(start, at_ - start + length), data_.subspan(at_, length)};
    at_ += length;
    return tlv;
}

std::optional<Tlv> Reader::NextIf(uint8_t tag)
{
    if (!More() || data_[at_] != tag) return std::nullopt;
    Tlv tlv = Next();
    // A matching tag on a malformed element also gives nothing, but leaves Ok() false; that tells
    // it from an absent element.
    if (!ok_) return std::nullopt;
    return tlv;
}

std::optional<Tlv> Whole(std::span<const uint8_t> data)
{
    Reader r(data);
    Tlv tlv = r.Next();
    if (!r.Ok() || tlv.whole.size() != data.size()) return std::nullopt;
    return tlv;
}

void AppendLength(Bytes& out, std::size_t length)
{
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    // Bytes are collected lowest first and written in reverse: 300 (0x012C) becomes 82 01 2C.
    uint8_t bytes[8];
    int n = 0;
    for (std::size_t v = length; v != 0; v >>= 8)
        bytes[n++] = static_cast<uint8_t>(v);
    out.push_back(static_cast<uint8_t>(0x80 | n));
    while (n > 0)
        out.push_back(bytes[--n]);
}

Bytes Wrap(uint8_t tag, std::span<const uint8_t> content)
{
    Bytes out{tag};
    AppendLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

Bytes EncodeOid(const std::string& dotted)
{
    std::vector<uint64_t> arcs;
    const char* p = dotted.data();
    const char* end = p + dotted.size();
    while (p < end) {
        uint64_t arc = 0;
        auto [next, ec] = std::from_chars(p, end, arc);
        if (ec != std::errc() || next == p) return {};
        arcs.push_back(arc);
        p = next;
        if (p < end && *p++ != '.') return {};
        if (p == end && dotted.back() == '.') return {};
    }
    if (arcs.size() < 2 || arcs[0] > 2 || (arcs[0] < 2 && arcs[1] >= 40)) return {};
    Bytes content;
    auto base128 = [&](uint64_t v) {
        uint8_t tmp[10];
        int n = 0;
        do {
            tmp[n++] = static_cast<uint8_t>(v & 0x7F);
            v >>= 7;
        } while (v != 0);
        while (n > 1)
            content.push_back(static_cast<uint8_t>(tmp[--n] | 0x80));
        content.push_back(tmp[0]);
    };
    // The first two arcs share one number: 1.2.840 gives 42 and 840, so the content is 2A 86 48.
    base128(arcs[0] * 40 + arcs[1]);
    for (std::size_t i = 2; i < arcs.size(); ++i)
        base128(arcs[i]);
    return Wrap(kOid, content);
}

std::string OidToText(std::span<const uint8_t> content)
{
    std::string text;
    uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        // Tested before the shift, so an arc too large for 64 bits is refused, not cut.
        if (value > (UINT64_MAX >> 7)) return {};
        value = (value << 7) | (content[i] & 0x7F);
        if (content[i] & 0x80) continue;
        if (first) {
            // 42 splits into 1 and 2, while 85 is 80 or more and gives 2 and 5.
            const uint64_t top = value < 80 ? value / 40 : 2;
            text = std::to_string(top) + "." + std::to_string(value - top * 40);
            first = false;
        } else {
            text += "." + std::to_string(value);
        }
        value = 0;
    }
    if (content.empty() || (content.back() & 0x80)) return {};
    return text;
}

} // namespace kz::cng::der
