// Maildir++ folder names: each line of the input names a folder of a store, made on disk (names that
// would leave the store are skipped), and the store's folder tree is walked through the session: every
// folder's kind, properties and tables, and every identifier opened again and compared.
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

void Walk(IKzMAPIMsgStore& store, IKzMAPIFolder& folder, int depth)
{
    folder.FolderType();
    for (const TKzMAPIPropValue& v : folder.Get_Properties().FItems)
        v.AsText();
    folder.GetContentsTable(0)->RowCount();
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
        if (name.empty() || name == "." || name == ".." ||
            name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
            continue;
        MakeFolder(root / std::string(name));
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
