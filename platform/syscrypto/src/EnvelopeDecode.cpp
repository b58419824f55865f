// The streaming decoder of enveloped messages. BER is read as it comes: definite and indefinite lengths,
// and the content as one primitive octet string or as constructed ones nested to any depth. The head (up
// to the content) is gathered whole and parsed once it is all there; the content is never gathered.

#include "Der.h"
#include "Envelope.h"
#include "LibraryContext.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

namespace kz::cng::envelope {
namespace {

// Decodes a message in two stages that meet in the Decoder's state. Update gathers bytes until
// ParseHead can read everything up to the content, then passes the rest to FeedContent, which
// strips the octet string framing and gives ciphertext to Cipher. Ciphertext waits in
// pendingCipher_ until Decrypt recovers the content key; from then on plaintext goes straight to
// the sink. The final Update and Decrypt may come in either order once the head is parsed, so both
// end in FinishIfDone, which makes the closing sink call. Positions are absolute offsets from the
// message's first byte, so the ends of definite frames can be checked across calls.
constexpr std::size_t kHeadLimit = 4u << 20;    ///< originator certificates and recipients, at most
constexpr std::size_t kTrailerLimit = 1u << 20; ///< unprotected attributes and end marks, at most
constexpr std::size_t kSlice = 64u << 10;       ///< plaintext handed out per call of the sink
// Tag and length octets are included, because the table is compared with whole elements.
constexpr uint8_t kEnvelopedOid[] = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
// Bounds the recursion of ElementSize as well as the number of content frames open at once in
// FeedContent.
constexpr int kMaxDepth = 32;

[[noreturn]] void Bad(DWORD code = CRYPT_E_ASN1_BADTAG)
{
    throw Failure{code};
}

struct Header
{
    uint8_t tag = 0;
    bool indefinite = false;
    std::size_t size = 0; ///< of the tag and length octets
    // Stays 0 for an indefinite length, so callers must test `indefinite` before they use it.
    uint64_t length = 0;
};

/// Reads the tag and length at the start of `in`; false when more bytes are needed.
bool ReadHeader(std::span<const uint8_t> in, Header& h)
{
    if (in.size() < 2) return false;
    h.tag = in[0];
    if ((h.tag & 0x1F) == 0x1F) Bad(); // no structure here uses high tag numbers
    const uint8_t first = in[1];
    h.indefinite = false;
    h.length = 0;
    if (first < 0x80) {
        h.length = first;
        h.size = 2;
        return true;
    }
    if (first == 0x80) {
        if ((h.tag & 0x20) == 0) Bad(); // only constructed elements may be indefinite
        h.indefinite = true;
        h.size = 2;
        return true;
    }
    const std::size_t n = first & 0x7F;
    // Seven length octets allow at most 2^56 - 1, so adding a length to a stream offset cannot
    // wrap 64 bits. It also bounds a header to 9 bytes, which FeedContent relies on.
    if (n > 7) Bad(CRYPT_E_ASN1_LARGE);
    if (in.size() < 2 + n) return false;
    // Big-endian: for 30 82 01 F4, n is 2, the length becomes 0x01F4 = 500 and the header size 4.
    for (std::size_t i = 0; i < n; ++i)
        h.length = (h.length << 8) | in[2 + i];
    h.size = 2 + n;
    return true;
}

/// The size of the whole element at the start of `in`, or nothing when it is not all there.
std::optional<std::size_t> ElementSize(std::span<const uint8_t> in, int depth = 0)
{
    if (depth > kMaxDepth) Bad();
    Header h;
    if (!ReadHeader(in, h)) return std::nullopt;
    if (!h.indefinite) {
        // ReadHeader succeeded, so `in` holds at least h.size bytes and the subtraction cannot
        // wrap. The inside of a definite element is not looked at here; Children does that later.
        if (h.length > in.size() - h.size) return std::nullopt;
        return h.size + static_cast<std::size_t>(h.length);
    }
    // An indefinite element ends only at its own 00 00, so its children must be measured one by
    // one. For 30 80 04 01 41 00 00, `at` starts at 2, the child takes 3 bytes, the mark is found
    // at 5 and the size is 7.
    std::size_t at = h.size;
    for (;;) {
        if (in.size() < at + 2) return std::nullopt;
        if (in[at] == 0 && in[at + 1] == 0) return at + 2;
        const auto child = ElementSize(in.subspan(at), depth + 1);
        if (!child) return std::nullopt;
        at += *child;
    }
}

/// The elements inside a complete constructed element (definite or indefinite).
std::vector<std::span<const uint8_t>> Children(std::span<const uint8_t> element)
{
    Header h;
    if (!ReadHeader(element, h) || (h.tag & 0x20) == 0) Bad();
    // The spans point into `element` and live no longer than its bytes do.
    std::vector<std::span<const uint8_t>> out;
    std::size_t at = h.size;
    // The span must hold exactly one element: its end is taken as the end of the children, less
    // the two end mark octets when the length is indefinite.
    const std::size_t end = h.indefinite ? element.size() - 2 : element.size();
    while (at < end) {
        const auto size = ElementSize(element.subspan(at, end - at));
        // The parent is complete, so a child that does not fit is malformed and not merely waiting
        // for more input.
        if (!size) Bad();
        out.push_back(element.subspan(at, *size));
        at += *size;
    }
    return out;
}

/// The content octets of a complete primitive element.
std::span<const uint8_t> Content(std::span<const uint8_t> element, uint8_t tag)
{
    Header h;
    if (!ReadHeader(element, h) || h.tag != tag || h.indefinite) Bad();
    return element.subspan(h.size, static_cast<std::size_t>(h.length));
}

std::string OidText(std::span<const uint8_t> element)
{
    std::string text = der::OidToText(Content(element, der::kOid));
    if (text.empty()) Bad();
    return text;
}

/// An AlgorithmIdentifier: its dotted identifier and its encoded parameters.
void ReadAlgorithm(std::span<const uint8_t> element, std::string& oid, Bytes& parameters)
{
    const auto parts = Children(element);
    if (parts.empty() || parts.size() > 2) Bad();
    oid = OidText(parts[0]);
    parameters.clear();
    if (parts.size() == 2) parameters.assign(parts[1].begin(), parts[1].end());
}

Recipient ReadRecipient(std::span<const uint8_t> element)
{
    Recipient r;
    // Such a recipient still gets an entry in the list, so the index given to Decrypt counts every
    // recipient in message order.
    if (element[0] != der::kSequence) return r; // agreement, key-encryption-key, password, other
    const auto parts = Children(element);
    if (parts.size() != 4) Bad();
    r.keyTransport = true;
    // The tag tells the two ways of naming a recipient apart: a sequence holds issuer and serial
    // number, otherwise a key identifier under tag 0x80 is required. The issuer is kept as a whole
    // encoded element, the serial and key identifier as content octets only. All are copied, since
    // ParseHead releases the bytes they are read from.
    if (parts[1][0] == der::kSequence) {
        const auto id = Children(parts[1]);
        if (id.size() != 2 || id[0][0] != der::kSequence) Bad();
        r.byIssuer = true;
        r.issuer.assign(id[0].begin(), id[0].end());
        const auto serial = Content(id[1], der::kInteger);
        r.serial.assign(serial.begin(), serial.end());
    } else {
        const auto keyId = Content(parts[1], 0x80);
        r.keyId.assign(keyId.begin(), keyId.end());
    }
    ReadAlgorithm(parts[2], r.keyAlgorithm, r.keyAlgorithmParameters);
    const auto key = Content(parts[3], der::kOctetString);
    r.encryptedKey.assign(key.begin(), key.end());
    return r;
}

struct CtxFree
{
    void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};

/// The OAEP digests named by RSAES-OAEP-params; SHA-1 for both when absent.
void SetOaep(EVP_PKEY_CTX* ctx, const Bytes& parameters)
{
    std::string hash = "SHA1", mask = "SHA1";
    if (!parameters.empty() && parameters[0] == der::kSequence) {
        for (auto part : Children(parameters)) {
            if (part[0] != 0xA0 && part[0] != 0xA1) continue;
            std::string oid;
            Bytes inner;
            ReadAlgorithm(Children(part).at(0), oid, inner);
            if (part[0] == 0xA1 && !inner.empty()) ReadAlgorithm(inner, oid, inner); // MGF1's digest
            const ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
            const char* name = object ? OBJ_nid2sn(OBJ_obj2nid(object)) : nullptr;
            ASN1_OBJECT_free(const_cast<ASN1_OBJECT*>(object));
            if (name == nullptr) Bad(CRYPT_E_UNKNOWN_ALGO);
            (part[0] == 0xA0 ? hash : mask) = name;
        }
    }
    if (EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) <= 0 ||
        EVP_PKEY_CTX_set_rsa_oaep_md_name(ctx, hash.c_str(), nullptr) <= 0 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md_name(ctx, mask.c_str(), nullptr) <= 0)
        Bad(CRYPT_E_UNKNOWN_ALGO);
}

Bytes DecryptKey(EVP_PKEY* key, const Recipient& r)
{
    if (!EVP_PKEY_is_a(key, "RSA")) Bad(static_cast<DWORD>(NTE_BAD_KEY_STATE));
    std::unique_ptr<EVP_PKEY_CTX, CtxFree> ctx(
        EVP_PKEY_CTX_new_from_pkey(LibraryContext::Instance().OpenSsl(), key, nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0) Bad(static_cast<DWORD>(NTE_FAIL));
    if (r.keyAlgorithm == "1.2.840.113549.1.1.7")
        SetOaep(ctx.get(), r.keyAlgorithmParameters);
    else if (r.keyAlgorithm != "1.2.840.113549.1.1.1")
        Bad(CRYPT_E_UNKNOWN_ALGO);
    std::size_t size = 0;
    // The first call only asks for an upper bound on the size. The second sets `size` to the real
    // length of the key, to which the buffer is then cut.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, r.encryptedKey.data(), r.encryptedKey.size()) <= 0)
        Bad(static_cast<DWORD>(NTE_BAD_DATA));
    Bytes out(size);
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, r.encryptedKey.data(), r.encryptedKey.size()) <= 0)
        Bad(static_cast<DWORD>(NTE_BAD_DATA));
    out.resize(size);
    return out;
}

} // namespace

