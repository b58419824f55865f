#pragma once
// The members of the folder dialog component and its implementation; included by each face's
// folder-dialog module, which instantiates them once for its face.
#include "FolderDialog.h"

#include <kz/rtl/Exceptions.h>

namespace kz::mapi {

template <class Face>
TKzMAPIFolderDialogT<Face>::TKzMAPIFolderDialogT(TComponent* owner) : TComponent(owner)
{
}

namespace {
const TEnumInfo& FolderTypeNames()
{
    static const TEnumInfo info{u"TKzMAPIDisplayFolderType",
                                {u"dftUnknown", u"dftInbox", u"dftOutbox", u"dftDeleted", u"dftSentItems",
                                 u"dftIPMRoot", u"dftSearch", u"dftCommon", u"dftPersonal", u"dftContact",
                                 u"dftAppointment", u"dftJournal", u"dftStickyNote", u"dftTask", u"dftDraft",
                                 u"dftSyncIssues", u"dftJunkFolder"}};
    return info;
}

/// Hands a validity question of the dialog to the host's handler, if any; what the handler raises
/// becomes the call's failure.
template <class Handler, class Sender, class Object>
HRESULT AskValidity(const Handler& handler, Sender* sender, Object* object, WordBool& isValid)
{
    try {
        if (handler) {
            bool valid = isValid != kzFalse;
            handler(sender, object, valid);
            isValid = ToWordBool(valid);
        }
        return S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}
} // namespace

template <class Face>
const TClassInfo& TKzMAPIFolderDialogT<Face>::StaticClassInfo()
{
    using C = TKzMAPIFolderDialogT<Face>;
    static const TClassInfo info = TClassInfo::Make<C, TComponent>(
        u"TKzMAPIFolderDialog",
        {BooleanProperty<C>(u"AllowSelectMsgStore", &C::GetAllowSelectMsgStore, &C::SetAllowSelectMsgStore),
         EventProperty<C>(u"OnIsValidMessageStore", &C::OnIsValidMessageStore, &C::OnIsValidMessageStore),
         EventProperty<C>(u"OnIsValidFolder", &C::OnIsValidFolder, &C::OnIsValidFolder),
         ComponentProperty<C>(u"MAPISession", &C::GetMAPISession, &C::SetMAPISession),
         SetProperty<C>(u"DisplayFolderTypes", &C::GetDisplayFolderTypes, &C::SetDisplayFolderTypes,
                        FolderTypeNames(), TKzMAPIDisplayFolderTypes::FromBits(kDefaultDisplayFolderTypes)),
         StringProperty<C>(u"Caption", &C::GetCaption, &C::SetCaption)});
    return info;
}

template <class Face>
HRESULT TKzMAPIFolderDialogT<Face>::QueryInterface(const TGUID& iid, void** out)
{
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IKzMAPIFolderDialogDEvents::IID || iid == IInterface::IID) {
        *out = static_cast<IKzMAPIFolderDialogDEvents*>(this);
        return S_OK;
    }
    return E_NOINTERFACE;
}

template <class Face>
void TKzMAPIFolderDialogT<Face>::SetMAPISession(TKzMAPISessionT<Face>* session)
{
    if (FMAPISession == session) return;
    if (FMAPISession) FMAPISession->RemoveFreeNotification(this);
    FMAPISession = session;
    if (session) session->FreeNotification(this);
}

template <class Face>
void TKzMAPIFolderDialogT<Face>::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == FMAPISession) FMAPISession = nullptr;
}

