#pragma once
// Enveloped messages (CMS EnvelopedData with key-transport recipients), decoded as they arrive and encoded
// for recipients given by public key. The engine's CMS decoder wants the whole message in memory; here only
// the envelope's head is held, and the content runs through the cipher piece by piece.

#include "MessageFailure.h"
#include "WinMsg.h"

#include <openssl/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kz::cng::envelope {

using Bytes = std::vector<uint8_t>;

/// Thrown by the decoder and encoder; the boundary turns it into the thread's last error.
using Failure = MessageFailure;

/// Whether the message that starts with `head` is an enveloped one; nothing while too few bytes are in.
/// Throws Failure when the start is not a content info at all.
std::optional<bool> IsEnvelope(std::span<const uint8_t> head);

/// One recipient of the envelope.
struct Recipient
{
    bool keyTransport = false; ///< the other kinds are listed but cannot be decrypted here
    bool byIssuer = false;     ///< named by issuer and serial number, else by key identifier
    Bytes issuer;              ///< the encoded name
    Bytes serial;              ///< the INTEGER's content, most significant byte first
    Bytes keyId;
    std::string keyAlgorithm; ///< dotted object identifier
    Bytes keyAlgorithmParameters;
    Bytes encryptedKey;
};

/// What the envelope says before its content.
struct Head
{
    std::vector<Recipient> recipients;
    std::string contentType;
    std::string algorithm;     ///< content-encryption algorithm, dotted
    Bytes algorithmParameters; ///< its encoded parameters, empty when absent
};

/// Decodes an enveloped message pushed in pieces of any size. Memory stays bounded by the head, one piece
/// and the ciphertext that arrives before the key is given.
class Decoder
{
public:
    /// Receives plaintext as it is decrypted; `final` marks the last piece (which may be empty).
    using Sink = std::function<void(const uint8_t* data, std::size_t size, bool final)>;

    explicit Decoder(Sink sink);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    /// Throws Failure for malformed or (at the final piece) truncated input, and for a bad padding.
    void Update(const uint8_t* data, std::size_t size, bool final);
    /// Null until the head is complete.
    const Head* HeadIfReady() const { return headReady_ ? &head_ : nullptr; }
    /// Decrypts the content key of recipient `index` with `key` and starts the content's decryption.
    void Decrypt(EVP_PKEY* key, std::size_t index);
    bool Decrypted() const { return cipher_ != nullptr; }
    std::size_t RecipientIndex() const { return recipientIndex_; }

private:
    void ParseHead();
    void FeedContent(const uint8_t* data, std::size_t size);
    void Cipher(const uint8_t* data, std::size_t size);
    void FinishIfDone();
    void CheckTrailer() const;

    struct Frame
    {
        bool indefinite;
        uint64_t end; ///< absolute offset past the element when definite
    };

    Sink sink_;
    Bytes headBytes_;
    std::size_t needed_ = 0; ///< the head is not tried again before this many bytes are in
    bool headReady_ = false;
    Head head_;
    std::vector<Frame> outer_;  ///< the content info, its [0], the envelope and its content info
    std::vector<Frame> chunks_; ///< the open constructed octet strings of the content
    uint64_t chunkLeft_ = 0;    ///< bytes left of the current primitive piece
    uint64_t offset_ = 0;       ///< absolute offset of the next content byte
    Bytes pendingHeader_;       ///< a piece header split between updates
    bool contentDone_ = false;
    Bytes trailer_;
    bool final_ = false;
    bool finished_ = false;
    Bytes pendingCipher_; ///< ciphertext that came before the key
    EVP_CIPHER_CTX* cipher_ = nullptr;
    std::size_t recipientIndex_ = 0;
    Bytes out_;
};

/// A recipient as the encoder takes it.
struct EncodeRecipient
{
    EVP_PKEY* publicKey = nullptr; ///< RSA
    std::string keyAlgorithm;      ///< "1.2.840.113549.1.1.1" (PKCS #1 v1.5) or OAEP "1.2.840.113549.1.1.7"
    bool byIssuer = true;
    Bytes issuer;
    Bytes serial; ///< most significant byte first
    Bytes keyId;
};

/// The encoded enveloped message (a ContentInfo) of `content`, DER, content type data.
Bytes Encode(const std::vector<EncodeRecipient>& recipients, const std::string& algorithm,
             std::span<const uint8_t> content);

/// An upper bound of Encode's length.
std::size_t EncodedLength(const std::vector<EncodeRecipient>& recipients, const std::string& algorithm,
                          std::size_t contentSize);

/// The engine cipher of a dotted content-encryption identifier; fails with CRYPT_E_UNKNOWN_ALGO.
EVP_CIPHER* FetchCipher(const std::string& oid);

} // namespace kz::cng::envelope
