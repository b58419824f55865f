// Mail files: the input is written as one message file and opened as a message, whose header becomes
// properties (each header also a named property).
#include "Support.h"
#include <cstddef>

#include <kz/mail/MailCore.h>
#include <kz/rtl/Strings.h>

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace kz;
    static const std::string file = [] {
        const std::string folder = fuzz::PrivateHome() + "/Maildir/cur";
        std::filesystem::create_directories(folder);
        return folder + "/1700000000.1.host:2,S";
    }();
    fuzz::WriteFile(file, {data, size});
    static Ref<IKzMAPISession> session = TKzMAPISessionBase::Create();
    Ref<IKzMAPIMessage> message;
    if (session->OpenMsgFile(FromUtf8(file), message) != S_OK) return 0;
    TKzMAPIProp& props = message->Props();
    for (const TKzMAPIPropValue& v : props.Get_Properties().FItems)
        v.AsText();
    for (LongWord tag : {PR_SUBJECT, PR_SENDER_NAME, PR_DISPLAY_TO, PR_MESSAGE_DELIVERY_TIME})
        if (props.HasProp(tag)) props.GetPropValue(tag);
    return 0;
}
