// The low-level message functions: a message handle encodes an enveloped message, or decodes any message.
// Enveloped messages are decoded as they arrive (see Envelope.h); the other types are gathered and decoded
// by the engine's CMS when the final piece is in.

#include "CertKeys.h"
#include "Der.h"
#include "Envelope.h"
#include "Handles.h"
#include "LastError.h"
#include "LibraryContext.h"
#include "MessageFailure.h"
#include "MessageParams.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace kz::cng {
namespace {

using envelope::Bytes;
using envelope::Failure;

// Being noreturn, it can end a branch of a function that returns a value, as in the default case
// of EnvelopeParam.
[[noreturn]] void Bad(DWORD code)
{
    throw Failure{code};
}

struct CmsFree
{
    void operator()(CMS_ContentInfo* c) const { CMS_ContentInfo_free(c); }
};

struct PkeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// One object serves both directions, and `encoding` tells which half of the fields is in use. A
// decoded message begins in `start` and then moves to either `decoder` or `cms`, never both. The
// exported functions that look a message up by its handle touch these fields under `mutex`.
class MessageObject final : public Object
{
public:
    static constexpr ObjectKind kKind = ObjectKind::Message;
    MessageObject() : Object(kKind) {}

    /// Recursive: the caller's stream routine runs under it and may read parameters of the same message.
    std::recursive_mutex mutex;
    bool encoding = false;
    bool failed = false; ///< a failed update leaves the message unusable
    // Set when the final piece is taken; any later update is refused.
    bool final = false;
    DWORD type = 0;         ///< 0 until known
    DWORD expectedType = 0; ///< the type the caller opened for; 0 for any
    std::optional<CMSG_STREAM_INFO> stream;

    // Encoding.
    std::vector<envelope::EncodeRecipient> recipients;
    // Owns the keys that the entries of `recipients` point to, so it must live as long as they are
    // used.
    std::vector<Pkey> recipientKeys;
    std::string algorithm;
    Bytes content; ///< gathered content while encoding; the plaintext of a decoded envelope
    Bytes encoded;

