#pragma once
// The MAPI session component of the FireMonkey face, its logon and logoff options, the
// singleton session of a thread and the MAPI stream classes.
#include "shared/Session.h"

namespace kz::mapi {
template <class Face>
class TKzMAPIFolderDialogImplT;
} // namespace kz::mapi

namespace kz::fmx {

using mapi::TNotifyEvent;
struct TFmxMailFace;
using TKzMAPISession = mapi::TKzMAPISessionT<TFmxMailFace>;
using TKzMAPILogonInfo = mapi::TKzMAPILogonInfoT<TFmxMailFace>;
using TKzMAPILogoffInfo = mapi::TKzMAPILogoffInfoT<TFmxMailFace>;
using mapi::IKzMAPIStream;
using mapi::TKzMAPIStreamOf;
using TKzMAPIMemoryStream = mapi::TKzMAPIMemoryStreamT<TFmxMailFace>;
using TKzMAPIFileStream = mapi::TKzMAPIFileStreamT<TFmxMailFace>;

/// What the face does its own way.
struct KZ_EXPORT TFmxMailFace
{
    static String LibraryName();
    static LongWord ParentWindow();
    static LongWord AppHandle();
    static void FlushOutlook(TKzMAPISession& session, TKzMAPIFlushFlags flags);
    static bool RunFolderForm(mapi::TKzMAPIFolderDialogImplT<TFmxMailFace>& impl);
    static Variant SyncObjectsOf(IKzOutlook& outlook);
    static void RegisterComponent(const TClassInfo& info);
    static void ShowProperties(TKzMAPIProp& prop);
    static void ShowFields(IKzMAPITableBase* table);
};

/// The session of the calling thread: the internal session of the first session component made on
/// this thread, or of a new one that stays alive for the thread.
KZ_EXPORT Ref<IKzMAPISession> KzGetSingletonMAPISession();

} // namespace kz::fmx

extern template class kz::mapi::TKzMAPILogonInfoT<kz::fmx::TFmxMailFace>;
extern template class kz::mapi::TKzMAPILogoffInfoT<kz::fmx::TFmxMailFace>;
extern template class kz::mapi::TKzMAPISessionT<kz::fmx::TFmxMailFace>;
