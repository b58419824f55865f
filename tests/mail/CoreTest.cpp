// The mail core through its public interface: clients and profiles, stores, folders, tables,
// messages and entry identifiers.
#include "MailFixture.h"

#include <kz/rtl/Strings.h>

#include <fstream>
#include <sstream>

using namespace kz;
using namespace mailtest;

namespace {

std::vector<String> Column(IKzMAPITable& table, LongWord tag)
{
    std::vector<String> out;
    for (table.MoveFirst(); !table.Eof(); table.MoveNext())
        out.push_back(table.ColumnString(tag));
    return out;
}

Ref<IKzMAPIMsgStore> Store(IKzMAPISession& s, int index)
{
    Ref<IKzMAPITable> stores;
    MAPICheck(s.GetMsgStoresTable(stores));
    stores->MoveFirst();
    for (int i = 0; i < index; ++i)
        stores->MoveNext();
    Ref<IKzMAPIMsgStore> store;
    MAPICheck(s.OpenMsgStore(stores->ColumnValue(PR_ENTRYID), malBestAccess, kzFalse, kzFalse, store));
    return store;
}

Ref<IKzMAPIFolder> Child(IKzMAPIMsgStore& store, IKzMAPIFolder& folder, const String& name)
{
    Ref<IKzMAPITable> t = folder.GetHierarchyTable(0);
    for (t->MoveFirst(); !t->Eof(); t->MoveNext())
        if (t->ColumnString(PR_DISPLAY_NAME) == name)
            return store.OpenEntry(t->ColumnValue(PR_ENTRYID), malBrowse);
    return nullptr;
}

HRESULT CodeOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const EKzMAPIException& e) {
        return e.ErrorCode();
    }
    return S_OK;
}

using CoreTest = MailHome;

TEST_F(CoreTest, WithoutFilesThereIsOneClientAndADefaultProfile)
{
    fs::remove(Home / "home" / "mail" / "profiles.ini");
    std::vector<TKzMAPIClient> clients = KzGetMAPIClients();
    ASSERT_EQ(clients.size(), 1u);
    EXPECT_EQ(clients[0].Name, u"Microsoft Outlook");
    EXPECT_TRUE(clients[0].HostBitness);
    EXPECT_TRUE(clients[0].ExtendedMAPI);
    Ref<IKzMAPISession> s = TKzMAPISessionBase::Create();
    String profile;
    MAPICheck(s->GetDefaultProfile(profile));
    EXPECT_EQ(profile, u"Default");
}

TEST_F(CoreTest, ClientNamesWithBlanksAreQuotedInTheCommaList)
{
    WriteClients("[Kz Mail]\nBitness=32\n[Other]\nDefault=1\n");
    EXPECT_EQ(KzGetMAPIInfo().Clients, u"\"Kz Mail\",Other");
    EXPECT_FALSE(KzGetMAPIClients()[0].HostBitness);
    EXPECT_EQ(MakeRef<TKzMAPIInfo>(nullptr, 0)->DefaultClient(), u"Other");
}

