/*
 * Builds the process's engine state on first use and answers lookups from it. The constructor
 * loads the providers, then walks the algorithm table and decides for each row whether it is
 * offered. The rows do not change afterwards and are read without a lock, while the cipher cache
 * keeps growing at run time and has a mutex. Callers reach all of it through Instance.
 */
#include "LibraryContext.h"

#include <nettle/nettle-meta.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

namespace kz::cng {

const LibraryContext& LibraryContext::Instance()
{
    // Deliberately never destroyed: other threads may still use handles while the process exits.
    static const LibraryContext* instance = new LibraryContext;
    return *instance;
}

LibraryContext::LibraryContext() : engines_(new AlgorithmEngines[AllAlgorithms().size()])
{
    context_ = OSSL_LIB_CTX_new();
    if (context_ != nullptr) {
        // Loading a provider by hand turns off OpenSSL's automatic fallback to the default one, so
        // it must be loaded explicitly beside "legacy". If it or the context fails, the flag stays
        // false and just the Nettle digests can be offered.
        hasDefaultProvider_ = OSSL_PROVIDER_load(context_, "default") != nullptr;
        // MD4 lives in the legacy provider; without it MD4 is simply not offered.
        OSSL_PROVIDER_load(context_, "legacy");
    }
    for (const AlgorithmInfo& info : AllAlgorithms()) {
        AlgorithmEngines& engines = engines_[AlgorithmIndex(info)];
        switch (info.engine) {
        case Engine::OpenSslDigest:
            PrepareOpenSslDigest(info, engines);
            break;
        case Engine::NettleDigest:
            engines.nettle = nettle_lookup_hash(info.engineName);
            // The library's sizes must match the table's, or the row is not offered.
            engines.offered = engines.nettle != nullptr && engines.nettle->digest_size == info.digestLength &&
                              engines.nettle->block_size == info.blockLength;
            break;
        case Engine::OpenSslRandom:
            engines.offered = hasDefaultProvider_;
            break;
        case Engine::BlockCipher:
            // OpenSSL's AES names include the key size, so the 128-bit cipher is looked up for the
            // whole row. Other rows are probed as their engine name plus "-CBC".
            engines.offered = Cipher(std::string(info.engineName) == "AES"
                                         ? "AES-128-CBC"
                                         : std::string(info.engineName) + "-CBC") != nullptr;
            break;
        case Engine::StreamCipher:
            engines.offered = Cipher(info.engineName) != nullptr;
            break;
        default:
            engines.offered = hasDefaultProvider_;
            break;
        }
    }
}

// `offered` becomes true only in the last statement, so every early return leaves the digest
// unavailable.
void LibraryContext::PrepareOpenSslDigest(const AlgorithmInfo& info, AlgorithmEngines& engines) const
{
    if (!hasDefaultProvider_) return;
    engines.digest = EVP_MD_fetch(context_, info.engineName, nullptr);
    EVP_MAC* hmac = EVP_MAC_fetch(context_, OSSL_MAC_NAME_HMAC, nullptr);
    engines.hmacTemplate = hmac != nullptr ? EVP_MAC_CTX_new(hmac) : nullptr;
    EVP_MAC_free(hmac); // the context holds its own reference
    if (engines.digest == nullptr || engines.hmacTemplate == nullptr) return;
    // The table's sizes answer property queries without the engine; they must agree with it.
    if (EVP_MD_get_size(engines.digest) != static_cast<int>(info.digestLength) ||
        EVP_MD_get_block_size(engines.digest) != static_cast<int>(info.blockLength)) {
        return;
    }

    // The template is keyed (with the empty key) so that it can be copied; every copy is keyed again.
    static const unsigned char kNoKey = 0;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(info.engineName), 0),
        OSSL_PARAM_construct_end(),
    };
    engines.offered = EVP_MAC_init(engines.hmacTemplate, &kNoKey, 0, params) == 1;
}

const EVP_CIPHER* LibraryContext::Cipher(const std::string& name) const
{
    // Held during the fetch as well, so two threads asking for one name cannot both fetch it and
    // lose a reference.
    std::lock_guard lock(ciphersMutex_);
    auto found = ciphers_.find(name);
    if (found != ciphers_.end()) return found->second;
    EVP_CIPHER* cipher = hasDefaultProvider_ ? EVP_CIPHER_fetch(context_, name.c_str(), nullptr) : nullptr;
    // A failed fetch is stored too, as null, and is not tried again. Entries are never removed, so
    // returned pointers stay valid.
    ciphers_.emplace(name, cipher);
    return cipher;
}

const EVP_MD* LibraryContext::Digest(const char16_t* name) const
{
    const AlgorithmInfo* info = FindAlgorithm(name);
    if (info == nullptr || info->engine != Engine::OpenSslDigest) return nullptr;
    return Engines(*info).digest;
}

// `info` must be a row of the table: the index is used without a range check.
const AlgorithmEngines& LibraryContext::Engines(const AlgorithmInfo& info) const
{
    return engines_[AlgorithmIndex(info)];
}

} // namespace kz::cng
