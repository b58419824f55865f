// Send/receive: each group of the profile is a program of the test's own; the silence limit runs
// on a clock that the test controls.
#include "MailFixture.h"

#include <VCL.uKzMAPIOutlook.h>
#include <VCL.uKzMAPISession.h>

#include <kz/desktop/Vcl.h>

#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QApplication>

#include <chrono>
#include <fstream>

using namespace kz;
using namespace mailtest;

namespace {

class OutlookTest : public MailHome
{
protected:
    void SetUp() override
    {
        MailHome::SetUp();
        vcl::Application();
        Log = Home / "runs.log";
    }
    void TearDown() override
    {
        // The clock is set through a free function and would stay in force for the next test, so
        // it is reset first. The session is freed before its mail home is deleted.
        vcl::KzSetOutlookSyncClock(nullptr);
        session.reset();
        MailHome::TearDown();
    }
    /// Logs on with send/receive groups named A, B, ... running these script bodies.
    void Groups(const std::vector<std::string>& bodies)
    {
        // The first body becomes group A in A.sh, the second B in B.sh. The profile is written
        // before the logon that reads it. A further call replaces the session, so one test can go
        // through several profiles.
        std::vector<std::vector<std::string>> groups;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            std::string name(1, static_cast<char>('A' + i));
            groups.push_back({name, Script(name + ".sh", bodies[i]).string()});
        }
        WriteProfiles(groups);
        session = std::make_unique<vcl::TKzMAPISession>(nullptr);
        session->Logon();
    }
    std::vector<std::string> Runs() const
    {
        std::vector<std::string> out;
        // A log that does not exist yet reads as no lines, so an empty result means that no script
        // has written so far.
        std::ifstream in(Log);
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    /// A clock that moves one second on every reading.
    void FastClock()
    {
        // The closure shares ownership of the time, which therefore outlives this function. A
        // TDateTime counts days, so 1/86400 is one second, and fifteen readings pass for fifteen
        // seconds.
        auto t = std::make_shared<TDateTime>(Now());
        vcl::KzSetOutlookSyncClock([t] { return *t += 1.0 / 86400; });
    }
    static bool PumpUntil(const std::function<bool()>& done)
    {
        // The limit of ten seconds uses the steady clock and is not affected by FastClock. The
        // condition is tested once more at the end, so the result reflects the state on return.
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            desktop::ProcessMessages();
            while (desktop::HandleOneMessage()) {
            }
            Sleep(10);
        }
        return done();
    }
    // Appending puts the lines of all scripts into one file in the order in which they were
    // written.
    std::string LogTo(const std::string& what) const { return "echo " + what + " >> " + Log.string(); }
    fs::path Log;
    std::unique_ptr<vcl::TKzMAPISession> session;
};

/// Notes when the collection frees itself.
struct TWatched final : vcl::TKzOutlookSyncObjects
{
    // The flag is held by reference and written in the destructor, so it must be declared before
    // the object and outlive it.
    TWatched(IKzMAPISession* s, bool& gone) : vcl::TKzOutlookSyncObjects(s, nullptr), Gone(gone) {}
    ~TWatched() override { Gone = true; }
    bool& Gone;
};

TEST_F(OutlookTest, ABlockingFlushRunsTheGroupsOneAfterTheOther)
{
    // The pause in the first group exposes an overlap: if the groups ran together, "b-start" would
    // come before "a-end".
    Groups({LogTo("a-start") + "; sleep 0.3; " + LogTo("a-end"), LogTo("b-start") + "; " + LogTo("b-end")});
    session->FlushQueues(0);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"a-start", "a-end", "b-start", "b-end"}));
}

TEST_F(OutlookTest, OutputLinesArriveAsProgressOnTheHostsThread)
{
    // The last piece of output has no newline and must still arrive as a line. The value passed
    // along counts the lines from 1.
    Groups({"echo one; echo two; printf three"});
    vcl::TKzOutlookSyncObjects objects(session->GetIntSession().Get(), nullptr);
    std::vector<std::string> seen;
    auto thread = GetCurrentThreadId();
    objects.OnSyncStart = [&](vcl::TKzOutlookSyncObject*) { seen.push_back("start"); };
    objects.OnProgress = [&](vcl::TKzOutlookSyncObject*, vcl::TKzSyncObjectState state, const String& text,
                             Integer value, Integer) {
        EXPECT_EQ(GetCurrentThreadId(), thread);
        EXPECT_EQ(state, vcl::TKzSyncObjectState::olSyncStarted);
        seen.push_back(ToUtf8(text) + "#" + std::to_string(value));
    };
    objects.OnSyncEnd = [&](vcl::TKzOutlookSyncObject*) { seen.push_back("end"); };
    objects.FlushQueues(true);
    EXPECT_EQ(seen, (std::vector<std::string>{"start", "one#1", "two#2", "three#3", "end"}));
}

