// The control libraries' string table: every identifier that their messages use has its text.
#include "uKzControlsStrings.h"

#include <kz/rtl/Strings.h>

#include <gtest/gtest.h>

using namespace kz;

namespace {

TEST(ControlStrings, EveryIdentifierHasItsText)
{
    // The table is in ascending order and leaves out 65521, the one number between its first and
    // last rows that has no text. Texts with %s or %d are compared unformatted, since loading does
    // not fill in the placeholders.
    const std::pair<Word, const char16_t*> table[] = {
        {65520, u"Your OS does not support the MessageBoxTimeOutW function!"},
        {65522, u"There is no file \"%s\"!"},
        {65523, u"The mime-type \"%s\" is not supported!"},
        {65524, u"Unknown MIME type!"},
        {65525, u"Unknown Image type!"},
        {65526, u"Imagetype %d is not supported!"},
        {65527, u"Cancel"},
        {65528, u"Busy with %s"},
        {65529, u"editing."},
        {65530, u"calculating."},
        {65531, u"copying."},
        {65532, u"deleting."},
        {65533, u"creating."},
        {65534, u"processing."},
    };
    for (const auto& [id, text] : table)
        EXPECT_EQ(KzLoadResString(id), text) << id;
    // A number without text gives an empty string, not an exception.
    EXPECT_EQ(KzLoadResString(65521), u"");
}

} // namespace
