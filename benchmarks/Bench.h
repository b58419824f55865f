#pragma once
// The benchmark registry: a case names two sides, ours and the reference, each a Google Benchmark
// body that sets its byte or item counts. The table gives throughput per second of each side and
// their ratio; above 1 is better for us.
#include <benchmark/benchmark.h>

#include <functional>
#include <string>

namespace kz::bench {

using Body = std::function<void(benchmark::State&)>;

/// `unit` names what the figures count ("MiB/s", "ops/s").
void Register(const std::string& name, const std::string& unit, Body ours, Body reference);

/// A case that computes its own figures (scaling, memory): it returns ours, reference and ratio.
struct Figures
{
    double Ours = 0;
    double Reference = 0;
    double Ratio = 0;
};
void RegisterCustom(const std::string& name, std::function<Figures()> run);

/// The process's peak resident memory so far, in MiB.
double PeakResidentMiB();

struct Registrar
{
    Registrar(const std::string& name, const std::string& unit, Body ours, Body reference)
    {
        Register(name, unit, std::move(ours), std::move(reference));
    }
    Registrar(const std::string& name, std::function<Figures()> run) { RegisterCustom(name, std::move(run)); }
};

} // namespace kz::bench
