#pragma once
// The form of the classic face's folder dialog: message stores in a combo box, the chosen store's
// folders in a tree read folder by folder as the user expands it.
#include "VCL.uKzMAPIFolderDialog.h"

#include <kz/desktop/VclListCtrls.h>

namespace kz::vcl {

/// A folder node: the store and folder it stands for. The store's root node carries the store's
/// identifier and names too, so that every node gives one store's four results.
class KZ_EXPORT TKzDlgTreeNode : public TTreeNode
{
public:
    explicit TKzDlgTreeNode(TTreeNodes* owner) : TTreeNode(owner) {}
    Ref<IKzMAPIMsgStore> MsgStore;
    TKzMAPIEntryID MsgStoreID = Variant::Null{};
    TKzMAPIString MsgStoreName;
    TKzMAPIEntryID FolderID = Variant::Null{};
    TKzMAPIString FolderName;
    bool Listed = false; ///< the subfolders are below the node
};

/// The store of a combo item.
class KZ_EXPORT TMsgStoreContainer : public TObject
{
public:
    explicit TMsgStoreContainer(Ref<IKzMAPIMsgStore> store) : FMsgStore(std::move(store)) {}
    Ref<IKzMAPIMsgStore> FMsgStore;
};

class KZ_EXPORT TFrmKzMAPIFolderDialog : public TForm
{
public:
    explicit TFrmKzMAPIFolderDialog(TComponent* owner);
    ~TFrmKzMAPIFolderDialog() override;
    /// Lists the stores and shows the form modally; true when the user closed it with OK. Raises
    /// "There are no valid messagestores!" when no store may be listed.
    bool Execute(TKzMAPIFolderDialogImpl& impl);

    TPanel* panHeader;
    TLabel* lblMessagestores;
    TCustomComboBox* CmbBxMsgStores;
    TTreeView* tvFolders;
    TPanel* panFolder;
    TLabel* lblFolder;
    TEdit* EdtFolderName;
    TPanel* panFooter;
    TButton* BtnCancel;
    TButton* BtnOk;
    TImageList* tvImages;

    /// Shows the folders of the chosen store. When its root cannot be opened the dialog stays on
    /// the store it showed (tree, results and combo item) and the failure goes on.
    void CmbBxMsgStoresChange(TObject* sender);
    void tvFoldersChange(TObject* sender, TTreeNode* node);
    void tvFoldersExpanding(TObject* sender, TTreeNode* node, bool& allowExpansion);
    /// The tree's nodes are TKzDlgTreeNode objects.
    TTreeNode* tvFoldersCreateNodeClass(TTreeNodes& nodes);

private:
    void ParseFolder(const Ref<IKzMAPIMsgStore>& store, IKzMAPIFolder& folder, TKzDlgTreeNode& node);
    /// Opens the tree down to the host's initial folder when it lies below the first level.
    void OpenToInitialFolder(TKzDlgTreeNode& root);
    void ClearStores();
    TMsgStoreContainer* StoreOf(Integer index) const;
    TKzMAPIFolderDialogImpl* FFolderDialog = nullptr;
    /// The combo item whose store the tree shows; -1 before the first store change.
    Integer FShownStore = -1;
    /// The container of each combo item, by index; the form frees them.
    std::vector<TMsgStoreContainer*> FStores;
};

/// The image of a folder kind (a flag of the folder-type value); -1 for a kind outside the table.
KZ_EXPORT Integer FolderImageIndex(Cardinal kind);

} // namespace kz::vcl