// Works on any prefix of a message: nothing means that more bytes are needed, false that it is a
// content info of another type. Input that does not begin like a content info throws.
std::optional<bool> IsEnvelope(std::span<const uint8_t> head)
{
    Header h;
    if (!ReadHeader(head, h)) return std::nullopt;
    if (h.tag != der::kSequence) Bad();
    const auto rest = head.subspan(h.size);
    Header oid;
    if (!ReadHeader(rest, oid)) return std::nullopt;
    if (oid.tag != der::kOid) Bad();
    if (rest.size() < oid.size + oid.length) return std::nullopt;
    return std::equal(std::begin(kEnvelopedOid), std::end(kEnvelopedOid), rest.begin(),
                      rest.begin() + static_cast<std::ptrdiff_t>(oid.size + oid.length)) &&
           oid.size + oid.length == sizeof kEnvelopedOid;
}

// Never returns null: an unknown or unavailable cipher throws. The caller owns the result and must
// release it with EVP_CIPHER_free.
EVP_CIPHER* FetchCipher(const std::string& oid)
{
    ASN1_OBJECT* object = OBJ_txt2obj(oid.c_str(), 1);
    const int nid = object != nullptr ? OBJ_obj2nid(object) : NID_undef;
    ASN1_OBJECT_free(object);
    EVP_CIPHER* cipher =
        nid == NID_undef ? nullptr
                         : EVP_CIPHER_fetch(LibraryContext::Instance().OpenSsl(), OBJ_nid2sn(nid), nullptr);
    if (cipher == nullptr) {
        ERR_clear_error();
        Bad(CRYPT_E_UNKNOWN_ALGO);
    }
    return cipher;
}

