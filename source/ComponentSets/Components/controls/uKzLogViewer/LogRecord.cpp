#include "LogRecord.h"

#include <kz/base/Encoding.h>
#include <kz/base/Utils.h>
#include <kz/desktop/Messages.h>
#include <kz/rtl/DateTime.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

namespace kz {

void TShortAnsiString::Assign(const String& text)
{
    std::string ansi = TKzEncoding::ConvertW(text, 0);
    std::size_t n = std::min<std::size_t>(ansi.size(), sizeof(Chars));
    // Never end inside a multi-byte character.
    if (n < ansi.size())
        while (n > 0 && (static_cast<Byte>(ansi[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(Chars, ansi.data(), n);
    Length = static_cast<Byte>(n);
}

namespace logviewer {

const TEnumInfo kOptionNames{u"TKzLogViewerOption", {u"oNewViewerPerCategory", u"oNewViewerPerThread"}};

const char16_t* const SNoNodeCreated = u"No node created";
const char16_t* const SNeedParentOrPageHost = u"Either the OnCreateViewerParent must be implemented, or the "
                                              u"ViewerHost must be a pagecontrol, when using "
                                              u"the oNewViewerPerCategory or oNewViewerPerThread option!";
const char16_t* const SNeedParentOrHost =
    u"Either the OnCreateViewerParent or the ViewerHost must be specfied!";
const char16_t* const SMaxItemsTooSmall = u"MaxItems must be greater than or equal to 1!";
const char16_t* const SValueCopied = u"The log value has been copied to the clipboard!";
const char16_t* const SMessageCopied = u"The log message has been copied to the clipboard!";

namespace {

constexpr std::u16string_view kCounterPrefix = u"#counter::";
constexpr std::size_t kLongMessage = 80;

// What a process knows of itself does not change; it is read once.
struct TProcessFacts
{
    TShortAnsiString AppName, UserName, Computer;
    LongWord PID;
    TProcessFacts() : PID(GetCurrentProcessId())
    {
        AppName.Assign(ModuleFileName(nullptr));
        UserName.Assign(KzGetUserName());
        Computer.Assign(KzGetComputerName());
    }
};

const TProcessFacts& Facts()
{
    static const TProcessFacts facts;
    return facts;
}

UInt64 gRecordCounter = 0;

} // namespace

std::unique_ptr<TLogNodeData> MakeRecord(const String& loggerName, TKzLogLevel level, const String& message,
                                         const TKzLogValue* value, TKzLogIndent indent)
{
    auto data = std::make_unique<TLogNodeData>();
    const TProcessFacts& facts = Facts();
    data->Index = -1;
    data->Timestamp = Now();
    data->ThreadID = KzGetCurrentThreadId();
    data->AppName = facts.AppName;
    data->Computer = facts.Computer;
    data->UserName = facts.UserName;
    data->PID = facts.PID;
    data->LoggerName.Assign(loggerName);
    data->LogLevel = level;
    data->LogIndent = indent;
    if (message.size() >= kCounterPrefix.size() &&
        std::u16string_view(message).substr(0, 10) == kCounterPrefix) {
        data->IsCounter = true;
        // The name between the prefix and the closing character.
        data->LogMessage =
            message.size() > kCounterPrefix.size()
                ? message.substr(kCounterPrefix.size(), message.size() - kCounterPrefix.size() - 1)
                : String();
    } else {
        data->LogMessage = message;
    }
    if (value) {
        if (value->Kind == TKzLogValue::lvkClass && value->Exception) {
            data->LogValue = FromUtf8(value->Exception->what());
            data->ExceptionClass = value->ClassName;
            if (data->LogMessage == data->LogValue) data->LogMessage = data->ExceptionClass;
        } else {
            data->LogValue = KzDataRecToString(*value);
        }
    }
    return data;
}

Integer ImageIndexOf(const TLogNodeData& data)
{
    if (data.LogIndent == liEnter) return 0;
    if (data.LogIndent == liLeave) return 1;
    switch (data.LogLevel) {
    case llTrace:
    case llFatal:
        return 2;
    case llDebug:
    case llInfo:
        return data.LogMessage.empty() ? -1 : 15;
    case llNotice:
        return 4;
    case llWarning:
        return 5;
    case llError:
        return 6;
    case llCritical:
        return 16;
    }
    return -1;
}

String NodeText(const TLogNodeData& data, IKzLogViewer* viewer)
{
    String text = data.LogMessage;
    if (!data.LogValue.empty())
        text += text.size() < kLongMessage ? u" = " + data.LogValue : String(u" = ..., ");
    if (!viewer) return text;
    if (viewer->GetShowTimeStamp()) text = TimeToStr(data.Timestamp) + u" - " + text;
    if (!viewer->GetOptions().Contains(oNewViewerPerThread)) text = UIntToStr(data.ThreadID) + u" - " + text;
    return text;
}

String CleanTabName(const String& name)
{
    String clean = name;
    for (Char& c : clean)
        if (c == u'.' || c == u' ' || c == u'(' || c == u')' || c == u'&') c = u'_';
    if (clean.empty() || IsValidIdent(clean)) return clean;
    for (Char& c : clean)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            c = u'_';
    if (clean[0] >= u'0' && clean[0] <= u'9') clean.insert(clean.begin(), u'_');
    return clean;
}

String TabCaption(const String& name)
{
    String lower = LowerCase(name);
    auto at = lower.find(u"root.");
    if (at == String::npos) return name;
    return name.substr(0, at) + name.substr(at + 5);
}

UInt64 NextRecordIndex()
{
    return ++gRecordCounter;
}

TCopiedText CopiedText(const TLogNodeData& data)
{
    const String breaks = u"\r\n\r\n";
    if (!data.LogValue.empty()) return {data.LogValue, data.LogMessage + breaks + SValueCopied};
    return {data.LogMessage, data.LogMessage + breaks + SMessageCopied};
}

} // namespace logviewer
} // namespace kz
