#include "VCL.uKzMAPISession.h"
#include "VCL.uKzMAPIOutlook.h"

#include <kz/desktop/Vcl.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include "shared/SessionBody.h"

template class kz::mapi::TKzMAPILogonInfoT<kz::vcl::TVclMailFace>;
template class kz::mapi::TKzMAPILogoffInfoT<kz::vcl::TVclMailFace>;
template class kz::mapi::TKzMAPISessionT<kz::vcl::TVclMailFace>;

namespace kz::vcl {

Ref<IKzMAPISession> KzGetSingletonMAPISession()
{
    return mapi::SingletonSession<TVclMailFace>();
}

// ---- what the classic face answers

LongWord TVclMailFace::ParentWindow()
{
    if (TCustomForm* form = Screen().GetActiveForm()) return form->GetHandle();
    if (TCustomForm* form = Application().GetMainForm()) return form->GetHandle();
    return 0;
}

String TVclMailFace::LibraryName()
{
    return u"kzmailvcl";
}

LongWord TVclMailFace::AppHandle()
{
    return Application().GetHandle();
}

void TVclMailFace::FlushOutlook(TKzMAPISession& session, TKzMAPIFlushFlags flags)
{
    constexpr TKzMAPIFlushFlags kAsynchronous = 0x20;
    bool async = KzInSet(kAsynchronous, flags);
    auto* objects = new TKzOutlookSyncObjects(session.GetIntSession().Get(), nullptr);
    objects->SetDestroyAfterSync(async);
    if (async) {
        try {
            objects->FlushQueues(false);
        } catch (...) {
            delete objects;
            throw;
        }
        return; // frees itself after its last sync object ends
    }
    std::unique_ptr<TKzOutlookSyncObjects> owner(objects);
    owner->FlushQueues(true);
}

} // namespace kz::vcl
