// Runs the cases whose names start with the argument and prints
// case<TAB>ours<TAB>reference<TAB>ratio.
#include "Bench.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <vector>

namespace kz::bench {

namespace {

// Benchmarks register themselves in a shared list, and main walks it in order of registration,
// running those that match the prefix. A case holds either a pair of timed bodies or a Custom
// function that returns its own figures; a filled Custom decides which way main goes. Timed bodies
// pass through Measure, which runs one at a time under the benchmark library and picks the rate
// out of TRateReporter.
struct Case
{
    std::string Name, Unit;
    Body Ours, Reference;
    std::function<Figures()> Custom;
};

// The list is a local static so that it is constructed on first use. Registrars in other source
// files run during static initialization, in no fixed order relative to this one.
std::vector<Case>& Cases()
{
    static std::vector<Case> cases;
    return cases;
}

// Collects the per-second rate of each run.
class TRateReporter : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& r : runs) {
            double rate = 0;
            if (auto it = r.counters.find("bytes_per_second"); it != r.counters.end())
                rate = it->second.value / (1024.0 * 1024.0);
            else if (auto it2 = r.counters.find("items_per_second"); it2 != r.counters.end())
                rate = it2->second.value;
            // Bytes win over items when both counters exist; a run with neither is recorded as 0.
            Rates[r.benchmark_name()] = rate;
        }
    }
    std::map<std::string, double> Rates;
};

double Measure(const std::string& name, const Body& body)
{
    // Earlier registrations are dropped, so the run below executes this body alone.
    benchmark::ClearRegisteredBenchmarks();
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& s) { body(s); })
        ->MinTime(1.0)
        ->UseRealTime();
    TRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const auto& [key, rate] : reporter.Rates)
        if (key.rfind(name, 0) == 0) return rate;
    return 0;
}

} // namespace

void Register(const std::string& name, const std::string& unit, Body ours, Body reference)
{
    Cases().push_back({name, unit, std::move(ours), std::move(reference), nullptr});
}

void RegisterCustom(const std::string& name, std::function<Figures()> run)
{
    Cases().push_back({name, "", nullptr, nullptr, std::move(run)});
}

double PeakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

} // namespace kz::bench

int main(int argc, char** argv)
{
    using namespace kz::bench;
    std::string prefix = argc > 1 ? argv[1] : "";
    // The library is shown just the program name, so it does not try to read the prefix as one of
    // its own options.
    int fakeArgc = 1;
    benchmark::Initialize(&fakeArgc, argv);
    std::printf("case\tours\treference\tratio\n");
    for (const auto& c : Cases()) {
        if (c.Name.rfind(prefix, 0) != 0) continue;
        Figures f;
        if (c.Custom) {
            f = c.Custom();
        } else {
            f.Ours = Measure(c.Name + "/ours", c.Ours);
            f.Reference = Measure(c.Name + "/reference", c.Reference);
            // Above 1 means ours is faster: 150 against 100 gives 1.5. A reference that reported
            // no rate gives 0 instead of a division by zero.
            f.Ratio = f.Reference > 0 ? f.Ours / f.Reference : 0;
        }
        std::printf("%s\t%.4g\t%.4g\t%.3f\n", c.Name.c_str(), f.Ours, f.Reference, f.Ratio);
        std::fflush(stdout);
    }
    return 0;
}
