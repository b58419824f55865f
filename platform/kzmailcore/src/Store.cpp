#include "Maildir.h"

#include <kz/base/Utils.h>
#include <kz/rtl/Strings.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>

namespace kz::mail {

namespace {
constexpr char kStoreMagic[4] = {'K', 'Z', 'M', 'S'};
constexpr char kFolderMagic[4] = {'K', 'Z', 'M', 'F'};
constexpr char kMessageMagic[4] = {'K', 'Z', 'M', 'M'};
constexpr std::size_t kKeySize = 16;

void Append(TBytes& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
}
void AppendLength(TBytes& out, std::size_t n)
{
    out.push_back(static_cast<Byte>(n & 0xFF));
    out.push_back(static_cast<Byte>((n >> 8) & 0xFF));
}
bool IsDir(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::vector<std::string> ListDir(const std::string& path)
{
    std::vector<std::string> out;
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (e->d_name[1] && std::strcmp(e->d_name, "..") != 0))
                out.push_back(e->d_name);
        closedir(d);
    }
    return out;
}
/// A Maildir++ folder's name as it stands in the store's folder: ".Name" or ".Parent.Child".
bool IsFolderName(const std::string& e)
{
    return e.size() > 1 && e[0] == '.' && e.back() != '.' && e.find("..") == std::string::npos;
}
[[noreturn]] void Forged()
{
    throw CreateKzMAPIException(MAPI_E_INVALID_ENTRYID,
                                u"The entry identifier does not name an object of this store");
}
} // namespace

TBytes EncodeId(const TEntryId& id)
{
    const char* magic = id.Kind == TIdKind::Store    ? kStoreMagic
                        : id.Kind == TIdKind::Folder ? kFolderMagic
                                                     : kMessageMagic;
    TBytes out(magic, magic + 4);
    for (Byte b : id.StoreKey)
        out.push_back(b);
    if (id.Kind == TIdKind::Store) return out;
    AppendLength(out, id.Folder.size());
    Append(out, id.Folder);
    if (id.Kind == TIdKind::Message) Append(out, id.Message);
    return out;
}

bool DecodeId(const TKzMAPIEntryID& value, TEntryId& id)
{
    if (!value.IsArray()) return false;
    const TBytes& b = value.AsBytes();
    if (b.size() < 4 + kKeySize) return false;
    if (std::memcmp(b.data(), kStoreMagic, 4) == 0)
        id.Kind = TIdKind::Store;
    else if (std::memcmp(b.data(), kFolderMagic, 4) == 0)
        id.Kind = TIdKind::Folder;
    else if (std::memcmp(b.data(), kMessageMagic, 4) == 0)
        id.Kind = TIdKind::Message;
    else
        return false;
    id.StoreKey.assign(b.begin() + 4, b.begin() + 4 + kKeySize);
    std::size_t at = 4 + kKeySize;
    if (id.Kind == TIdKind::Store) return at == b.size();
    if (b.size() < at + 2) return false;
    std::size_t len = b[at] | (static_cast<std::size_t>(b[at + 1]) << 8);
    at += 2;
    if (b.size() < at + len) return false;
    id.Folder.assign(b.begin() + at, b.begin() + at + len);
    at += len;
    id.Message.assign(b.begin() + at, b.end());
    return id.Kind == TIdKind::Message ? !id.Message.empty() : id.Message.empty();
}

TKzMAPIPropValue MakeValue(LongWord tag, Variant value)
{
    TKzMAPIPropValue v;
    v.Def.Tag = tag;
    v.Name = PropTagToStr(tag);
    v.Value = std::move(value);
    return v;
}

TKzMAPIPropValue MakeError(LongWord tag, HRESULT code)
{
    return MakeValue((tag & 0xFFFF0000u) | PT_ERROR, Variant(static_cast<Integer>(code)));
}

