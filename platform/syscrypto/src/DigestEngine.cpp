// The direct block-function interface of the SHA and MD5 families is the one way to run those digests, and
// their HMACs, without the engine allocating a context at every start.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "DigestEngine.h"

#include "KeyMaterial.h"
#include "LibraryContext.h"

#include <nettle/hmac.h>
#include <nettle/nettle-meta.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>
#include <string_view>

namespace kz::cng {
namespace {

struct MdContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct MacContextFree
{
    void operator()(EVP_MAC_CTX* context) const { EVP_MAC_CTX_free(context); }
};
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, MdContextFree>;
using MacContextPtr = std::unique_ptr<EVP_MAC_CTX, MacContextFree>;

// Engines want a readable pointer even for an empty key.
const std::uint8_t* KeyBytes(std::span<const std::uint8_t> secret)
{
    static const std::uint8_t kNoKey = 0;
    return secret.empty() ? &kNoKey : secret.data();
}

class OpenSslDigestEngine;

/// EVP plain-digest engines that are ready to start, kept by the thread that last let them go, so that making
/// and dropping one takes no allocation and no lock. An engine is started afresh before it is kept, which
/// also overwrites the state of the computation it served. Plain data, so that it stays readable while the
/// thread's objects are destroyed; the cleaner frees what is kept when the thread ends.
struct SpareEngines
{
    static constexpr std::size_t kSize = 8;
    bool armed = false;
    bool gone = false;
    std::size_t count = 0;
    OpenSslDigestEngine* engines[kSize] = {};
};

constinit thread_local SpareEngines tSpareEngines;

/// A plain digest on OpenSSL. Dropping one hands it to the thread's spares; the provider wipes the state of
/// a context when it is freed.
class OpenSslDigestEngine final : public DigestEngine
{
public:
    OpenSslDigestEngine(const EVP_MD* digest, MdContextPtr context)
        : digest_(digest), context_(std::move(context))
    {
    }

    /// A spare engine of `digest`, or null when the thread keeps none.
    static std::unique_ptr<DigestEngine> TakeSpare(const EVP_MD* digest)
    {
        SpareEngines& spare = tSpareEngines;
        for (std::size_t i = spare.count; i-- > 0;) {
            OpenSslDigestEngine* engine = spare.engines[i];
            if (engine->digest_ != digest) continue;
            spare.engines[i] = spare.engines[--spare.count];
            return std::unique_ptr<DigestEngine>(engine);
        }
        return nullptr;
    }

    // Deleting an engine keeps it as a spare when it restarts and there is room; only otherwise is it
    // destroyed and freed.
    void operator delete(OpenSslDigestEngine* engine, std::destroying_delete_t)
    {
        SpareEngines& spare = tSpareEngines;
        if (!spare.gone && spare.count < SpareEngines::kSize && engine->Restart()) {
            if (!spare.armed) ArmCleaner();
            spare.engines[spare.count++] = engine;
            return;
        }
        Free(engine);
    }

    static void Free(OpenSslDigestEngine* engine)
    {
        engine->~OpenSslDigestEngine();
        ::operator delete(engine, sizeof(OpenSslDigestEngine));
    }

    bool Update(const std::uint8_t* data, std::size_t size) override
    {
        return EVP_DigestUpdate(context_.get(), data, size) == 1;
    }
    bool Finish(std::uint8_t* out) override { return EVP_DigestFinal_ex(context_.get(), out, nullptr) == 1; }
    bool Restart() override { return EVP_DigestInit_ex2(context_.get(), digest_, nullptr) == 1; }
    std::unique_ptr<DigestEngine> Clone() const override
    {
        MdContextPtr copy(EVP_MD_CTX_new());
        if (copy == nullptr || EVP_MD_CTX_copy_ex(copy.get(), context_.get()) != 1) return nullptr;
        return std::make_unique<OpenSslDigestEngine>(digest_, std::move(copy));
    }

private:
    static void ArmCleaner();

    const EVP_MD* const digest_;
    MdContextPtr context_;
};

struct SpareEnginesCleaner
{
    ~SpareEnginesCleaner()
    {
        SpareEngines& spare = tSpareEngines;
        spare.gone = true;
        while (spare.count > 0)
            OpenSslDigestEngine::Free(spare.engines[--spare.count]);
    }
};

void OpenSslDigestEngine::ArmCleaner()
{
    thread_local SpareEnginesCleaner cleaner;
    (void)cleaner;
    tSpareEngines.armed = true;
}

/// The block functions of one OpenSSL digest of the SHA or MD5 families, and the same functions in the form
/// of Nettle's hash interface. A Nettle digest starts its context afresh, so this one does too.
template <class Context, int (*Init)(Context*), int (*Feed)(Context*, const void*, std::size_t),
          int (*Final)(unsigned char*, Context*), unsigned DigestSize, unsigned BlockSize>
struct BlockFunctions
{
    using State = Context;

    static bool Start(Context* context) { return Init(context) == 1; }
    static bool Update(Context* context, const void* data, std::size_t size)
    {
        return Feed(context, data, size) == 1;
    }
    static bool Finish(Context* context, std::uint8_t* out) { return Final(out, context) == 1; }

