// Encoding of enveloped messages for key-transport recipients given by public key, as DER.

#include "Der.h"
#include "Envelope.h"
#include "LibraryContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <memory>

namespace kz::cng::envelope {
namespace {

// Builds a whole enveloped message in memory, or works out its size without encrypting the
// content. Start makes a random content key and IV and encodes the algorithm; Encode encrypts the
// content, then Around writes the nested headers and recipients up to the ciphertext, which is
// appended last. EncodedLength takes the same path through Around with a null content key, so that
// WrapKey returns zeros of the right length and the size agrees with what Encode produces. Around
// needs the ciphertext size beforehand, because definite lengths are written ahead of what they
// cover.
constexpr char kRsaEncryption[] = "1.2.840.113549.1.1.1";
constexpr char kRsaOaep[] = "1.2.840.113549.1.1.7";
constexpr char kData[] = "1.2.840.113549.1.7.1";
constexpr char kEnvelopedData[] = "1.2.840.113549.1.7.3";

// Empties OpenSSL's error queue for this thread first, so that old entries do not show up in a
// later, unrelated call.
[[noreturn]] void Fail(DWORD code)
{
    ERR_clear_error();
    throw Failure{code};
}

OSSL_LIB_CTX* Lib()
{
    return LibraryContext::Instance().OpenSsl();
}

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

void Append(Bytes& out, const Bytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// The size of an element with a one-byte tag. A content of 200 bytes needs two length octets, so
// the result is 1 + 2 + 200 = 203.
std::size_t TlvSize(std::size_t content)
{
    Bytes length;
    der::AppendLength(length, content);
    return 1 + length.size() + content;
}

/// The encrypted content key for `r`; zeros of the right length when `contentKey` is null.
Bytes WrapKey(const EncodeRecipient& r, const Bytes* contentKey)
{
    // The key and algorithm are checked before the null test, so asking for the length fails for
    // the same unsupported recipients as encoding does.
    if (r.publicKey == nullptr || !EVP_PKEY_is_a(r.publicKey, "RSA")) Fail(CRYPT_E_UNKNOWN_ALGO);
    if (r.keyAlgorithm != kRsaEncryption && r.keyAlgorithm != kRsaOaep) Fail(CRYPT_E_UNKNOWN_ALGO);
    // An RSA ciphertext is as long as the modulus whatever it holds, so the size of the key is
    // enough here.
    if (contentKey == nullptr) return Bytes(static_cast<std::size_t>(EVP_PKEY_get_size(r.publicKey)));
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
        EVP_PKEY_CTX_new_from_pkey(Lib(), r.publicKey, nullptr), &EVP_PKEY_CTX_free);
    const int padding = r.keyAlgorithm == kRsaOaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING;
    std::size_t size = 0;
    if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), padding) <= 0 ||
        EVP_PKEY_encrypt(ctx.get(), nullptr, &size, contentKey->data(), contentKey->size()) <= 0)
        Fail(static_cast<DWORD>(NTE_FAIL));
    Bytes out(size);
    if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, contentKey->data(), contentKey->size()) <= 0)
        Fail(static_cast<DWORD>(NTE_FAIL));
    out.resize(size);
    return out;
}

Bytes RecipientInfo(const EncodeRecipient& r, const Bytes* contentKey)
{
    // The version follows from how the recipient is named: 0 for issuer and serial number, 2 for a
    // key identifier.
    Bytes body = der::Wrap(der::kInteger, Bytes{static_cast<uint8_t>(r.byIssuer ? 0 : 2)});
    if (r.byIssuer) {
        Bytes id = r.issuer;
        // An INTEGER needs at least one content octet, so an empty serial is written as 0. The
        // issuer goes in as it stands and must already be an encoded element.
        Append(id, der::Wrap(der::kInteger, r.serial.empty() ? Bytes{0} : r.serial));
        Append(body, der::Wrap(der::kSequence, id));
    } else {
        Append(body, der::Wrap(0x80, r.keyId));
    }
    Bytes algorithm = der::EncodeOid(r.keyAlgorithm);
    // rsaEncryption takes NULL parameters; the empty OAEP parameters mean SHA-1 and MGF1 with SHA-1.
    Append(algorithm, r.keyAlgorithm == kRsaOaep ? Bytes{der::kSequence, 0} : Bytes{der::kNull, 0});
    Append(body, der::Wrap(der::kSequence, algorithm));
    Append(body, der::Wrap(der::kOctetString, WrapKey(r, contentKey)));
    return der::Wrap(der::kSequence, body);
}

