// Decoded messages through the facade: their type, recipients and what a malformed one does.
#include "Openssl.h"

#include <uKzCNG.h>
#include <uKzWinCrypt.h>

namespace kz::capi::test {
namespace {

// kz::TKzCryptMessage is the facade's message record, not the store components' decoded message.
using Messages = StoreTest;

TKzBytes Bytes(const TBytes& b)
{
    return TKzBytes::FromArray(b);
}

TEST_F(Messages, EnvelopedMessageTellsItsTypeAndRecipients)
{
    TTestCert alice = MakeSelfSigned(Home(), "alice", "/CN=Alice/O=Kz");
    TTestCert bob = MakeSelfSigned(Home(), "bob", "/CN=Bob/O=Kz");
    kz::TKzCryptMessage message;
    EXPECT_EQ(TKzNCrypt::GetCryptMessage(Bytes(OpensslEnveloped(Home(), {alice, bob}, "for both")), message),
              2);
    EXPECT_EQ(message.GetMessageType(), 3);
    // Copies share the one decoded handle.
    kz::TKzCryptMessage copy = message;
    EXPECT_EQ(copy.FCRYPTMSG->GetCryptMsg(), message.FCRYPTMSG->GetCryptMsg());
    EXPECT_EQ(copy.RecipientCount(), 2);
}

TEST_F(Messages, SignedMessageIsNoEnvelope)
{
    TTestCert signer = MakeSelfSigned(Home(), "signer", "/CN=Signer");
    kz::TKzCryptMessage message(Bytes(OpensslSigned(Home(), signer, "signed", false)));
    EXPECT_EQ(message.GetMessageType(), 2);
}

TEST_F(Messages, MalformedMessageRaisesTheMappedException)
{
    const Byte junk[] = {0x30, 0x80, 0x06, 0x09, 0x2A, 0x86};
    try {
        kz::TKzCryptMessage message(TKzBytes::Create(junk, sizeof junk));
        FAIL() << "no exception";
    } catch (const EKzCryptException& e) {
        EXPECT_NE(e.ErrorCode(), 0);
    }
}

} // namespace
} // namespace kz::capi::test