TEST_F(CoreTest, StoresListFoldersWithKindsAndChildCounts)
{
    Ref<IKzMAPISession> s = LoggedOnSession();
    Ref<IKzMAPITable> stores;
    MAPICheck(s->GetMsgStoresTable(stores));
    stores->AddColumn(PR_DISPLAY_NAME);
    EXPECT_EQ(Column(*stores, PR_DISPLAY_NAME), (std::vector<String>{u"Personal Folders", u"Archive"}));

    Ref<IKzMAPIMsgStore> store = Store(*s, 0);
    Ref<IKzMAPIFolder> root = store->GetDefaultFolder(32, 0, 0);
    EXPECT_EQ(root->FolderType(), 32u);
    Ref<IKzMAPITable> top = root->GetHierarchyTable(0);
    EXPECT_EQ(Column(*top, PR_DISPLAY_NAME),
              (std::vector<String>{u"Inbox", u"Contacts", u"Drafts", u"Sent", u"Trash", u"Work"}));
    struct
    {
        const char16_t* Name;
        Cardinal Kind;
        Integer Children;
    } cases[] = {{u"Inbox", 2, 0}, {u"Contacts", 512, 0}, {u"Drafts", 16384, 0},
                 {u"Sent", 16, 0}, {u"Trash", 8, 0},      {u"Work", 128, 1}};
    for (auto& c : cases) {
        Ref<IKzMAPIFolder> f = Child(*store, *root, c.Name);
        ASSERT_TRUE(f) << ToUtf8(c.Name);
        EXPECT_EQ(f->FolderType(), c.Kind) << ToUtf8(c.Name);
        EXPECT_EQ(f->GetPropInt(PR_FOLDER_CHILD_COUNT), c.Children) << ToUtf8(c.Name);
    }
    Ref<IKzMAPIFolder> alpha =
        Child(*store, *Child(*store, *Child(*store, *root, u"Work"), u"Projects"), u"Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->GetPropString(PR_DISPLAY_NAME), u"Alpha");
}

TEST_F(CoreTest, EntryIdentifiersAreStableAcrossSessions)
{
    Ref<IKzMAPIMsgStore> first = Store(*LoggedOnSession(), 1);
    TKzMAPIEntryID id = first->GetDefaultFolder(32, 0, 0)->GetPropValue(PR_ENTRYID);
    Ref<IKzMAPISession> second = LoggedOnSession();
    TKzMAPIObjectType type = 0;
    Ref<IInterface> opened;
    MAPICheck(second->OpenEntryByInterface(id, IInterface::IID, 0, type, opened));
    EXPECT_EQ(type, MAPI_FOLDER);
    WordBool same = kzFalse;
    MAPICheck(second->CompareEntryIDs(id, first->GetDefaultFolder(32, 0, 0)->GetPropValue(PR_ENTRYID), same));
    EXPECT_EQ(same, kzTrue);
}

TEST_F(CoreTest, ForgedIdentifiersNeverReachOutsideTheirStore)
{
    Ref<IKzMAPISession> s = LoggedOnSession();
    Ref<IKzMAPIMsgStore> personal = Store(*s, 0), archive = Store(*s, 1);
    TBytes good = personal->GetDefaultFolder(32, 0, 0)->GetPropValue(PR_ENTRYID).AsBytes();
    auto folderId = [&](const std::string& folder) {
        TBytes id(good.begin(), good.begin() + 20);
        id.push_back(static_cast<Byte>(folder.size()));
        id.push_back(0);
        id.insert(id.end(), folder.begin(), folder.end());
        return Variant(id);
    };
    struct
    {
        const char* What;
        Variant Id;
        HRESULT Code;
    } cases[] = {
        {"not bytes", Variant(u"text"), MAPI_E_INVALID_ENTRYID},
        {"garbage", Variant(TBytes{1, 2, 3}), MAPI_E_INVALID_ENTRYID},
        {"parent path", folderId("../../etc"), MAPI_E_INVALID_ENTRYID},
        {"dots", folderId(".Work..Projects"), MAPI_E_INVALID_ENTRYID},
        {"slash", folderId(".Work/../../x"), MAPI_E_INVALID_ENTRYID},
        {"absolute", folderId("/etc"), MAPI_E_INVALID_ENTRYID},
        {"missing", folderId(".Nope"), MAPI_E_NOT_FOUND},
        {"other store", archive->GetDefaultFolder(32, 0, 0)->GetPropValue(PR_ENTRYID),
         MAPI_E_INVALID_ENTRYID},
    };
    for (auto& c : cases)
        EXPECT_EQ(CodeOf([&] { personal->OpenEntry(c.Id, malBrowse); }), c.Code) << c.What;
    EXPECT_NE(CodeOf([&] { personal->OpenEntry(folderId(".Work"), malBrowse); }), MAPI_E_INVALID_ENTRYID);
}

TEST_F(CoreTest, BadProfilesAndUnreadableStoresGiveMAPIErrors)
{
    Ref<IKzMAPISession> s = TKzMAPISessionBase::Create();
    Ref<IKzMAPILogonInfo> logon;
    MAPICheck(s->Get_LogonInfo(logon));
    MAPICheck(logon->Set_ProfileName(u"Nobody"));
    EXPECT_EQ(s->Logon(), MAPI_E_LOGON_FAILED);
    EXPECT_EQ(CodeOf([&] { MAPICheck(s->Logon()); }), MAPI_E_LOGON_FAILED);

    fs::remove_all(Archive);
    Ref<IKzMAPIMsgStore> archive = Store(*LoggedOnSession(), 1);
    EXPECT_EQ(CodeOf([&] { archive->GetDefaultFolder(32, 0, 0); }), MAPI_E_NOT_FOUND);
}

TEST_F(CoreTest, AMalformedMessageDoesNotStopATableAndMailIsNeverChanged)
{
    fs::path bad = Personal / ".Work" / "cur" / "1700000002.3.host:2,";
    Write(bad, std::string("\0\1\2 not a message \xff\xfe", 20));
    AddMessage(Personal / ".Work", "1700000003.4.host", "After the bad one");
    auto snapshot = [&] {
        std::ostringstream all;
        for (auto& e : fs::recursive_directory_iterator(Personal))
            if (e.is_regular_file())
                all << e.path() << fs::last_write_time(e.path()).time_since_epoch().count()
                    << std::ifstream(e.path(), std::ios::binary).rdbuf();
        return all.str();
    };
    std::string before = snapshot();

    Ref<IKzMAPISession> s = LoggedOnSession();
    Ref<IKzMAPIMsgStore> store = Store(*s, 0);
    Ref<IKzMAPIFolder> work = Child(*store, *store->GetDefaultFolder(32, 0, 0), u"Work");
    Ref<IKzMAPITable> contents = work->GetContentsTable(0);
    EXPECT_EQ(contents->RowCount(), 3);
    std::vector<String> subjects = Column(*contents, PR_SUBJECT);
    ASSERT_EQ(subjects.size(), 3u);
    EXPECT_EQ(subjects[0], u"Quarterly figures");
    EXPECT_EQ(subjects[2], u"After the bad one");
    EXPECT_EQ(work->GetPropInt(PR_CONTENT_COUNT), 3);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(CoreTest, MessagesShowTheirHeadersAsProperties)
{
    fs::path file = AddMessage(Personal, "1700000009.9.host", "Hello there", "Bob Jones <bob@example.net>");
    Ref<IKzMAPISession> s = TKzMAPISessionBase::Create();
    Ref<IKzMAPIMessage> message;
    MAPICheck(s->OpenMsgFile(FromUtf8(file.string()), message));
    TKzMAPIProp& props = message->Props();
    EXPECT_EQ(props.GetPropString(PR_SUBJECT), u"Hello there");
    EXPECT_EQ(props.GetPropString(PR_SENDER_NAME), u"Bob Jones");
    EXPECT_EQ(props.GetPropString(PR_SENDER_EMAIL_ADDRESS), u"bob@example.net");
    EXPECT_EQ(props.GetPropInt(PR_MESSAGE_FLAGS) & MSGFLAG_READ, static_cast<Integer>(MSGFLAG_READ));
    bool mailer = false;
    for (const TKzMAPIPropValue& v : props.Get_Properties().FItems)
        if (v.Def.Named && v.Def.Name == u"x-mailer") {
            mailer = true;
            EXPECT_EQ(v.AsText(), u"kz test");
            EXPECT_EQ(v.Def.Guid, PS_INTERNET_HEADERS);
        }
    EXPECT_TRUE(mailer);
}

TEST_F(CoreTest, OperationsWithoutMeaningOnMaildirAnswerNoSupport)
{
    Ref<IKzMAPISession> s = LoggedOnSession();
    Ref<IKzMAPIAddressBook> book;
    EXPECT_EQ(s->OpenAddressBook(kzTrue, book), MAPI_E_NO_SUPPORT);
    Ref<IKzMAPIAdminServices> admin;
    EXPECT_EQ(s->GetAdminServices(admin), MAPI_E_NO_SUPPORT);
    TKzMAPIEntryID id;
    EXPECT_EQ(s->GetPublicFoldersMsgStoreID(id), MAPI_E_NO_SUPPORT);
    MAPICheck(s->GetDefaultMsgStoreID(id));
    EXPECT_TRUE(id.IsArray());
}

TEST_F(CoreTest, AServedSessionReportsTheServersVersion)
{
    String version;
    MAPICheck(CoSessionCreate()->Get_Version(version));
    EXPECT_EQ(version, sizeof(void*) == 8 ? u"8.2.3.13 32-bit" : u"8.2.3.13 64-bit");
    MAPICheck(TKzMAPISessionBase::Create()->Get_Version(version));
    EXPECT_EQ(version, sizeof(void*) == 8 ? u"8.2.3.13 64-bit" : u"8.2.3.13 32-bit");
}

} // namespace