    static void NettleInit(void* context) { Init(static_cast<Context*>(context)); }
    static void NettleUpdate(void* context, std::size_t size, const std::uint8_t* data)
    {
        Feed(static_cast<Context*>(context), data, size);
    }
    static void NettleDigest(void* context, std::size_t size, std::uint8_t* out)
    {
        auto* state = static_cast<Context*>(context);
        if (size >= DigestSize) {
            Final(out, state);
        } else {
            unsigned char whole[DigestSize];
            Final(whole, state);
            std::memcpy(out, whole, size);
            OPENSSL_cleanse(whole, sizeof whole);
        }
        Init(state);
    }
    static constexpr nettle_hash kNettleHash = {
        "", sizeof(Context), DigestSize, BlockSize, NettleInit, NettleUpdate, NettleDigest,
    };
};

using Sha1Functions =
    BlockFunctions<SHA_CTX, SHA1_Init, SHA1_Update, SHA1_Final, SHA_DIGEST_LENGTH, SHA_CBLOCK>;
using Sha256Functions =
    BlockFunctions<SHA256_CTX, SHA256_Init, SHA256_Update, SHA256_Final, SHA256_DIGEST_LENGTH, SHA256_CBLOCK>;
using Sha384Functions =
    BlockFunctions<SHA512_CTX, SHA384_Init, SHA384_Update, SHA384_Final, SHA384_DIGEST_LENGTH, SHA512_CBLOCK>;
using Sha512Functions =
    BlockFunctions<SHA512_CTX, SHA512_Init, SHA512_Update, SHA512_Final, SHA512_DIGEST_LENGTH, SHA512_CBLOCK>;
using Md5Functions = BlockFunctions<MD5_CTX, MD5_Init, MD5_Update, MD5_Final, MD5_DIGEST_LENGTH, MD5_CBLOCK>;

/// A plain digest on OpenSSL's block functions: the same computation as its EVP form, with the state in the
/// engine itself, so that starting afresh is a call and not a new context. The state is wiped when the
/// engine goes.
template <class Functions>
class OpenSslBlockDigestEngine final : public DigestEngine
{
public:
    OpenSslBlockDigestEngine() = default;
    OpenSslBlockDigestEngine(const OpenSslBlockDigestEngine& other) : DigestEngine(), context_(other.context_)
    {
    }
    ~OpenSslBlockDigestEngine() override { OPENSSL_cleanse(&context_, sizeof context_); }

    bool Update(const std::uint8_t* data, std::size_t size) override
    {
        return Functions::Update(&context_, data, size);
    }
    bool Finish(std::uint8_t* out) override { return Functions::Finish(&context_, out); }
    bool Restart() override { return Functions::Start(&context_); }
    std::unique_ptr<DigestEngine> Clone() const override
    {
        return std::make_unique<OpenSslBlockDigestEngine>(*this);
    }

    static std::unique_ptr<DigestEngine> Start()
    {
        auto engine = std::make_unique<OpenSslBlockDigestEngine>();
        if (!engine->Restart()) return nullptr;
        return engine;
    }

private:
    typename Functions::State context_{};
};

/// What the block functions of one digest offer: a plain-digest engine, and the hash that Nettle's HMAC runs
/// on.
struct BlockDigest
{
    std::unique_ptr<DigestEngine> (*startPlain)();
    const nettle_hash* hmacHash;
};

template <class Functions>
constexpr BlockDigest BlockDigestFor()
{
    return {OpenSslBlockDigestEngine<Functions>::Start, &Functions::kNettleHash};
}

/// The block functions of an algorithm row, or null for digests that have none (they run on EVP).
const BlockDigest* BlockDigestOf(const AlgorithmInfo& info)
{
    static constexpr struct
    {
        std::string_view engineName;
        BlockDigest digest;
    } kRows[] = {
        {"SHA1", BlockDigestFor<Sha1Functions>()},       {"SHA2-256", BlockDigestFor<Sha256Functions>()},
        {"SHA2-384", BlockDigestFor<Sha384Functions>()}, {"SHA2-512", BlockDigestFor<Sha512Functions>()},
        {"MD5", BlockDigestFor<Md5Functions>()},
    };
    for (const auto& row : kRows)
        if (row.engineName == info.engineName) return &row.digest;
    return nullptr;
}

/// An HMAC on OpenSSL. The provider wipes the key when the context is freed.
class OpenSslHmacEngine final : public DigestEngine
{
public:
    OpenSslHmacEngine(std::size_t digestLength, MacContextPtr context)
        : digestLength_(digestLength), context_(std::move(context))
    {
    }

