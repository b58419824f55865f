#pragma once
// The engine state shared by the whole process: an OpenSSL library context of this library's own, so that
// the host's OpenSSL configuration is neither used nor changed, and the engine objects of every algorithm,
// fetched once.

#include "Algorithms.h"

#include <openssl/types.h>

#include <memory>

struct nettle_hash;

namespace kz::cng {

/// What one algorithm row needs from its engine. Immutable after start-up, so shared by all threads.
struct AlgorithmEngines
{
    bool offered = false;
    EVP_MD* digest = nullptr;            ///< OpenSSL digests
    EVP_MAC_CTX* hmacTemplate = nullptr; ///< OpenSSL digests: HMAC bound to the digest, copied per hash
    const nettle_hash* nettle = nullptr; ///< Nettle digests
};

class LibraryContext
{
public:
    /// Made on first use and kept until the process ends, so that live handles never outlive it.
    static const LibraryContext& Instance();

    OSSL_LIB_CTX* OpenSsl() const { return context_; }
    const AlgorithmEngines& Engines(const AlgorithmInfo& info) const;

private:
    LibraryContext();
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    void PrepareOpenSslDigest(const AlgorithmInfo& info, AlgorithmEngines& engines) const;

    OSSL_LIB_CTX* context_ = nullptr;
    bool hasDefaultProvider_ = false;
    std::unique_ptr<AlgorithmEngines[]> engines_;
};

} // namespace kz::cng