Decoder::Decoder(Sink sink) : sink_(std::move(sink)) {}

Decoder::~Decoder()
{
    OPENSSL_cleanse(pendingCipher_.data(), pendingCipher_.size());
    // Null when Decrypt never succeeded, which OpenSSL's free function accepts.
    EVP_CIPHER_CTX_free(cipher_);
}

// Pieces may be cut anywhere, even inside a header. The call with `final` set must be the last
// one; a later call fails with CRYPT_E_MSG_ERROR.
void Decoder::Update(const uint8_t* data, std::size_t size, bool final)
{
    if (final_) Bad(CRYPT_E_MSG_ERROR);
    if (!headReady_) {
        // The head is gathered in slices, so that a large piece of content is not copied with it.
        const std::size_t take =
            std::min(size, std::max(kSlice, needed_ - std::min(needed_, headBytes_.size())));
        // With 100 bytes gathered and needed_ at 200,000, up to 199,900 are taken; when less is
        // missing, up to one slice. The inner min keeps the subtraction from wrapping once more
        // than needed_ is held.
        headBytes_.insert(headBytes_.end(), data, data + take);
        data += take;
        size -= take;
        // ParseHead starts over each time, so waiting for needed_ avoids parses that are bound to
        // run short.
        if (headBytes_.size() >= needed_) ParseHead();
        if (!headReady_) {
            if (headBytes_.size() > kHeadLimit) Bad(CRYPT_E_ASN1_LARGE);
            // The piece still has bytes the head may need, so the next slice of it is tried before
            // returning to the caller.
            if (size != 0) return Update(data, size, final);
            if (final) Bad(CRYPT_E_STREAM_INSUFFICIENT_DATA);
            return;
        }
    }
    FeedContent(data, size);
    if (final) {
        final_ = true;
        // Everything has been fed by now, so content that is still open means the message was cut
        // short.
        if (!contentDone_) Bad(CRYPT_E_STREAM_INSUFFICIENT_DATA);
        CheckTrailer();
    }
    FinishIfDone();
}

