#pragma once

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <string>
#include <utility>

// Prints each run as usual and, at the end, the ratio a benchmark's goal is about: `measured` over
// `reference`, in real and CPU time, against the goal's factor. Both benchmarks must use one unit.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter(std::string measured, std::string reference, std::string label, double goal)
      : _measured(std::move(measured)), _reference(std::move(reference)), _label(std::move(label)), _goal(goal) {}

  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Single runs, or the median when the benchmarks are repeated (a busy machine).
    for (const Run &run : runs) {
      const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (single || median) {
        _real[run.run_name.function_name] = run.GetAdjustedRealTime();
        _cpu[run.run_name.function_name] = run.GetAdjustedCPUTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    if (!_real.count(_measured) || !_real.count(_reference)) return;
    const double real = _real[_measured] / _real[_reference];
    const double cpu = _cpu[_measured] / _cpu[_reference];
    std::cout << _label << ": " << real << "x in real time, " << cpu << "x in CPU time (goal: at most " << _goal
              << "x) -> " << (real <= _goal && cpu <= _goal ? "met" : "NOT met") << std::endl;
  }

 private:
  std::string _measured, _reference, _label;
  double _goal;
  std::map<std::string, double> _real;
  std::map<std::string, double> _cpu;
};
