#include <kz/rtl/Com.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

namespace kz {

void OleCheck(HRESULT hr)
{
    if (Failed(hr)) {
        String text = SysErrorMessage(static_cast<LongWord>(hr));
        throw EOleSysError(text.empty() ? Format(u"OLE error %.8X", {static_cast<LongWord>(hr)}) : text, hr);
    }
}

} // namespace kz
