#pragma once
// A running digest or HMAC, on whichever engine the algorithm row names.

#include "Algorithms.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace kz::cng {

/// One computation in progress. Not thread-safe: its owner serialises calls. Key material it holds is
/// wiped when it is destroyed.
class DigestEngine
{
public:
    virtual ~DigestEngine() = default;

    virtual bool Update(const std::uint8_t* data, std::size_t size) = 0;
    /// Writes the digest, exactly the algorithm's digest length, to `out`.
    virtual bool Finish(std::uint8_t* out) = 0;
    /// Starts afresh after Finish, with the same key.
    virtual bool Restart() = 0;
    /// An independent copy of the state so far, or null when the engine cannot make one.
    virtual std::unique_ptr<DigestEngine> Clone() const = 0;
};

/// A new computation of `info`: a plain digest, or an HMAC keyed with `secret` (which may be empty). Null
/// when the engine fails to start.
std::unique_ptr<DigestEngine> StartDigest(const AlgorithmInfo& info, bool hmac,
                                          std::span<const std::uint8_t> secret);

} // namespace kz::cng