template <class Face>
bool TKzMAPIFolderDialogT<Face>::Execute()
{
    if (!FMAPISession) throw CreateKzMAPIException(E_FAIL, u"No session specified!");
    Ref<IKzMAPISession> session = Supports<IKzMAPISession>(static_cast<IKzMAPISessionDEvents*>(FMAPISession));
    if (!session) session = FMAPISession->GetIntSession(); // raises the reason
    Ref<IKzMAPIFolderDialog> dialog;
    MAPICheck(session->CreateFolderDialog(dialog));
    LongWord cookie = 0;
    KzInterfaceConnect(dialog.Get(), IKzMAPIFolderDialogDEvents::IID,
                       static_cast<IKzMAPIFolderDialogDEvents*>(this), cookie);
    bool result = false;
    try {
        MAPICheck(dialog->Set_Caption(FCaption));
        MAPICheck(dialog->Set_InitialMsgStore(FInitialMsgStoreID));
        MAPICheck(dialog->Set_InitialFolder(FInitialFolderID));
        MAPICheck(dialog->Set_AllowSelectMsgStore(ToWordBool(FAllowSelectMsgStore)));
        MAPICheck(dialog->Set_FolderTypes(static_cast<TKzMAPIFolderTypes>(FFolderTypes.ToBits())));
        WordBool ok = kzFalse;
        MAPICheck(dialog->Execute(ok));
        result = ok != kzFalse;
        if (result) {
            MAPICheck(dialog->Get_SelectedMsgStoreID(FSelectedMsgStoreID));
            MAPICheck(dialog->Get_SelectedMsgStoreName(FSelectedMsgStoreName));
            MAPICheck(dialog->Get_SelectedFolderID(FSelectedFolderID));
            MAPICheck(dialog->Get_SelectedFolderName(FSelectedFolderName));
        }
    } catch (...) {
        KzInterfaceDisconnect(dialog.Get(), IKzMAPIFolderDialogDEvents::IID, cookie);
        throw;
    }
    KzInterfaceDisconnect(dialog.Get(), IKzMAPIFolderDialogDEvents::IID, cookie);
    return result;
}

template <class Face>
HRESULT TKzMAPIFolderDialogT<Face>::_OnIsValidMessageStore(IKzMAPIFolderDialog*, IKzMAPIMsgStore* store,
                                                           WordBool& isValid)
{
    return AskValidity(OnIsValidMessageStore, this, store, isValid);
}

template <class Face>
HRESULT TKzMAPIFolderDialogT<Face>::_OnIsValidFolder(IKzMAPIFolderDialog*, IKzMAPIFolder* folder,
                                                     WordBool& isValid)
{
    return AskValidity(OnIsValidFolder, this, folder, isValid);
}

// ---- implementation

template <class Face>
TKzMAPIFolderDialogImplT<Face>::TKzMAPIFolderDialogImplT(TSession& session) : TInterfacedExtend(&session, 0)
{
    ConnectionPoints().CreateConnectionPoint(IKzMAPIFolderDialogDEvents::IID);
}

template <class Face>
TKzMAPIFolderDialogImplT<Face>::~TKzMAPIFolderDialogImplT() = default;

template <class Face>
HRESULT TKzMAPIFolderDialogImplT<Face>::Execute(WordBool& result)
{
    try {
        CheckActive(u"Execute", true);
        result = ToWordBool(Face::RunFolderForm(*this));
        return S_OK;
    } catch (...) {
        return KzHandleSafeCallException();
    }
}

template <class Face>
void TKzMAPIFolderDialogImplT<Face>::DoOnIsValidMsgStore(IKzMAPIMsgStore* store, bool& isValid)
{
    WordBool valid = ToWordBool(isValid);
    for (Ref<IInterface>& sink : ConnectionPoints().Sinks(IKzMAPIFolderDialogDEvents::IID))
        if (auto events = Supports<IKzMAPIFolderDialogDEvents>(sink))
            MAPICheck(events->_OnIsValidMessageStore(this, store, valid));
    isValid = valid != kzFalse;
}

template <class Face>
void TKzMAPIFolderDialogImplT<Face>::DoOnIsValidFolder(IKzMAPIFolder* folder, bool& isValid)
{
    WordBool valid = ToWordBool(isValid);
    for (Ref<IInterface>& sink : ConnectionPoints().Sinks(IKzMAPIFolderDialogDEvents::IID))
        if (auto events = Supports<IKzMAPIFolderDialogDEvents>(sink))
            MAPICheck(events->_OnIsValidFolder(this, folder, valid));
    isValid = valid != kzFalse;
}

template <class Face>
void TKzMAPIFolderDialogImplT<Face>::SetSelected(const TKzMAPIEntryID& storeId, const String& storeName,
                                                 const TKzMAPIEntryID& folderId, const String& folderName)
{
    FSelectedMsgStoreID = storeId;
    FSelectedMsgStoreName = storeName;
    FSelectedFolderID = folderId;
    FSelectedFolderName = folderName;
}

template <class Face>
void RegisterFolderDialogFactory()
{
    SetCreateFolderDialogProc(
        [](TSession& session) {
            return Ref<IKzMAPIFolderDialog>(new TKzMAPIFolderDialogImplT<Face>(session));
        },
        Face::LibraryName());
}

} // namespace kz::mapi
