/*
 * Gives each thread a message queue and routes messages by window handle to the window's method.
 * PostMessage looks up the queue of the thread that allocated the window, appends the message and
 * wakes that queue's pump if it has one; the pump, HandleOneMessage and ProcessMessages take
 * messages out and hand them to DispatchMessage. SendMessage skips the queue and calls the method
 * directly on the caller's thread. Separate locks guard the window table, each queue and the
 * exception sink; they are not nested, and none is held while a window method or the sink runs.
 */
#include "QtSupport.h"

#include <kz/desktop/User.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>
#include <kz/rtl/System.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

namespace kz::desktop {

namespace {

class TPump;

// The queue of one thread; every member is guarded by Lock, which posting takes for the push only.
//
// Messages wait in posting order. Each window also keeps the list of its own messages, so that a
// peek for one window does not walk past the others'; a message taken out of the middle is only
// marked gone, and dropped when it reaches the front. So draining one window costs a step per
// message, whatever else waits in the queue.
struct TQueue
{
    struct TSlot
    {
        TMsg Msg;
        bool Live = true;
    };

    std::mutex Lock;
    std::deque<TSlot> Slots; // Slots[i] is the message numbered Base + i
    UInt64 Base = 0;
    std::unordered_map<HWND, std::deque<UInt64>> ByWindow; // numbers in order; some may be gone
    // Counts live messages; Slots.size() also includes those marked gone but not yet dropped.
    std::size_t LiveCount = 0;
    // True while a wake event is under way, so that a burst of posts costs one event.
    bool WakePending = false;
    TPump* Pump = nullptr; // on the event loop's thread: the object that drains the queue

    bool Empty() const { return LiveCount == 0; }
    // A number below Base has already been dropped and counts as gone; testing that first keeps n
    // - Base from wrapping around.
    bool IsLive(UInt64 n) const { return n >= Base && Slots[static_cast<std::size_t>(n - Base)].Live; }
    const TMsg& At(UInt64 n) const { return Slots[static_cast<std::size_t>(n - Base)].Msg; }

    void Push(const TMsg& msg)
    {
        // The number is worked out before the slot is added: with Base 10 and 3 slots, the new
        // message is number 13.
        ByWindow[msg.hwnd].push_back(Base + Slots.size());
        Slots.push_back({msg});
        ++LiveCount;
    }

    // The message must be live. With slots 5, 6 and 7, removing 6 just marks it; removing 5 then
    // drops both and moves Base to 7.
    void Remove(UInt64 n)
    {
        // Read the window first: DropGoneFront may pop the slot.
        HWND window = At(n).hwnd;
        Slots[static_cast<std::size_t>(n - Base)].Live = false;
        --LiveCount;
        auto it = ByWindow.find(window);
        // Trims gone numbers from the front alone. Those in the middle of the list stay until they
        // get there, and Find skips them.
        while (!it->second.empty() && !IsLive(it->second.front()))
            it->second.pop_front();
        // Empty lists are erased so that the map does not grow with every window that ever had a
        // message.
        if (it->second.empty()) ByWindow.erase(it);
        DropGoneFront();
    }

    // The number of the first message for `window` (0: any) in [first, last] (both 0: any).
    std::optional<UInt64> Find(HWND window, UINT first, UINT last) const
    {
        // Just the pair 0, 0 means any message; 0 to 5 is an ordinary range.
        bool anyNumber = first == 0 && last == 0;
        auto fits = [&](UInt64 n) {
            return IsLive(n) && (anyNumber || (At(n).message >= first && At(n).message <= last));
        };
        if (window) {
            auto it = ByWindow.find(window);
            if (it != ByWindow.end())
                for (UInt64 n : it->second)
                    if (fits(n)) return n;
            return std::nullopt;
        }
        for (UInt64 n = Base; n < Base + Slots.size(); ++n)
            if (fits(n)) return n;
        return std::nullopt;
    }

    // Keeps the rule that the front slot is live whenever the queue has slots, which PopFront
    // relies on.
    void DropGoneFront()
    {
        while (!Slots.empty() && !Slots.front().Live) {
            Slots.pop_front();
            ++Base;
        }
    }

