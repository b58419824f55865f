// The session component of both faces: choosing the client, options, events, the singleton
// session, form text and the MAPI streams.
#include "MailFixture.h"

#include <VCL.uKzMAPIFolderDialog.h>
#include <VCL.uKzMAPISession.h>

#include <kz/rtl/FormStreams.h>
#include <kz/rtl/Strings.h>

#include <thread>

using namespace kz;
using namespace mailtest;

namespace {

using SessionTest = MailHome;
using vcl::TKzMAPISession;

bool Served(TKzMAPISession& s)
{
    // Tells the tests which client was taken: here the 32-bit Outlook entry is served by the
    // server and Kz Mail is not.
    return s.GetSessionInfo().ServedByServer;
}

TEST_F(SessionTest, TheClientIsChosenByNameThenOutlookThenTheFirstInstalled)
{
    WriteClients("[Kz Mail]\n");
    TKzMAPISession first(nullptr);
    first.Logon();
    EXPECT_TRUE(first.GetActive());
    EXPECT_FALSE(Served(first));

    // Outlook is listed second and still wins over the first entry when no client is named.
    WriteClients("[Kz Mail]\n[Microsoft Outlook]\nBitness=32\n");
    TKzMAPISession outlook(nullptr);
    outlook.Logon();
    EXPECT_TRUE(Served(outlook)) << "a client of the other bitness is served with the server's version";

    TKzMAPISession named(nullptr);
    // The name is accepted while Kz Mail is listed, and the list is rewritten before the logon.
    // The choice is thus looked up again at logon.
    named.SetMAPIClient(u"Kz Mail");
    EXPECT_FALSE(named.GetLogonInfo().GetUseExtendedMAPI());
    WriteClients("[Microsoft Outlook]\nBitness=32\n");
    named.Logon();
    EXPECT_TRUE(Served(named)) << "a client no longer listed falls back to Outlook";

    TKzMAPISession missing(nullptr);
    WriteClients("[Kz Mail]\n[Other]\n");
    missing.SetMAPIClient(u"Other");
    // The named client is gone and Outlook is not listed either. The logon then raises and does
    // not fall back to Kz Mail, although that is installed.
    WriteClients("[Kz Mail]\n");
    try {
        missing.Logon();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"No MAPI info found for Other!");
    }
}

TEST_F(SessionTest, SetMAPIClientRefusesUnknownClientsAndActiveSessions)
{
    TKzMAPISession s(nullptr);
    try {
        s.SetMAPIClient(u"Nothing Here");
        FAIL();
    } catch (const EKzMAPIException& e) {
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
        EXPECT_EQ(e.Message(),
                  u"TKzMAPISession.SetMAPIClient failed. \"Nothing Here\" is not installed on this system!");
    }
    // A refused name leaves the earlier choice, here none, in place.
    EXPECT_EQ(s.GetMAPIClient(), u"");
    // The name matches regardless of case, and choosing Outlook turns extended MAPI on.
    s.SetMAPIClient(u"microsoft outlook");
    EXPECT_TRUE(s.GetLogonInfo().GetUseExtendedMAPI());
    // An empty name clears the choice and is accepted while the session is inactive; after the
    // logon even a known client is refused.
    s.SetMAPIClient(u"");
    s.Logon();
    EXPECT_THROW(s.SetMAPIClient(u"Microsoft Outlook"), EKzMAPIException);
}

