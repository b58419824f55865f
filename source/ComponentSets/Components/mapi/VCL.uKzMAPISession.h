#pragma once
// The MAPI session component of the classic (VCL) face, its logon and logoff options, the
// singleton session of a thread and the MAPI stream classes.
#include "shared/Session.h"

namespace kz::mapi {
template <class Face>
class TKzMAPIFolderDialogImplT;
} // namespace kz::mapi

namespace kz::vcl {

using mapi::TNotifyEvent;
struct TVclMailFace;
using TKzMAPISession = mapi::TKzMAPISessionT<TVclMailFace>;
using TKzMAPILogonInfo = mapi::TKzMAPILogonInfoT<TVclMailFace>;
using TKzMAPILogoffInfo = mapi::TKzMAPILogoffInfoT<TVclMailFace>;
using mapi::IKzMAPIStream;
using mapi::TKzMAPIStreamOf;
using TKzMAPIMemoryStream = mapi::TKzMAPIMemoryStreamT<TVclMailFace>;
using TKzMAPIFileStream = mapi::TKzMAPIFileStreamT<TVclMailFace>;

/// What the face does its own way.
struct KZ_EXPORT TVclMailFace
{
    static String LibraryName();
    static LongWord ParentWindow();
    static LongWord AppHandle();
    static void FlushOutlook(TKzMAPISession& session, TKzMAPIFlushFlags flags);
    static bool RunFolderForm(mapi::TKzMAPIFolderDialogImplT<TVclMailFace>& impl);
    static Variant SyncObjectsOf(IKzOutlook& outlook);
    static void RegisterComponent(const TClassInfo& info);
    static void ShowProperties(TKzMAPIProp& prop);
    static void ShowFields(IKzMAPITableBase* table);
};

/// The session of the calling thread: the internal session of the first session component made on
/// this thread, or of a new one that stays alive for the thread.
KZ_EXPORT Ref<IKzMAPISession> KzGetSingletonMAPISession();

} // namespace kz::vcl

extern template class kz::mapi::TKzMAPILogonInfoT<kz::vcl::TVclMailFace>;
extern template class kz::mapi::TKzMAPILogoffInfoT<kz::vcl::TVclMailFace>;
extern template class kz::mapi::TKzMAPISessionT<kz::vcl::TVclMailFace>;
