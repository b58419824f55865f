// Key blobs of the three key families: the first byte picks the importer and the blob type, the rest
// is the blob. A key that imports is exported again, so that the writer sees what the reader made.
#include "CryptoApi.h"
#include "NCrypt.h"
#include <cstddef>

#include <iterator>
#include <vector>

namespace {

namespace cng = kz::cng;
namespace capi = kz::capi;

struct BlobKind
{
    const char16_t* algorithm;
    const char16_t* blobType;
};

// The position in this table is the selector value, so inserting or removing an entry changes what
// the first byte of a saved input means.
constexpr BlobKind kBCryptKinds[] = {
    {u"RSA", u"RSAPUBLICBLOB"},        {u"RSA", u"RSAPRIVATEBLOB"},        {u"RSA", u"RSAFULLPRIVATEBLOB"},
    {u"RSA", u"CAPIPUBLICBLOB"},       {u"RSA", u"CAPIPRIVATEBLOB"},       {u"RSA", u"PUBLICBLOB"},
    {u"ECDSA_P256", u"ECCPUBLICBLOB"}, {u"ECDSA_P384", u"ECCPRIVATEBLOB"}, {u"ECDH_P521", u"ECCPRIVATEBLOB"},
    {u"ECDSA", u"ECCPUBLICBLOB"},      {u"DSA", u"DSAPUBLICBLOB"},         {u"DSA", u"DSAPRIVATEBLOB"},
    {u"DSA", u"CAPIDSAPUBLICBLOB"},    {u"DSA", u"CAPIDSAPRIVATEBLOB"},    {u"DH", u"DHPUBLICBLOB"},
    {u"DH", u"DHPRIVATEBLOB"},         {u"DH", u"CAPIDHPUBLICBLOB"},       {u"DH", u"CAPIDHPRIVATEBLOB"},
    {u"AES", u"KeyDataBlob"},          {u"RSA", u"PRIVATEBLOB"},
};

// No algorithm is paired with these, because NCryptImportKey is given the blob type alone.
constexpr const char16_t* kNCryptBlobTypes[] = {
    u"RSAPUBLICBLOB",  u"RSAPRIVATEBLOB", u"RSAFULLPRIVATEBLOB", u"CAPIPRIVATEBLOB",  u"ECCPUBLICBLOB",
    u"ECCPRIVATEBLOB", u"PUBLICBLOB",     u"PRIVATEBLOB",        u"PKCS8_PRIVATEKEY",
};

// Opens the algorithm, imports the blob and exports the key under the same blob type. A failed
// import skips the export but still closes the algorithm handle.
void ImportBCrypt(const BlobKind& kind, std::vector<uint8_t>& blob)
{
    cng::BCRYPT_ALG_HANDLE alg = nullptr;
    if (cng::BCryptOpenAlgorithmProvider(&alg, kind.algorithm, nullptr, 0) != 0) return;
    cng::BCRYPT_KEY_HANDLE key = nullptr;
    // KeyDataBlob holds a symmetric key, which goes through BCryptImportKey; the other types are
    // key pairs or public keys. The null key object of size 0 leaves its memory to the library.
    // The view makes this a comparison of text, where the bare pointers would compare addresses.
    cng::NTSTATUS status = std::u16string_view(kind.blobType) == u"KeyDataBlob"
                               ? cng::BCryptImportKey(alg, nullptr, kind.blobType, &key, nullptr, 0,
                                                      blob.data(), static_cast<cng::ULONG>(blob.size()), 0)
                               : cng::BCryptImportKeyPair(alg, nullptr, kind.blobType, &key, blob.data(),
                                                          static_cast<cng::ULONG>(blob.size()), 0);
    if (status == 0) {
        cng::ULONG needed = 0;
        if (cng::BCryptExportKey(key, nullptr, kind.blobType, nullptr, 0, &needed, 0) == 0) {
            std::vector<uint8_t> out(needed);
            cng::BCryptExportKey(key, nullptr, kind.blobType, out.data(), needed, &needed, 0);
        }
        // The key goes before the algorithm handle it was imported under.
        cng::BCryptDestroyKey(key);
    }
    cng::BCryptCloseAlgorithmProvider(alg, 0);
}

// Takes no blob type, because a CryptoAPI blob names its type and algorithm in its own header.
// CRYPT_VERIFYCONTEXT with a null container name keeps the imported key out of any stored
// container.
void ImportCapi(std::vector<uint8_t>& blob)
{
    capi::HCRYPTPROV prov = 0;
    if (!capi::CryptAcquireContextW(&prov, nullptr, nullptr, capi::PROV_RSA_AES, capi::CRYPT_VERIFYCONTEXT))
        return;
    capi::HCRYPTKEY key = 0;
    // Without CRYPT_EXPORTABLE the private export below would be refused even for a blob that
    // carries a private key.
    if (capi::CryptImportKey(prov, blob.data(), static_cast<capi::DWORD>(blob.size()), 0,
                             capi::CRYPT_EXPORTABLE, &key)) {
        // Both types are tried whatever was imported; one that the key cannot give fails its size
        // query and is skipped.
        for (capi::DWORD type : {capi::DWORD{capi::PUBLICKEYBLOB}, capi::DWORD{capi::PRIVATEKEYBLOB}}) {
            capi::DWORD needed = 0;
            if (capi::CryptExportKey(key, 0, type, 0, nullptr, &needed)) {
                std::vector<uint8_t> out(needed);
                capi::CryptExportKey(key, 0, type, 0, out.data(), &needed);
            }
        }
        capi::CryptDestroyKey(key);
    }
    capi::CryptReleaseContext(prov, 0);
}

void ImportNCrypt(const char16_t* blobType, std::vector<uint8_t>& blob)
{
    // Opened on the first call and kept for the life of the process, so later inputs do not pay
    // for it again.
    static cng::NCRYPT_PROV_HANDLE provider = [] {
        cng::NCRYPT_PROV_HANDLE p = 0;
        cng::NCryptOpenStorageProvider(&p, cng::MS_KEY_STORAGE_PROVIDER, 0);
        return p;
    }();
    cng::NCRYPT_KEY_HANDLE key = 0;
    // Success is 0 here, the reverse of the CryptoAPI calls above, which return nonzero when they
    // succeed.
    if (cng::NCryptImportKey(provider, 0, blobType, nullptr, &key, blob.data(),
                             static_cast<cng::DWORD>(blob.size()), 0) == 0) {
        cng::DWORD needed = 0;
        if (cng::NCryptExportKey(key, 0, blobType, nullptr, nullptr, 0, &needed, 0) == 0) {
            std::vector<uint8_t> out(needed);
            cng::NCryptExportKey(key, 0, blobType, nullptr, out.data(), needed, &needed, 0);
        }
        cng::NCryptFreeObject(key);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // An input of one byte gives an empty blob, which is still passed to the chosen importer.
    std::vector<uint8_t> blob(data + 1, data + size);
    const std::size_t bcrypt = std::size(kBCryptKinds), ncrypt = std::size(kNCryptBlobTypes);
    // With 20 BCrypt kinds and 9 NCrypt types the modulus is 30: 0 to 19 pick a BCrypt kind, 20
    // the CryptoAPI, 21 to 29 an NCrypt type. A first byte of 53 gives 23, so NCrypt entry 23 - 20
    // - 1 = 2, RSAFULLPRIVATEBLOB.
    const std::size_t pick = data[0] % (bcrypt + 1 + ncrypt);
    if (pick < bcrypt)
        ImportBCrypt(kBCryptKinds[pick], blob);
    else if (pick == bcrypt)
        ImportCapi(blob);
    else
        ImportNCrypt(kNCryptBlobTypes[pick - bcrypt - 1], blob);
    return 0;
}