String DecodeFolderName(const std::string& raw)
{
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == ',') return 63;
        return -1;
    };
    String out;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t amp = raw.find('&', i);
        out += FromUtf8(raw.substr(i, amp == std::string::npos ? std::string::npos : amp - i));
        if (amp == std::string::npos) break;
        std::size_t end = raw.find('-', amp + 1);
        if (end == std::string::npos) return FromUtf8(raw);
        if (end == amp + 1) {
            out += u'&';
        } else {
            std::uint32_t bits = 0;
            int count = 0;
            for (std::size_t k = amp + 1; k < end; ++k) {
                int v = sextet(raw[k]);
                if (v < 0) return FromUtf8(raw);
                bits = (bits << 6) | static_cast<std::uint32_t>(v);
                count += 6;
                if (count >= 16) {
                    count -= 16;
                    out += static_cast<char16_t>((bits >> count) & 0xFFFF);
                }
            }
            // What is left over pads the last code unit and must be zero.
            if (count >= 6 || (bits & ((1u << count) - 1)) != 0) return FromUtf8(raw);
        }
        i = end + 1;
    }
    return out;
}

Cardinal KindOfName(const std::string& folder)
{
    if (folder == kRootFolder) return kindRoot;
    if (folder.empty()) return kindInbox;
    if (std::count(folder.begin(), folder.end(), '.') > 1) return kindCommon;
    static const std::vector<std::pair<const char16_t*, Cardinal>> names = {
        {u"outbox", kindOutbox},
        {u"trash", kindDeleted},
        {u"deleted", kindDeleted},
        {u"deleted items", kindDeleted},
        {u"deleted messages", kindDeleted},
        {u"sent", kindSent},
        {u"sent items", kindSent},
        {u"sent messages", kindSent},
        {u"contacts", kindContact},
        {u"calendar", kindAppointment},
        {u"journal", kindJournal},
        {u"notes", kindStickyNote},
        {u"tasks", kindTask},
        {u"drafts", kindDraft},
        {u"sync issues", kindSyncIssues},
        {u"junk", kindJunk},
        {u"spam", kindJunk},
        {u"junk e-mail", kindJunk}};
    String name = LowerCase(DecodeFolderName(folder.substr(1)));
    for (auto& n : names)
        if (name == n.first) return n.second;
    return kindCommon;
}

String FolderDisplayName(const std::string& folder)
{
    if (folder == kRootFolder) return u"Top of Information Store";
    if (folder.empty()) return u"Inbox";
    return DecodeFolderName(folder.substr(folder.rfind('.') + 1));
}

// ---- rows

TRowTable::TRowTable(String library, Integer rowCount, std::vector<LongWord> columns, TRowSource source)
    : FCount(rowCount), FColumns(std::move(columns)), FSource(std::move(source)), FLibrary(std::move(library))
{
}

String TRowTable::FieldName(Integer index)
{
    if (index < 0 || index >= FieldCount()) RaiseListIndexError(index);
    return PropTagToStr(FColumns[index]);
}

String TRowTable::FieldText(Integer index)
{
    if (index < 0 || index >= FieldCount()) RaiseListIndexError(index);
    const TKzMAPIPropValue* v = Find(FColumns[index]);
    return v ? v->AsText() : String();
}

void TRowTable::MoveNext()
{
    if (FRow < FCount) ++FRow;
}

void TRowTable::MovePrev()
{
    if (FRow >= 0) --FRow;
}

void TRowTable::AddColumn(LongWord tag)
{
    for (LongWord c : FColumns)
        if (c == tag) return;
    FColumns.push_back(tag);
}

const std::vector<TKzMAPIPropValue>& TRowTable::Current()
{
    if (Eof()) throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The table has no current row");
    auto it = FCache.find(FRow);
    if (it != FCache.end()) return it->second;
    if (FCache.size() > 256) FCache.clear(); // rows are cheap to read again; memory stays bounded
    std::vector<TKzMAPIPropValue>& row = FCache[FRow];
    FSource(FRow, row);
    return row;
}

const TKzMAPIPropValue* TRowTable::Find(LongWord tag)
{
    for (const TKzMAPIPropValue& v : Current())
        if ((v.Def.Tag >> 16) == (tag >> 16)) return &v;
    return nullptr;
}

