/*
 * Records log messages in a bounded history and passes them to the registered appenders. Log first
 * stores the record under the history lock, then calls the appenders under a shared lock, while
 * adding and removing take that lock exclusively. A hidden watch component removes an appender's
 * entry when its component is destroyed. The values that go with a record come from the
 * TKzLogValue factories, and KzDataRecToString turns them into text.
 */
#include <kz/base/Logger.h>

#include <cxxabi.h>
#include <typeinfo>

namespace kz {

// ---- values

TKzLogValue TKzLogValue::FromException(const std::exception& e)
{
    TKzLogValue v;
    v.Kind = lvkClass;
    // Only the address is kept, so the value must not outlive the exception. LogException meets
    // this by using it within the one call.
    v.Exception = &e;
    v.ClassName = KzExceptionClassName(e);
    return v;
}

TKzLogValue TKzLogValue::FromObject(const TObject& o)
{
    TKzLogValue v;
    v.Kind = lvkClass;
    v.ClassName = o.ClassName();
    return v;
}

TKzLogValue TKzLogValue::FromValue(const Variant& value)
{
    TKzLogValue v;
    v.Kind = lvkValue;
    v.Value = value;
    return v;
}

String KzDataRecToString(const TKzLogValue& value)
{
    switch (value.Kind) {
    case TKzLogValue::lvkClass:
        return u"(" + value.ClassName + u")";
    case TKzLogValue::lvkValue:
        try {
            return value.Value.AsString();
        } catch (const EVariantError&) {
            return u"(value)";
        }
    default:
        return String();
    }
}

String KzExceptionClassName(const std::exception& e)
{
    int status = 0;
    // The reference makes typeid report the thrown object's real class. The demangled name is
    // allocated with malloc and has to be freed; if demangling fails, the raw name is used.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string full = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    // Cuts the namespace off: "kz::EStreamError" becomes "EStreamError".
    auto colon = full.rfind("::");
    return FromUtf8(colon == std::string::npos ? full : full.substr(colon + 2));
}

// ---- the logger

namespace {

// Tells the logger when a watched component goes.
class TKzLogWatch final : public TComponent
{
public:
    // Built without an owner, because the logger's FWatch pointer already owns it.
    explicit TKzLogWatch(TKzLogger& logger) : TComponent(nullptr), FLogger(logger) {}

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        if (operation == TOperation::opRemove) FLogger.ComponentDestroyed(component);
    }

private:
    TKzLogger& FLogger;
};

// A record logged from inside an appender's Write is dropped, so that no thread waits on itself.
thread_local bool tInsideWrite = false;

} // namespace

TKzLogger::TKzLogger(const String& name, std::size_t historySize)
    : FName(name), FHistorySize(historySize), FWatch(std::make_unique<TKzLogWatch>(*this))
{
}

TKzLogger::~TKzLogger()
{
    std::unique_lock lock(FAppendersLock);
    FAppenders.clear();
}

// An appender added twice receives each record twice. One whose Component() is null gets no
// automatic removal and must be taken out with RemoveAppender before it is destroyed.
void TKzLogger::AddAppender(IKzLogAppender* appender)
{
    if (!appender) return;
    TComponent* component = appender->Component();
    {
        std::unique_lock lock(FAppendersLock);
        FAppenders.push_back({appender, component});
    }
    if (component) component->FreeNotification(FWatch.get());
}

// Waits for running Write calls, so afterwards this logger no longer uses the appender and it can
// be freed. Calling it from inside Write would block forever, since that thread already holds the
// shared lock.
void TKzLogger::RemoveAppender(IKzLogAppender* appender)
{
    std::unique_lock lock(FAppendersLock);
    std::erase_if(FAppenders, [&](const TEntry& e) { return e.Appender == appender; });
}

void TKzLogger::ComponentDestroyed(TComponent* component)
{
    std::unique_lock lock(FAppendersLock);
    std::erase_if(FAppenders, [&](const TEntry& e) { return e.Component == component; });
}

Integer TKzLogger::AppenderCount() const
{
    std::shared_lock lock(FAppendersLock);
    return static_cast<Integer>(FAppenders.size());
}

void TKzLogger::ClearLog()
{
    std::lock_guard lock(FHistoryLock);
    FHistory.clear();
}

std::vector<TKzLogRecord> TKzLogger::History() const
{
    std::lock_guard lock(FHistoryLock);
    return std::vector<TKzLogRecord>(FHistory.begin(), FHistory.end());
}

void TKzLogger::Log(TKzLogLevel level, const String& message, const TKzLogValue* value, TKzLogIndent indent)
{
    // The flag belongs to the thread, not to one logger, so a record sent to a second logger from
    // inside Write is dropped too, before it reaches the history.
    if (tInsideWrite) return;
    {
        std::lock_guard lock(FHistoryLock);
        FHistory.push_back({Now(), GetCurrentThreadId(), level, indent, message});
        // Oldest records go first; a history size of 0 keeps none.
        while (FHistory.size() > FHistorySize)
            FHistory.pop_front();
    }
    // The shared lock keeps a removal waiting until every Write in progress has returned.
    std::shared_lock lock(FAppendersLock);
    tInsideWrite = true;
    // Other threads can hold the shared lock as well, so an appender must expect overlapping Write
    // calls.
    for (const auto& entry : FAppenders) {
        try {
            entry.Appender->Write(String(), FName, level, message, value, indent);
        } catch (...) {
            // One failing appender does not keep the record from the others.
        }
    }
    tInsideWrite = false;
}

void TKzLogger::LogException(const std::exception& e, TKzLogLevel level)
{
    TKzLogValue v = TKzLogValue::FromException(e);
    Log(level, FromUtf8(e.what()), &v);
}

TKzLogger& Logger()
{
    // Never deleted, so code that runs while static objects are being destroyed can still log.
    static TKzLogger* logger = new TKzLogger(u"Kz"); // lives to the end of the process
    return *logger;
}

// ---- yes/no questions

namespace {
std::atomic<TKzMsgBoxYesNo> gMsgBoxYesNo{nullptr};
}

void SetKzMsgBoxYesNo(TKzMsgBoxYesNo routine)
{
    gMsgBoxYesNo.store(routine);
}

bool KzMsgBoxYesNo(const String& text, const String& caption)
{
    // Read once into a local, so a change by another thread cannot fall between the test and the
    // call. With no routine set, the answer is no.
    TKzMsgBoxYesNo routine = gMsgBoxYesNo.load();
    return routine ? routine(text, caption) : false;
}

} // namespace kz