TEST_F(OutlookTest, FifteenSecondsOfSilenceStopAGroupAndProgressKeepsItAlive)
{
    FastClock();
    Groups({"echo hello; sleep 30; " + LogTo("not-stopped"),
            "for i in 1 2 3 4 5 6 7 8 9 10 11 12; do echo $i; sleep 0.2; done; " + LogTo("b-done")});
    auto started = std::chrono::steady_clock::now();
    session->FlushQueues(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // If just the sleep were ended, the shell would go on and write "not-stopped". The short wait
    // gives such a line time to reach the log.
    Sleep(200);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"b-done"}))
        << "the silent group was stopped, the talking one ran on";
}

TEST_F(OutlookTest, AnUnhandledErrorFailsABlockingFlushAndAHandlerCanTakeIt)
{
    Groups({"echo trying; exit 3"});
    try {
        session->FlushQueues(0);
        FAIL();
    } catch (const EKzMAPIException& e) {
        EXPECT_EQ(e.ErrorCode(), E_FAIL);
        EXPECT_EQ(e.Message(), u"A ended with exit status 3");
    }
    vcl::TKzOutlookSyncObjects objects(session->GetIntSession().Get(), nullptr);
    bool told = false;
    // Setting handled takes the error over, so the same failing script that raised above now lets
    // the blocking flush return normally.
    objects.OnError = [&](vcl::TKzOutlookSyncObject*, HRESULT, const String&, bool& handled) {
        told = handled = true;
    };
    objects.FlushQueues(true);
    EXPECT_TRUE(told);
}

TEST_F(OutlookTest, AnAsynchronousFlushFreesItselfAfterSuccessErrorOrWithoutGroups)
{
    for (std::string body : {std::string("echo fine"), std::string("exit 1")}) {
        Groups({body});
        bool gone = false;
        // Nothing here deletes the object; it frees itself while PumpUntil handles messages. The
        // loop covers a program that succeeds and one that fails, the part after it a profile
        // without groups.
        auto* objects = new TWatched(session->GetIntSession().Get(), gone);
        objects->SetDestroyAfterSync(true);
        objects->FlushQueues(false);
        EXPECT_TRUE(PumpUntil([&] { return gone; })) << body;
    }
    Groups({});
    bool gone = false;
    auto* objects = new TWatched(session->GetIntSession().Get(), gone);
    objects->SetDestroyAfterSync(true);
    objects->FlushQueues(false);
    EXPECT_TRUE(PumpUntil([&] { return gone; })) << "no groups";
}

TEST_F(OutlookTest, TheSessionsAsynchronousFlagRunsInTheBackground)
{
    Groups({"sleep 0.2; " + LogTo("ran")});
    session->FlushQueues(0x20);
    // The script sleeps before it writes, so an empty log right after the call shows that
    // FlushQueues did not wait.
    EXPECT_TRUE(Runs().empty());
    EXPECT_TRUE(PumpUntil([&] { return !Runs().empty(); }));
    // The group's end arrives after its output; the background flush frees itself once it has
    // been handled, so the queue must stay quiet for a while before the test ends.
    auto quietSince = std::chrono::steady_clock::now();
    // Each queued message seen restarts the quiet second. The result is ignored, since this is a
    // wait and not a check.
    PumpUntil([&] {
        if (desktop::QueuedMessageCount() != 0) quietSince = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - quietSince > std::chrono::seconds(1);
    });
}

TEST_F(OutlookTest, AHandlersExceptionGoesToTheApplication)
{
    Groups({"echo x"});
    std::string caught;
    // The sink is shared state that refers to a local string, so it is removed before the string
    // goes away.
    desktop::SetExceptionSink([&](TObject*, std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            caught = x.what();
        }
    });
    vcl::TKzOutlookSyncObjects objects(session->GetIntSession().Get(), nullptr);
    // The exception leaves the handler in the middle of a blocking flush. FlushQueues must pass it
    // to the sink and still return normally.
    objects.OnSyncStart = [](vcl::TKzOutlookSyncObject*) { throw Exception(u"handler failed"); };
    objects.FlushQueues(true);
    desktop::SetExceptionSink(nullptr);
    EXPECT_EQ(caught, "handler failed");
}

TEST_F(OutlookTest, WithoutGroupsTheExplorersSendReceiveCommandRuns)
{
    Groups({});
    // With no group to run, the call goes another way than a group flush; the test asks just that
    // it does not raise.
    EXPECT_NO_THROW(vcl::OutlookFlushQueus(session->GetIntSession().Get(), true));
}

} // namespace