    // Drops the whole list at once. Numbers already gone are skipped, or LiveCount would be
    // reduced twice for them.
    void DropWindow(HWND window)
    {
        auto it = ByWindow.find(window);
        if (it == ByWindow.end()) return;
        std::deque<UInt64> numbers = std::move(it->second);
        ByWindow.erase(it);
        for (UInt64 n : numbers)
            if (IsLive(n)) {
                Slots[static_cast<std::size_t>(n - Base)].Live = false;
                --LiveCount;
            }
        DropGoneFront();
    }
};

struct TWindow
{
    TWndMethod Method;
    // The queue of the allocating thread, shared so that posting still has a valid queue after
    // that thread has ended.
    std::shared_ptr<TQueue> Queue;
    // Does not own the widget; it turns null by itself when the widget is destroyed.
    QPointer<QWidget> Widget;
};

// Guards gWindows and gLastHandle. Lookups share it; allocating and freeing handles take it
// exclusively.
std::shared_mutex gTableLock;
std::unordered_map<HWND, std::shared_ptr<TWindow>> gWindows;
HWND gLastHandle = 0;

std::mutex gSinkLock;
TExceptionSink gSink;

std::shared_ptr<TQueue>& ThreadQueue()
{
    thread_local std::shared_ptr<TQueue> queue = std::make_shared<TQueue>();
    return queue;
}

// Returns a shared pointer, so a method that frees its own window while running does not destroy
// itself under its own feet.
std::shared_ptr<TWindow> FindWindow(HWND window)
{
    std::shared_lock lock(gTableLock);
    auto it = gWindows.find(window);
    return it == gWindows.end() ? nullptr : it->second;
}

constexpr QEvent::Type WakeEvent = static_cast<QEvent::Type>(QEvent::User + 0x4B5A);
// The share of the event loop that queued messages may take before painting and input get a turn.
constexpr auto DrainBudget = std::chrono::milliseconds(20);

bool PopFront(TQueue& queue, TMsg& msg)
{
    std::lock_guard lock(queue.Lock);
    if (queue.Empty()) return false;
    msg = queue.Slots.front().Msg; // the front is always live
    queue.Remove(queue.Base);
    return true;
}

// Without a pump this does nothing, and the message waits until its thread peeks or processes
// messages itself.
void Wake(TQueue& queue)
{
    // Called under queue.Lock.
    if (!queue.Pump || queue.WakePending) return;
    queue.WakePending = true;
    QCoreApplication::postEvent(reinterpret_cast<QObject*>(queue.Pump), new QEvent(WakeEvent));
}

// Serves the queue of the event loop's thread from inside that loop.
class TPump final : public QObject
{
public:
    explicit TPump(std::shared_ptr<TQueue> queue) : FQueue(std::move(queue)) {}
    // Clearing Pump under the lock stops other threads from posting wake events to a deleted
    // object. The queue itself lives on.
    ~TPump() override
    {
        std::lock_guard lock(FQueue->Lock);
        FQueue->Pump = nullptr;
    }

    bool event(QEvent* e) override
    {
        if (e->type() != WakeEvent) return QObject::event(e);
        {
            std::lock_guard lock(FQueue->Lock);
            // Cleared before draining: a message posted after the last PopFront then asks for a
            // new wake instead of being left behind.
            FQueue->WakePending = false;
        }
        auto start = std::chrono::steady_clock::now();
        TMsg msg;
        for (unsigned n = 1; PopFront(*FQueue, msg); ++n) {
            DispatchMessage(msg);
            // The clock is read after every 32nd message, so a shorter run is not cut off. What
            // remains is left to a fresh wake event, which lets the event loop turn in between.
            if (n % 32 == 0 && std::chrono::steady_clock::now() - start > DrainBudget) {
                std::lock_guard lock(FQueue->Lock);
                if (!FQueue->Empty()) Wake(*FQueue);
                break;
            }
        }
        return true;
    }

private:
    std::shared_ptr<TQueue> FQueue;
};

// Gives the queue a pump if the caller runs on the application's thread and has none yet;
// otherwise it changes nothing.
void AttachPump(const std::shared_ptr<TQueue>& queue)
{
    auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    std::lock_guard lock(queue->Lock);
    if (queue->Pump) return;
    auto* pump = new TPump(queue);
    // The pump goes with the application, and its destructor clears Pump, so a later application
    // can get a new one.
    QObject::connect(app, &QObject::destroyed, [pump] { delete pump; });
    queue->Pump = pump;
    // Messages posted before the pump existed raised no wake event, so one is raised for them now.
    if (!queue->Empty()) Wake(*queue);
}

} // namespace

HWND AllocateHWnd(TWndMethod method)
{
    auto window = std::make_shared<TWindow>();
    window->Method = std::move(method);
    window->Queue = ThreadQueue();
    AttachPump(window->Queue);
    std::unique_lock lock(gTableLock);
    // Handle 0 stands for no window. After the counter wraps around, handles still in use are
    // passed over too.
    do
        ++gLastHandle;
    while (gLastHandle == 0 || gWindows.count(gLastHandle));
    gWindows.emplace(gLastHandle, std::move(window));
    return gLastHandle;
}

// The handle leaves the table first, so new posts fail, and then its waiting messages are dropped.
// An unknown handle is ignored.
void DeallocateHWnd(HWND handle)
{
    std::shared_ptr<TWindow> window;
    {
        std::unique_lock lock(gTableLock);
        auto it = gWindows.find(handle);
        if (it == gWindows.end()) return;
        window = std::move(it->second);
        gWindows.erase(it);
    }
    std::lock_guard lock(window->Queue->Lock);
    window->Queue->DropWindow(handle);
}

bool IsWindow(HWND window)
{
    return FindWindow(window) != nullptr;
}

bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<TQueue> queue;
    {
        std::shared_lock lock(gTableLock);
        auto it = gWindows.find(handle);
        if (it != gWindows.end()) queue = it->second->Queue;
    }
    if (!queue) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::lock_guard lock(queue->Lock);
    queue->Push({handle, message, wParam, lParam});
    Wake(*queue);
    return true;
}

