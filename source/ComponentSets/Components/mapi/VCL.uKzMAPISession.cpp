#include "VCL.uKzMAPISession.h"
#include "VCL.uKzMAPIOutlook.h"

#include <kz/desktop/Vcl.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <algorithm>
#include <mutex>

namespace kz::vcl {

#include "shared/SessionBody.inc"

// ---- what the classic face answers

LongWord TMailFace::ParentWindow()
{
    if (TCustomForm* form = Screen().GetActiveForm()) return form->GetHandle();
    if (TCustomForm* form = Application().GetMainForm()) return form->GetHandle();
    return 0;
}

String TMailFace::LibraryName()
{
    return u"kzmailvcl";
}

LongWord TMailFace::AppHandle()
{
    return Application().GetHandle();
}

HRESULT TKzMAPISession::OutlookFlushQueues(IKzMAPISession*, TKzMAPIFlushFlags flags)
{
    constexpr TKzMAPIFlushFlags kAsynchronous = 0x20;
    return Guard([&] {
        bool async = KzInSet(kAsynchronous, flags);
        auto* objects = new TKzOutlookSyncObjects(GetIntSession().Get(), nullptr);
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
    });
}

} // namespace kz::vcl