TEST_F(SessionTest, OptionsThatShapeASessionReleaseItOnlyWhenTheyChange)
{
    TKzMAPISession s(nullptr);
    s.GetLogonInfo().SetUseExtendedMAPI(true);
    s.GetLogoffInfo().SetShowLogoffDialog(false);
    s.Logon();
    // Neither call may release the session: the first sets a logoff option, the second writes a
    // value that is already set. Turning extended MAPI off afterwards is a real change and does
    // release it.
    s.GetLogoffInfo().SetShared(true);
    s.GetLogonInfo().SetUseExtendedMAPI(true);
    EXPECT_TRUE(s.HasIntSession());
    s.GetLogonInfo().SetUseExtendedMAPI(false);
    EXPECT_FALSE(s.HasIntSession());
    EXPECT_FALSE(s.GetActive());
    // Called for its effect: it makes a new inner session, to which the options kept in the
    // component have to be carried over.
    s.GetIntSession();
    EXPECT_TRUE(s.GetLogoffInfo().GetShared()) << "a logoff option outlives the session it was written to";
    EXPECT_FALSE(s.GetLogonInfo().GetUseExtendedMAPI());
}

TEST_F(SessionTest, LogoffNeverMakesASessionAndEventsNameTheComponent)
{
    TKzMAPISession s(nullptr);
    // Logging off and deactivating an unused component must do nothing, not even create an inner
    // session.
    s.Logoff();
    s.SetActive(false);
    EXPECT_FALSE(s.HasIntSession());
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        // The label is captured by value because the returned handler lives on after the call of
        // note that received it.
        return [&, what](TObject* sender) {
            EXPECT_EQ(sender, &s);
            seen.push_back(what);
        };
    };
    s.OnBeforeLogon = note("before logon");
    s.OnAfterLogon = note("after logon");
    s.OnBeforeLogoff = note("before logoff");
    s.OnAfterLogoff = note("after logoff");
    s.SetActive(true);
    EXPECT_TRUE(s.GetActive());
    s.SetActive(false);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"before logon", "after logon", "before logoff", "after logoff"}));
}

TEST_F(SessionTest, AFailingEventHandlerStopsTheLogonWithItsMessage)
{
    TKzMAPISession s(nullptr);
    s.OnBeforeLogon = [](TObject*) { throw Exception(u"not now"); };
    try {
        s.Logon();
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"not now");
    }
    EXPECT_FALSE(s.GetActive());
}

TEST_F(SessionTest, RegisterPropNeedsExtendedMAPIAndMakesNoSessionWithout)
{
    TKzMAPISession s(nullptr);
    TKzMAPIPropDef def;
    def.Named = def.NameIsString = true;
    def.Name = u"x-custom";
    try {
        s.RegisterProp(def);
        FAIL();
    } catch (const EKzMAPIException& e) {
        EXPECT_EQ(e.ErrorCode(), static_cast<HRESULT>(0x80040102u));
        EXPECT_EQ(e.Message(), u"TKzMAPISession.RegisterProp is not supported by Simple MAPI!");
    }
    // The refusal comes before an inner session is made. With extended MAPI on, registering the
    // same definition twice must give the same result.
    EXPECT_FALSE(s.HasIntSession());
    s.GetLogonInfo().SetUseExtendedMAPI(true);
    EXPECT_EQ(s.RegisterProp(def), s.RegisterProp(def));
}

TEST_F(SessionTest, TheSingletonSessionBelongsToItsThread)
{
    Ref<IKzMAPISession> a = vcl::KzGetSingletonMAPISession(), b = vcl::KzGetSingletonMAPISession();
    EXPECT_EQ(a.Get(), b.Get());
    Ref<IKzMAPISession> other;
    // The join makes the result ready before it is read. Both references are held during the
    // comparison, so the second session cannot have taken the address of a freed first one.
    std::thread([&] { other = vcl::KzGetSingletonMAPISession(); }).join();
    EXPECT_NE(other.Get(), a.Get());
}

