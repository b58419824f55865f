#include "CertRecords.h"

#include <kz/rtl/Streams.h>

#include <cstring>

namespace kz::cng {

namespace {

constexpr std::size_t kChunk = 1048576;
constexpr DWORD kIndefinite = 0xFFFFFFFF;

BOOL KZ_WINAPI WriteDecoded(const void* pvArg, Byte* pbData, DWORD cbData, BOOL)
{
    auto* dest = static_cast<TStream*>(const_cast<void*>(pvArg));
    try {
        if (cbData) dest->WriteBuffer(pbData, cbData);
        return 1;
    } catch (...) {
        return 0;
    }
}

} // namespace

bool TKzCertStore::TryDecrypt(HCRYPTMSG AMsg, Ref<IKzCertificate>& ACertificate)
{
    DWORD size = 0;
    if (!CryptMsgGetParam(AMsg, CMSG_ENVELOPE_ALGORITHM_PARAM, 0, size, false)) return false;
    DWORD count = 0;
    TKzCryptBuffer countValue = CryptMsgGetParam(AMsg, CMSG_RECIPIENT_COUNT_PARAM, 0, size, true);
    if (size != sizeof count) throw Exception(u"Invalid RecipCount buffer size!");
    std::memcpy(&count, countValue.get(), sizeof count);
    for (DWORD i = 0; i < count && !ACertificate; ++i) {
        TKzCryptBuffer info = CryptMsgGetParam(AMsg, CMSG_RECIPIENT_INFO_PARAM, i, size, true);
        PCCERT_CONTEXT found = CertGetSubjectCertificateFromStore(
            FStoreHandle, kCertMsgEncoding, reinterpret_cast<PCERT_INFO>(info.get()), false);
        if (!found) continue;
        Ref<IKzCertificate> certificate(new TKzCertificate(this, found));
        try {
            Ref<IKzNCryptKey> key = certificate->GetPrivKey(true);
            TCMSG_CTRL_DECRYPT_PARA decrypt{sizeof(TCMSG_CTRL_DECRYPT_PARA), key->GetHandle(), 0, i};
            CryptMsgControl(AMsg, 0, CMSG_CTRL_DECRYPT, &decrypt);
            ACertificate = certificate;
        } catch (const Exception&) {
        }
    }
    if (!ACertificate)
        throw Exception(u"Failed to get the Recipients Certificate needed to decrypt the message");
    return true;
}

Ref<IKzCertificate> TKzCertStore::DecryptMessage(TStream& ASource, TStream& ADest)
{
    Ref<IKzCertificate> result;
    TCMSG_STREAM_INFO stream{kIndefinite, WriteDecoded, &ADest};
    TMessageHolder message;
    message.Handle = CryptMsgOpenToDecode(kCertMsgEncoding, 0, 0, &stream);
    std::vector<Byte> chunk(kChunk);
    bool decrypted = false;
    const Int64 size = ASource.GetSize();
    for (;;) {
        const auto n = static_cast<std::size_t>(ASource.Read(chunk.data(), static_cast<Int64>(kChunk)));
        if (n == 0) break;
        const bool last = n < kChunk || ASource.GetPosition() >= size;
        CryptMsgUpdate(message.Handle, chunk.data(), static_cast<DWORD>(n), last ? 1 : 0);
        if (!decrypted) decrypted = TryDecrypt(message.Handle, result);
        if (last) break;
    }
    if (!decrypted) throw Exception(u"Failed to determine the Envelope Algorithm!");
    return result;
}

TKzBytes TKzCertStore::DecryptMessage(const TKzBytes& ASource, Ref<IKzCertificate>& ACertificate)
{
    TMemoryStream source, dest;
    source.WriteBuffer(ASource.GetBuffer(), ASource.GetSize());
    source.SetPosition(0);
    ACertificate = DecryptMessage(source, dest);
    return TKzBytes::Create(dest.GetMemory(), static_cast<std::size_t>(dest.GetSize()));
}

TKzBytes TKzCertStore::DecryptMessage(const TKzBytes& ASource)
{
    Ref<IKzCertificate> recipient;
    return DecryptMessage(ASource, recipient);
}

} // namespace kz::cng
