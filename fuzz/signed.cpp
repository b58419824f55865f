// Signed messages: the signer count, the certificates, each signer's verification with the message's own
// certificates (attached, and detached over content that the input carries), and the decoding message's
// signer and certificate parameters. The first byte picks how much of the rest is detached content.
#include "Support.h"
#include "WinCert.h"
#include "WinMsg.h"

#include <algorithm>
#include <cstddef>

using namespace kz::cng;

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// The signer and certificate counts come from the input, so this cap keeps a message that claims a
// huge number from stretching the loops.
constexpr DWORD kMostSigners = 4;

// Asks for the size first, then reads into a buffer of that size. A parameter the message does not
// have, such as an index past the last signer, ends at the first call.
void ReadParam(HCRYPTMSG msg, DWORD param, DWORD index)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, param, index, nullptr, &size)) return;
    kz::fuzz::Bytes value(size);
    CryptMsgGetParam(msg, param, index, value.data(), &size);
}

void Decode(const kz::fuzz::Bytes& message)
{
    HCRYPTMSG msg = CryptMsgOpenToDecode(kEncoding, 0, 0, 0, nullptr, nullptr);
    if (msg == nullptr) return;
    // The final 1 marks this as the last piece: the whole message goes in at once, and the
    // parameters are read only if it decodes.
    if (CryptMsgUpdate(msg, message.data(), static_cast<DWORD>(message.size()), 1)) {
        for (DWORD param : {CMSG_TYPE_PARAM, CMSG_CONTENT_PARAM, CMSG_INNER_CONTENT_TYPE_PARAM})
            ReadParam(msg, param, 0);
        DWORD count = 0, size = sizeof count;
        if (CryptMsgGetParam(msg, CMSG_SIGNER_COUNT_PARAM, 0, &count, &size))
            for (DWORD i = 0; i < std::min(count, kMostSigners) + 1; ++i) { // and one past the last
                ReadParam(msg, CMSG_SIGNER_INFO_PARAM, i);
                ReadParam(msg, CMSG_SIGNER_CERT_INFO_PARAM, i);
            }
        // CryptMsgGetParam writes the length back through size, so it is set again before the next
        // count is read.
        size = sizeof count;
        if (CryptMsgGetParam(msg, CMSG_CERT_COUNT_PARAM, 0, &count, &size))
            for (DWORD i = 0; i < std::min(count, kMostSigners) + 1; ++i)
                ReadParam(msg, CMSG_CERT_PARAM, i);
    }
    CryptMsgClose(msg);
}

void Verify(const kz::fuzz::Bytes& message, const kz::fuzz::Bytes& detached)
{
    const auto size = static_cast<DWORD>(message.size());
    const LONG signers = CryptGetMessageSignerCount(kEncoding, message.data(), size);
    if (HCERTSTORE certs = CryptGetMessageCertificates(kEncoding, 0, 0, message.data(), size)) {
        for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(certs, nullptr); c != nullptr;
             c = CertEnumCertificatesInStore(certs, c)) {
        }
        CertCloseStore(certs, 0);
    }
    CRYPT_VERIFY_MESSAGE_PARA para{sizeof para, kEncoding, 0, nullptr, nullptr};
    // A failed count is negative and is raised to 0 before the cast, since -1 as a DWORD would
    // look like a huge count. Index 0 is therefore tried even when no signer was counted.
    for (DWORD i = 0; i < std::min<DWORD>(static_cast<DWORD>(std::max<LONG>(signers, 0)), kMostSigners) + 1;
         ++i) {
        PCCERT_CONTEXT signer = nullptr;
        DWORD contentSize = 0;
        // The first call passes no buffer and learns the content size and the signer, whose
        // context must be freed. The second fetches the content and passes null for the signer, so
        // it leaves no context behind.
        if (CryptVerifyMessageSignature(&para, i, message.data(), size, nullptr, &contentSize, &signer)) {
            CertFreeCertificateContext(signer);
            kz::fuzz::Bytes content(contentSize);
            CryptVerifyMessageSignature(&para, i, message.data(), size, content.data(), &contentSize,
                                        nullptr);
        }
        // The detached call takes parallel arrays of pointers and lengths; here the content is a
        // single piece.
        const uint8_t* pieces[] = {detached.data()};
        DWORD sizes[] = {static_cast<DWORD>(detached.size())};
        if (CryptVerifyDetachedMessageSignature(&para, i, message.data(), size, 1, pieces, sizes, &signer))
            CertFreeCertificateContext(signer);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    kz::fuzz::PrivateHome();
    // Capped so that the split stays inside the input. With 10 bytes, a first byte of 3 gives 3
    // detached bytes and a message of 6; a first byte of 200 gives 9 and an empty message.
    const std::size_t split = std::min<std::size_t>(data[0], size - 1);
    const kz::fuzz::Bytes detached(data + 1, data + 1 + split), message(data + 1 + split, data + size);
    Verify(message, detached);
    Decode(message);
    return 0;
}