namespace {

/// Thrown inside the head's parse while its bytes are not all in.
struct NeedMore
{
    // A total counted from the start of the message, not the number of bytes still missing.
    std::size_t atLeast;
};

Header Expect(std::span<const uint8_t> b, std::size_t at, uint8_t tag)
{
    Header h;
    // `at` may lie beyond the bytes held; clamping it gives an empty span, which ReadHeader
    // reports as too short.
    if (!ReadHeader(b.subspan(std::min(at, b.size())), h)) throw NeedMore{at + 2};
    if (h.tag != tag) Bad();
    return h;
}

std::span<const uint8_t> Element(std::span<const uint8_t> b, std::size_t at)
{
    const auto rest = b.subspan(std::min(at, b.size()));
    if (const auto size = ElementSize(rest)) return rest.first(*size);
    Header h;
    // A definite header already tells where the element ends, so the wait can be for exactly that.
    // An indefinite one tells nothing, hence one byte more than is held.
    if (ReadHeader(rest, h) && !h.indefinite)
        throw NeedMore{at + h.size + static_cast<std::size_t>(h.length)};
    throw NeedMore{b.size() + 1};
}

} // namespace

// Each attempt reads from the first byte into the local `head` and `frames`, which reach the
// members only on success. Running out of bytes is no error: NeedMore is caught here and leaves
// its target in needed_.
void Decoder::ParseHead()
{
    const std::span<const uint8_t> b = headBytes_;
    std::size_t at = 0;
    // Ends up with four frames, outermost first: content info, its 0xA0 wrapper, enveloped data,
    // encrypted content info. CheckTrailer closes them by index.
    std::vector<Frame> frames;
    Head head;
    // Steps into an element after its header alone. The four enclosing elements run past the
    // content, so waiting for them whole would defeat the streaming.
    auto open = [&](uint8_t tag) {
        const Header h = Expect(b, at, tag);
        frames.push_back({h.indefinite, at + h.size + h.length});
        at += h.size;
    };
    auto skip = [&](std::span<const uint8_t> element) { at += element.size(); };
    try {
        open(der::kSequence);
        const auto type = Element(b, at);
        if (!std::equal(type.begin(), type.end(), std::begin(kEnvelopedOid), std::end(kEnvelopedOid)))
            Bad(CRYPT_E_INVALID_MSG_TYPE);
        skip(type);
        open(0xA0);
        open(der::kSequence);
        const auto version = Element(b, at);
        if (version[0] != der::kInteger) Bad();
        skip(version);
        if (at >= b.size()) throw NeedMore{at + 1};
        if (b[at] == 0xA0) skip(Element(b, at)); // originator certificates: not needed to decrypt
        const auto recipients = Element(b, at);
        if (recipients[0] != der::kSet) Bad();
        for (auto r : Children(recipients))
            head.recipients.push_back(ReadRecipient(r));
        skip(recipients);
        open(der::kSequence);
        const auto contentType = Element(b, at);
        head.contentType = OidText(contentType);
        skip(contentType);
        const auto algorithm = Element(b, at);
        ReadAlgorithm(algorithm, head.algorithm, head.algorithmParameters);
        skip(algorithm);
        // The content is optional. It is absent when its definite parent ends right here, or when
        // the end mark of an indefinite parent comes next; two bytes are needed to see that mark.
        const Frame& info = frames.back();
        bool absent = !info.indefinite && at == info.end;
        if (!absent) {
            if (at + 2 > b.size()) throw NeedMore{at + 2};
            absent = info.indefinite && b[at] == 0 && b[at + 1] == 0;
        }
        if (!absent) {
            Header h;
            if (!ReadHeader(b.subspan(at), h)) throw NeedMore{at + 3};
            // A primitive content is a single run of chunkLeft_ octets with no frame; a
            // constructed one opens the first frame on chunks_.
            if (h.tag == 0x80)
                chunkLeft_ = h.length;
            else if (h.tag == 0xA0)
                chunks_.push_back({h.indefinite, at + h.size + h.length});
            else
                Bad();
            at += h.size;
        }
        // Absent content and a primitive one of length 0 are complete at once, so what follows
        // goes to the trailer.
        contentDone_ = chunks_.empty() && chunkLeft_ == 0;
    } catch (const NeedMore& more) {
        needed_ = more.atLeast;
        chunks_.clear();
        chunkLeft_ = 0;
        return;
    }
    head_ = std::move(head);
    outer_ = std::move(frames);
    headReady_ = true;
    // Must be set before FeedContent runs, which compares it with the absolute ends of the frames.
    offset_ = at;
    // Bytes gathered beyond the head already belong to the content or the trailer. They are copied
    // out so that the swap can release the head's buffer.
    Bytes rest(headBytes_.begin() + static_cast<std::ptrdiff_t>(at), headBytes_.end());
    Bytes().swap(headBytes_);
    FeedContent(rest.data(), rest.size());
}

