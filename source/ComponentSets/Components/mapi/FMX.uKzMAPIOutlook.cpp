#include "FMX.uKzMAPIOutlook.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/System.h>

#include <mutex>

namespace kz::fmx {

#include "shared/OutlookBody.inc"

// FireMonkey takes the collection that the Outlook object offers directly.
Variant TOutlookFace::SyncObjectsOf(IKzOutlook& outlook)
{
    return outlook.GetSyncObjects();
}

} // namespace kz::fmx
