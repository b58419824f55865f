// The enveloped-message stream: outside bytes fed to a decoding message in pieces whose size the first
// byte picks. Once the head is in, the parameters are read and the first recipient is decrypted with this
// target's own key, and the plaintext arrives through the stream callback (or, without one, is read whole
// at the end).
#include "Support.h"
#include "WinMsg.h"

#include <algorithm>
#include <cstddef>

namespace {

using namespace kz::cng;

NCRYPT_KEY_HANDLE Key()
{
    static const NCRYPT_KEY_HANDLE key = [] {
        kz::fuzz::PrivateHome();
        kz::fuzz::Bytes der = kz::fuzz::ReadFile(KZ_FUZZ_ENVELOPE_KEY);
        NCRYPT_PROV_HANDLE provider = 0;
        NCRYPT_KEY_HANDLE k = 0;
        NCryptOpenStorageProvider(&provider, MS_KEY_STORAGE_PROVIDER, 0);
        NCryptImportKey(provider, 0, u"PKCS8_PRIVATEKEY", nullptr, &k, der.data(),
                        static_cast<DWORD>(der.size()), 0);
        return k;
    }();
    return key;
}

BOOL KZ_WINAPI Output(const void* arg, uint8_t*, DWORD size, BOOL)
{
    *static_cast<std::size_t*>(const_cast<void*>(arg)) += size;
    return 1;
}

void ReadParam(HCRYPTMSG msg, DWORD param, DWORD index)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(msg, param, index, nullptr, &size)) return;
    kz::fuzz::Bytes value(size);
    CryptMsgGetParam(msg, param, index, value.data(), &size);
}

/// True once the head is in and the parameters could be read.
bool ReadHead(HCRYPTMSG msg)
{
    DWORD count = 0, size = sizeof count;
    if (!CryptMsgGetParam(msg, CMSG_RECIPIENT_COUNT_PARAM, 0, &count, &size)) return false;
    for (DWORD param : {CMSG_TYPE_PARAM, CMSG_ENVELOPE_ALGORITHM_PARAM, CMSG_INNER_CONTENT_TYPE_PARAM})
        ReadParam(msg, param, 0);
    for (DWORD i = 0; i < std::min<DWORD>(count, 4); ++i)
        ReadParam(msg, CMSG_RECIPIENT_INFO_PARAM, i);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2) return 0;
    const NCRYPT_KEY_HANDLE key = Key();
    const bool streamed = (data[0] & 0x80) == 0;
    const std::size_t piece = data[0] % 0x40 == 0 ? size : 1 + data[0] % 0x40;
    std::size_t produced = 0;
    CMSG_STREAM_INFO stream{CMSG_INDEFINITE_LENGTH, Output, &produced};
    HCRYPTMSG msg =
        CryptMsgOpenToDecode(X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0, (data[1] & 1) ? CMSG_ENVELOPED : 0,
                             0, nullptr, streamed ? &stream : nullptr);
    if (msg == nullptr) return 0;
    bool head = false;
    for (std::size_t at = 2; at < size; at += piece) {
        const std::size_t n = std::min(piece, size - at);
        if (!CryptMsgUpdate(msg, data + at, static_cast<DWORD>(n), at + n == size)) break;
        if (!head && ReadHead(msg)) {
            head = true;
            CMSG_CTRL_DECRYPT_PARA para{sizeof para, key, 0, 0};
            CryptMsgControl(msg, 0, CMSG_CTRL_DECRYPT, &para);
        }
    }
    if (!streamed) ReadParam(msg, CMSG_CONTENT_PARAM, 0);
    CryptMsgClose(msg);
    return 0;
}