// Each pass of the loop takes one step: collect trailer, pass on ciphertext, close a frame or read
// a header. It returns when the input is used up, leaving its place in the members for the next
// call.
void Decoder::FeedContent(const uint8_t* data, std::size_t size)
{
    for (;;) {
        if (contentDone_) {
            if (trailer_.size() + size > kTrailerLimit) Bad(CRYPT_E_ASN1_LARGE);
            trailer_.insert(trailer_.end(), data, data + size);
            offset_ += size;
            return;
        }
        if (chunkLeft_ > 0) {
            const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(chunkLeft_, size));
            if (n == 0) return;
            Cipher(data, n);
            data += n;
            size -= n;
            offset_ += n;
            chunkLeft_ -= n;
            if (chunkLeft_ == 0 && chunks_.empty()) contentDone_ = true;
            continue;
        }
        if (chunks_.empty()) { // a primitive content of no bytes
            contentDone_ = true;
            continue;
        }
        // Several frames can end at the same offset, so each pass closes one. This comes before
        // the test for empty input, since otherwise a frame ending with the last byte of a piece
        // would stay open and a final Update would fail.
        if (!chunks_.back().indefinite && offset_ >= chunks_.back().end) {
            if (offset_ > chunks_.back().end) Bad();
            chunks_.pop_back();
            if (chunks_.empty()) contentDone_ = true;
            continue;
        }
        if (size == 0) return;
        const std::size_t before = pendingHeader_.size();
        // Ten bytes cover the longest header, which is 9, even when it is split over calls.
        const std::size_t add = std::min<std::size_t>(size, 10 - before);
        pendingHeader_.insert(pendingHeader_.end(), data, data + add);
        Header h;
        // ReadHeader would accept 00 00 as an element with tag 0 and length 0, so the end mark is
        // looked for first.
        const bool endMark = pendingHeader_.size() >= 2 && pendingHeader_[0] == 0 && pendingHeader_[1] == 0;
        if (!endMark && !ReadHeader(pendingHeader_, h)) {
            data += add;
            size -= add;
            continue;
        }
        const std::size_t used = endMark ? 2 : h.size;
        pendingHeader_.clear();
        // Only the bytes the header used from this piece are consumed. With 04 pending and 82 01
        // 00 arriving, the header takes 4 bytes, of which 3 come from `data`.
        data += used - before;
        size -= used - before;
        const uint64_t start = offset_;
        offset_ += used;
        if (!chunks_.back().indefinite && offset_ > chunks_.back().end) Bad();
        if (endMark) {
            if (!chunks_.back().indefinite) Bad();
            chunks_.pop_back();
            if (chunks_.empty()) contentDone_ = true;
        } else if (h.tag == der::kOctetString) {
            // Checked before any of the string is passed on, so a string that overruns its
            // definite parent is refused up front.
            if (!chunks_.back().indefinite && offset_ + h.length > chunks_.back().end) Bad();
            chunkLeft_ = h.length;
        } else if (h.tag == (der::kOctetString | 0x20)) {
            if (chunks_.size() >= kMaxDepth) Bad();
            // offset_ has already moved past the header, so the end is counted from `start`.
            chunks_.push_back({h.indefinite, start + h.size + h.length});
        } else {
            Bad();
        }
    }
}

