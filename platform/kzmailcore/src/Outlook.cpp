// The late-bound Outlook objects of a session. A send/receive group is a program of the profile,
// started without a shell; its start, output lines and end become the sync object's events,
// delivered on the thread that made the object while it handles window messages.
#include "Maildir.h"

#include <kz/desktop/Messages.h>
#include <kz/rtl/Format.h>
#include <kz/rtl/Strings.h>

#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kz {

using namespace mail;

namespace {

constexpr TGUID kSyncObjectEvents = TGUID::Parse("{00063085-0000-0000-C000-000000000046}");
constexpr DISPID kSyncStart = 0xF001, kProgress = 0xF002, kOnError = 0xF003, kSyncEnd = 0xF004;
constexpr desktop::UINT kDeliver = desktop::WM_USER + 7;
constexpr Integer kSyncStarted = 1;

Variant AsVariant(IDispatch* d)
{
    return Variant(Ref<IInterface>(static_cast<IInterface*>(d)));
}

/// One send/receive group as Outlook's sync object.
class TSyncObject final : public TInterfacedExtend<TKzAutoIntfObject, IConnectionPointContainer>
{
public:
    explicit TSyncObject(TSyncGroup group) : FGroup(std::move(group)), FPoints(static_cast<IDispatch*>(this))
    {
        FPoints.CreateConnectionPoint(kSyncObjectEvents);
        FWindow = desktop::AllocateHWnd([this](desktop::UINT msg, desktop::WPARAM w, desktop::LPARAM l) {
            if (msg == kDeliver) Deliver();
            return msg == kDeliver ? 0 : desktop::DefWindowProc(FWindow, msg, w, l);
        });
        AddMember(u"Name", [this](TDispParams&, Word) { return Variant(FGroup.Name); });
        AddMember(u"Start", [this](TDispParams&, Word) { return Start(), Variant(); });
        AddMember(u"Stop", [this](TDispParams&, Word) { return Stop(), Variant(); });
    }
    ~TSyncObject() override
    {
        Kill(SIGKILL);
        if (FReader.joinable()) FReader.join();
        desktop::DeallocateHWnd(FWindow);
    }
    HRESULT FindConnectionPoint(const TGUID& iid, Ref<IConnectionPoint>& point) override
    {
        return FPoints.FindConnectionPoint(iid, point);
    }

private:
    struct TEvent
    {
        DISPID Id;
        std::vector<Variant> Args; // in call order
    };
    void Queue(TEvent e)
    {
        {
            std::lock_guard lock(FLock);
            FEvents.push_back(std::move(e));
        }
        desktop::PostMessage(FWindow, kDeliver, 0, 0);
    }
    void Start();
    void Stop()
    {
        std::lock_guard lock(FLock);
        FEvents.clear();
        FStopped = true;
        if (FPid > 0) ::kill(-FPid, SIGTERM);
    }
    void Kill(int signal)
    {
        std::lock_guard lock(FLock);
        FStopped = true;
        if (FPid > 0) ::kill(-FPid, signal);
    }
    void Read(int fd, pid_t pid);
    void Deliver();

    TSyncGroup FGroup;
    TKzConnectionPoints FPoints;
    desktop::HWND FWindow = 0;
    std::mutex FLock;
    std::deque<TEvent> FEvents;
    std::thread FReader;
    pid_t FPid = 0;
    bool FStopped = false;
};

void TSyncObject::Start()
{
    if (FReader.joinable()) {
        Kill(SIGKILL);
        FReader.join();
    }
    {
        std::lock_guard lock(FLock);
        FStopped = false;
        FEvents.clear();
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw EOleSysError(u"Cannot make a pipe for the send/receive program", E_FAIL);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (std::string& a : FGroup.Argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The group runs in a process group of its own, so that Stop ends the programs it starts too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        Queue({kSyncStart, {}});
        Queue({kOnError,
               {Variant(static_cast<Integer>(E_FAIL)),
                Variant(Format(u"%s cannot be started: %s",
                               {FromUtf8(FGroup.Argv[0]), FromUtf8(strerror(rc))}))}});
        return;
    }
    {
        std::lock_guard lock(FLock);
        FPid = pid;
    }
    Queue({kSyncStart, {}});
    FReader = std::thread([this, fd = fds[0], pid] { Read(fd, pid); });
}

void TSyncObject::Read(int fd, pid_t pid)
{
    std::string pending;
    Integer lines = 0;
    char buffer[4096];
    auto emit = [&](const std::string& line) {
        Queue({kProgress, {Variant(kSyncStarted), Variant(FromUtf8(line)), Variant(++lines), Variant(0)}});
    };
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1))
            emit(pending.substr(0, nl));
    }
    if (!pending.empty()) emit(pending);
    close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    {
        std::lock_guard lock(FLock);
        FPid = 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        Queue({kSyncEnd, {}});
        return;
    }
    String why = WIFEXITED(status) ? Format(u"ended with exit status %d", {WEXITSTATUS(status)})
                                   : Format(u"was ended by signal %d", {WTERMSIG(status)});
    Queue({kOnError, {Variant(static_cast<Integer>(E_FAIL)), Variant(Format(u"%s %s", {FGroup.Name, why}))}});
}

