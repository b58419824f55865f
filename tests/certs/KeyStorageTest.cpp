// Keys of the software key storage provider in one process: algorithms, blobs, signatures, export policy.

#include "KeyStorageSupport.h"

#include <openssl/evp.h>

namespace kz::cng::test {
namespace {

// One row of the parameterized test. Zero `bits` means the algorithm name already fixes the size,
// so MakeKey sets no length.
struct AlgorithmCase
{
    const char16_t* algorithm;
    ULONG bits;
    const char16_t* privateBlob;
    const char16_t* publicBlob;
    DWORD signatureSize;
};

// googletest finds this by argument-dependent lookup and uses it to show the parameter. The
// narrowing cast suits the ASCII names in the table; the first row prints as RSA2048.
void PrintTo(const AlgorithmCase& c, std::ostream* os)
{
    for (const char16_t* p = c.algorithm; *p; ++p)
        *os << static_cast<char>(*p);
    *os << c.bits;
}

// RSA signatures are as long as the modulus: 2048 / 8 = 256. Curve signatures hold two numbers of
// the field's size rounded up to bytes: 521 bits need 66 bytes, so 2 * 66 = 132.
const AlgorithmCase kAlgorithms[] = {
    {u"RSA", 2048, u"RSAFULLPRIVATEBLOB", u"RSAPUBLICBLOB", 256},
    {u"RSA", 1024, u"CAPIPRIVATEBLOB", u"RSAPUBLICBLOB", 128},
    {u"ECDSA_P256", 0, u"ECCPRIVATEBLOB", u"ECCPUBLICBLOB", 64},
    {u"ECDSA_P384", 0, u"ECCPRIVATEBLOB", u"ECCPUBLICBLOB", 96},
    {u"ECDSA_P521", 0, u"ECCPRIVATEBLOB", u"ECCPUBLICBLOB", 132},
    {u"ECDSA", 384, u"ECCPRIVATEBLOB", u"ECCPUBLICBLOB", 96},
};

class EachAlgorithm : public DataFolders, public testing::WithParamInterface<AlgorithmCase>
{
protected:
    // The base class is constructed first and destroyed last, so the provider opens after the
    // folders are redirected and closes before they are removed.
    Handle provider_{OpenProvider()};
};

// Takes a key through signing, export and import, with OpenSSL checking against the original
// public blob throughout. The same steps serve RSA and curve keys because the helpers hide the
// differences in blob and signature form.
TEST_P(EachAlgorithm, SignaturesAreReadByOpenSslAndSurviveABlobRoundTrip)
{
    const AlgorithmCase& c = GetParam();
    Handle key(MakeKey(provider_.Get(), c.algorithm, nullptr, c.bits, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    const Bytes hash = Sha256({'m', 'e', 's', 's', 'a', 'g', 'e'});
    const Bytes sig = Sign(key.Get(), hash);
    EXPECT_EQ(sig.size(), c.signatureSize);
    const Bytes publicBlob = Export(key.Get(), c.publicBlob);
    EXPECT_TRUE(OpenSslVerifies(publicBlob, hash, sig));

    // The private blob brings back a key that signs for the same public key.
    Bytes privateBlob = Export(key.Get(), c.privateBlob);
    Handle copy;
    ASSERT_EQ(NCryptImportKey(provider_.Get(), 0, c.privateBlob, nullptr, copy.Out(), privateBlob.data(),
                              static_cast<DWORD>(privateBlob.size()), 0),
              ERROR_SUCCESS);
    // Verifying the copy's signature with the original's public blob shows that the private half
    // survived, not merely that the import was accepted.
    EXPECT_TRUE(OpenSslVerifies(publicBlob, hash, Sign(copy.Get(), hash)));

    Bytes tampered = sig;
    // Flips one bit in the middle. In a 64-byte curve signature that is byte 32, the first byte of
    // s; the length stays valid, so the refusal must come from the signature check.
    tampered[tampered.size() / 2] ^= 1;
    BCRYPT_PKCS1_PADDING_INFO info{u"SHA256"};
    Bytes h = hash;
    EXPECT_EQ(NCryptVerifySignature(key.Get(), &info, h.data(), 32, tampered.data(),
                                    static_cast<DWORD>(tampered.size()), BCRYPT_PAD_PKCS1),
              NTE_BAD_SIGNATURE);
    Bytes good = sig;
    // The same call with the untouched bytes must succeed, which ties the refusal above to the
    // flipped bit.
    EXPECT_EQ(NCryptVerifySignature(key.Get(), &info, h.data(), 32, good.data(),
                                    static_cast<DWORD>(good.size()), BCRYPT_PAD_PKCS1),
              ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Keys, EachAlgorithm, testing::ValuesIn(kAlgorithms));

using KeyStorage = DataFolders;

// The general export flag is not enough for a plaintext private blob; the plaintext flag decides.
// The opaque form has to follow the same rule, otherwise it would be a way around the policy.
TEST_F(KeyStorage, PrivateBlobsLeaveOnlyKeysThatAllowPlaintextExport)
{
    Handle provider(OpenProvider());
    struct Case
    {
        DWORD policy;
        SECURITY_STATUS privateExport;
    } cases[] = {
        {0, NTE_NOT_SUPPORTED},
        {NCRYPT_ALLOW_EXPORT_FLAG, NTE_NOT_SUPPORTED},
        {NCRYPT_ALLOW_EXPORT_FLAG | NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        Handle key(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, c.policy));
        SECURITY_STATUS status = 0;
        for (const char16_t* blob : {u"ECCPRIVATEBLOB", u"OpaqueKeyBlob"}) {
            Export(key.Get(), blob, &status);
            EXPECT_EQ(status, c.privateExport) << "policy " << c.policy;
        }
        // The public half leaves under every policy in the table, even 0: an 8-byte header and two
        // 32-byte coordinates.
        EXPECT_EQ(Export(key.Get(), u"ECCPUBLICBLOB").size(), 8u + 64u);
    }
}

TEST_F(KeyStorage, ImportedKeysDoNotExportUntilAllowedAndBlobsHaveTheSystemLayout)
{
    Handle provider(OpenProvider());
    Handle source(MakeKey(provider.Get(), u"RSA", nullptr, 2048, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    Bytes blob = Export(source.Get(), u"RSAPRIVATEBLOB");
    // The blob is a 24-byte header, the 3-byte exponent, the modulus and two primes of half its
    // length, 539 bytes in all. The CryptoAPI form below keeps its exponent inside the 20-byte
    // header, so only the modulus is added.
    EXPECT_EQ(blob.size(), 24u + 3u + 256u + 128u + 128u); // exponent 65537
    EXPECT_EQ(Export(source.Get(), u"CAPIPUBLICBLOB").size(), 20u + 256u);

    Handle imported;
    // Holding back finalization leaves a window in which the key exists but is not usable, which
    // the next export checks.
    ASSERT_EQ(NCryptImportKey(provider.Get(), 0, u"RSAPRIVATEBLOB", nullptr, imported.Out(), blob.data(),
                              static_cast<DWORD>(blob.size()), NCRYPT_DO_NOT_FINALIZE_FLAG),
              ERROR_SUCCESS);
    SECURITY_STATUS status = 0;
    Export(imported.Get(), u"RSAPUBLICBLOB", &status);
    EXPECT_EQ(status, NTE_BAD_KEY_STATE) << "not finalized yet";
    EXPECT_EQ(NCryptFinalizeKey(imported.Get(), 0), ERROR_SUCCESS);
    // The source key allowed plaintext export, but the blob does not carry that policy along, so
    // the imported key starts without it.
    Export(imported.Get(), u"RSAPRIVATEBLOB", &status);
    EXPECT_EQ(status, NTE_NOT_SUPPORTED);
    EXPECT_EQ(Export(imported.Get(), u"RSAPUBLICBLOB"), Export(source.Get(), u"RSAPUBLICBLOB"));
    EXPECT_EQ(GetDword(imported.Get(), u"Length"), 2048u);
}

TEST_F(KeyStorage, MalformedBlobsAndStaleHandlesAreRefused)
{
    Handle provider(OpenProvider());
    Handle source(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    const Bytes good = Export(source.Get(), u"ECCPRIVATEBLOB");
    // The cuts end inside the header, right after it, and one byte short of the full key, so both
    // the header check and the length check are exercised.
    for (std::size_t size : {std::size_t{4}, std::size_t{8}, good.size() - 1}) {
        Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        NCRYPT_KEY_HANDLE key = 0;
        EXPECT_EQ(NCryptImportKey(provider.Get(), 0, u"ECCPRIVATEBLOB", nullptr, &key, cut.data(),
                                  static_cast<DWORD>(cut.size()), 0),
                  NTE_BAD_DATA)
            << size;
    }
    // A complete, valid blob offered under another blob type, so here the mismatch of kind is what
    // must be noticed, not a bad length.
    Bytes wrongKind = good;
    NCRYPT_KEY_HANDLE key = 0;
    EXPECT_EQ(NCryptImportKey(provider.Get(), 0, u"RSAPRIVATEBLOB", nullptr, &key, wrongKind.data(),
                              static_cast<DWORD>(wrongKind.size()), 0),
              NTE_BAD_DATA);

    // Kept as a raw handle on purpose: Handle's destructor expects its free to succeed and would
    // fail the test after these explicit ones.
    NCRYPT_KEY_HANDLE freed = MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, 0);
    EXPECT_EQ(NCryptFreeObject(freed), ERROR_SUCCESS);
    EXPECT_EQ(NCryptFreeObject(freed), NTE_INVALID_HANDLE);
    DWORD size = 0;
    EXPECT_EQ(NCryptExportKey(freed, 0, u"ECCPUBLICBLOB", nullptr, nullptr, 0, &size, 0), NTE_INVALID_HANDLE);
    // A live handle of the wrong kind gets the same error as a stale one.
    EXPECT_EQ(NCryptExportKey(provider.Get(), 0, u"ECCPUBLICBLOB", nullptr, nullptr, 0, &size, 0),
              NTE_INVALID_HANDLE);
    NCRYPT_PROV_HANDLE other = 0;
    EXPECT_EQ(NCryptOpenStorageProvider(&other, u"Microsoft Smart Card Key Storage Provider", 0),
              NTE_NOT_FOUND);
}

TEST_F(KeyStorage, PaddingInformationIsIgnoredForEllipticCurveKeys)
{
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"ECDSA_P256", nullptr, 0, 0));
    Bytes hash = Sha256({1, 2, 3});
    // Sign() passes PKCS #1 padding information, as callers do for every key.
    const Bytes sig = Sign(key.Get(), hash);
    Bytes copy = sig;
    // Verifies with no padding information and no flags a signature made with both, so the
    // provider must have left them out of the curve signature.
    EXPECT_EQ(NCryptVerifySignature(key.Get(), nullptr, hash.data(), 32, copy.data(), 64, 0), ERROR_SUCCESS);
    EXPECT_TRUE(OpenSslVerifies(Export(key.Get(), u"ECCPUBLICBLOB"), hash, sig));
}

TEST_F(KeyStorage, DerivationKeysFollowPbkdf2AndTheCryptoApiDerivation)
{
    Handle provider(OpenProvider());
    Handle key(MakeKey(provider.Get(), u"PBKDF2", nullptr, 256, NCRYPT_ALLOW_PLAINTEXT_EXPORT_FLAG));
    const Bytes opaque = Export(key.Get(), u"OpaqueKeyBlob");
    // The key was made with 256 bits, so its secret is the last 256 / 8 = 32 bytes.
    const Bytes secret(opaque.end() - 32, opaque.end()); // the secret closes the opaque form

    char16_t hashName[] = u"SHA256";
    Bytes salt = {'s', 'a', 'l', 't'};
    std::int64_t iterations = 1000;
    // The hash name's size counts bytes and includes the terminator: 7 * 2 = 14. The iteration
    // count is passed as 8 bytes, so the variable has to be 64 bits wide.
    NCryptBuffer buffers[] = {{sizeof hashName, KDF_HASH_ALGORITHM, hashName},
                              {static_cast<ULONG>(salt.size()), KDF_SALT, salt.data()},
                              {8, KDF_ITERATION_COUNT, &iterations}};
    NCryptBufferDesc list{0, 3, buffers};
    DWORD size = 0;
    ASSERT_EQ(NCryptKeyDerivation(key.Get(), &list, nullptr, 0, &size, NCRYPT_SILENT_FLAG), ERROR_SUCCESS);
    EXPECT_EQ(size, 32u);
    Bytes derived(size);
    ASSERT_EQ(NCryptKeyDerivation(key.Get(), &list, derived.data(), size, &size, NCRYPT_SILENT_FLAG),
              ERROR_SUCCESS);

    Bytes expected(32);
    // Recomputes the derivation with OpenSSL from the exported secret and the same salt, count and
    // hash, so agreement does not depend on the provider's own code.
    PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(secret.data()), 32, salt.data(), 4, 1000, EVP_sha256(),
                      32, expected.data());
    EXPECT_EQ(derived, expected);

    Handle rsa(MakeKey(provider.Get(), u"RSA", nullptr, 1024, 0));
    // The parameter list is unchanged, so the refusal is due to the key's algorithm, and it
    // already comes at the size query.
    EXPECT_EQ(NCryptKeyDerivation(rsa.Get(), &list, nullptr, 0, &size, 0), NTE_NOT_SUPPORTED);
}

} // namespace
} // namespace kz::cng::test