void Decoder::Cipher(const uint8_t* data, std::size_t size)
{
    // No key yet: the ciphertext is kept in order, and Decrypt runs it through here again.
    if (cipher_ == nullptr) {
        pendingCipher_.insert(pendingCipher_.end(), data, data + size);
        return;
    }
    while (size > 0) {
        // Slicing keeps the length within the int that OpenSSL takes and bounds the output buffer.
        const std::size_t n = std::min(size, kSlice);
        out_.resize(n + EVP_MAX_BLOCK_LENGTH);
        int produced = 0;
        if (EVP_DecryptUpdate(cipher_, out_.data(), &produced, data, static_cast<int>(n)) != 1)
            Bad(static_cast<DWORD>(NTE_BAD_DATA));
        // Nothing may come out, as the cipher can hold back a block until it sees more. out_ is
        // reused for the next slice, so the sink must be done with the bytes when it returns.
        if (produced > 0) sink_(out_.data(), static_cast<std::size_t>(produced), false);
        data += n;
        size -= n;
    }
}

void Decoder::FinishIfDone()
{
    // Needs both the end of the message and a cipher, whichever comes last, and runs to its end
    // only once.
    if (finished_ || !final_ || cipher_ == nullptr) return;
    out_.resize(EVP_MAX_BLOCK_LENGTH);
    int produced = 0;
    const bool padded = EVP_DecryptFinal_ex(cipher_, out_.data(), &produced) == 1;
    ERR_clear_error();
    if (!padded) Bad(static_cast<DWORD>(NTE_BAD_DATA));
    finished_ = true;
    // Called even when no bytes are left, because the true flag is what tells the sink that the
    // plaintext is complete.
    sink_(out_.data(), static_cast<std::size_t>(produced), true);
}

