// Decoded PKCS #7 messages: their type and their recipients.
#include "../uKzCNG.h"
#include "../uKzWinCrypt.h"

namespace kz {

namespace {

// Fits only parameters that are a single DWORD, such as the message type and the recipient count.
DWORD MessageValue(const Ref<IKzCryptMsg>& message, DWORD paramType)
{
    DWORD value = 0;
    CryptMsgGetParam(message->GetCryptMsg(), paramType, 0, &value, sizeof value);
    return value;
}

} // namespace

TKzCryptMessageHandle::TKzCryptMessageHandle(const TKzBytes& ASource)
{
    FCRYPTMSG = CryptMsgOpenToDecode(kCertMsgEncoding, 0, 0, nullptr);
    try {
        // The last argument marks this as the final piece: the whole message is fed in one call.
        CryptMsgUpdate(FCRYPTMSG, ASource.GetBuffer(), static_cast<DWORD>(ASource.GetSize()), 1);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the handle has to
        // be closed here before the error goes on.
        CryptMsgClose(FCRYPTMSG);
        throw;
    }
}

TKzCryptMessageHandle::~TKzCryptMessageHandle()
{
    try {
        if (FCRYPTMSG) CryptMsgClose(FCRYPTMSG);
    } catch (const std::exception&) {
        // A destructor does not raise; the handle is gone either way.
    }
}

// The handle sits behind a counted reference, so copies of a message share one handle.
TKzCryptMessage::TKzCryptMessage(const TKzBytes& ASource) : FCRYPTMSG(MakeRef<TKzCryptMessageHandle>(ASource))
{
}

Integer TKzCryptMessage::GetMessageType() const
{
    return static_cast<Integer>(MessageValue(FCRYPTMSG, CMSG_TYPE_PARAM) & 0xFF);
}

Integer TKzCryptMessage::RecipientCount() const
{
    return static_cast<Integer>(MessageValue(FCRYPTMSG, CMSG_RECIPIENT_COUNT_PARAM));
}

Integer TKzNCrypt::GetCryptMessage(const TKzBytes& ASource, TKzCryptMessage& CryptMessage)
{
    // The new message is built before the assignment, so if decoding raises, CryptMessage keeps
    // its former value.
    CryptMessage = TKzCryptMessage(ASource);
    return CryptMessage.RecipientCount();
}

} // namespace kz