    // Decoding.
    Bytes start;                                   ///< the first bytes, until the type is known
    std::unique_ptr<envelope::Decoder> decoder;    ///< enveloped messages
    // Filled by NamedRecipients on first need, once the head of the envelope has been read.
    std::vector<std::size_t> recipientIndexes;     ///< recipients by issuer and serial number, in order
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms; ///< other types, after the final piece
};

using Message = std::shared_ptr<MessageObject>;

// The returned shared pointer keeps the message alive for the whole call, even if its handle is
// closed meanwhile.
Message Find(HCRYPTMSG handle)
{
    Message m = LookUp<MessageObject>(handle);
    if (m == nullptr) Bad(ERROR_INVALID_HANDLE);
    return m;
}

/// Hands `data` to the caller's stream routine; its FALSE stops the message.
void Emit(const MessageObject& m, const uint8_t* data, std::size_t size, bool final)
{
    // Callers must have checked that `stream` is set. A stream record without a routine is
    // accepted and its output dropped.
    const CMSG_STREAM_INFO& s = *m.stream;
    if (s.pfnStreamOutput == nullptr) return;
    // Cleared first, so that an older error is not taken for the routine's own. If the routine
    // fails without setting one, CRYPT_E_MSG_ERROR is reported.
    kz::SetLastError(0);
    if (!s.pfnStreamOutput(s.pvArg, const_cast<uint8_t*>(data), static_cast<DWORD>(size), final ? 1 : 0)) {
        const DWORD error = kz::GetLastError();
        Bad(error != 0 ? error : CRYPT_E_MSG_ERROR);
    }
}

// ---- encoding

/// An RSA public key from the bits of a subject public key.
Pkey RsaPublicKey(const CRYPT_BIT_BLOB& bits)
{
    // The caller gives only the key bits, while the engine's parser wants a complete
    // SubjectPublicKeyInfo. So one is built around them: a sequence of the algorithm (the
    // rsaEncryption OID and a NULL) and a bit string. That OID is used for OAEP recipients too;
    // their own algorithm is kept apart in AddRecipient.
    if (bits.pbData == nullptr || bits.cbData == 0) Bad(static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    Bytes algorithm = der::EncodeOid("1.2.840.113549.1.1.1");
    algorithm.insert(algorithm.end(), {der::kNull, 0});
    // The content of a DER bit string begins with the number of unused bits, here 0.
    Bytes key{0};
    key.insert(key.end(), bits.pbData, bits.pbData + bits.cbData);
    Bytes info = der::Wrap(der::kSequence, algorithm);
    const Bytes bitString = der::Wrap(der::kBitString, key);
    info.insert(info.end(), bitString.begin(), bitString.end());
    info = der::Wrap(der::kSequence, info);
    const unsigned char* p = info.data();
    Pkey pkey(d2i_PUBKEY_ex(nullptr, &p, static_cast<long>(info.size()), LibraryContext::Instance().OpenSsl(),
                            nullptr));
    // Cleared before the result is tested, so a failed parse leaves nothing in the thread's error
    // queue.
    ERR_clear_error();
    if (!pkey) Bad(CRYPT_E_UNKNOWN_ALGO);
    return pkey;
}

// CryptoAPI keeps integers with the least significant byte first and DER the other way round: 01
// 02 03 becomes 03 02 01.
Bytes BigEndian(const CRYPT_INTEGER_BLOB& serial)
{
    Bytes out(serial.pbData, serial.pbData + serial.cbData);
    std::reverse(out.begin(), out.end());
    return out;
}

// Either `info` or `id` must be given: `id` is read, without a null check, when `info` is null.
// The recipient is named by issuer and serial number or by key identifier.
void AddRecipient(MessageObject& m, Pkey key, std::string keyAlgorithm, const CERT_ID* id,
                  const CERT_INFO* info)
{
    // RSA key transport with PKCS #1 v1.5 (rsaEncryption) or OAEP; a subject public key names the former.
    if (keyAlgorithm != "1.2.840.113549.1.1.1" && keyAlgorithm != "1.2.840.113549.1.1.7")
        Bad(CRYPT_E_UNKNOWN_ALGO);
    envelope::EncodeRecipient r;
    // A borrowed pointer. Ownership moves to `recipientKeys` at the end, and moving the smart
    // pointer does not move the key, so the address stays good.
    r.publicKey = key.get();
    r.keyAlgorithm = std::move(keyAlgorithm);
    if (info != nullptr) {
        r.issuer.assign(info->Issuer.pbData, info->Issuer.pbData + info->Issuer.cbData);
        r.serial = BigEndian(info->SerialNumber);
    } else if (id->dwIdChoice == CERT_ID_ISSUER_SERIAL_NUMBER) {
        const CERT_ISSUER_SERIAL_NUMBER& is = id->IssuerSerialNumber;
        r.issuer.assign(is.Issuer.pbData, is.Issuer.pbData + is.Issuer.cbData);
        r.serial = BigEndian(is.SerialNumber);
    } else if (id->dwIdChoice == CERT_ID_KEY_IDENTIFIER) {
        r.byIssuer = false;
        r.keyId.assign(id->KeyId.pbData, id->KeyId.pbData + id->KeyId.cbData);
    } else {
        Bad(static_cast<DWORD>(E_INVALIDARG));
    }
    // Applies to both ways of naming by issuer; a key identifier skips it because it clears
    // `byIssuer`.
    if (r.byIssuer && r.issuer.empty()) Bad(static_cast<DWORD>(E_INVALIDARG));
    m.recipients.push_back(std::move(r));
    m.recipientKeys.push_back(std::move(key));
}

/// Copies what an enveloped message is made of: the caller may free its records once the handle is open.
void TakeEnvelopeInfo(MessageObject& m, const void* pvInfo)
{
    const auto* info = static_cast<const CMSG_ENVELOPED_ENCODE_INFO*>(pvInfo);
    if (info == nullptr || info->ContentEncryptionAlgorithm.pszObjId == nullptr)
        Bad(static_cast<DWORD>(E_INVALIDARG));
    m.algorithm = info->ContentEncryptionAlgorithm.pszObjId;
    // A caller may pass a shorter record that ends before rgCmsRecipients. The size is tested
    // first, so that the member is read only when the record reaches past it. Without it the older
    // array of certificate information is used.
    const bool cms = info->cbSize >= offsetof(CMSG_ENVELOPED_ENCODE_INFO, cCertEncoded) &&
                     info->rgCmsRecipients != nullptr;
    for (DWORD i = 0; i < info->cRecipients; ++i) {
        if (cms) {
            const CMSG_RECIPIENT_ENCODE_INFO& e = info->rgCmsRecipients[i];
            // Key transport is the one recipient kind supported; a single other entry fails the
            // whole call.
            if (e.dwRecipientChoice != CMSG_KEY_TRANS_RECIPIENT || e.pKeyTrans == nullptr)
                Bad(CRYPT_E_UNKNOWN_ALGO);
            const CMSG_KEY_TRANS_RECIPIENT_ENCODE_INFO& k = *e.pKeyTrans;
            if (k.KeyEncryptionAlgorithm.pszObjId == nullptr) Bad(static_cast<DWORD>(E_INVALIDARG));
            AddRecipient(m, RsaPublicKey(k.RecipientPublicKey), k.KeyEncryptionAlgorithm.pszObjId,
                         &k.RecipientId, nullptr);
        } else {
            const CERT_INFO* c = info->rgpRecipients != nullptr ? info->rgpRecipients[i] : nullptr;
            if (c == nullptr) Bad(static_cast<DWORD>(E_INVALIDARG));
            const char* oid = c->SubjectPublicKeyInfo.Algorithm.pszObjId;
            // A certificate record without an algorithm identifier is taken as plain
            // rsaEncryption.
            AddRecipient(m, RsaPublicKey(c->SubjectPublicKeyInfo.PublicKey),
                         oid != nullptr ? oid : "1.2.840.113549.1.1.1", nullptr, c);
        }
    }
    // An envelope without recipients could be opened by nobody, so it is refused.
    if (m.recipients.empty()) Bad(static_cast<DWORD>(E_INVALIDARG));
}

// Nothing is encoded until the final piece, so a stream routine gets the whole message in one call
// rather than as the content arrives.
void UpdateEncode(MessageObject& m, const uint8_t* data, DWORD size, bool final)
{
    if (m.final) Bad(CRYPT_E_MSG_ERROR);
    m.content.insert(m.content.end(), data, data + size);
    if (!final) return;
    m.final = true;
    m.encoded = envelope::Encode(m.recipients, m.algorithm, m.content);
    // The gathered plain text is wiped once it is encoded; the swap then gives its memory back,
    // which clear() alone would not do.
    OPENSSL_cleanse(m.content.data(), m.content.size());
    Bytes().swap(m.content);
    if (m.stream) Emit(m, m.encoded.data(), m.encoded.size(), true);
}

// ---- decoding

void StartEnvelope(MessageObject& m)
{
    m.type = CMSG_ENVELOPED;
    // A plain pointer is enough, because the decoder holding this callback belongs to the message.
    // A shared pointer here would make a cycle and keep the message alive for ever.
    MessageObject* self = &m;
    m.decoder =
        std::make_unique<envelope::Decoder>([self](const uint8_t* data, std::size_t size, bool final) {
            // With a stream the plain text goes straight out and `content` stays empty; otherwise
            // it is gathered for CMSG_CONTENT_PARAM.
            if (self->stream)
                Emit(*self, data, size, final);
            else
                self->content.insert(self->content.end(), data, data + size);
        });
}

DWORD TypeOfNid(int nid)
{
    switch (nid) {
    case NID_pkcs7_data:
        return CMSG_DATA;
    case NID_pkcs7_signed:
        return CMSG_SIGNED;
    case NID_pkcs7_enveloped:
        return CMSG_ENVELOPED;
    case NID_pkcs7_signedAndEnveloped:
        return CMSG_SIGNED_AND_ENVELOPED;
    case NID_pkcs7_digest:
        return CMSG_HASHED;
    case NID_pkcs7_encrypted:
        return CMSG_ENCRYPTED;
    default:
        // The same value that marks a type not known yet; DecodeWhole turns it into
        // CRYPT_E_INVALID_MSG_TYPE.
        return 0;
    }
}

/// Decodes a gathered message of a type other than enveloped.
void DecodeWhole(MessageObject& m)
{
    const unsigned char* p = m.start.data();
    m.cms.reset(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(m.start.size())));
    ERR_clear_error();
    // The parser moves `p` past what it read, so this also refuses bytes left over after the
    // message.
    if (!m.cms || p != m.start.data() + m.start.size()) Bad(CRYPT_E_ASN1_BADTAG);
    m.type = TypeOfNid(OBJ_obj2nid(CMS_get0_type(m.cms.get())));
    if (m.type == 0) Bad(CRYPT_E_INVALID_MSG_TYPE);
    Bytes().swap(m.start);
    // With a stream, the inner content is delivered in a single call marked final.
    if (m.stream) {
        const Bytes inner = params::InnerContent(m.cms.get());
        Emit(m, inner.data(), inner.size(), true);
    }
}

void UpdateDecode(MessageObject& m, const uint8_t* data, DWORD size, bool final)
{
    if (m.final) Bad(CRYPT_E_MSG_ERROR);
    // Once the message is known to be an envelope, its pieces go directly to the decoder and
    // `start` is no longer used.
    if (m.decoder) {
        m.final = final;
        m.decoder->Update(data, size, final);
        return;
    }
    m.start.insert(m.start.end(), data, data + size);
    // There are three answers: an envelope, another type, or no value while the bytes are too few
    // to tell. The last is an error only when no more will come.
    std::optional<bool> enveloped = envelope::IsEnvelope(m.start);
    if (!enveloped && final) Bad(CRYPT_E_STREAM_INSUFFICIENT_DATA);
    // Set before the decoder runs, because the stream routine may ask for parameters from inside
    // that call.
    m.final = final;
    if (enveloped == true) {
        StartEnvelope(m);
        Bytes gathered;
        // The bytes held back so far become the decoder's first input, so nothing that came before
        // the type was known is lost.
        gathered.swap(m.start);
        m.decoder->Update(gathered.data(), gathered.size(), final);
        return;
    }
    // Other types just keep gathering until the final piece.
    if (final) DecodeWhole(m);
}

const envelope::Head& ReadyHead(const MessageObject& m)
{
    const envelope::Head* head = m.decoder ? m.decoder->HeadIfReady() : nullptr;
    if (head == nullptr) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
    return *head;
}

/// The recipients that certificate information can name (by issuer and serial number), in order.
const std::vector<std::size_t>& NamedRecipients(MessageObject& m)
{
    // Callers' indexes count these recipients alone. If a message has an issuer recipient, a key
    // identifier recipient and another issuer recipient, the list is {0, 2}, and the caller's
    // index 1 means the message's recipient 2.
    const envelope::Head& head = ReadyHead(m);
    if (m.recipientIndexes.empty()) {
        for (std::size_t i = 0; i < head.recipients.size(); ++i)
            if (head.recipients[i].keyTransport && head.recipients[i].byIssuer)
                m.recipientIndexes.push_back(i);
    }
    return m.recipientIndexes;
}

void Decrypt(MessageObject& m, const void* pvPara)
{
    const auto* para = static_cast<const CMSG_CTRL_DECRYPT_PARA*>(pvPara);
    if (para == nullptr || para->cbSize < sizeof(CMSG_CTRL_DECRYPT_PARA))
        Bad(static_cast<DWORD>(E_INVALIDARG));
    // Without a decoder, type 0 means that more data may still show an envelope; any other type
    // can never be decrypted here.
    if (!m.decoder) Bad(m.type == 0 ? CRYPT_E_STREAM_MSG_NOT_READY : CRYPT_E_INVALID_MSG_TYPE);
    const auto& named = NamedRecipients(m);
    if (para->dwRecipientIndex >= named.size()) Bad(CRYPT_E_INVALID_INDEX);
    std::optional<HeldKey> key = HeldKey::Of(para->hCryptProvOrNCryptKey, para->dwKeySpec);
    if (!key) Bad(static_cast<DWORD>(NTE_BAD_KEYSET));
    // The caller's index is translated into the message's own numbering before it reaches the
    // decoder.
    m.decoder->Decrypt(key->Engine(), named[para->dwRecipientIndex]);
}

// ---- parameters

Bytes Dword(DWORD value)
{
    // Copied in the machine's own byte order, as the caller reads the result as a DWORD.
    Bytes out(sizeof value);
    std::memcpy(out.data(), &value, sizeof value);
    return out;
}

// Needs a decoder, which Param checks before calling. Several cases use it directly.
params::Flat EnvelopeParam(MessageObject& m, DWORD param, DWORD index)
{
    switch (param) {
    case CMSG_ENVELOPE_ALGORITHM_PARAM: {
        const envelope::Head& head = ReadyHead(m);
        return params::Algorithm(head.algorithm, head.algorithmParameters);
    }
    case CMSG_RECIPIENT_COUNT_PARAM:
        return params::Raw(Dword(static_cast<DWORD>(NamedRecipients(m).size())));
    case CMSG_RECIPIENT_INFO_PARAM: {
        const auto& named = NamedRecipients(m);
        if (index >= named.size()) Bad(CRYPT_E_INVALID_INDEX);
        const envelope::Recipient& r = ReadyHead(m).recipients[named[index]];
        return params::IssuerSerial(r.issuer, r.serial);
    }
    case CMSG_RECIPIENT_INDEX_PARAM: {
        if (!m.decoder->Decrypted()) Bad(CRYPT_E_NOT_DECRYPTED);
        const auto& named = NamedRecipients(m);
        // The reverse of the translation in Decrypt: with the list {0, 2}, the decoder's recipient
        // 2 is reported as 1.
        const auto at = std::find(named.begin(), named.end(), m.decoder->RecipientIndex());
        return params::Raw(Dword(static_cast<DWORD>(at - named.begin())));
    }
    case CMSG_INNER_CONTENT_TYPE_PARAM:
        return params::Text(ReadyHead(m).contentType);
    case CMSG_CONTENT_PARAM:
        if (!m.decoder->Decrypted()) Bad(CRYPT_E_NOT_DECRYPTED);
        // The key may be given before the last piece arrives, so being decrypted does not yet mean
        // that the content is complete.
        if (!m.final) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
        return params::Raw(m.content);
    default:
        Bad(CRYPT_E_INVALID_MSG_TYPE);
    }
}

// The type is answered for both directions. An encoder otherwise gives out just its finished
// message, and a decoder's questions go to the envelope or to the engine's CMS, whichever the data
// turned out to be.
params::Flat Param(MessageObject& m, DWORD param, DWORD index)
{
    if (param == CMSG_TYPE_PARAM) {
        if (m.type == 0) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
        return params::Raw(Dword(m.type));
    }
    if (m.encoding) {
        if (param != CMSG_CONTENT_PARAM) Bad(CRYPT_E_INVALID_MSG_TYPE);
        if (!m.final) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
        return params::Raw(m.encoded);
    }
    if (m.decoder) return EnvelopeParam(m, param, index);
    if (!m.cms) Bad(CRYPT_E_STREAM_MSG_NOT_READY);
    return params::OfCms(m.cms.get(), param, index);
}

} // namespace

