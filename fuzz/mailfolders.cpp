// Maildir++ folder names: each line of the input names a folder of a store, made on disk with one
// message (names that would leave the store are skipped); a line that starts with '#' names instead a
// mail file of the inbox. The store's folder tree is walked through the session: every folder's kind,
// properties and tables, every identifier opened again and compared, every message opened by its own.
#include "Support.h"
#include <cstddef>

#include <kz/mail/MailCore.h>
#include <kz/rtl/Strings.h>

#include <filesystem>
#include <string_view>

namespace {

using namespace kz;
namespace fs = std::filesystem;

constexpr std::size_t kMostFolders = 16;
constexpr int kDeepest = 6;

const fs::path& StoreRoot()
{
    static const fs::path root = [] {
        const fs::path home = fuzz::PrivateHome();
        fs::create_directories(home / "user" / "mail");
        std::ofstream(home / "user" / "mail" / "profiles.ini")
            << "[General]\nDefaultProfile=Main\n[Profile Main]\nStore=Personal Folders\n"
               "Store.Personal Folders.Path="
            << (home / "Maildir").string() << "\n";
        return home / "Maildir";
    }();
    return root;
}

void MakeFolder(const fs::path& path)
{
    std::error_code ec;
    for (const char* sub : {"cur", "new", "tmp"})
        fs::create_directories(path / sub, ec);
}

void WriteMessage(const fs::path& file)
{
    static const std::string text = "From: a@example.org\r\nSubject: s\r\n\r\nbody\r\n";
    fuzz::WriteFile(file.string(), {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void Walk(IKzMAPIMsgStore& store, IKzMAPIFolder& folder, int depth)
{
    folder.FolderType();
    for (const TKzMAPIPropValue& v : folder.Get_Properties().FItems)
        v.AsText();
    Ref<IKzMAPITable> contents = folder.GetContentsTable(0);
    for (contents->MoveFirst(); !contents->Eof(); contents->MoveNext()) {
        const Variant id = contents->ColumnValue(PR_ENTRYID);
        contents->ColumnString(PR_SUBJECT);
        try {
            folder.OpenMessage(id)->Get_Properties();
        } catch (const EKzMAPIException&) {
            // a message whose file name no identifier may carry is listed but not opened
        }
    }
    if (depth == kDeepest) return;
    Ref<IKzMAPITable> children = folder.GetHierarchyTable(0);
    for (children->MoveFirst(); !children->Eof(); children->MoveNext()) {
        children->ColumnString(PR_DISPLAY_NAME);
        const Variant id = children->ColumnValue(PR_ENTRYID);
        Ref<IKzMAPIFolder> child = store.OpenEntry(id, malBrowse);
        if (!store.CompareEntryIDs(id, child->GetPropValue(PR_ENTRYID))) std::abort();
        Walk(store, *child, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const fs::path& root = StoreRoot();
    fs::remove_all(root);
    MakeFolder(root);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (std::size_t n = 0; n < kMostFolders && !text.empty(); ++n) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view name = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (name.empty() || name == "." || name == ".." || name == "#" || name == "#." || name == "#.." ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
            continue;
        if (name[0] == '#') {
            WriteMessage(root / "cur" / std::string(name.substr(1)));
            continue;
        }
        MakeFolder(root / std::string(name));
        WriteMessage(root / std::string(name) / "cur" / "1700000000.1.host:2,S");
    }
    try {
        Ref<IKzMAPISession> session = TKzMAPISessionBase::Create();
        MAPICheck(session->Logon());
        Ref<IKzMAPITable> stores;
        MAPICheck(session->GetMsgStoresTable(stores));
        stores->MoveFirst();
        Ref<IKzMAPIMsgStore> store;
        MAPICheck(
            session->OpenMsgStore(stores->ColumnValue(PR_ENTRYID), malBestAccess, kzFalse, kzFalse, store));
        Walk(*store, *store->GetDefaultFolder(32, 0, 0), 0);
    } catch (const EKzMAPIException&) {
        // a folder that vanished or does not open is reported, never followed
    }
    return 0;
}
