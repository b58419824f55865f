#pragma once
// What the tests of the primitive cryptography functions share: byte and hex conversion, handles, digests.

#include "BCrypt.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kz::cng::test {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(std::string_view text);
std::string Hex(std::span<const std::uint8_t> bytes);
/// An ASCII name in UTF-16, for messages.
std::string Narrow(const char16_t* name);

/// An algorithm handle opened on the primitive provider, closed with the scope.
class Algorithm
{
public:
    explicit Algorithm(const char16_t* name, ULONG flags = 0);
    ~Algorithm();
    Algorithm(const Algorithm&) = delete;
    Algorithm& operator=(const Algorithm&) = delete;

    BCRYPT_ALG_HANDLE Get() const { return handle_; }

private:
    BCRYPT_ALG_HANDLE handle_ = nullptr;
};

ULONG UlongProperty(BCRYPT_HANDLE object, const char16_t* property);

/// The digest (or HMAC, on an HMAC handle) of `data` through create, hash, finish and destroy, fed in
/// pieces of `piece` bytes. Test failures are reported where they happen.
Bytes Digest(BCRYPT_ALG_HANDLE algorithm, std::span<const std::uint8_t> data,
             std::span<const std::uint8_t> secret = {}, std::size_t piece = SIZE_MAX);

/// A new plain hash (or keyless HMAC) on `algorithm`.
BCRYPT_HASH_HANDLE NewHash(BCRYPT_ALG_HANDLE algorithm);

/// Finishes `hash` into a buffer of the algorithm's digest length.
Bytes Finish(BCRYPT_HASH_HANDLE hash);

} // namespace kz::cng::test