extern "C" {

HCRYPTMSG KZ_WINAPI CryptMsgOpenToEncode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                         const void* pvMsgEncodeInfo, LPSTR pszInnerContentObjID,
                                         CMSG_STREAM_INFO* pStreamInfo)
{
    (void)dwFlags; // the detached flag means nothing for an enveloped message
    (void)pszInnerContentObjID;
    return Guarded<HCRYPTMSG>(nullptr, [&] {
        if ((dwMsgEncodingType & PKCS_7_ASN_ENCODING) == 0) Bad(static_cast<DWORD>(E_INVALIDARG));
        if (dwMsgType != CMSG_ENVELOPED) Bad(CRYPT_E_INVALID_MSG_TYPE);
        auto m = std::make_shared<MessageObject>();
        m->encoding = true;
        m->type = dwMsgType;
        TakeEnvelopeInfo(*m, pvMsgEncodeInfo);
        // The cipher is fetched only as a test and freed at once.
        EVP_CIPHER_free(envelope::FetchCipher(m->algorithm)); // an unknown algorithm fails here
        // The record is copied, so the caller need not keep it; what its pvArg points to must stay
        // valid while output can still come.
        if (pStreamInfo != nullptr) m->stream = *pStreamInfo;
        return RegisterHandle(std::move(m));
    });
}

