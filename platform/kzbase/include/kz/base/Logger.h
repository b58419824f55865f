#pragma once
// The process-wide logger and its appenders, and the yes/no question hook.
#include <kz/base/Com.h>

#include <deque>
#include <shared_mutex>

namespace kz {

class TComponent;

/// The level of a record, stored in one byte.
enum TKzLogLevel : Byte
{
    llTrace,
    llDebug,
    llInfo,
    llNotice,
    llWarning,
    llError,
    llCritical,
    llFatal
};
/// Whether a record stands alone, opens a block or closes one.
enum TKzLogIndent : Byte
{
    liNone,
    liEnter,
    liLeave
};

/// A typed value that goes with a record: an object (an exception, typically) or a plain value.
struct KZ_EXPORT TKzLogValue
{
    enum TKind : Byte
    {
        lvkNone,
        lvkClass,
        lvkValue
    };
    TKind Kind = lvkNone;
    /// For lvkClass: the exception, when the object is one.
    const std::exception* Exception = nullptr;
    /// For lvkClass: the object's class name.
    String ClassName;
    /// For lvkValue.
    Variant Value;

    static TKzLogValue FromException(const std::exception& e);
    static TKzLogValue FromObject(const TObject& o);
    static TKzLogValue FromValue(const Variant& v);
};

/// The text of a value: the variant as text, or the object's class name.
KZ_EXPORT String KzDataRecToString(const TKzLogValue& value);
/// The class name of an exception without its namespace.
KZ_EXPORT String KzExceptionClassName(const std::exception& e);

/// Receives the logger's records. Write may be called on any thread.
struct KZ_EXPORT IKzLogAppender : IInterface
{
    static constexpr TGUID IID = TGUID::Parse("{D10CACCF-3B7D-4CBB-96D3-7C22BEF8FE7E}");
    virtual String GetName() = 0;
    /// The component whose destruction ends the appender, or nullptr.
    virtual TComponent* Component() = 0;
    virtual void Write(const String& text, const String& loggerName, TKzLogLevel level, const String& message,
                       const TKzLogValue* value, TKzLogIndent indent) = 0;
    virtual void CloseAppender() = 0;

protected:
    ~IKzLogAppender() = default;
};

/// One record as the logger keeps it.
struct TKzLogRecord
{
    TDateTime Timestamp = 0;
    LongWord ThreadId = 0;
    TKzLogLevel Level = llInfo;
    TKzLogIndent Indent = liNone;
    String Message;
};

/// A logger: hands every record to its appenders, on the calling thread, and keeps the last
/// records. Safe from any thread. An appender whose component is destroyed is dropped by the
/// component's free notification; a component whose own destruction still runs code should call
/// RemoveAppender first, which waits until no thread is inside its Write. Appenders are not
/// reference counted by the logger.
class KZ_EXPORT TKzLogger
{
public:
    explicit TKzLogger(const String& name, std::size_t historySize = 1000);
    ~TKzLogger();
    TKzLogger(const TKzLogger&) = delete;
    TKzLogger& operator=(const TKzLogger&) = delete;

    const String& GetName() const { return FName; }
    void AddAppender(IKzLogAppender* appender);
    void RemoveAppender(IKzLogAppender* appender);
    Integer AppenderCount() const;
    /// Empties the kept records.
    void ClearLog();
    std::vector<TKzLogRecord> History() const;

    void Log(TKzLogLevel level, const String& message, const TKzLogValue* value = nullptr,
             TKzLogIndent indent = liNone);
    void Debug(const String& message) { Log(llDebug, message); }
    void Info(const String& message) { Log(llInfo, message); }
    void Warning(const String& message) { Log(llWarning, message); }
    void Error(const String& message) { Log(llError, message); }
    /// Logs an exception with its message and class.
    void LogException(const std::exception& e, TKzLogLevel level = llError);
    /// Opens and closes a block of records.
    void Enter(const String& message) { Log(llInfo, message, nullptr, liEnter); }
    void Leave(const String& message) { Log(llInfo, message, nullptr, liLeave); }
    /// A counter record: the viewer shows it as a running count.
    void Counter(const String& name) { Log(llInfo, u"#counter::" + name + u";"); }

    /// Drops every appender of `component`; called by the watch on components.
    void ComponentDestroyed(TComponent* component);

private:
    struct TEntry
    {
        IKzLogAppender* Appender;
        TComponent* Component;
    };
    String FName;
    std::size_t FHistorySize;
    mutable std::shared_mutex FAppendersLock;
    std::vector<TEntry> FAppenders;
    mutable std::mutex FHistoryLock;
    std::deque<TKzLogRecord> FHistory;
    std::unique_ptr<TComponent> FWatch;
};

/// The process-wide logger.
KZ_EXPORT TKzLogger& Logger();

/// The routine that asks the user a yes/no question: (text, caption) -> True for yes.
using TKzMsgBoxYesNo = bool (*)(const String& text, const String& caption);
KZ_EXPORT void SetKzMsgBoxYesNo(TKzMsgBoxYesNo routine);
/// Asks through the installed routine; False when none is installed.
KZ_EXPORT bool KzMsgBoxYesNo(const String& text, const String& caption);

} // namespace kz