// Exceptions from the method reach the caller, unlike in DispatchMessage. An unknown window gives
// 0.
LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto window = FindWindow(handle);
    if (!window || !window->Method) return 0;
    return window->Method(message, wParam, lParam);
}

// Looks at the calling thread's queue alone. Without PM_REMOVE the message stays and the same peek
// finds it again.
bool PeekMessage(TMsg& msg, HWND window, UINT first, UINT last, UINT remove)
{
    auto& queue = *ThreadQueue();
    std::lock_guard lock(queue.Lock);
    std::optional<UInt64> found = queue.Find(window, first, last);
    if (!found) return false;
    // Copy before removing, since Remove may pop the slot.
    msg = queue.At(*found);
    if (remove & PM_REMOVE) queue.Remove(*found);
    return true;
}

// The window may have gone since the message was queued; the message is then dropped with result
// 0. Exceptions end here, so one failing method does not stop the loop that dispatches.
LRESULT DispatchMessage(const TMsg& msg)
{
    auto window = FindWindow(msg.hwnd);
    if (!window || !window->Method) return 0;
    try {
        return window->Method(msg.message, msg.wParam, msg.lParam);
    } catch (...) {
        HandleException(nullptr);
        return 0;
    }
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

std::size_t QueuedMessageCount()
{
    auto& queue = *ThreadQueue();
    std::lock_guard lock(queue.Lock);
    return queue.LiveCount;
}

// Queued messages go first; Qt's events get a turn when the queue is empty. The result tells
// whether anything was handled.
bool HandleOneMessage()
{
    TMsg msg;
    if (PopFront(*ThreadQueue(), msg)) {
        DispatchMessage(msg);
        return true;
    }
    auto* dispatcher = QAbstractEventDispatcher::instance();
    return dispatcher && dispatcher->processEvents(QEventLoop::AllEvents);
}

void ProcessMessages()
{
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // What was pending when the call began; messages that other threads keep posting wait for
    // the next call, so that busy writers cannot hold the caller here.
    TMsg msg;
    // With 3 messages waiting and a method that posts 2 more, this loop runs 3. PopFront is still
    // tested, because a method may have processed messages itself and emptied the queue.
    for (std::size_t n = QueuedMessageCount(); n > 0 && PopFront(*ThreadQueue(), msg); --n)
        DispatchMessage(msg);
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SetExceptionSink(TExceptionSink sink)
{
    std::lock_guard lock(gSinkLock);
    gSink = std::move(sink);
}

// Call it from a catch block: elsewhere there is no current exception, and without a sink nothing
// is reported.
void HandleException(TObject* sender) noexcept
{
    auto error = std::current_exception();
    TExceptionSink sink;
    {
        std::lock_guard lock(gSinkLock);
        // Works on a copy, so the sink runs unlocked and may itself call SetExceptionSink.
        sink = gSink;
    }
    try {
        // An exception thrown by the sink lands in the handlers below and goes to stderr, since
        // nothing may leave a noexcept function.
        if (sink) return sink(sender, error);
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "unknown exception\n");
    }
}

void Guarded(TObject* sender, const std::function<void()>& work) noexcept
{
    try {
        work();
    } catch (...) {
        HandleException(sender);
    }
}

void RegisterWindowWidget(HWND handle, QWidget* widget)
{
    if (auto window = FindWindow(handle)) window->Widget = widget;
}

// Null for an unknown handle, for a window without a registered widget and for a widget already
// destroyed.
QWidget* WindowWidget(HWND handle)
{
    auto window = FindWindow(handle);
    return window ? window->Widget.data() : nullptr;
}

// Searches the table for the widget's top-level window, so a child widget yields the handle of the
// form it sits on. As top is not null, windows without a widget do not match.
HWND WidgetWindow(QWidget* widget)
{
    if (!widget) return 0;
    QWidget* top = widget->window();
    std::shared_lock lock(gTableLock);
    for (auto& [handle, window] : gWindows)
        if (window->Widget == top) return handle;
    return 0;
}

} // namespace kz::desktop
