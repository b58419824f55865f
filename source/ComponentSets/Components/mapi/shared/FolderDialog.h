#pragma once
// The folder dialog component and its in-process implementation of both faces: one body, a
// template over the face type of the session component (see Session.h); the face's form is shown
// by the face type's RunFolderForm.
#include "Session.h"

#include <kz/rtl/Sets.h>

namespace kz::mapi {

/// Folder kinds; ordinal k is bit k of a folder-type value.
enum class TKzMAPIDisplayFolderType
{
    dftUnknown,
    dftInbox,
    dftOutbox,
    dftDeleted,
    dftSentItems,
    dftIPMRoot,
    dftSearch,
    dftCommon,
    dftPersonal,
    dftContact,
    dftAppointment,
    dftJournal,
    dftStickyNote,
    dftTask,
    dftDraft,
    dftSyncIssues,
    dftJunkFolder
};
using TKzMAPIDisplayFolderTypes = Set<TKzMAPIDisplayFolderType, 32>;
/// The default kinds: every kind but the inbox ($1FFFD). A host that wants the inbox listed adds it.
constexpr Cardinal kDefaultDisplayFolderTypes = 0x1FFFD;

using TKzIsValidMessageStore = TEvent<void(TObject* sender, IKzMAPIMsgStore* store, bool& isValid)>;
using TKzIsValidFolder = TEvent<void(TObject* sender, IKzMAPIFolder* folder, bool& isValid)>;

template <class Face>
class TKzMAPIFolderDialogImplT;

/// Lets the user pick a message store and a folder of a session. The results keep their values
/// between runs: a cancelled run leaves them as they were. The four results always describe one
/// store.
template <class Face>
class KZ_EXPORT TKzMAPIFolderDialogT : public TComponent, public IKzMAPIFolderDialogDEvents
{
public:
    explicit TKzMAPIFolderDialogT(TComponent* owner);
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    HRESULT QueryInterface(const TGUID& iid, void** out) override;
    LongWord _AddRef() override { return 1; }
    LongWord _Release() override { return 1; }

    bool GetAllowSelectMsgStore() const { return FAllowSelectMsgStore; }
    void SetAllowSelectMsgStore(bool v) { FAllowSelectMsgStore = v; }
    TKzMAPISessionT<Face>* GetMAPISession() const { return FMAPISession; }
    void SetMAPISession(TKzMAPISessionT<Face>* session);
    TKzMAPIDisplayFolderTypes GetDisplayFolderTypes() const { return FFolderTypes; }
    void SetDisplayFolderTypes(TKzMAPIDisplayFolderTypes v) { FFolderTypes = v; }
    TKzMAPIString GetCaption() const { return FCaption; }
    void SetCaption(const TKzMAPIString& v) { FCaption = v; }
    TKzMAPIEntryID GetInitialMsgStoreID() const { return FInitialMsgStoreID; }
    void SetInitialMsgStoreID(const TKzMAPIEntryID& v) { FInitialMsgStoreID = v; }
    TKzMAPIEntryID GetInitialFolderID() const { return FInitialFolderID; }
    void SetInitialFolderID(const TKzMAPIEntryID& v) { FInitialFolderID = v; }
    TKzMAPIEntryID GetMsgStoreID() const { return FSelectedMsgStoreID; }
    TKzMAPIString GetMsgStoreName() const { return FSelectedMsgStoreName; }
    TKzMAPIEntryID GetFolderID() const { return FSelectedFolderID; }
    TKzMAPIString GetFolderName() const { return FSelectedFolderName; }

    /// Runs the dialog; true when the user chose OK, and then the results hold the choice.
    bool Execute();

    TKzIsValidMessageStore OnIsValidMessageStore;
    TKzIsValidFolder OnIsValidFolder;

