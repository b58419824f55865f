#include "VCL.fKzMAPIFolderDialog.h"

#include <kz/rtl/Resources.h>

namespace kz::vcl {

namespace {
constexpr Integer kRootImage = 8;
constexpr Cardinal kIPMRootKind = 32;

/// Restores the screen cursor when it goes.
struct TCursorKeeper
{
    explicit TCursorKeeper(TCursor restore) : Restore(restore) {}
    ~TCursorKeeper() { Screen().SetCursor(Restore); }
    TCursor Restore;
};

TBytes FolderImages()
{
    TResourceStream stream(KZ_HINSTANCE, u"FOLDERIMAGES", u"RCDATA");
    TBytes png(static_cast<std::size_t>(stream.GetSize()));
    stream.ReadBuffer(png.data(), static_cast<Int64>(png.size()));
    return png;
}
} // namespace

Integer FolderImageIndex(Cardinal kind)
{
    switch (kind) {
    case 1:
    case 64:
    case 128:
    case 256:
    case 16384:
    case 32768:
    case 65536:
        return 3;
    case 2:
        return 4;
    case 4:
        return 7;
    case 8:
        return 11;
    case 16:
        return 9;
    case 32:
        return 8;
    case 512:
        return 2;
    case 1024:
        return 0;
    case 2048:
        return 5;
    case 4096:
        return 6;
    case 8192:
        return 10;
    default:
        return -1;
    }
}

TFrmKzMAPIFolderDialog::TFrmKzMAPIFolderDialog(TComponent* owner) : TForm(owner)
{
    SetName(u"FrmKzMAPIFolderDialog");
    SetCaption(u"Select a folder...");
    SetBorderStyle(TFormBorderStyle::bsDialog);
    SetClientWidth(437);
    SetClientHeight(355);
    SetPosition(TPosition::poOwnerFormCenter);

    tvImages = new TImageList(this);
    tvImages->AddPng(FolderImages());

    panHeader = new TPanel(this);
    panHeader->SetParent(this);
    panHeader->SetHeight(37);
    panHeader->SetAlign(TAlign::alTop);
    lblMessagestores = new TLabel(this);
    lblMessagestores->SetParent(panHeader);
    lblMessagestores->SetCaption(u"Messagestores");
    lblMessagestores->SetBounds(2, 11, 88, 15);
    CmbBxMsgStores = new TCustomComboBox(this);
    CmbBxMsgStores->SetStyle(TComboBoxStyle::csDropDownList);
    CmbBxMsgStores->SetParent(panHeader);
    CmbBxMsgStores->SetBounds(90, 7, 345, 23);

    // Bottom panels are placed from the bottom edge up in the order they join.
    panFooter = new TPanel(this);
    panFooter->SetParent(this);
    panFooter->SetHeight(35);
    panFooter->SetAlign(TAlign::alBottom);
    BtnOk = new TButton(this);
    BtnOk->SetParent(panFooter);
    BtnOk->SetCaption(u"OK");
    BtnOk->SetModalResult(mrOk);
    SetDefaultButton(*BtnOk);
    BtnOk->SetBounds(273, 5, 75, 25);
    BtnCancel = new TButton(this);
    BtnCancel->SetParent(panFooter);
    BtnCancel->SetCaption(u"Cancel");
    BtnCancel->SetModalResult(mrCancel);
    SetCancelButton(*BtnCancel);
    BtnCancel->SetBounds(354, 5, 75, 25);

    panFolder = new TPanel(this);
    panFolder->SetParent(this);
    panFolder->SetHeight(32);
    panFolder->SetAlign(TAlign::alBottom);
    lblFolder = new TLabel(this);
    lblFolder->SetParent(panFolder);
    lblFolder->SetCaption(u"Folder");
    lblFolder->SetBounds(8, 9, 40, 15);
    EdtFolderName = new TEdit(this);
    EdtFolderName->SetParent(panFolder);
    EdtFolderName->SetBounds(84, 5, 345, 23);

    tvFolders = new TTreeView(this);
    tvFolders->SetParent(this);
    tvFolders->SetAlign(TAlign::alClient);
    tvFolders->SetImages(tvImages);
    tvFolders->SetIndent(24);
    tvFolders->SetReadOnly(true);
    tvFolders->OnCreateNodeClass = [this](TTreeNodes& nodes) { return tvFoldersCreateNodeClass(nodes); };
    tvFolders->OnChange = [this](TObject* s, TTreeNode* n) { tvFoldersChange(s, n); };
    tvFolders->OnExpanding = [this](TObject* s, TTreeNode* n, bool& allow) {
        tvFoldersExpanding(s, n, allow);
    };
}

TFrmKzMAPIFolderDialog::~TFrmKzMAPIFolderDialog()
{
    tvFolders->OnChange = nullptr;
    ClearStores();
    tvFolders->Items().Clear();
}

void TFrmKzMAPIFolderDialog::ClearStores()
{
    CmbBxMsgStores->OnChange = nullptr;
    for (TMsgStoreContainer* c : FStores)
        delete c;
    FStores.clear();
    CmbBxMsgStores->ClearItems();
}

TMsgStoreContainer* TFrmKzMAPIFolderDialog::StoreOf(Integer index) const
{
    if (index < 0 || index >= static_cast<Integer>(FStores.size())) RaiseListIndexError(index);
    return FStores[index];
}

bool TFrmKzMAPIFolderDialog::Execute(TKzMAPIFolderDialogImpl& impl)
{
    FFolderDialog = &impl;
    tvFolders->Items().Clear();
    Ref<IKzMAPISession> session = SessionInterface(impl.Session());
    Ref<IKzMAPITable> stores;
    MAPICheck(session->GetMsgStoresTable(stores));
    stores->AddColumn(PR_ENTRYID);
    stores->AddColumn(PR_DISPLAY_NAME);
    Integer initialIndex = -1;
    for (stores->MoveFirst(); !stores->Eof(); stores->MoveNext()) {
        TKzMAPIEntryID id = stores->ColumnValue(PR_ENTRYID);
        WordBool same = kzFalse;
        MAPICheck(session->CompareEntryIDs(id, impl.InitialMsgStoreID(), same));
        bool initial = same != kzFalse;
        if (!impl.AllowSelectMsgStore() && !initial) continue;
        Ref<IKzMAPIMsgStore> store;
        bool valid = true;
        try {
            MAPICheck(session->OpenMsgStore(id, malBestAccess, kzFalse, kzFalse, store));
            impl.DoOnIsValidMsgStore(store.Get(), valid);
        } catch (const std::exception&) {
            continue; // a store that cannot be read is left out
        }
        if (!valid) continue;
        FStores.push_back(new TMsgStoreContainer(store));
        Integer index = CmbBxMsgStores->AddItem(stores->ColumnString(PR_DISPLAY_NAME));
        if (initial) initialIndex = index;
    }
    if (FStores.empty()) throw Exception(u"There are no valid messagestores!");
    CmbBxMsgStores->SetItemIndex(std::max(initialIndex, 0));
    // Changes from here on are the user's.
    CmbBxMsgStores->OnChange = [this](TObject* s) { CmbBxMsgStoresChange(s); };
    CmbBxMsgStores->SetEnabled(impl.AllowSelectMsgStore());
    CmbBxMsgStoresChange(CmbBxMsgStores);
    return ShowModal() == mrOk;
}

void TFrmKzMAPIFolderDialog::CmbBxMsgStoresChange(TObject*)
{
    Integer index = CmbBxMsgStores->GetItemIndex();
    Ref<IKzMAPIMsgStore> store = StoreOf(index)->FMsgStore;
    TCursorKeeper keeper(Screen().GetCursor());
    Screen().SetCursor(crHourGlass);
    Ref<IKzMAPIFolder> root;
    try {
        root = store->GetDefaultFolder(kIPMRootKind, 0, 0);
    } catch (...) {
        // Nothing has changed yet: the tree and the results still describe the shown store.
        CmbBxMsgStores->SetItemIndex(FShownStore);
        throw;
    }
    FShownStore = index;
    tvFolders->Items().Clear();
    String storeName = store->GetPropString(PR_DISPLAY_NAME);
    FFolderDialog->SetSelectedMsgStoreName(storeName);
    String text = CmbBxMsgStores->Item(index);
    auto* node = static_cast<TKzDlgTreeNode*>(tvFolders->Items().AddChild(nullptr, text));
    node->SetImageIndex(kRootImage);
    node->SetSelectedIndex(kRootImage);
    node->SetStateIndex(kRootImage);
    node->MsgStore = store;
    node->FolderID = root->GetPropValue(PR_ENTRYID);
    // The root node names its store, so that choosing it, or a store change, never mixes stores.
    node->MsgStoreID = store->GetPropValue(PR_ENTRYID);
    node->MsgStoreName = storeName;
    node->FolderName = text;
    node->SetHasChildren(true);
    tvFolders->SetSelected(node);
    tvFoldersChange(tvFolders, node);
    node->Expand(false);
    OpenToInitialFolder(*node);
}

void TFrmKzMAPIFolderDialog::OpenToInitialFolder(TKzDlgTreeNode& root)
{
    const TKzMAPIEntryID& wanted = FFolderDialog->InitialFolderID();
    if (!wanted.IsArray()) return;
    // The folders between the root and the wanted one, the deepest first.
    std::vector<TKzMAPIEntryID> parents;
    try {
        Ref<IKzMAPIFolder> folder = root.MsgStore->OpenEntry(wanted, malBrowse);
        while (folder->HasProp(PR_PARENT_ENTRYID)) {
            TKzMAPIEntryID parent = folder->GetPropValue(PR_PARENT_ENTRYID);
            if (root.MsgStore->CompareEntryIDs(parent, root.FolderID)) break;
            parents.push_back(parent);
            folder = root.MsgStore->OpenEntry(parent, malBrowse);
        }
    } catch (const EKzMAPIException&) {
        return; // a folder of another store, or one that is gone: nothing to open
    }
    // Expanding lists a node's subfolders, and listing selects the wanted one when it is there.
    TTreeNode* node = &root;
    for (auto it = parents.rbegin(); it != parents.rend() && node; ++it) {
        TTreeNode* next = nullptr;
        for (TTreeNode* c = node->GetFirstChild(); c && !next; c = c->GetNextSibling())
            if (auto* child = dynamic_cast<TKzDlgTreeNode*>(c);
                child && root.MsgStore->CompareEntryIDs(child->FolderID, *it))
                next = child;
        if (next) next->Expand(false);
        node = next;
    }
}

void TFrmKzMAPIFolderDialog::tvFoldersExpanding(TObject*, TTreeNode* treeNode, bool& allowExpansion)
{
    auto* node = dynamic_cast<TKzDlgTreeNode*>(treeNode);
    allowExpansion = true;
    if (!node || node->Listed) return;
    Ref<IKzMAPIFolder> folder = node->MsgStore->OpenEntry(node->FolderID, malBestAccess);
    node->Listed = true;
    ParseFolder(node->MsgStore, *folder, *node);
}

void TFrmKzMAPIFolderDialog::ParseFolder(const Ref<IKzMAPIMsgStore>& store, IKzMAPIFolder& folder,
                                         TKzDlgTreeNode& parent)
{
    struct TDefaultCursor
    {
        ~TDefaultCursor() { Screen().SetCursor(crDefault); }
    } restore;
    Screen().SetCursor(crHourGlass);
    TKzMAPIFolderTypes types = FFolderDialog->FolderTypes();
    Ref<IKzMAPITable> table = folder.GetHierarchyTable(0);
    table->AddColumn(PR_ENTRYID);
    TKzMAPIEntryID storeId = store->GetPropValue(PR_ENTRYID);
    String storeName = store->GetPropString(PR_DISPLAY_NAME);
    for (table->MoveFirst(); !table->Eof(); table->MoveNext()) {
        Ref<IKzMAPIFolder> sub = store->OpenEntry(table->ColumnValue(PR_ENTRYID), malBrowse);
        Cardinal kind = sub->FolderType();
        bool valid = KzInSet(kind, types);
        FFolderDialog->DoOnIsValidFolder(sub.Get(), valid);
        if (!valid) continue;
        String name = sub->GetPropString(PR_DISPLAY_NAME);
        auto* node = static_cast<TKzDlgTreeNode*>(tvFolders->Items().AddChild(&parent, name));
        node->MsgStore = store;
        node->MsgStoreID = storeId;
        node->MsgStoreName = storeName;
        node->FolderID = sub->GetPropValue(PR_ENTRYID);
        node->FolderName = name;
        if (store->CompareEntryIDs(node->FolderID, FFolderDialog->InitialFolderID())) {
            tvFolders->SetSelected(node);
            tvFoldersChange(tvFolders, node);
        }
        if (Integer image = FolderImageIndex(kind); image >= 0) {
            node->SetImageIndex(image);
            node->SetSelectedIndex(image);
            node->SetStateIndex(image);
        }
        node->SetHasChildren(sub->HasProp(PR_FOLDER_CHILD_COUNT) ? sub->GetPropInt(PR_FOLDER_CHILD_COUNT) > 0
                                                                 : true);
    }
}

TTreeNode* TFrmKzMAPIFolderDialog::tvFoldersCreateNodeClass(TTreeNodes& nodes)
{
    return new TKzDlgTreeNode(&nodes);
}

void TFrmKzMAPIFolderDialog::tvFoldersChange(TObject*, TTreeNode* treeNode)
{
    auto* node = dynamic_cast<TKzDlgTreeNode*>(treeNode);
    if (!node || !FFolderDialog) return;
    EdtFolderName->SetText(node->FolderName);
    FFolderDialog->SetSelected(node->MsgStoreID, node->MsgStoreName, node->FolderID, node->FolderName);
}

bool TVclMailFace::RunFolderForm(TKzMAPIFolderDialogImpl& impl)
{
    std::unique_ptr<TFrmKzMAPIFolderDialog> form(new TFrmKzMAPIFolderDialog(nullptr));
    return form->Execute(impl);
}

} // namespace kz::vcl
