#include "FMX.uKzMAPISession.h"
#include "FMX.uKzMAPIOutlook.h"

#include <kz/desktop/Fmx.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include "shared/SessionBody.h"

template class kz::mapi::TKzMAPILogonInfoT<kz::fmx::TFmxMailFace>;
template class kz::mapi::TKzMAPILogoffInfoT<kz::fmx::TFmxMailFace>;
template class kz::mapi::TKzMAPISessionT<kz::fmx::TFmxMailFace>;

namespace kz::fmx {

Ref<IKzMAPISession> KzGetSingletonMAPISession()
{
    return mapi::SingletonSession<TFmxMailFace>();
}

// ---- what the FireMonkey face answers

LongWord TFmxMailFace::ParentWindow()
{
    // The face's forms carry window handles of their own.
    if (TCommonCustomForm* form = Screen().GetActiveForm()) return form->GetHandle();
    if (TCommonCustomForm* form = Application().GetMainForm()) return form->GetHandle();
    return 0;
}

String TFmxMailFace::LibraryName()
{
    return u"kzmailfmx";
}

LongWord TFmxMailFace::AppHandle()
{
    return 0;
}

void TFmxMailFace::FlushOutlook(TKzMAPISession&, TKzMAPIFlushFlags)
{
    // FireMonkey hosts run send/receive themselves.
}

} // namespace kz::fmx