    HRESULT _OnIsValidMessageStore(IKzMAPIFolderDialog* dialog, IKzMAPIMsgStore* store,
                                   WordBool& isValid) override;
    HRESULT _OnIsValidFolder(IKzMAPIFolderDialog* dialog, IKzMAPIFolder* folder, WordBool& isValid) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool FAllowSelectMsgStore = true;
    TKzMAPISessionT<Face>* FMAPISession = nullptr;
    TKzMAPIString FCaption = u"Select a folder..";
    TKzMAPIDisplayFolderTypes FFolderTypes = TKzMAPIDisplayFolderTypes::FromBits(kDefaultDisplayFolderTypes);
    TKzMAPIEntryID FInitialMsgStoreID, FInitialFolderID;
    TKzMAPIEntryID FSelectedMsgStoreID;
    TKzMAPIString FSelectedMsgStoreName;
    TKzMAPIEntryID FSelectedFolderID;
    TKzMAPIString FSelectedFolderName;
};

/// The dialog of an in-process session: keeps the settings and the result and shows the face's
/// form. Counted: it dies with its last reference.
template <class Face>
class KZ_EXPORT TKzMAPIFolderDialogImplT : public TInterfacedExtend<TKzMAPIWrapper, IKzMAPIFolderDialog>
{
public:
    explicit TKzMAPIFolderDialogImplT(TSession& session);
    ~TKzMAPIFolderDialogImplT() override;

    HRESULT Execute(WordBool& result) override;
    HRESULT Get_Caption(String& out) override { return out = FCaption, S_OK; }
    HRESULT Set_Caption(const String& value) override { return FCaption = value, S_OK; }
    HRESULT Get_InitialMsgStore(TKzMAPIEntryID& out) override { return out = FInitialMsgStoreID, S_OK; }
    HRESULT Set_InitialMsgStore(const TKzMAPIEntryID& value) override
    {
        return FInitialMsgStoreID = value, S_OK;
    }
    HRESULT Get_InitialFolder(TKzMAPIEntryID& out) override { return out = FInitialFolderID, S_OK; }
    HRESULT Set_InitialFolder(const TKzMAPIEntryID& value) override { return FInitialFolderID = value, S_OK; }
    HRESULT Get_FolderTypes(TKzMAPIFolderTypes& out) override { return out = FFolderTypes, S_OK; }
    HRESULT Set_FolderTypes(TKzMAPIFolderTypes value) override { return FFolderTypes = value, S_OK; }
    HRESULT Get_SelectedMsgStoreID(TKzMAPIEntryID& out) override { return out = FSelectedMsgStoreID, S_OK; }
    HRESULT Get_SelectedFolderID(TKzMAPIEntryID& out) override { return out = FSelectedFolderID, S_OK; }
    HRESULT Get_SelectedMsgStoreName(String& out) override { return out = FSelectedMsgStoreName, S_OK; }
    HRESULT Get_SelectedFolderName(String& out) override { return out = FSelectedFolderName, S_OK; }
    HRESULT Get_AllowSelectMsgStore(WordBool& out) override { return out = FAllowSelectMsgStore, S_OK; }
    HRESULT Set_AllowSelectMsgStore(WordBool value) override
    {
        return FAllowSelectMsgStore = value ? kzTrue : kzFalse, S_OK;
    }

    /// Asks every connected sink, in connection order, whether a store or folder may be listed.
    void DoOnIsValidMsgStore(IKzMAPIMsgStore* store, bool& isValid);
    void DoOnIsValidFolder(IKzMAPIFolder* folder, bool& isValid);

    /// What the form reads and writes.
    TSession& Session() const { return *GetSession(); }
    const TKzMAPIEntryID& InitialMsgStoreID() const { return FInitialMsgStoreID; }
    const TKzMAPIEntryID& InitialFolderID() const { return FInitialFolderID; }
    TKzMAPIFolderTypes FolderTypes() const { return FFolderTypes; }
    bool AllowSelectMsgStore() const { return FAllowSelectMsgStore != kzFalse; }
    void SetSelected(const TKzMAPIEntryID& storeId, const String& storeName, const TKzMAPIEntryID& folderId,
                     const String& folderName);
    void SetSelectedMsgStoreName(const String& name) { FSelectedMsgStoreName = name; }

private:
    String FCaption;
    TKzMAPIEntryID FInitialMsgStoreID, FInitialFolderID;
    TKzMAPIFolderTypes FFolderTypes = 0;
    TKzMAPIEntryID FSelectedMsgStoreID, FSelectedFolderID;
    String FSelectedMsgStoreName, FSelectedFolderName;
    WordBool FAllowSelectMsgStore = kzFalse;
};

/// Installs the face's factory that its sessions use for their folder dialog.
template <class Face>
void RegisterFolderDialogFactory();

} // namespace kz::mapi