void TSyncObject::Deliver()
{
    Ref<TSyncObject> keep(this); // a handler may let go of the object
    for (;;) {
        TEvent e;
        {
            std::lock_guard lock(FLock);
            if (FEvents.empty()) return;
            if (FStopped) { // a stopped group reports nothing more
                FEvents.clear();
                return;
            }
            e = std::move(FEvents.front());
            FEvents.pop_front();
        }
        TDispParams params;
        params.Args.assign(e.Args.rbegin(), e.Args.rend());
        for (Ref<IInterface>& sink : FPoints.Sinks(kSyncObjectEvents))
            if (auto d = Supports<IDispatch>(sink))
                d->Invoke(e.Id, IInterface::IID, 0, DISPATCH_METHOD, params, nullptr, nullptr, nullptr);
    }
}

Ref<TKzAutoIntfObject> MakeCollection(std::vector<Variant> items)
{
    auto c = MakeRef<TKzAutoIntfObject>();
    auto shared = std::make_shared<std::vector<Variant>>(std::move(items));
    c->AddMember(u"Count",
                 [shared](TDispParams&, Word) { return Variant(static_cast<Integer>(shared->size())); });
    c->AddMember(u"Item", [shared](TDispParams& p, Word) {
        Integer i = p.Args.empty() ? 0 : p.Args.back().AsInteger();
        if (i < 1 || i > static_cast<Integer>(shared->size()))
            throw EOleSysError(Format(u"Index %d out of range", {i}), DISP_E_BADPARAMCOUNT);
        return (*shared)[i - 1];
    });
    return c;
}

/// The explorer of a folder: its command bars hold Send/Receive controls whose execution has nothing
/// to do when the profile has no send/receive group.
Variant MakeExplorer()
{
    auto control = MakeRef<TKzAutoIntfObject>();
    control->AddMember(u"Execute", [](TDispParams&, Word) { return Variant(); });
    auto bars = MakeRef<TKzAutoIntfObject>();
    Variant controlVar = AsVariant(control.Get());
    bars->AddMember(u"FindControl", [controlVar](TDispParams& p, Word) {
        Integer id = p.Args.empty() ? 0 : p.Args.front().AsInteger();
        if (id != 5488 && id != 7095) throw EOleSysError(Format(u"No control %d", {id}), E_FAIL);
        return controlVar;
    });
    auto explorer = MakeRef<TKzAutoIntfObject>();
    Variant barsVar = AsVariant(bars.Get());
    explorer->AddMember(u"CommandBars", [barsVar](TDispParams&, Word) { return barsVar; });
    explorer->AddMember(u"Close", [](TDispParams&, Word) { return Variant(); });
    return AsVariant(explorer.Get());
}

class TOutlook final : public TInterfaced<IKzOutlook>
{
public:
    explicit TOutlook(TSession& session)
    {
        std::vector<Variant> items;
        for (TSyncGroup& g : SyncGroupsOf(session)) {
            auto object = MakeRef<TSyncObject>(g);
            items.push_back(AsVariant(static_cast<IDispatch*>(object.Get())));
        }
        Variant syncObjects = AsVariant(MakeCollection(std::move(items)).Get());
        FSyncObjects = syncObjects;
        auto ns = MakeRef<TKzAutoIntfObject>();
        ns->AddMember(u"SyncObjects", [syncObjects](TDispParams&, Word) { return syncObjects; });
        ns->AddMember(u"GetDefaultFolder", [](TDispParams&, Word) {
            auto folder = MakeRef<TKzAutoIntfObject>();
            folder->AddMember(u"GetExplorer", [](TDispParams&, Word) { return MakeExplorer(); });
            return AsVariant(folder.Get());
        });
        FNamespace = AsVariant(ns.Get());
    }
    Variant GetNamespace() override { return FNamespace; }
    Variant GetSyncObjects() override { return FSyncObjects; }

private:
    Variant FNamespace, FSyncObjects;
};

} // namespace

Ref<IKzOutlook> KzGetOutlookApp(IKzMAPISession* session)
{
    TSession* s = SessionOf(session);
    if (!s) throw CreateKzMAPIException(MAPI_E_NO_SUPPORT, u"The session has no Outlook objects");
    MarkOutlookBound(*s);
    return MakeRef<TOutlook>(*s);
}

} // namespace kz
