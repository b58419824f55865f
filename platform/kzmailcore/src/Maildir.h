#pragma once
// Inside the mail core: configuration files, Maildir++ stores and entry identifiers.
#include <kz/mail/MailCore.h>

#include <map>
#include <set>

namespace kz::mail {

/// An INI file: sections in file order, each with its keys in order (a key may repeat).
class TIniFile
{
public:
    /// An empty file when it does not exist.
    static TIniFile Load(const std::string& path);
    bool Exists() const { return FExists; }
    std::vector<String> Sections() const;
    String Value(const String& section, const String& key, const String& fallback = {}) const;
    std::vector<String> Values(const String& section, const String& key) const;

private:
    bool FExists = false;
    std::vector<std::pair<String, std::vector<std::pair<String, String>>>> FSections;
};

/// The folder that holds clients.ini and profiles.ini.
std::string ConfigFolder();

/// A send/receive group: a program and its arguments, run without a shell.
struct TSyncGroup
{
    String Name;
    std::vector<std::string> Argv;
};

struct TStoreConfig
{
    String Name;
    std::string Path;
};

struct TProfile
{
    String Name;
    std::vector<TStoreConfig> Stores;
    std::vector<TSyncGroup> SyncGroups;
};

/// The profiles in file order; the default profile when there is no file.
std::vector<TProfile> LoadProfiles(String& defaultName);

// Folder kinds as flags (bit k for kind k of the folder dialog's list).
constexpr Cardinal kindUnknown = 1, kindInbox = 2, kindOutbox = 4, kindDeleted = 8, kindSent = 16,
                   kindRoot = 32, kindCommon = 128, kindContact = 512, kindAppointment = 1024,
                   kindJournal = 2048, kindStickyNote = 4096, kindTask = 8192, kindDraft = 16384,
                   kindSyncIssues = 32768, kindJunk = 65536;

/// Entry identifiers: a magic of four bytes, the store's key (16 bytes), then for a folder its
/// Maildir++ name ("" for the inbox, "\x01" for the root) and for a message also the file's
/// unique name.
enum class TIdKind
{
    Store,
    Folder,
    Message
};
struct TEntryId
{
    TIdKind Kind = TIdKind::Store;
    TBytes StoreKey;
    std::string Folder;
    std::string Message;
};
inline const std::string kRootFolder = "\x01";
TBytes EncodeId(const TEntryId& id);
/// False for bytes that are no identifier of this core.
bool DecodeId(const TKzMAPIEntryID& value, TEntryId& id);

class TStore;

/// The parsed header of one mail file.
struct TMessageHeader
{
    bool Parsed = false;
    String Subject, SenderName, SenderAddress, To, Cc, MessageId;
    TDateTime Date = 0;
    bool HasDate = false;
    std::vector<std::pair<String, String>> Headers;
};
/// Reads a mail file's header with the MIME engine. A file that does not parse gives Parsed false.
TMessageHeader ReadMessageHeader(const std::string& path);

/// A Maildir++ store of a profile.
class TStore final : public IKzMAPIMsgStore
{
public:
    TStore(TSession* session, const TStoreConfig& config, bool isDefault);
    const TBytes& Key() const { return FKey; }
    const String& Name() const { return FName; }
    const std::string& Root() const { return FRoot; }
    TBytes EntryId() const;

    Ref<IKzMAPIFolder> OpenEntry(const TKzMAPIEntryID& id, TKzMAPIAccessLevel level) override;
    Ref<IKzMAPIFolder> GetDefaultFolder(Cardinal kind, Integer flags, Integer reserved) override;
    bool CompareEntryIDs(const TKzMAPIEntryID& a, const TKzMAPIEntryID& b) override;

    /// Raises MAPI_E_NOT_FOUND when the store's folder cannot be read (a removed or unmounted tree).
    void RequireFolder() const;
    /// Checks a folder name of an identifier and opens it; raises for a forged or missing one.
    Ref<IKzMAPIFolder> OpenFolder(const std::string& folder);
    /// The Maildir++ names of the subfolders of `folder`, sorted.
    std::vector<std::string> Children(const std::string& folder) const;
    /// The folders whose Maildir++ names start with `prefix`: those on disk and the missing
    /// parents of those on disk.
    std::set<std::string> Folders(const std::string& prefix) const;
    /// The folder that holds a folder's mail files; empty for the root.
    std::string MailDirOf(const std::string& folder) const;

protected:
    void LoadProps(std::vector<TKzMAPIPropValue>& into) override;

private:
    String FName;
    std::string FRoot;
    TBytes FKey;
    bool FDefault;
};

/// The client library whose hooks a session uses; empty for a session that none named.
String SessionLibrary(const TSession* session);

/// A table of rows computed on demand, each row a list of property values.
class TRowTable final : public TInterfaced<IKzMAPITable>
{
public:
    using TRowSource = std::function<void(Integer row, std::vector<TKzMAPIPropValue>& into)>;
    /// `library` is the client library of the session that made the table: its viewer shows it.
    TRowTable(String library, Integer rowCount, std::vector<LongWord> columns, TRowSource source);
    const String& Library() const { return FLibrary; }

    Integer FieldCount() override { return static_cast<Integer>(FColumns.size()); }
    String FieldName(Integer index) override;
    String FieldText(Integer index) override;
    void MoveFirst() override { FRow = 0; }
    bool Eof() override { return FRow < 0 || FRow >= FCount; }
    void MoveNext() override;
    void MovePrev() override;
    Integer RowCount() override { return FCount; }
    void AddColumn(LongWord tag) override;
    Variant ColumnValue(LongWord tag) override;
    String ColumnString(LongWord tag) override;

private:
    const TKzMAPIPropValue* Find(LongWord tag);
    const std::vector<TKzMAPIPropValue>& Current();
    Integer FCount;
    Integer FRow = -1;
    std::vector<LongWord> FColumns;
    TRowSource FSource;
    std::map<Integer, std::vector<TKzMAPIPropValue>> FCache;
    String FLibrary;
};

/// The property ids of named properties; those below are the standard properties'.
constexpr LongWord kFirstNamedId = 0x8000, kLastNamedId = 0xFFFE;

TKzMAPIPropValue MakeValue(LongWord tag, Variant value);
TKzMAPIPropValue MakeError(LongWord tag, HRESULT code);
/// The folder's kind by its name.
Cardinal KindOfName(const std::string& folder);
/// A folder's name as shown: its last part, decoded from the modified UTF-7 that mail servers
/// write ("Entw&APw-rfe" is "Entwürfe"); a part that is not well formed is shown as it stands.
String FolderDisplayName(const std::string& folder);
String DecodeFolderName(const std::string& raw);

/// A mail file opened as a message.
Ref<TKzMAPIProp> OpenMessageFile(TSession* session, const String& library, const std::string& path,
                                 const TBytes& entryId);

} // namespace kz::mail

namespace kz::mail {
/// The folder dialog that a client library installed; MAPI_E_NO_SUPPORT without one.
Ref<IKzMAPIFolderDialog> CreateFolderDialog(TSession& session);
/// The send/receive groups of the session's profile; empty before logon.
std::vector<TSyncGroup> SyncGroupsOf(TSession& session);
void MarkOutlookBound(TSession& session);
} // namespace kz::mail
