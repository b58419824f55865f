#include "FMX.uKzMAPIOutlook.h"

#include "shared/OutlookBody.h"

template class kz::mapi::TKzOutlookSyncObjectT<kz::fmx::TFmxMailFace>;
template class kz::mapi::TKzOutlookSyncObjectsT<kz::fmx::TFmxMailFace>;

namespace kz::fmx {

void KzSetOutlookSyncClock(std::function<TDateTime()> clock)
{
    mapi::SetOutlookSyncClock(std::move(clock));
}

void OutlookFlushQueus(IKzMAPISession* session, bool blocking)
{
    mapi::FlushOutlookQueues<TFmxMailFace>(session, blocking);
}

// FireMonkey takes the collection that the Outlook object offers directly.
Variant TFmxMailFace::SyncObjectsOf(IKzOutlook& outlook)
{
    return outlook.GetSyncObjects();
}

} // namespace kz::fmx