Bytes Recipients(const std::vector<EncodeRecipient>& recipients, const Bytes* contentKey)
{
    if (recipients.empty()) Fail(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Bytes set;
    for (const auto& r : recipients)
        Append(set, RecipientInfo(r, contentKey));
    return der::Wrap(der::kSet, set);
}

/// Everything around the ciphertext: the content info up to the encrypted content's length octets.
Bytes Around(const std::vector<EncodeRecipient>& recipients, const Bytes& algorithm, std::size_t cipherSize,
             const Bytes* contentKey, bool allByIssuer)
{
    const Bytes version = der::Wrap(der::kInteger, Bytes{static_cast<uint8_t>(allByIssuer ? 0 : 2)});
    const Bytes set = Recipients(recipients, contentKey);
    const Bytes dataOid = der::EncodeOid(kData);
    // Sizes are worked out from the innermost element outwards, and the bytes are then written
    // from the outermost inwards. Each size must count exactly what is appended below, or the
    // lengths would not match the data.
    const std::size_t info = dataOid.size() + algorithm.size() + TlvSize(cipherSize);
    const std::size_t enveloped = version.size() + set.size() + TlvSize(info);
    const Bytes envelopedOid = der::EncodeOid(kEnvelopedData);
    Bytes out{der::kSequence};
    // The inner TlvSize is the enveloped data with its sequence header, the outer one adds the
    // 0xA0 wrapper around it.
    der::AppendLength(out, envelopedOid.size() + TlvSize(TlvSize(enveloped)));
    Append(out, envelopedOid);
    out.push_back(0xA0);
    der::AppendLength(out, TlvSize(enveloped));
    out.push_back(der::kSequence);
    der::AppendLength(out, enveloped);
    Append(out, version);
    Append(out, set);
    out.push_back(der::kSequence);
    der::AppendLength(out, info);
    Append(out, dataOid);
    Append(out, algorithm);
    // The content is one primitive string under tag 0x80. Its octets are left to the caller, which
    // must append exactly cipherSize of them.
    out.push_back(0x80);
    der::AppendLength(out, cipherSize);
    return out;
}

bool AllByIssuer(const std::vector<EncodeRecipient>& recipients)
{
    for (const auto& r : recipients)
        if (!r.byIssuer) return false;
    return true;
}

/// A fresh cipher state with a random key and IV; `algorithm` receives the encoded AlgorithmIdentifier.
CipherCtx Start(const std::string& oid, Bytes& key, Bytes& algorithm)
{
    std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(FetchCipher(oid), &EVP_CIPHER_free);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    // Choosing the cipher without a key first lets the key and IV lengths be asked for.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher.get(), nullptr, nullptr, nullptr) != 1)
        Fail(CRYPT_E_UNKNOWN_ALGO);
    key.resize(static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(ctx.get())));
    Bytes iv(static_cast<std::size_t>(EVP_CIPHER_CTX_get_iv_length(ctx.get())));
    // The cipher makes its own random key, so that it meets any special form the cipher wants. A
    // cipher without an IV skips the random bytes and passes null.
    if (EVP_CIPHER_CTX_rand_key(ctx.get(), key.data()) != 1 ||
        (!iv.empty() && RAND_bytes_ex(Lib(), iv.data(), iv.size(), 0) != 1) ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data()) != 1)
        Fail(static_cast<DWORD>(NTE_FAIL));
    ASN1_TYPE* parameters = ASN1_TYPE_new();
    unsigned char* der = nullptr;
    int size = 0;
    // Comes after the IV is set, because the parameters are encoded from the cipher state.
    if (parameters != nullptr && EVP_CIPHER_param_to_asn1(ctx.get(), parameters) > 0)
        size = i2d_ASN1_TYPE(parameters, &der);
    ASN1_TYPE_free(parameters);
    if (size <= 0) Fail(CRYPT_E_UNKNOWN_ALGO);
    Bytes body = der::EncodeOid(oid);
    body.insert(body.end(), der, der + size);
    OPENSSL_free(der);
    algorithm = der::Wrap(der::kSequence, body);
    return ctx;
}

} // namespace

Bytes Encode(const std::vector<EncodeRecipient>& recipients, const std::string& algorithm,
             std::span<const uint8_t> content)
{
    Bytes key, algorithmDer;
    CipherCtx ctx = Start(algorithm, key, algorithmDer);
    // Padding can add up to one block to the content.
    Bytes cipher(content.size() + EVP_MAX_BLOCK_LENGTH);
    int n = 0, last = 0;
    const bool ok = EVP_EncryptUpdate(ctx.get(), cipher.data(), &n, content.data(),
                                      static_cast<int>(content.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), cipher.data() + n, &last) == 1;
    if (!ok) {
        OPENSSL_cleanse(key.data(), key.size());
        Fail(static_cast<DWORD>(NTE_FAIL));
    }
    cipher.resize(static_cast<std::size_t>(n + last));
    Bytes out;
    try {
        // Runs after the encryption, when the exact ciphertext size is known. It can throw for an
        // unusable recipient, so the key is wiped on that path as well.
        out = Around(recipients, algorithmDer, cipher.size(), &key, AllByIssuer(recipients));
    } catch (...) {
        OPENSSL_cleanse(key.data(), key.size());
        throw;
    }
    OPENSSL_cleanse(key.data(), key.size());
    Append(out, cipher);
    return out;
}

std::size_t EncodedLength(const std::vector<EncodeRecipient>& recipients, const std::string& algorithm,
                          std::size_t contentSize)
{
    Bytes key, algorithmDer;
    // Started only for the encoded algorithm and the block size; the random IV changes the bytes
    // but not their number.
    CipherCtx ctx = Start(algorithm, key, algorithmDer);
    OPENSSL_cleanse(key.data(), key.size());
    const std::size_t block = static_cast<std::size_t>(EVP_CIPHER_CTX_get_block_size(ctx.get()));
    // Padding always adds 1 to `block` bytes: with blocks of 16, a content of 32 gives 48 and an
    // empty one 16. A block size of 1 means a stream mode, which adds nothing.
    const std::size_t cipherSize = block > 1 ? (contentSize / block + 1) * block : contentSize;
    return Around(recipients, algorithmDer, cipherSize, nullptr, AllByIssuer(recipients)).size() + cipherSize;
}

} // namespace kz::cng::envelope
