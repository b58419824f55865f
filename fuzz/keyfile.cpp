// Stored key files: the key storage provider's persisted keys and the CryptoAPI key containers. The
// first byte picks the store and whether the rest is the whole file or the sealed part of one. A sealed
// part is sealed here under the store's own master key, as the store seals it, so that the reader of
// the key material behind the seal is reached too.
#include "CryptoApi.h"
#include "NCrypt.h"
#include "Support.h"
#include <cstddef>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <iterator>

namespace {

namespace cng = kz::cng;
namespace capi = kz::capi;
using kz::fuzz::Bytes;

// Indexed by the second input byte modulo the 7 entries, so 9 picks entry 2, ECDH_P384.
const char16_t* const kVaultAlgorithms[] = {u"RSA",  u"ECDSA_P256", u"ECDH_P384", u"ECDSA_P521",
                                            u"ECDH", u"PBKDF2",     u"CAPI_KDF"};

/// AES-256-GCM: nonce, cipher text and tag.
Bytes Seal(const Bytes& key, const Bytes& plain, const Bytes& associated)
{
    // The cipher text is as long as the plaintext. Ten bytes of it give 38: nonce at 0 to 11,
    // cipher text at 12 to 21, tag at 22 to 37.
    Bytes out(12 + plain.size() + 16);
    // A fresh nonce each time means that the same input gives different file bytes on every run,
    // while the opened content stays the same.
    RAND_bytes(out.data(), 12);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    // The key's length is not passed on: AES-256 reads 32 bytes from key.data().
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.data(), out.data());
    // A null output marks these bytes as associated data, covered by the tag but not encrypted.
    // They have to go in before any plaintext.
    EVP_EncryptUpdate(ctx, nullptr, &n, associated.data(), static_cast<int>(associated.size()));
    if (!plain.empty())
        EVP_EncryptUpdate(ctx, out.data() + 12, &n, plain.data(), static_cast<int>(plain.size()));
    // Writes no bytes in GCM mode, but completes the tag, which can only be fetched afterwards.
    EVP_EncryptFinal_ex(ctx, out.data() + 12 + plain.size(), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + 12 + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// Appends the value in little-endian order whatever the host's, so 3 becomes 03 00 00 00.
void Put(Bytes& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The length prefix counts UTF-16 code units, not bytes: "fuzzed" is stored as 6 and then 12
// bytes, 16 in all.
void PutText(Bytes& out, std::u16string_view text)
{
    Put(out, static_cast<uint32_t>(text.size()));
    for (char16_t c : text) {
        out.push_back(static_cast<uint8_t>(c));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
}

cng::NCRYPT_PROV_HANDLE Provider()
{
    static const cng::NCRYPT_PROV_HANDLE provider = [] {
        cng::NCRYPT_PROV_HANDLE p = 0;
        cng::NCryptOpenStorageProvider(&p, cng::MS_KEY_STORAGE_PROVIDER, 0);
        // A first stored key makes the vault's master key.
        cng::NCRYPT_KEY_HANDLE key = 0;
        // The overwrite flag lets this succeed even where a key named "seed" is already stored.
        cng::NCryptCreatePersistedKey(p, &key, u"ECDSA_P256", u"seed", 0, cng::NCRYPT_OVERWRITE_KEY_FLAG);
        cng::NCryptFinalizeKey(key, 0);
        cng::NCryptFreeObject(key);
        return p;
    }();
    return provider;
}

// Both vault modes end here, with a raw or a freshly sealed file. Each run replaces the same file,
// whose name has to stay in step with the key name opened below.
void OpenVaultKey(std::span<const uint8_t> file)
{
    kz::fuzz::WriteFile(kz::fuzz::PrivateHome() + "/user/crypto/keys/fuzzed.key", file);
    cng::NCRYPT_KEY_HANDLE key = 0;
    if (cng::NCryptOpenKey(Provider(), &key, u"fuzzed", 0, 0) != 0) return;
    for (const char16_t* blob : {u"PUBLICBLOB", u"PRIVATEBLOB"}) {
        cng::DWORD needed = 0;
        if (cng::NCryptExportKey(key, 0, blob, nullptr, nullptr, 0, &needed, 0) == 0) {
            Bytes out(needed);
            cng::NCryptExportKey(key, 0, blob, nullptr, out.data(), needed, &needed, 0);
        }
    }
    cng::NCryptFreeObject(key);
}

// Builds the header fields first and seals the input with them as associated data, so the header
// must be complete before Seal runs. A header changed after that would no longer match the tag.
void SealedVaultKey(uint8_t pick, std::span<const uint8_t> plain)
{
    Provider();
    const Bytes master = kz::fuzz::ReadFile(kz::fuzz::PrivateHome() + "/user/crypto/master.key");
    Bytes file = {'K', 'Z', 'K', 'E', 'Y', 1, 0, 0};
    Put(file, 3); // exportable
    Put(file, 0);
    Put(file, 0);
    PutText(file, u"fuzzed");
    PutText(file, kVaultAlgorithms[pick % std::size(kVaultAlgorithms)]);
    // For "RSA" the associated data is 46 bytes: 8 of prefix, 12 of numbers, 16 for the name and
    // 10 for the algorithm. The sealed length is added only afterwards and is not covered by the
    // tag.
    const Bytes sealed = Seal(master, Bytes(plain.begin(), plain.end()), file);
    Put(file, static_cast<uint32_t>(sealed.size()));
    file.insert(file.end(), sealed.begin(), sealed.end());
    OpenVaultKey(file);
}

const std::string& ContainerFolder()
{
    static const std::string folder = [] {
        // Sets KZ_HOME before the CryptoAPI call below creates anything, so that the container
        // lands in the temporary folder.
        kz::fuzz::PrivateHome();
        // A first container makes the folder's master key.
        capi::HCRYPTPROV prov = 0;
        capi::CryptAcquireContextW(&prov, u"seed", nullptr, capi::PROV_RSA_AES, capi::CRYPT_NEWKEYSET);
        capi::CryptReleaseContext(prov, 0);
        return kz::fuzz::PrivateHome() + "/user/crypto/containers/";
    }();
    return folder;
}

// Flags of 0 open an existing container and create none, so what is read is the file just written.
// Either key slot may be empty; that one is passed over and the other still tried.
void OpenContainer(std::span<const uint8_t> file)
{
    kz::fuzz::WriteFile(ContainerFolder() + "fuzzed.key", file);
    capi::HCRYPTPROV prov = 0;
    if (!capi::CryptAcquireContextW(&prov, u"fuzzed", nullptr, capi::PROV_RSA_AES, 0)) return;
    for (capi::DWORD spec : {capi::DWORD{capi::AT_KEYEXCHANGE}, capi::DWORD{capi::AT_SIGNATURE}}) {
        capi::HCRYPTKEY key = 0;
        if (!capi::CryptGetUserKey(prov, spec, &key)) continue;
        capi::DWORD needed = 0;
        if (capi::CryptExportKey(key, 0, capi::PUBLICKEYBLOB, 0, nullptr, &needed)) {
            Bytes out(needed);
            capi::CryptExportKey(key, 0, capi::PUBLICKEYBLOB, 0, out.data(), &needed);
        }
        capi::CryptDestroyKey(key);
    }
    capi::CryptReleaseContext(prov, 0);
}

void SealedContainer(std::span<const uint8_t> plain)
{
    const Bytes master = kz::fuzz::ReadFile(ContainerFolder() + ".master-key");
    // The file's magic followed by the container name. It has to change together with the "fuzzed"
    // that OpenContainer uses, or the tag would not verify.
    const Bytes aad = {'K', 'Z', 'K', '1', 'f', 'u', 'z', 'z', 'e', 'd'};
    const Bytes sealed = Seal(master, Bytes(plain.begin(), plain.end()), aad);
    // The container file: magic, nonce, tag, cipher text.
    Bytes file = {'K', 'Z', 'K', '1'};
    // Seal puts the tag last, whereas this file wants it before the cipher text. Ten plaintext
    // bytes give a file of 42: magic at 0 to 3, nonce at 4 to 15, tag at 16 to 31, cipher text at
    // 32 to 41.
    file.insert(file.end(), sealed.begin(), sealed.begin() + 12);
    file.insert(file.end(), sealed.end() - 16, sealed.end());
    file.insert(file.end(), sealed.begin() + 12, sealed.end() - 16);
    OpenContainer(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    // The second byte is set aside in all four modes, though only the sealed vault key uses it, so
    // the payload starts at the same offset in each.
    const std::span<const uint8_t> rest(data + 2, size - 2);
    // A first byte of 6 gives 2, the container file taken as it is.
    switch (data[0] % 4) {
    case 0:
        OpenVaultKey(rest);
        break;
    case 1:
        SealedVaultKey(data[1], rest);
        break;
    case 2:
        OpenContainer(rest);
        break;
    default:
        SealedContainer(rest);
        break;
    }
    return 0;
}