HCRYPTMSG KZ_WINAPI CryptMsgOpenToDecode(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                         HCRYPTPROV hCryptProv, CERT_INFO* pRecipientInfo,
                                         CMSG_STREAM_INFO* pStreamInfo)
{
    (void)dwFlags;
    (void)hCryptProv;
    (void)pRecipientInfo;
    return Guarded<HCRYPTMSG>(nullptr, [&] {
        if ((dwMsgEncodingType & PKCS_7_ASN_ENCODING) == 0) Bad(static_cast<DWORD>(E_INVALIDARG));
        if (dwMsgType > CMSG_ENCRYPTED) Bad(CRYPT_E_INVALID_MSG_TYPE);
        auto m = std::make_shared<MessageObject>();
        if (pStreamInfo != nullptr) m->stream = *pStreamInfo;
        // Kept for CryptMsgUpdate to compare, since the real type is known only from the data. A
        // value of 0 accepts any type.
        m->expectedType = dwMsgType;
        return RegisterHandle(std::move(m));
    });
}

BOOL KZ_WINAPI CryptMsgUpdate(HCRYPTMSG hCryptMsg, const uint8_t* pbData, DWORD cbData, BOOL fFinal)
{
    return Guarded<BOOL>(0, [&] {
        Message m = Find(hCryptMsg);
        if (pbData == nullptr && cbData != 0) Bad(static_cast<DWORD>(E_INVALIDARG));
        // Taken after `m` is in hand and released before it, so the mutex cannot vanish while it
        // is locked.
        std::lock_guard lock(m->mutex);
        if (m->failed) Bad(CRYPT_E_MSG_ERROR);
        try {
            if (m->encoding)
                UpdateEncode(*m, pbData, cbData, fFinal != 0);
            else
                UpdateDecode(*m, pbData, cbData, fFinal != 0);
            // A type of 0 is still undecided and passes; the comparison is made again on the next
            // update.
            if (m->expectedType != 0 && m->type != 0 && m->type != m->expectedType)
                Bad(CRYPT_E_UNEXPECTED_MSG_TYPE);
        } catch (...) {
            // Part of the piece may already have been consumed, so the update cannot be repeated.
            // Whatever was thrown goes on to Guarded, which sets the last error.
            m->failed = true;
            throw;
        }
        return BOOL{1};
    });
}

