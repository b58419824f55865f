/*
 * Worker threads write a fixed set of records to the shared logger, and the GUI thread then pumps
 * Qt events until the viewer has them. A host shows its form first, calls LogFromThreads, then
 * hands Finish a test that counts the entries shown.
 */
#pragma once
// What both example hosts do: log from several threads, in blocks, with values and failures.
#include <kz/base/Logger.h>
#include <kz/rtl/Exceptions.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace host {

// Both hosts wait for 3 * 15 + 1 entries, so a change in what is logged here must be matched
// there. With 5 requests the values run from 7 to 35 and one warning comes, at request 3.
inline void LogLikeAService(const char16_t* area, int requests)
{
    using namespace kz;
    Logger().Enter(String(u"Serving ") + area);
    for (int i = 1; i <= requests; ++i) {
        TKzLogValue v = TKzLogValue::FromValue(Variant(Integer(i * 7)));
        Logger().Log(llInfo, u"request " + IntToStr(i) + u" took ms", &v);
        if (i % 3 == 0) Logger().Warning(u"slow answer from the " + String(area) + u" store");
    }
    Logger().Counter(u"Requests");
    try {
        throw Exception(String(u"connection to ") + area + u" lost");
    } catch (const Exception& e) {
        Logger().LogException(e);
    }
    Logger().Leave(String(u"Served ") + area);
}

inline void LogFromThreads()
{
    std::vector<std::thread> workers;
    for (const char16_t* area : {u"mail", u"calendar", u"files"})
        workers.emplace_back([area] { LogLikeAService(area, 5); });
    // No events are handled while this thread waits, so logging in a worker must not depend on the
    // GUI thread. Joining first also puts the critical record after the workers' records.
    for (auto& w : workers)
        w.join();
    kz::Logger().Log(kz::llCritical, u"shutting down: disk almost full");
}

/// With --save, waits until the records are shown, saves the window and answers 0; otherwise
/// runs until the window closes.
inline int Finish(int argc, char** argv, QWidget* window, const std::function<bool()>& shown)
{
    const char* save = nullptr;
    // A trailing --save without a file name is ignored, and the last of several wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--save") == 0) save = argv[i + 1];
    if (!save) return QApplication::exec();
    QElapsedTimer clock;
    clock.start();
    // After 10 seconds the window is saved with whatever it shows.
    while (!shown() && clock.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!window->grab().save(save)) {
        std::fprintf(stderr, "cannot save %s\n", save);
        return 1;
    }
    std::printf("saved %s\n", save);
    return 0;
}

} // namespace host
