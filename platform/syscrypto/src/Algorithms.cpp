#include "Algorithms.h"

#include "LibraryContext.h"
#include "Text.h"

#include <array>

namespace kz::cng {
namespace {

constexpr ULONG kHashOpenFlags =
    BCRYPT_PROV_DISPATCH | BCRYPT_ALG_HANDLE_HMAC_FLAG | BCRYPT_HASH_REUSABLE_FLAG;

constexpr AlgorithmInfo HashRow(std::u16string_view name, Engine engine, const char* engineName,
                                ULONG digestLength, ULONG blockLength)
{
    return {.name = name,
            .algorithmClass = AlgorithmClass::Hash,
            .operations = BCRYPT_HASH_OPERATION,
            .openFlags = kHashOpenFlags,
            .engine = engine,
            .engineName = engineName,
            .digestLength = digestLength,
            .blockLength = blockLength};
}

constexpr std::array kAlgorithms{
    HashRow(u"SHA1", Engine::OpenSslDigest, "SHA1", 20, 64),
    HashRow(u"SHA256", Engine::OpenSslDigest, "SHA2-256", 32, 64),
    HashRow(u"SHA384", Engine::OpenSslDigest, "SHA2-384", 48, 128),
    HashRow(u"SHA512", Engine::OpenSslDigest, "SHA2-512", 64, 128),
    HashRow(u"MD2", Engine::NettleDigest, "md2", 16, 16),
    HashRow(u"MD4", Engine::OpenSslDigest, "MD4", 16, 64),
    HashRow(u"MD5", Engine::OpenSslDigest, "MD5", 16, 64),
    AlgorithmInfo{.name = u"RNG",
                  .algorithmClass = AlgorithmClass::Random,
                  .operations = BCRYPT_RNG_OPERATION,
                  .openFlags = BCRYPT_PROV_DISPATCH,
                  .engine = Engine::OpenSslRandom,
                  .engineName = "",
                  .digestLength = 0,
                  .blockLength = 0},
};

} // namespace

std::span<const AlgorithmInfo> AllAlgorithms()
{
    return kAlgorithms;
}

std::size_t AlgorithmIndex(const AlgorithmInfo& info)
{
    return static_cast<std::size_t>(&info - kAlgorithms.data());
}

bool IsOffered(const AlgorithmInfo& info)
{
    return LibraryContext::Instance().Engines(info).offered;
}

const AlgorithmInfo* FindAlgorithm(const char16_t* name)
{
    for (const AlgorithmInfo& info : kAlgorithms) {
        if (SameName(name, info.name)) return IsOffered(info) ? &info : nullptr;
    }
    return nullptr;
}

} // namespace kz::cng