BOOL KZ_WINAPI CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData,
                                DWORD* pcbData)
{
    return Guarded<BOOL>(0, [&] {
        if (pcbData == nullptr) Bad(static_cast<DWORD>(E_INVALIDARG));
        Message m = Find(hCryptMsg);
        std::lock_guard lock(m->mutex);
        const params::Flat value = Param(*m, dwParamType, dwIndex);
        // The caller's size is saved before the needed one replaces it. For a four-byte value and
        // a buffer of two, the caller gets 4 back along with ERROR_MORE_DATA. A null buffer just
        // asks for the size.
        const DWORD given = *pcbData;
        *pcbData = static_cast<DWORD>(value.Size());
        if (pvData == nullptr) return BOOL{1};
        if (given < value.Size()) Bad(ERROR_MORE_DATA);
        value.CopyTo(static_cast<uint8_t*>(pvData));
        return BOOL{1};
    });
}

BOOL KZ_WINAPI CryptMsgControl(HCRYPTMSG hCryptMsg, DWORD dwFlags, DWORD dwCtrlType, const void* pvCtrlPara)
{
    (void)dwFlags;
    return Guarded<BOOL>(0, [&] {
        Message m = Find(hCryptMsg);
        std::lock_guard lock(m->mutex);
        // Decryption is the one control supported, and it makes sense only for a message being
        // decoded.
        if (m->encoding || dwCtrlType != CMSG_CTRL_DECRYPT) Bad(CRYPT_E_CONTROL_TYPE);
        if (m->failed) Bad(CRYPT_E_MSG_ERROR);
        try {
            Decrypt(*m, pvCtrlPara);
        } catch (const Failure& f) {
            // A wrong key leaves the message as it was, so that another recipient's key can be tried;
            // a failure of the content itself (its padding, the caller's routine) ends it.
            if (m->decoder && m->decoder->Decrypted()) m->failed = true;
            throw;
        }
        return BOOL{1};
    });
}

