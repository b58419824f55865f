#include <kz/base/Base.h>

#include <gtest/gtest.h>

#include <thread>

using namespace kz;

namespace {

// An appender component that counts what it receives.
class TCountingAppender : public TComponent, public IKzLogAppender
{
public:
    explicit TCountingAppender(TComponent* owner) : TComponent(owner) {}
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    LongWord _AddRef() override { return 1; }
    LongWord _Release() override { return 1; }
    String GetName() override { return u"counter"; }
    TComponent* Component() override { return this; }
    void Write(const String&, const String& loggerName, TKzLogLevel level, const String& message,
               const TKzLogValue* value, TKzLogIndent) override
    {
        std::lock_guard lock(FLock);
        ++FCount;
        FLastLogger = loggerName;
        FLastLevel = level;
        FLastMessage = message;
        FLastValue = value ? KzDataRecToString(*value) : String();
    }
    void CloseAppender() override {}

    std::mutex FLock;
    int FCount = 0;
    String FLastLogger, FLastMessage, FLastValue;
    TKzLogLevel FLastLevel = llTrace;
};

} // namespace

TEST(Logger, HandsRecordsToAppendersUntilTheirComponentGoes)
{
    TKzLogger logger(u"test");
    auto appender = std::make_unique<TCountingAppender>(nullptr);
    logger.AddAppender(appender.get());
    logger.Warning(u"disk nearly full");
    EXPECT_EQ(appender->FCount, 1);
    EXPECT_EQ(appender->FLastLogger, u"test");
    EXPECT_EQ(appender->FLastLevel, llWarning);
    EConvertError e(u"bad number");
    logger.LogException(e);
    EXPECT_EQ(appender->FLastValue, u"(EConvertError)");
    appender.reset(); // the free notification removes it
    EXPECT_EQ(logger.AppenderCount(), 0);
    logger.Info(u"nobody listens");
    EXPECT_EQ(logger.History().size(), 3u);
    logger.ClearLog();
    EXPECT_TRUE(logger.History().empty());
}

TEST(Logger, ManyThreadsAndARemovalWhileTheyLog)
{
    TKzLogger logger(u"threads", 10);
    TCountingAppender appender(nullptr);
    logger.AddAppender(&appender);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            while (!stop)
                logger.Debug(u"tick");
        });
    Sleep(20);
    logger.RemoveAppender(&appender); // waits for writes in progress
    int seen = appender.FCount;
    Sleep(20);
    EXPECT_EQ(appender.FCount, seen);
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_GT(seen, 0);
    EXPECT_LE(logger.History().size(), 10u);
}

TEST(Logger, YesNoQuestionsGoThroughTheInstalledRoutine)
{
    EXPECT_FALSE(KzMsgBoxYesNo(u"Delete?", u"Kz"));
    SetKzMsgBoxYesNo([](const String& text, const String&) { return text == u"Delete?"; });
    EXPECT_TRUE(KzMsgBoxYesNo(u"Delete?", u"Kz"));
    SetKzMsgBoxYesNo(nullptr);
}
