// DH and DSA keys of the key storage provider: made, persisted, exported in both blob families, imported,
// and DSA signatures judged by the primitive layer.

#include "KeyStorageSupport.h"

#include "BCrypt.h"

#include <gtest/gtest.h>

namespace kz::cng::test {
namespace {

class StoragePairs : public DataFolders
{
};

NCRYPT_KEY_HANDLE Import(NCRYPT_PROV_HANDLE provider, const char16_t* type, const Bytes& blob)
{
    NCRYPT_KEY_HANDLE key = 0;
    EXPECT_EQ(NCryptImportKey(provider, 0, type, nullptr, &key, const_cast<uint8_t*>(blob.data()),
                              static_cast<DWORD>(blob.size()), 0),
              ERROR_SUCCESS);
    return key;
}

/// The public value Y, the last field of a DH or DSA public blob: the same key has the same one, whatever
/// a blob says of how its group was made.
Bytes PublicValue(NCRYPT_KEY_HANDLE key, const char16_t* publicType)
{
    const Bytes blob = Export(key, publicType);
    if (blob.size() < 8) return {};
    const DWORD keyBytes = blob[4] | (blob[5] << 8) | (blob[6] << 16) | (blob[7] << 24);
    return Bytes(blob.end() - keyBytes, blob.end());
}

TEST_F(StoragePairs, DhAndDsaKeysCrossBothBlobFamiliesAndSurviveReopening)
{
    Handle provider(OpenProvider());
    struct Case
    {
        const char16_t* algorithm;
        const char16_t* publicType;
        const char16_t* privateTypes[2];
    };
    const Case cases[] = {
        {u"DH", u"DHPUBLICBLOB", {u"DHPRIVATEBLOB", u"CAPIDHPRIVATEBLOB"}},
        {u"DSA", u"DSAPUBLICBLOB", {u"DSAPRIVATEBLOB", u"CAPIDSAPRIVATEBLOB"}},
    };
    for (const Case& c : cases) {
        const std::u16string name = std::u16string(c.algorithm) + u"-kept";
        Bytes value;
        {
            Handle key(
                MakeKey(provider.Get(), c.algorithm, name.c_str(), 1024, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
            EXPECT_EQ(GetDword(key.Get(), u"Length"), 1024u);
            value = PublicValue(key.Get(), c.publicType);
            ASSERT_EQ(value.size(), 128u);
            for (const char16_t* type : c.privateTypes) {
                // What goes out in either form comes back as the same key.
                Handle again(Import(provider.Get(), type, Export(key.Get(), type)));
                EXPECT_EQ(PublicValue(again.Get(), c.publicType), value);
            }
        }
        Handle reopened;
        ASSERT_EQ(NCryptOpenKey(provider.Get(), reopened.Out(), name.c_str(), 0, 0), ERROR_SUCCESS);
        EXPECT_EQ(PublicValue(reopened.Get(), c.publicType), value);
    }
}

TEST_F(StoragePairs, DsaSignaturesAreCheckedByThePrimitiveLayer)
{
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"DSA", nullptr, 2048, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    const Bytes hash = Sha256({'d'});
    Bytes signature = Sign(key.Get(), hash);
    EXPECT_EQ(signature.size(), 64u); // r then s, 32 bytes each for a 256-bit group order

    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ASSERT_EQ(BCryptOpenAlgorithmProvider(&algorithm, u"DSA", nullptr, 0), 0);
    const Bytes blob = Export(key.Get(), u"DSAPUBLICBLOB");
    BCRYPT_KEY_HANDLE primitive = nullptr;
    ASSERT_EQ(BCryptImportKeyPair(algorithm, nullptr, u"DSAPUBLICBLOB", &primitive,
                                  const_cast<uint8_t*>(blob.data()), static_cast<ULONG>(blob.size()), 0),
              0);
    EXPECT_EQ(BCryptVerifySignature(primitive, nullptr, const_cast<uint8_t*>(hash.data()),
                                    static_cast<ULONG>(hash.size()), signature.data(),
                                    static_cast<ULONG>(signature.size()), 0),
              0);
    signature[5] ^= 1;
    EXPECT_NE(BCryptVerifySignature(primitive, nullptr, const_cast<uint8_t*>(hash.data()),
                                    static_cast<ULONG>(hash.size()), signature.data(),
                                    static_cast<ULONG>(signature.size()), 0),
              0);
    BCryptDestroyKey(primitive);
    BCryptCloseAlgorithmProvider(algorithm, 0);

    // A DH key agrees; it does not sign.
    Handle dh(MakeKey(provider.Get(), u"DH", nullptr, 1024, 0));
    DWORD size = 0;
    EXPECT_NE(NCryptSignHash(dh.Get(), nullptr, const_cast<uint8_t*>(hash.data()),
                             static_cast<DWORD>(hash.size()), nullptr, 0, &size, 0),
              ERROR_SUCCESS);
}

} // namespace
} // namespace kz::cng::test
