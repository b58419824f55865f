// Mail files read with the MIME engine. Only headers are taken; the file is opened read-only.
#include "Maildir.h"

#include <kz/rtl/Strings.h>

#include <fcntl.h>
#include <gmime/gmime.h>
#include <mutex>
#include <sys/stat.h>

namespace kz::mail {

namespace {
void InitEngine()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}
String FromC(const char* s)
{
    return s ? FromUtf8(s) : String();
}
// Owns one engine object.
template <class T>
struct TGObject
{
    T* Ptr = nullptr;
    ~TGObject()
    {
        if (Ptr) g_object_unref(Ptr);
    }
};
String AddressText(InternetAddressList* list)
{
    if (!list) return {};
    char* text = internet_address_list_to_string(list, nullptr, FALSE);
    String out = FromC(text);
    g_free(text);
    return out;
}
} // namespace

TMessageHeader ReadMessageHeader(const std::string& path)
{
    InitEngine();
    TMessageHeader h;
    GError* error = nullptr;
    TGObject<GMimeStream> stream{g_mime_stream_fs_open(path.c_str(), O_RDONLY, 0, &error)};
    if (error) g_error_free(error);
    if (!stream.Ptr) return h;
    TGObject<GMimeParser> parser{g_mime_parser_new_with_stream(stream.Ptr)};
    TGObject<GMimeMessage> message{g_mime_parser_construct_message(parser.Ptr, nullptr)};
    if (!message.Ptr) return h;
    h.Parsed = true;
    h.Subject = FromC(g_mime_message_get_subject(message.Ptr));
    h.MessageId = FromC(g_mime_message_get_message_id(message.Ptr));
    InternetAddressList* from = g_mime_message_get_from(message.Ptr);
    if (from && internet_address_list_length(from) > 0) {
        InternetAddress* a = internet_address_list_get_address(from, 0);
        h.SenderName = FromC(internet_address_get_name(a));
        if (INTERNET_ADDRESS_IS_MAILBOX(a))
            h.SenderAddress = FromC(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)));
        if (h.SenderName.empty()) h.SenderName = h.SenderAddress;
    }
    h.To = AddressText(g_mime_message_get_to(message.Ptr));
    h.Cc = AddressText(g_mime_message_get_cc(message.Ptr));
    if (GDateTime* date = g_mime_message_get_date(message.Ptr)) {
        h.Date = UnixToDateTime(g_date_time_to_unix(date));
        h.HasDate = true;
    }
    GMimeHeaderList* headers = g_mime_object_get_header_list(GMIME_OBJECT(message.Ptr));
    for (int i = 0; headers && i < g_mime_header_list_get_count(headers); ++i) {
        GMimeHeader* header = g_mime_header_list_get_header_at(headers, i);
        h.Headers.push_back({FromC(g_mime_header_get_name(header)), FromC(g_mime_header_get_value(header))});
    }
    return h;
}

namespace {

class TMessage final : public TInterfacedExtend<TKzMAPIProp, IKzMAPIMessage>
{
public:
    TMessage(TSession* session, const String& library, std::string path, TBytes id)
        : TInterfacedExtend(session, library), FPath(std::move(path)), FId(std::move(id))
    {
    }
    TKzMAPIProp& Props() override { return *this; }

protected:
    void LoadProps(std::vector<TKzMAPIPropValue>& into) override;

private:
    std::string FPath;
    TBytes FId;
};

void TMessage::LoadProps(std::vector<TKzMAPIPropValue>& into)
{
    struct stat st
    {
    };
    if (stat(FPath.c_str(), &st) != 0)
        throw CreateKzMAPIException(MAPI_E_NOT_FOUND, u"The message file cannot be read");
    std::string base = FPath.substr(FPath.rfind('/') + 1);
    std::size_t info = base.find(":2,");
    bool read = info != std::string::npos && base.find('S', info) != std::string::npos;
    into.push_back(MakeValue(PR_ENTRYID, FId));
    into.push_back(MakeValue(PR_OBJECT_TYPE, MAPI_MESSAGE));
    into.push_back(MakeValue(PR_MESSAGE_CLASS, String(u"IPM.Note")));
    into.push_back(MakeValue(PR_MESSAGE_SIZE, static_cast<Integer>(st.st_size)));
    into.push_back(MakeValue(PR_MESSAGE_FLAGS, static_cast<Integer>(read ? MSGFLAG_READ : 0)));
    TMessageHeader h = ReadMessageHeader(FPath);
    if (!h.Parsed) {
        // A file that does not parse keeps its row: its header values are errors.
        for (LongWord tag : {PR_SUBJECT, PR_SENDER_NAME, PR_MESSAGE_DELIVERY_TIME})
            into.push_back(MakeError(tag, MAPI_E_CORRUPT_DATA));
        return;
    }
    into.push_back(MakeValue(PR_SUBJECT, h.Subject));
    into.push_back(MakeValue(PR_SENDER_NAME, h.SenderName));
    into.push_back(MakeValue(PR_SENDER_EMAIL_ADDRESS, h.SenderAddress));
    into.push_back(MakeValue(PR_DISPLAY_TO, h.To));
    into.push_back(MakeValue(PR_DISPLAY_CC, h.Cc));
    into.push_back(MakeValue(PR_INTERNET_MESSAGE_ID, h.MessageId));
    if (h.HasDate) {
        into.push_back(MakeValue(PR_MESSAGE_DELIVERY_TIME, Variant(Variant::Date{h.Date})));
        into.push_back(MakeValue(PR_CLIENT_SUBMIT_TIME, Variant(Variant::Date{h.Date})));
    } else {
        into.push_back(MakeError(PR_MESSAGE_DELIVERY_TIME, MAPI_E_NOT_FOUND));
    }
    // Every header is also a named property of the internet-headers set, numbered from the start
    // of the named range. Headers past its end are left out: a sender's header never takes the
    // number of a standard property.
    LongWord next = kFirstNamedId;
    for (auto& [name, value] : h.Headers) {
        if (next > kLastNamedId) break;
        TKzMAPIPropValue v = MakeValue((next++ << 16) | PT_UNICODE, value);
        v.Def.Named = true;
        v.Def.NameIsString = true;
        v.Def.Name = LowerCase(name);
        v.Def.Guid = PS_INTERNET_HEADERS;
        v.Name = name;
        into.push_back(std::move(v));
    }
}

} // namespace

Ref<TKzMAPIProp> OpenMessageFile(TSession* session, const String& library, const std::string& path,
                                 const TBytes& entryId)
{
    return Ref<TKzMAPIProp>(new TMessage(session, library, path, entryId));
}

} // namespace kz::mail