    bool Update(const std::uint8_t* data, std::size_t size) override
    {
        return EVP_MAC_update(context_.get(), data, size) == 1;
    }
    bool Finish(std::uint8_t* out) override
    {
        std::size_t written = 0;
        return EVP_MAC_final(context_.get(), out, &written, digestLength_) == 1 && written == digestLength_;
    }
    // Without a new key, the context starts again under the key it has.
    bool Restart() override { return EVP_MAC_init(context_.get(), nullptr, 0, nullptr) == 1; }
    std::unique_ptr<DigestEngine> Clone() const override
    {
        MacContextPtr copy(EVP_MAC_CTX_dup(context_.get()));
        if (copy == nullptr) return nullptr;
        return std::make_unique<OpenSslHmacEngine>(digestLength_, std::move(copy));
    }

private:
    const std::size_t digestLength_;
    MacContextPtr context_;
};

/// A digest or HMAC on Nettle, whose contexts are plain memory: the HMAC keeps the outer, inner and running
/// states side by side, the plain digest only the running one. Both start afresh after a digest is taken.
class NettleDigestEngine final : public DigestEngine
{
public:
    NettleDigestEngine(const nettle_hash& hash, bool hmac)
        : hash_(hash), hmac_(hmac), size_(hash.context_size * (hmac ? 3 : 1)),
          memory_(new std::max_align_t[(size_ + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t)])
    {
    }
    ~NettleDigestEngine() override { OPENSSL_cleanse(memory_.get(), size_); }

    void Key(std::span<const std::uint8_t> secret)
    {
        hmac_set_key(Outer(), Inner(), State(), &hash_, secret.size(), KeyBytes(secret));
        // The key setup leaves the key XORed with the pads (or the digest of a long key) on the stack.
        WipeStackBelow();
    }
    bool Update(const std::uint8_t* data, std::size_t size) override
    {
        if (hmac_) {
            hmac_update(State(), &hash_, size, data);
        } else {
            hash_.update(State(), size, data);
        }
        return true;
    }
    bool Finish(std::uint8_t* out) override
    {
        if (hmac_) {
            hmac_digest(Outer(), Inner(), State(), &hash_, hash_.digest_size, out);
        } else {
            hash_.digest(State(), hash_.digest_size, out);
        }
        return true;
    }
    bool Restart() override { return true; }
    std::unique_ptr<DigestEngine> Clone() const override
    {
        auto copy = std::make_unique<NettleDigestEngine>(hash_, hmac_);
        std::memcpy(copy->memory_.get(), memory_.get(), size_);
        return copy;
    }

    void StartPlain() { hash_.init(State()); }

private:
    std::uint8_t* Bytes() const { return reinterpret_cast<std::uint8_t*>(memory_.get()); }
    void* State() const { return Bytes(); }
    void* Inner() const { return Bytes() + hash_.context_size; }
    void* Outer() const { return Bytes() + 2 * hash_.context_size; }

    const nettle_hash& hash_;
    const bool hmac_;
    const std::size_t size_;
    std::unique_ptr<std::max_align_t[]> memory_;
};

std::unique_ptr<DigestEngine> StartNettle(const nettle_hash& hash, bool hmac,
                                          std::span<const std::uint8_t> secret)
{
    auto engine = std::make_unique<NettleDigestEngine>(hash, hmac);
    if (hmac) {
        engine->Key(secret);
    } else {
        engine->StartPlain();
    }
    return engine;
}

std::unique_ptr<DigestEngine> StartOpenSsl(const AlgorithmInfo& info, const AlgorithmEngines& engines,
                                           bool hmac, std::span<const std::uint8_t> secret)
{
    const BlockDigest* block = BlockDigestOf(info);
    if (!hmac) {
        if (block != nullptr) return block->startPlain();
        if (std::unique_ptr<DigestEngine> spare = OpenSslDigestEngine::TakeSpare(engines.digest))
            return spare;
        MdContextPtr context(EVP_MD_CTX_new());
        if (context == nullptr || EVP_DigestInit_ex2(context.get(), engines.digest, nullptr) != 1)
            return nullptr;
        return std::make_unique<OpenSslDigestEngine>(engines.digest, std::move(context));
    }
    // OpenSSL's HMAC makes two digest contexts anew at every restart, one for the inner and one for the
    // outer hash. Nettle's keeps both keyed states and starts each message by copying them; over the block
    // functions it computes the same HMAC with OpenSSL's compression and no allocation.
    if (block != nullptr) return StartNettle(*block->hmacHash, true, secret);
    MacContextPtr context(EVP_MAC_CTX_dup(engines.hmacTemplate));
    if (context == nullptr || EVP_MAC_init(context.get(), KeyBytes(secret), secret.size(), nullptr) != 1) {
        return nullptr;
    }
    return std::make_unique<OpenSslHmacEngine>(info.digestLength, std::move(context));
}

} // namespace

std::unique_ptr<DigestEngine> StartDigest(const AlgorithmInfo& info, bool hmac,
                                          std::span<const std::uint8_t> secret)
{
    const AlgorithmEngines& engines = LibraryContext::Instance().Engines(info);
    switch (info.engine) {
    case Engine::OpenSslDigest:
        return StartOpenSsl(info, engines, hmac, secret);
    case Engine::NettleDigest:
        return StartNettle(*engines.nettle, hmac, secret);
    default:
        break;
    }
    return nullptr;
}

} // namespace kz::cng