void Decoder::CheckTrailer() const
{
    std::span<const uint8_t> t = trailer_;
    // The offset at which the content ended. With offset_ at 1000 and 8 trailer bytes it is 992;
    // four end marks then bring `i` to 8, the whole trailer.
    uint64_t at = offset_ - trailer_.size();
    std::size_t i = 0;
    auto close = [&](const Frame& f) {
        if (f.indefinite) {
            if (t.size() < i + 2) Bad(CRYPT_E_STREAM_INSUFFICIENT_DATA);
            if (t[i] != 0 || t[i + 1] != 0) Bad();
            i += 2;
            at += 2;
        } else if (at != f.end) {
            Bad(at < f.end ? CRYPT_E_STREAM_INSUFFICIENT_DATA : CRYPT_E_ASN1_BADTAG);
        }
    };
    // Frames close from the inside out. An indefinite one needs its end mark here, a definite one
    // must end at exactly this offset.
    close(outer_[3]);
    if (i < t.size() && t[i] == 0xA1) { // unprotected attributes
        const auto size = ElementSize(t.subspan(i));
        if (!size) Bad(CRYPT_E_STREAM_INSUFFICIENT_DATA);
        i += *size;
        at += *size;
    }
    close(outer_[2]);
    close(outer_[1]);
    close(outer_[0]);
    // No bytes may follow the outermost element.
    if (i != t.size()) Bad();
}

void Decoder::Decrypt(EVP_PKEY* key, std::size_t index)
{
    if (cipher_ != nullptr) Bad(CRYPT_E_ALREADY_DECRYPTED);
    if (!headReady_) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
    if (index >= head_.recipients.size()) Bad(CRYPT_E_INVALID_INDEX);
    const Recipient& r = head_.recipients[index];
    if (!r.keyTransport) Bad(CRYPT_E_UNKNOWN_ALGO);
    Bytes contentKey = DecryptKey(key, r);
    EVP_CIPHER* cipher = FetchCipher(head_.algorithm);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    const unsigned char* p = head_.algorithmParameters.data();
    ASN1_TYPE* parameters =
        head_.algorithmParameters.empty()
            ? nullptr
            : d2i_ASN1_TYPE(nullptr, &p, static_cast<long>(head_.algorithmParameters.size()));
    // The cipher is set first without a key, so that its parameters, such as the IV, can be read
    // from the message before the key goes in.
    bool ok = ctx != nullptr && EVP_DecryptInit_ex(ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
              (parameters == nullptr || EVP_CIPHER_asn1_to_param(ctx, parameters) > 0);
    // Ciphers with a variable key length take the length of the key received; one with a fixed
    // length refuses a mismatch, which ends in NTE_BAD_KEY_STATE.
    if (ok && static_cast<std::size_t>(EVP_CIPHER_CTX_get_key_length(ctx)) != contentKey.size())
        ok = EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(contentKey.size())) == 1;
    // A null cipher keeps the one already set along with its parameters and adds only the key.
    ok = ok && EVP_DecryptInit_ex(ctx, nullptr, nullptr, contentKey.data(), nullptr) == 1;
    OPENSSL_cleanse(contentKey.data(), contentKey.size());
    ASN1_TYPE_free(parameters);
    EVP_CIPHER_free(cipher);
    ERR_clear_error();
    if (!ok) {
        EVP_CIPHER_CTX_free(ctx);
        Bad(static_cast<DWORD>(NTE_BAD_KEY_STATE));
    }
    // Set before the waiting ciphertext is replayed, since Cipher would otherwise queue it again.
    // It also makes a second Decrypt fail with CRYPT_E_ALREADY_DECRYPTED.
    cipher_ = ctx;
    recipientIndex_ = index;
    Bytes pending;
    pending.swap(pendingCipher_);
    Cipher(pending.data(), pending.size());
    OPENSSL_cleanse(pending.data(), pending.size());
    // Completes the output here if the final Update came before the key.
    FinishIfDone();
}

} // namespace kz::cng::envelope
