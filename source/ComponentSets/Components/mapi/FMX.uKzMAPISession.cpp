#include "FMX.uKzMAPISession.h"
#include "FMX.uKzMAPIOutlook.h"

#include <kz/desktop/Fmx.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <algorithm>
#include <mutex>

namespace kz::fmx {

#include "shared/SessionBody.inc"

// ---- what the FireMonkey face answers

LongWord TMailFace::ParentWindow()
{
    // The face's forms carry window handles of their own.
    if (TCommonCustomForm* form = Screen().GetActiveForm()) return form->GetHandle();
    if (TCommonCustomForm* form = Application().GetMainForm()) return form->GetHandle();
    return 0;
}

String TMailFace::LibraryName()
{
    return u"kzmailfmx";
}

LongWord TMailFace::AppHandle()
{
    return 0;
}

HRESULT TKzMAPISession::OutlookFlushQueues(IKzMAPISession*, TKzMAPIFlushFlags)
{
    return S_OK; // FireMonkey hosts run send/receive themselves
}

} // namespace kz::fmx
