// The log viewer of both faces against a bare tree widget that appends, trims and scrolls, and
// the viewer's cost per record as its trees fill.
#include "Bench.h"
#include "FMX.uKzLogViewer.h"
#include "VCL.uKzLogViewer.h"

#include <kz/desktop/QtHost.h>
#include <kz/rtl/Strings.h>

#include <QApplication>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace kz;

namespace {

constexpr Integer kMaxItems = 1000;
constexpr int kBatch = 1000;

void EnsureDisplay()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    desktop::EnsureApplication();
}

// The records of one batch, as the logger hands them over.
template <class Viewer>
void WriteBatch(Viewer& viewer, int& serial)
{
    for (int i = 0; i < kBatch; ++i)
        viewer.Write(String(), u"Kz", llInfo, u"request " + IntToStr(++serial) + u" served", nullptr, liNone);
    desktop::ProcessMessages();
}

// Made before the form, so that the application comes up without a display.
struct TDisplay
{
    TDisplay() { EnsureDisplay(); }
};

template <class Form, class Viewer>
struct TFaceRig : TDisplay
{
    Form FormObject{nullptr};
    Viewer* View;
    TFaceRig()
    {
        View = new Viewer(&FormObject);
        View->SetMaxItems(kMaxItems);
        FormObject.SetBounds(0, 0, 600, 400);
        FormObject.Show();
    }
};
using TVclRig = TFaceRig<vcl::TForm, vcl::TKzLogViewer>;
using TFmxRig = TFaceRig<fmx::TForm, fmx::TKzLogViewer>;

template <class Rig>
void OursPlace(benchmark::State& state)
{
    Rig rig;
    int serial = 0;
    for (auto _ : state)
        WriteBatch(*rig.View, serial);
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BareTree(benchmark::State& state)
{
    EnsureDisplay();
    QTreeWidget tree;
    tree.setHeaderHidden(true);
    tree.setUniformRowHeights(true);
    tree.resize(600, 400);
    tree.show();
    int serial = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            auto* item = new QTreeWidgetItem(QStringList(QString("request %1 served").arg(++serial)));
            tree.addTopLevelItem(item);
            while (tree.topLevelItemCount() > kMaxItems)
                delete tree.topLevelItem(0);
            tree.scrollToItem(item);
        }
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

const bench::Registrar kPlaceVcl("log-place-vcl", "records/s", OursPlace<TVclRig>, BareTree);
const bench::Registrar kPlaceFmx("log-place-fmx", "records/s", OursPlace<TFmxRig>, BareTree);

// Time per record over the first 10,000 of 200,000 against the last 10,000 (ours), and the
// reference's last against first; memory is reported alongside.
template <class Rig>
bench::Figures Scaling(const char* name)
{
    constexpr int kTotal = 200000, kWindow = 10000;
    Rig rig;
    int serial = 0;
    auto timeWindow = [&] {
        auto start = std::chrono::steady_clock::now();
        for (int done = 0; done < kWindow; done += kBatch)
            WriteBatch(*rig.View, serial);
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
               kWindow;
    };
    double first = timeWindow();
    double middleMiB = 0;
    while (serial < kTotal - kWindow) {
        WriteBatch(*rig.View, serial);
        if (serial == kTotal / 2) middleMiB = bench::PeakResidentMiB();
    }
    double last = timeWindow();
    std::fprintf(
        stderr,
        "%s: %.2f us per record first, %.2f us last; peak memory %.1f MiB at half, %.1f MiB at the end\n",
        name, first, last, middleMiB, bench::PeakResidentMiB());
    return {first, last, first / last};
}

const bench::Registrar kScalingVcl("log-scaling-vcl", [] { return Scaling<TVclRig>("log-scaling-vcl"); });
const bench::Registrar kScalingFmx("log-scaling-fmx", [] { return Scaling<TFmxRig>("log-scaling-fmx"); });

// Pushes the records out of the processor's caches, as they are when a viewer with a long queue
// goes: otherwise the short queue's records would still be cached and the long one's not, and the
// ratio would measure the cache instead of the drain.
void EvictCaches()
{
    constexpr std::size_t kBytes = std::size_t(256) << 20;
    static std::vector<unsigned char> sweep(kBytes);
    for (std::size_t i = 0; i < kBytes; i += 64)
        sweep[i] = static_cast<unsigned char>(sweep[i] + 1);
    benchmark::DoNotOptimize(sweep.data());
}

// Destroying a viewer frees the records still queued for it. The logger hands each record to
// every appender, so a second viewer's records lie between the first one's. Time per record with
// 2,000 queued for each against 32,000, the best of three runs each: a drain that grows faster
// than the queue shows.
double DestroyMicrosPerRecord(int queued)
{
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        TDisplay display;
        vcl::TForm form(nullptr);
        auto* first = new vcl::TKzLogViewer(&form);
        auto* second = new vcl::TKzLogViewer(&form);
        for (int i = 0; i < queued; ++i)
            for (auto* viewer : {first, second})
                viewer->Write(String(), u"Kz", llInfo, u"request " + IntToStr(i), nullptr, liNone);
        EvictCaches();
        auto start = std::chrono::steady_clock::now();
        delete first;
        double micros =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (run == 0 || micros < best) best = micros;
    }
    return best / queued;
}

bench::Figures DestroyScaling()
{
    double few = DestroyMicrosPerRecord(2000), many = DestroyMicrosPerRecord(32000);
    std::fprintf(stderr, "log-destroy-scaling: %.3f us per queued record with 2,000, %.3f us with 32,000\n",
                 few, many);
    return {few, many, few / many};
}

const bench::Registrar kDestroyScaling("log-destroy-scaling", DestroyScaling);

} // namespace
