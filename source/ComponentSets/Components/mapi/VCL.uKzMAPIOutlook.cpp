#include "VCL.uKzMAPIOutlook.h"

#include "shared/OutlookBody.h"

template class kz::mapi::TKzOutlookSyncObjectT<kz::vcl::TVclMailFace>;
template class kz::mapi::TKzOutlookSyncObjectsT<kz::vcl::TVclMailFace>;

namespace kz::vcl {

void KzSetOutlookSyncClock(std::function<TDateTime()> clock)
{
    mapi::SetOutlookSyncClock(std::move(clock));
}

void OutlookFlushQueus(IKzMAPISession* session, bool blocking)
{
    mapi::FlushOutlookQueues<TVclMailFace>(session, blocking);
}

// The classic face asks the namespace first and falls back to the collection offered directly.
Variant TVclMailFace::SyncObjectsOf(IKzOutlook& outlook)
{
    try {
        return OleInvoke(outlook.GetNamespace(), u"SyncObjects");
    } catch (...) {
        return outlook.GetSyncObjects();
    }
}

} // namespace kz::vcl