TEST_F(SessionTest, FormTextReadsBackAndNeverHoldsThePassword)
{
    TComponent root(nullptr);
    root.SetName(u"Form1");
    // The root component owns the session and the dialog and frees them, which is why neither is
    // deleted here.
    auto* session = new TKzMAPISession(&root);
    session->SetName(u"Session1");
    session->GetLogonInfo().SetProfileName(u"Main");
    session->GetLogonInfo().SetPassword(u"s3cret");
    session->GetLogonInfo().SetOption(IKzMAPILogonInfo::optNoMail, true);
    session->GetLogoffInfo().SetShared(true);
    auto* dialog = new vcl::TKzMAPIFolderDialog(&root);
    dialog->SetName(u"Dialog1");
    dialog->SetMAPISession(session);
    String text = WriteComponentText(root);
    EXPECT_EQ(text.find(u"s3cret"), String::npos);
    EXPECT_EQ(text.find(u"LogonInfo.Password"), String::npos);
    EXPECT_NE(text.find(u"LogonInfo.ProfileName = 'Main'"), String::npos) << ToUtf8(text);
    EXPECT_NE(text.find(u"LogonInfo.NoMail = True"), String::npos);
    EXPECT_NE(text.find(u"LogoffInfo.Shared = True"), String::npos);
    EXPECT_NE(text.find(u"AllowSelectMsgStore = True"), String::npos);
    // The link to the session is written as its name, so both components need names before the
    // text is made.
    EXPECT_NE(text.find(u"MAPISession = Session1"), String::npos);
    EXPECT_EQ(text.find(u"DisplayFolderTypes"), String::npos) << "the default kinds are not written";
    EXPECT_NE(text.find(u"Caption = 'Select a folder..'"), String::npos)
        << "a caption that is not empty is written";

    TComponent copy(nullptr);
    ReadComponentText(text, copy);
    // Writing the copy again must give the same text. The dialog read back must point to the
    // session of the copy, not to the one it was written from.
    EXPECT_EQ(WriteComponentText(copy), text);
    auto* read = dynamic_cast<TKzMAPISession*>(copy.FindComponent(u"Session1"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetLogonInfo().GetProfileName(), u"Main");
    EXPECT_EQ(dynamic_cast<vcl::TKzMAPIFolderDialog*>(copy.FindComponent(u"Dialog1"))->GetMAPISession(),
              read);

    // A form file that holds a password is still read.
    TComponent withPassword(nullptr);
    String legacy = text;
    // The password line is put in by hand, with the indentation and line ending of the written
    // text, because the writer leaves it out.
    legacy.insert(legacy.find(u"    LogonInfo.ProfileName"), u"    LogonInfo.Password = 'old'\r\n");
    ReadComponentText(legacy, withPassword);
    EXPECT_EQ(
        dynamic_cast<TKzMAPISession*>(withPassword.FindComponent(u"Session1"))->GetLogonInfo().GetPassword(),
        u"old");
}

TEST_F(SessionTest, MAPIStreamsServeIStreamOverTheFrameworkStream)
{
    vcl::TKzMAPIMemoryStream stream;
    // The stream lives on the stack, and the references taken from it are set to null before it is
    // used directly again.
    Ref<vcl::IKzMAPIStream> marker = Supports<vcl::IKzMAPIStream>(static_cast<IStream*>(&stream));
    ASSERT_TRUE(marker);
    // The marker must be the interface part of this very object and not a separate wrapper.
    EXPECT_EQ(static_cast<void*>(marker.Get()),
              static_cast<void*>(static_cast<vcl::IKzMAPIStream*>(&stream)));
    Ref<IStream> is = Supports<IStream>(static_cast<IStream*>(&stream));
    const char data[] = "abc";
    LongWord written = 0;
    EXPECT_EQ(is->Write(data, 3, &written), S_OK);
    EXPECT_EQ(written, 3u);
    is = nullptr;
    marker = nullptr;
    // After three bytes are written through IStream, the framework stream is rewound before
    // reading, so that the read starts at the first byte. Both faces work on the same data.
    stream.Seek(0, TSeekOrigin::soBeginning);
    char back[3] = {};
    EXPECT_EQ(stream.Read(back, 3), 3);
    EXPECT_EQ(std::string(back, 3), "abc");
    TStatStg stat;
    EXPECT_EQ(static_cast<IStream&>(stream).Stat(stat, 0), S_OK);
    EXPECT_EQ(stat.Size, 3u);
}

} // namespace
