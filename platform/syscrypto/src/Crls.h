#pragma once
// Certificate revocation lists held in stores, and the revocation check of a certificate against them.

#include "CertStore.h"
#include "WinEncode.h"

#include <openssl/types.h>

namespace kz::cng::cert {

struct CrlElement
{
    CRL_CONTEXT context{};
    Bytes encoded;
    Arena arena;
    std::weak_ptr<StoreObject> store;
    Bytes Sha1() const;
};

enum class Revocation
{
    Unknown, ///< no current list of the issuer, signed by its key, in the stores searched
    Good,
    Revoked,
};

/// Looks the certificate up in the current revocation lists of its issuer (by name, signed by
/// `issuerKey`) in `stores`, at `now` (seconds since 1970). The caller holds the store lock.
Revocation CheckRevocation(const CERT_INFO& subject, EVP_PKEY* issuerKey,
                           const std::vector<std::shared_ptr<StoreObject>>& stores, int64_t now);

} // namespace kz::cng::cert
