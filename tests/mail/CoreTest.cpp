// The mail core through its public interface: clients and profiles, stores, folders, tables,
// messages and entry identifiers.
#include "MailFixture.h"

#include <kz/rtl/Strings.h>

#include <algorithm>
#include <set>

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

    // A store whose tree is gone is listed but not opened, so that callers can leave it out.
    Ref<IKzMAPISession> on = LoggedOnSession();
    Ref<IKzMAPIMsgStore> archive = Store(*on, 1);
    fs::remove_all(Archive);
    EXPECT_EQ(CodeOf([&] { archive->GetDefaultFolder(32, 0, 0); }), MAPI_E_NOT_FOUND);
    EXPECT_EQ(CodeOf([&] { Store(*on, 1); }), MAPI_E_NOT_FOUND);
    Stores = {{"Gone", Archive}, {"Personal Folders", Personal}};
    WriteProfiles();
    Ref<IKzMAPIMsgStore> first;
    EXPECT_EQ(LoggedOnSession()->OpenDefaultMsgStore(malBestAccess, kzFalse, first), MAPI_E_NOT_FOUND);
    EXPECT_EQ(Store(*LoggedOnSession(), 1)->GetPropString(PR_DISPLAY_NAME), u"Personal Folders");
}

TEST_F(CoreTest, ServerWrittenNamesAreDecodedAndOrphanFoldersSitUnderTheirParentsName)
{
    const std::pair<const char*, const char16_t*> names[] = {
        {".Entw&APw-rfe", u"Entw\u00FCrfe"}, {".&ZeVnLIqe-", u"\u65E5\u672C\u8A9E"},
        {".Smile &Jjo-", u"Smile \u263A"},   {".Face &2D3eAA-", u"Face \U0001F600"},
        {".Tom &- Jerry", u"Tom & Jerry"},   {".R&D", u"R&D"},
        {".Half&AP-", u"Half&AP-"},          {".Odd&A?-", u"Odd&A?-"},
        {".Caf\xC3\xA9", u"Caf\u00E9"}};
    for (auto& n : names)
        MakeFolder(Personal / n.first);
    MakeFolder(Personal / ".Orphan.Child");
    AddMessage(Personal / ".Orphan.Child", "1700000005.5.host", "Kept");
    std::string before = Snapshot(Home);

    Ref<IKzMAPISession> s = LoggedOnSession();
    Ref<IKzMAPIMsgStore> store = Store(*s, 0);
    Ref<IKzMAPIFolder> root = store->GetDefaultFolder(32, 0, 0);
    std::vector<String> shown = Column(*root->GetHierarchyTable(0), PR_DISPLAY_NAME);
    for (auto& n : names)
        EXPECT_EQ(std::count(shown.begin(), shown.end(), String(n.second)), 1) << n.first;
    Ref<IKzMAPIFolder> drafts = Child(*store, *root, u"Entw\u00FCrfe");
    ASSERT_TRUE(drafts);
    EXPECT_EQ(drafts->GetPropString(PR_DISPLAY_NAME), u"Entw\u00FCrfe");

    Ref<IKzMAPIFolder> orphan = Child(*store, *root, u"Orphan");
    ASSERT_TRUE(orphan) << "the missing parent is a folder of the tree";
    EXPECT_EQ(orphan->GetPropInt(PR_CONTENT_COUNT), 0);
    EXPECT_EQ(orphan->GetPropInt(PR_FOLDER_CHILD_COUNT), 1);
    EXPECT_EQ(orphan->GetContentsTable(0)->RowCount(), 0);
    Ref<IKzMAPIFolder> child = Child(*store, *orphan, u"Child");
    ASSERT_TRUE(child);
    EXPECT_EQ(Column(*child->GetContentsTable(0), PR_SUBJECT), (std::vector<String>{u"Kept"}));
    EXPECT_TRUE(
        store->CompareEntryIDs(child->GetPropValue(PR_PARENT_ENTRYID), orphan->GetPropValue(PR_ENTRYID)));
    // Both open again by their identifiers, in a new session too.
    Ref<IKzMAPIMsgStore> again = Store(*LoggedOnSession(), 0);
    EXPECT_EQ(again->OpenEntry(orphan->GetPropValue(PR_ENTRYID), malBrowse)->GetPropString(PR_DISPLAY_NAME),
              u"Orphan");
    EXPECT_EQ(again->OpenEntry(child->GetPropValue(PR_ENTRYID), malBrowse)->GetPropInt(PR_CONTENT_COUNT), 1);

    EXPECT_FALSE(fs::exists(Personal / ".Orphan"));
    EXPECT_EQ(Snapshot(Home), before) << "reading never writes to the mailbox";
}

TEST_F(CoreTest, HeadersStayInTheNamedRangeAndNeverTakeAStandardTag)
{
    std::string text = "From: a@example.org\r\nSubject: Many headers\r\n";
    constexpr int kHeaders = 32900;
    for (int i = 0; i < kHeaders; ++i)
        text += "X-H" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
    text += "\r\nBody\r\n";
    fs::path file = Personal / "cur" / "1700000010.10.host:2,S";
    Write(file, text);
    Ref<IKzMAPIMessage> message;
    MAPICheck(TKzMAPISessionBase::Create()->OpenMsgFile(FromUtf8(file.string()), message));
    std::set<LongWord> tags;
    int named = 0, subjects = 0;
    for (const TKzMAPIPropValue& v : message->Props().Get_Properties().FItems) {
        EXPECT_TRUE(tags.insert(v.Def.Tag).second) << std::hex << v.Def.Tag;
        LongWord id = v.Def.Tag >> 16;
        if (v.Def.Named) {
            ++named;
            ASSERT_TRUE(id >= 0x8000 && id <= 0xFFFE) << std::hex << v.Def.Tag;
        } else {
            EXPECT_LT(id, 0x8000u) << std::hex << v.Def.Tag;
        }
        subjects += v.Def.Tag == PR_SUBJECT;
    }
    EXPECT_EQ(subjects, 1);
    EXPECT_EQ(named, 0xFFFE - 0x8000 + 1) << "the headers past the range are left out";
    EXPECT_EQ(message->Props().GetPropString(PR_SUBJECT), u"Many headers");

    // Registered names take the same range, and none past it.
    Ref<IKzMAPISession> s = LoggedOnSession();
    TKzMAPIPropDef def;
    def.Named = def.NameIsString = true;
    def.Guid = PS_INTERNET_HEADERS;
    TKzMAPIPropDefID id = 0;
    for (LongWord i = 0x8000; i <= 0xFFFE; ++i) {
        def.Name = u"n" + IntToStr(static_cast<Integer>(i));
        ASSERT_EQ(s->RegisterProp(def, id), S_OK);
        ASSERT_EQ(static_cast<LongWord>(id), i);
    }
    def.Name = u"one too many";
    EXPECT_EQ(s->RegisterProp(def, id), MAPI_E_NOT_ENOUGH_RESOURCES);
    def.Name = u"n32768";
    EXPECT_EQ(s->RegisterProp(def, id), S_OK);
    EXPECT_EQ(id, 0x8000) << "a known name keeps its id";
}

TEST_F(CoreTest, AMalformedMessageDoesNotStopATableAndMailIsNeverChanged)
{
    fs::path bad = Personal / ".Work" / "cur" / "1700000002.3.host:2,";
    Write(bad, std::string("\0\1\2 not a message \xff\xfe", 20));
    AddMessage(Personal / ".Work", "1700000003.4.host", "After the bad one");
    std::string before = Snapshot(Personal);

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
    EXPECT_EQ(Snapshot(Personal), before);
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
