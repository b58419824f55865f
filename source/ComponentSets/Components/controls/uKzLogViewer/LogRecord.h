#pragma once
// What both faces of the log viewer share: the record that carries one log entry from the
// writing thread to the screen, the viewer's options, the interface through which a node asks its
// viewer for display settings, and the rules for a node's text, picture and tree name.
#include <kz/base/Logger.h>
#include <kz/desktop/Messages.h>
#include <kz/rtl/Sets.h>

#include <cstring>

namespace kz {

/// A short 8-bit text: a length byte and up to 255 bytes in the ANSI code page.
struct TShortAnsiString
{
    Byte Length = 0;
    char Chars[255] = {};

    /// Stores `text` converted to the ANSI code page, cut to 255 bytes at a character boundary.
    void Assign(const String& text);
    std::string ToString() const { return std::string(Chars, Length); }
};

/// One log entry, made zero-filled by the viewer's Write on the logging thread and owned first by
/// the posted message, then by the node that shows it.
struct TLogNodeData
{
    Integer Index = 0;
    Integer ImageIndex = 0;
    TDateTime Timestamp = 0;
    LongWord ThreadID = 0;
    TShortAnsiString LoggerName;
    TKzLogLevel LogLevel = llTrace;
    TKzLogIndent LogIndent = liNone;
    String LogMessage;
    String LogValue;
    String ExceptionClass;
    TShortAnsiString AppName;
    TShortAnsiString UserName;
    TShortAnsiString Computer;
    LongWord PID = 0;
    bool IsCounter = false;
};
using PLogNodeData = TLogNodeData*;

enum TKzLogViewerOption
{
    oNewViewerPerCategory,
    oNewViewerPerThread
};
using TKzLogViewerOptions = Set<TKzLogViewerOption, 8>;

/// What a node asks its viewer.
struct IKzLogViewer : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{46F66F52-74AF-40AA-8943-B9BFCDDD33C5}");
    virtual bool GetShowTimeStamp() = 0;
    virtual TKzLogViewerOptions GetOptions() = 0;

protected:
    ~IKzLogViewer() = default;
};

namespace logviewer {

extern const TEnumInfo kOptionNames;

/// The message that carries a record to the viewer's window.
constexpr desktop::UINT WM_LOGRECORD = desktop::WM_USER + 1;

// The texts of the viewer's failures.
extern const char16_t* const SNoNodeCreated;
extern const char16_t* const SNeedParentOrPageHost;
extern const char16_t* const SNeedParentOrHost;
extern const char16_t* const SMaxItemsTooSmall;
extern const char16_t* const SValueCopied;
extern const char16_t* const SMessageCopied;

/// A record of one Write, made on the calling thread.
std::unique_ptr<TLogNodeData> MakeRecord(const String& loggerName, TKzLogLevel level, const String& message,
                                         const TKzLogValue* value, TKzLogIndent indent);
/// The picture index by indent and level; -1 for none.
Integer ImageIndexOf(const TLogNodeData& data);
/// A node's line: thread id and time when the viewer asks for them, then message and value.
String NodeText(const TLogNodeData& data, IKzLogViewer* viewer);
/// A tab name as a component name: ".", " ", "(", ")" and "&" become "_"; a name that would still
/// not be an identifier has its other characters made "_" and, when it begins with a digit, gets
/// a leading "_". Names that were identifiers after the first step stay as they are.
String CleanTabName(const String& name);
/// A tab's caption: the name without its first "root." (ignoring case).
String TabCaption(const String& name);
/// Takes the next value of the library's record counter; user-interface thread only.
UInt64 NextRecordIndex();
/// The text shown and the text copied when a node is double-clicked.
struct TCopiedText
{
    String Clipboard;
    String Box;
};
TCopiedText CopiedText(const TLogNodeData& data);

} // namespace logviewer
} // namespace kz