Variant TRowTable::ColumnValue(LongWord tag)
{
    const TKzMAPIPropValue* v = Find(tag);
    return v && v->Type() != PT_ERROR ? v->Value : Variant();
}

String TRowTable::ColumnString(LongWord tag)
{
    const TKzMAPIPropValue* v = Find(tag);
    return v && v->Type() != PT_ERROR ? v->AsText() : String();
}

// ---- folders

namespace {

class TFolder final : public IKzMAPIFolder
{
public:
    TFolder(TStore& store, std::string folder)
        : IKzMAPIFolder(store.Session(), store.ClientLibrary()), FStore(&store), FFolder(std::move(folder))
    {
    }

    Cardinal FolderType() override { return KindOfName(FFolder); }
    Ref<IKzMAPITable> GetHierarchyTable(Integer flags) override;
    Ref<IKzMAPITable> GetContentsTable(Integer flags) override;
    Ref<TKzMAPIProp> OpenMessage(const TKzMAPIEntryID& id) override;

protected:
    bool FindProp(LongWord tag, Variant& value) override;
    void LoadProps(std::vector<TKzMAPIPropValue>& into) override;

private:
    TBytes IdOf(const std::string& folder) const
    {
        return EncodeId({TIdKind::Folder, FStore->Key(), folder, {}});
    }
    std::vector<std::string> MessageFiles() const;
    Ref<TStore> FStore;
    std::string FFolder;
};

std::vector<std::string> TFolder::MessageFiles() const
{
    std::vector<std::string> out;
    if (FFolder == kRootFolder) return out;
    std::string dir = FStore->MailDirOf(FFolder);
    for (const char* sub : {"cur/", "new/"})
        for (std::string& f : ListDir(dir + sub))
            out.push_back(sub + f);
    std::sort(out.begin(), out.end());
    return out;
}

bool TFolder::FindProp(LongWord tag, Variant& value)
{
    switch (tag) {
    case PR_ENTRYID:
        value = IdOf(FFolder);
        return true;
    case PR_DISPLAY_NAME:
        value = FolderDisplayName(FFolder);
        return true;
    case PR_FOLDER_CHILD_COUNT:
        value = static_cast<Integer>(FStore->Children(FFolder).size());
        return true;
    case PR_SUBFOLDERS:
        value = !FStore->Children(FFolder).empty();
        return true;
    default:
        return IKzMAPIFolder::FindProp(tag, value);
    }
}

void TFolder::LoadProps(std::vector<TKzMAPIPropValue>& into)
{
    Cardinal kind = FolderType();
    const char16_t* cls = kind == kindContact       ? u"IPF.Contact"
                          : kind == kindAppointment ? u"IPF.Appointment"
                          : kind == kindTask        ? u"IPF.Task"
                          : kind == kindStickyNote  ? u"IPF.StickyNote"
                          : kind == kindJournal     ? u"IPF.Journal"
                                                    : u"IPF.Note";
    std::vector<std::string> files = MessageFiles();
    Integer unread = 0;
    for (const std::string& f : files)
        if (f.rfind("new/", 0) == 0 || f.find(":2,") == std::string::npos ||
            f.substr(f.find(":2,")).find('S') == std::string::npos)
            ++unread;
    std::size_t children = FStore->Children(FFolder).size();
    into.push_back(MakeValue(PR_ENTRYID, IdOf(FFolder)));
    into.push_back(MakeValue(PR_OBJECT_TYPE, MAPI_FOLDER));
    into.push_back(MakeValue(PR_DISPLAY_NAME, FolderDisplayName(FFolder)));
    into.push_back(MakeValue(PR_CONTAINER_CLASS, String(cls)));
    into.push_back(MakeValue(PR_STORE_ENTRYID, FStore->EntryId()));
    if (FFolder != kRootFolder) {
        std::size_t dot = FFolder.rfind('.');
        std::string parent =
            FFolder.empty() || dot == 0 || dot == std::string::npos ? kRootFolder : FFolder.substr(0, dot);
        into.push_back(MakeValue(PR_PARENT_ENTRYID, IdOf(parent)));
    }
    into.push_back(MakeValue(PR_CONTENT_COUNT, static_cast<Integer>(files.size())));
    into.push_back(MakeValue(PR_CONTENT_UNREAD, unread));
    into.push_back(MakeValue(PR_SUBFOLDERS, children > 0));
    into.push_back(MakeValue(PR_FOLDER_CHILD_COUNT, static_cast<Integer>(children)));
}

Ref<IKzMAPITable> TFolder::GetHierarchyTable(Integer)
{
    Ref<TStore> store = FStore;
    auto children = std::make_shared<std::vector<std::string>>(FStore->Children(FFolder));
    return MakeRef<TRowTable>(
        ClientLibrary(), static_cast<Integer>(children->size()),
        std::vector<LongWord>{PR_ENTRYID, PR_DISPLAY_NAME},
        [store, children](Integer row, std::vector<TKzMAPIPropValue>& into) {
            const std::string& f = (*children)[row];
            into.push_back(MakeValue(PR_ENTRYID, EncodeId({TIdKind::Folder, store->Key(), f, {}})));
            into.push_back(MakeValue(PR_DISPLAY_NAME, FolderDisplayName(f)));
            into.push_back(MakeValue(PR_FOLDER_CHILD_COUNT, static_cast<Integer>(store->Children(f).size())));
        });
}

std::string UniqueName(const std::string& file)
{
    std::string base = file.substr(file.find('/') + 1);
    return base.substr(0, base.find(':'));
}

Ref<IKzMAPITable> TFolder::GetContentsTable(Integer)
{
    Ref<TStore> store = FStore;
    auto files = std::make_shared<std::vector<std::string>>(MessageFiles());
    std::string dir = FStore->MailDirOf(FFolder), folder = FFolder;
    TSession* session = Session();
    String library = ClientLibrary();
    return MakeRef<TRowTable>(
        library, static_cast<Integer>(files->size()),
        std::vector<LongWord>{PR_ENTRYID, PR_SUBJECT, PR_SENDER_NAME, PR_MESSAGE_DELIVERY_TIME,
                              PR_MESSAGE_SIZE},
        [store, files, dir, folder, session, library](Integer row, std::vector<TKzMAPIPropValue>& into) {
            const std::string& f = (*files)[row];
            TBytes id = EncodeId({TIdKind::Message, store->Key(), folder, UniqueName(f)});
            Ref<TKzMAPIProp> message = OpenMessageFile(session, library, dir + f, id);
            message->GetPropValues(nullptr);
            into = message->Get_Properties().FItems;
        });
}

Ref<TKzMAPIProp> TFolder::OpenMessage(const TKzMAPIEntryID& value)
{
    TEntryId id;
    if (!DecodeId(value, id) || id.Kind != TIdKind::Message || id.StoreKey != FStore->Key() ||
        id.Folder != FFolder)
        Forged();
    if (id.Message.find('/') != std::string::npos || id.Message[0] == '.' ||
        id.Message.find('\0') != std::string::npos)
        Forged();
    for (const std::string& f : MessageFiles())
        if (UniqueName(f) == id.Message)
            return OpenMessageFile(Session(), ClientLibrary(), FStore->MailDirOf(FFolder) + f,
                                   value.AsBytes());
    throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The message does not exist");
}

} // namespace

