#pragma once
// The engine state shared by the whole process: an OpenSSL library context of this library's own, so that
// the host's OpenSSL configuration is neither used nor changed, and the engine objects of every algorithm,
// fetched once.

#include "Algorithms.h"

#include <openssl/types.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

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
    /// The OpenSSL cipher of that name, fetched once and kept; null when the engine lacks it.
    const EVP_CIPHER* Cipher(const std::string& name) const;
    /// The OpenSSL digest of a hash row of the table, by the row's name; null for other names.
    const EVP_MD* Digest(const char16_t* name) const;

private:
    LibraryContext();
    LibraryContext(const LibraryContext&) = delete;
    LibraryContext& operator=(const LibraryContext&) = delete;

    void PrepareOpenSslDigest(const AlgorithmInfo& info, AlgorithmEngines& engines) const;

    OSSL_LIB_CTX* context_ = nullptr;
    bool hasDefaultProvider_ = false;
    std::unique_ptr<AlgorithmEngines[]> engines_;
    mutable std::mutex ciphersMutex_;
    mutable std::map<std::string, EVP_CIPHER*> ciphers_;
};

} // namespace kz::cng
