#pragma once
// The values that CryptMsgGetParam hands out: records with the blobs and strings they point to laid out
// after them in one block, as the caller receives them.

#include "WinMsg.h"

#include <openssl/cms.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace kz::cng::params {

/// A record followed by what it points to. Pointers are kept as offsets until the block is copied out.
class Flat
{
public:
    explicit Flat(std::size_t recordSize = 0) : bytes_(recordSize) {}

    std::size_t Size() const { return bytes_.size(); }
    /// Reserves `size` zeroed bytes, aligned for pointers, and returns their offset.
    std::size_t Reserve(std::size_t size);
    /// Makes the pointer field at `field` point to the offset `target` of the block.
    void Link(std::size_t field, std::size_t target) { pointers_.emplace_back(field, target); }
    /// Appends `data` and makes the pointer field at `field` point to it; `terminate` adds a zero byte.
    std::size_t Point(std::size_t field, std::span<const uint8_t> data, bool terminate = false);
    template <class T>
    void Put(std::size_t at, const T& value)
    {
        std::memcpy(bytes_.data() + at, &value, sizeof value);
    }
    void Write(std::size_t at, std::span<const uint8_t> data)
    {
        if (!data.empty()) std::memcpy(bytes_.data() + at, data.data(), data.size());
    }
    /// Writes the block to `out` (at least Size() bytes) with every pointer made absolute.
    void CopyTo(uint8_t* out) const;

private:
    std::vector<uint8_t> bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> pointers_; ///< field offset, target offset
};

Flat Raw(std::span<const uint8_t> bytes);
/// A zero-terminated 8-bit string.
Flat Text(const std::string& text);
/// A CRYPT_ALGORITHM_IDENTIFIER.
Flat Algorithm(const std::string& oid, std::span<const uint8_t> parameters);
/// A CERT_INFO with only the issuer and the serial number (given most significant byte first) set.
Flat IssuerSerial(std::span<const uint8_t> issuer, std::span<const uint8_t> serial);

/// A parameter of a message decoded by the engine (signed, data, digested, encrypted); throws
/// envelope::Failure for one the message lacks.
Flat OfCms(CMS_ContentInfo* cms, DWORD param, DWORD index);
/// The content that a decoded message carries: the data, or a signed message's attached content.
std::vector<uint8_t> InnerContent(CMS_ContentInfo* cms);

} // namespace kz::cng::params