// ---- store

TStore::TStore(TSession* session, const TStoreConfig& config, bool isDefault)
    : IKzMAPIMsgStore(session, SessionLibrary(session)), FName(config.Name), FRoot(config.Path),
      FDefault(isDefault)
{
    if (!FRoot.empty() && FRoot.back() != '/') FRoot += '/';
    // The key is the start of the SHA-1 of the store's folder: stable across runs and sessions.
    String hex = KzHashBuffer(FRoot.data(), FRoot.size(), TKzBinEncoding::beHex);
    for (std::size_t i = 0; i < kKeySize; ++i)
        FKey.push_back(static_cast<Byte>(std::stoi(ToUtf8(hex.substr(2 * i, 2)), nullptr, 16)));
}

TBytes TStore::EntryId() const
{
    return EncodeId({TIdKind::Store, FKey, {}, {}});
}

std::string TStore::MailDirOf(const std::string& folder) const
{
    if (folder == kRootFolder) return {};
    return folder.empty() ? FRoot : FRoot + folder + "/";
}

void TStore::RequireFolder() const
{
    if (!IsDir(FRoot))
        throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The store's folder %s cannot be read",
                                    {FromUtf8(FRoot)});
}

std::set<std::string> TStore::Folders(const std::string& prefix) const
{
    std::set<std::string> out;
    for (const std::string& e : ListDir(FRoot)) {
        if (e.compare(0, prefix.size(), prefix) != 0 || !IsFolderName(e) || !IsDir(FRoot + e + "/cur"))
            continue;
        out.insert(e);
        // Servers write ".Parent.Child" without ".Parent": the parent is a folder without mail.
        for (std::size_t dot = e.find('.', std::max<std::size_t>(prefix.size(), 1)); dot != std::string::npos;
             dot = e.find('.', dot + 1))
            out.insert(e.substr(0, dot));
    }
    return out;
}

