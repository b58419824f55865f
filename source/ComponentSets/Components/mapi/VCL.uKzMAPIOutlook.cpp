#include "VCL.uKzMAPIOutlook.h"

#include <kz/rtl/Exceptions.h>
#include <kz/rtl/System.h>

#include <mutex>

namespace kz::vcl {

#include "shared/OutlookBody.inc"

// The classic face asks the namespace first and falls back to the collection offered directly.
Variant TOutlookFace::SyncObjectsOf(IKzOutlook& outlook)
{
    try {
        return OleInvoke(outlook.GetNamespace(), u"SyncObjects");
    } catch (...) {
        return outlook.GetSyncObjects();
    }
}

} // namespace kz::vcl
