// Decoded messages through the facade: their type, recipients and what a malformed one does.
#include "../stores/Support.h"

#include <uKzCNG.h>
#include <uKzWinCrypt.h>

namespace kz::capi::test {
namespace {

// kz::TKzCryptMessage is the facade's message record, not the store components' decoded message.
class Messages : public StoreTest
{
protected:
    TKzBytes ReadMessage(const std::string& name) const
    {
        const std::string text = ReadText(Path(name));
        return TKzBytes::Create(text.data(), text.size());
    }
    /// An enveloped message made by openssl for the certificates, in this order.
    TKzBytes Enveloped(const std::vector<TTestCert>& recipients)
    {
        WriteText(Path("plain.txt"), "for the recipients");
        std::string command = "openssl cms -encrypt -binary -aes256 -outform DER -in " + Path("plain.txt") +
                              " -out " + Path("env.p7");
        for (const TTestCert& cert : recipients)
            command += " " + cert.CertPath;
        Shell(command);
        return ReadMessage("env.p7");
    }
};

TEST_F(Messages, EnvelopedMessageTellsItsTypeAndRecipients)
{
    TTestCert alice = MakeSelfSigned(Home(), "alice", "/CN=Alice/O=Kz");
    TTestCert bob = MakeSelfSigned(Home(), "bob", "/CN=Bob/O=Kz");
    kz::TKzCryptMessage message;
    EXPECT_EQ(TKzNCrypt::GetCryptMessage(Enveloped({alice, bob}), message), 2);
    EXPECT_EQ(message.GetMessageType(), 3);
    // Copies share the one decoded handle.
    kz::TKzCryptMessage copy = message;
    EXPECT_EQ(copy.FCRYPTMSG->GetCryptMsg(), message.FCRYPTMSG->GetCryptMsg());
    EXPECT_EQ(copy.RecipientCount(), 2);
}

TEST_F(Messages, SignedMessageIsNoEnvelope)
{
    TTestCert signer = MakeSelfSigned(Home(), "signer", "/CN=Signer");
    WriteText(Path("data.txt"), "signed");
    Shell("openssl cms -sign -nodetach -binary -outform DER -signer " + signer.CertPath + " -inkey " +
          signer.KeyPath + " -in " + Path("data.txt") + " -out " + Path("signed.p7"));
    kz::TKzCryptMessage message(ReadMessage("signed.p7"));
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