BOOL KZ_WINAPI CryptMsgClose(HCRYPTMSG hCryptMsg)
{
    // Closing a null handle counts as success and leaves the last error alone.
    if (hCryptMsg == nullptr) return 1;
    if (!CloseHandle(hCryptMsg, ObjectKind::Message)) return Fail(ERROR_INVALID_HANDLE);
    return 1;
}

DWORD KZ_WINAPI CryptMsgCalculateEncodedLength(DWORD dwMsgEncodingType, DWORD dwFlags, DWORD dwMsgType,
                                               const void* pvMsgEncodeInfo, LPSTR pszInnerContentObjID,
                                               DWORD cbData)
{
    (void)dwFlags;
    (void)pszInnerContentObjID;
    return Guarded<DWORD>(0, [&] {
        if ((dwMsgEncodingType & PKCS_7_ASN_ENCODING) == 0) Bad(static_cast<DWORD>(E_INVALIDARG));
        if (dwMsgType != CMSG_ENVELOPED) Bad(CRYPT_E_INVALID_MSG_TYPE);
        // A temporary message without a handle: it reuses TakeEnvelopeInfo, so the description
        // passes the same checks as in CryptMsgOpenToEncode, and its keys are freed on return.
        MessageObject m;
        TakeEnvelopeInfo(m, pvMsgEncodeInfo);
        const std::size_t length = envelope::EncodedLength(m.recipients, m.algorithm, cbData);
        // A longer result would be cut by the cast below and look like a small valid length. The
        // function's failed value is 0.
        if (length > 0xFFFFFFFFu) Bad(CRYPT_E_ASN1_LARGE);
        return static_cast<DWORD>(length);
    });
}

} // extern "C"

} // namespace kz::cng
