// DH and DSA keys of the key storage provider, made, read and written by the primitive layer's own code
// for those key pairs, so that both layers share one form of every blob.

#include "Algorithms.h"
#include "KeyOperations.h"
#include "Objects.h"
#include "StorageKeys.h"

#include <openssl/evp.h>

namespace kz::cng::ksp {
namespace {

/// A primitive key of `algorithm` ("DH" or "DSA") to run the primitive layer's blob code on.
std::shared_ptr<cng::KeyObject> PrimitiveKey(std::u16string_view algorithm)
{
    const AlgorithmInfo* info = FindAlgorithm(algorithm == u"DH" ? u"DH" : u"DSA");
    if (info == nullptr) throw Failure{NTE_NOT_SUPPORTED};
    return std::make_shared<cng::KeyObject>(*info, nullptr);
}

void Check(NTSTATUS status)
{
    if (status == 0) return;
    throw Failure{status == STATUS_NOT_SUPPORTED ? NTE_NOT_SUPPORTED : NTE_BAD_DATA};
}

} // namespace

Pkey PairFromBlob(std::u16string_view algorithm, std::u16string_view type, std::span<const uint8_t> blob,
                  bool& hasPrivate)
{
    auto key = PrimitiveKey(algorithm);
    const std::u16string name(type);
    Check(ImportKeyPairBlob(*key, name.c_str(), blob));
    hasPrivate = key->hasPrivate;
    return Pkey(key->pkey.release());
}

Bytes PairToBlob(std::u16string_view algorithm, EVP_PKEY* pkey, bool hasPrivate, std::u16string_view type)
{
    auto key = PrimitiveKey(algorithm);
    EVP_PKEY_up_ref(pkey);
    key->pkey.reset(pkey);
    key->hasPrivate = hasPrivate;
    key->bits = static_cast<ULONG>(EVP_PKEY_get_bits(pkey));
    const std::u16string name(type);
    SecureBytes blob;
    Check(ExportKeyPair(*key, name.c_str(), blob));
    return Bytes(blob.begin(), blob.end());
}

Pkey GeneratePair(std::u16string_view algorithm, ULONG bits)
{
    auto key = PrimitiveKey(algorithm);
    key->bits = bits != 0 ? bits : 2048;
    if (GenerateKeyPairMaterial(*key) != 0 || !key->pkey) throw Failure{NTE_INVALID_PARAMETER};
    return Pkey(key->pkey.release());
}

} // namespace kz::cng::ksp
