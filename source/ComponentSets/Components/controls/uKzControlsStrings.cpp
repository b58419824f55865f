#include "uKzControlsStrings.h"

#include "uKzBoxes/Boxes.h"

namespace kz {

String KzLoadResString(Word id)
{
    switch (id) {
    case SMessageBoxTimeOutWId:
        return SMessageBoxTimeOutW;
    case SNoFileWithName:
        return u"There is no file \"%s\"!";
    case SMimeTypeNotSupported:
        return u"The mime-type \"%s\" is not supported!";
    case SUnknownMimeType:
        return u"Unknown MIME type!";
    case SUnknownImgType:
        return u"Unknown Image type!";
    case SImgTypeNotSupported:
        return u"Imagetype %d is not supported!";
    case SCancel:
        return u"Cancel";
    case SBusy:
        return u"Busy with %s";
    case SChange:
        return u"editing.";
    case SCalculate:
        return u"calculating.";
    case SCopy:
        return u"copying.";
    case SDelete:
        return u"deleting.";
    case SCreate:
        return u"creating.";
    case SProcess:
        return u"processing.";
    default:
        return String();
    }
}

} // namespace kz