std::vector<std::string> TStore::Children(const std::string& folder) const
{
    std::vector<std::string> out;
    if (folder.empty()) return out; // the inbox's neighbours are the root's
    if (folder == kRootFolder && IsDir(FRoot + "cur")) out.push_back("");
    std::string prefix = folder == kRootFolder ? "." : folder + ".";
    for (const std::string& f : Folders(prefix))
        if (f.size() > prefix.size() && f.find('.', prefix.size()) == std::string::npos) out.push_back(f);
    return out;
}

Ref<IKzMAPIFolder> TStore::OpenFolder(const std::string& folder)
{
    if (folder == kRootFolder) {
        RequireFolder();
        return Ref<IKzMAPIFolder>(new TFolder(*this, folder));
    }
    if (!folder.empty() && (!IsFolderName(folder) || folder.find('/') != std::string::npos ||
                            folder.find('\0') != std::string::npos))
        Forged();
    // A folder is on disk, or it is the missing parent of one that is.
    bool exists = IsDir(MailDirOf(folder) + "cur") || (!folder.empty() && !Folders(folder + ".").empty());
    if (!exists) throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The folder does not exist");
    return Ref<IKzMAPIFolder>(new TFolder(*this, folder));
}

Ref<IKzMAPIFolder> TStore::OpenEntry(const TKzMAPIEntryID& value, TKzMAPIAccessLevel)
{
    TEntryId id;
    if (!DecodeId(value, id) || id.StoreKey != FKey) Forged();
    if (id.Kind == TIdKind::Store) return OpenFolder(kRootFolder);
    if (id.Kind != TIdKind::Folder) Forged();
    return OpenFolder(id.Folder);
}

Ref<IKzMAPIFolder> TStore::GetDefaultFolder(Cardinal kind, Integer, Integer)
{
    if (kind == kindRoot) return OpenFolder(kRootFolder);
    for (const std::string& f : Children(kRootFolder))
        if (KindOfName(f) == kind) return OpenFolder(f);
    throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The store has no folder of kind %d", {kind});
}

bool TStore::CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b)
{
    TEntryId x, y;
    if (!DecodeId(a, x) || !DecodeId(b, y)) return false;
    return EncodeId(x) == EncodeId(y);
}

void TStore::LoadProps(std::vector<TKzMAPIPropValue>& into)
{
    into.push_back(MakeValue(PR_ENTRYID, EntryId()));
    into.push_back(MakeValue(PR_OBJECT_TYPE, MAPI_STORE));
    into.push_back(MakeValue(PR_DISPLAY_NAME, FName));
    into.push_back(MakeValue(PR_DEFAULT_STORE, FDefault));
}

} // namespace kz::mail
