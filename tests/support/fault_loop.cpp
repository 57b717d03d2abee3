#include "support/fault_loop.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/scratch_folder.h"

namespace tvx::test {

namespace {

/// More trials than any run here has file operations: a run that never ends without
/// reaching its fault would otherwise loop for ever.
constexpr std::uint64_t kMostTrials = 100'000;

void Report(const Broken& broken, const std::string& when) {
  if (broken.empty()) return;
  auto failure = ::testing::AssertionFailure() << when << ":";
  for (const std::string& text : broken) failure << "\n  " << text;
  ADD_FAILURE() << failure.message();
}

}  // namespace

std::string FaultTrial::Text() const {
  const std::string what = operation.empty() ? "not reached" : operation;
  if (fault == Fault::kFailOnce)
    return "failing operation " + std::to_string(n) + " (" + what + ")";
  if (n == 0) return "a power cut before the first operation";
  return "a power cut after operation " + std::to_string(n) + " (" + what + ")";
}

namespace detail {

FaultLoopResult RunFaultLoop(const TrialSteps& steps, Fault fault, platform::Status status) {
  FaultLoopResult result;
  const std::uint64_t stride = std::max<std::uint64_t>(steps.stride, 1);
  for (std::uint64_t n = fault == Fault::kPowerCut ? 0 : 1;; n += stride) {
    const int failures_before = FailuresSoFar();
    platform::FaultPlatform& fake = steps.start();
    fake.ResetFaults();
    if (fault == Fault::kFailOnce) {
      fake.FailOperation(n, status);
    } else {
      fake.PowerCutAfter(n);
    }
    steps.run();
    ++result.trials;

    FaultTrial trial;
    trial.fault = fault;
    trial.n = n;
    trial.reached = fake.FaultReached();
    if (n >= 1 && fake.Journal().size() >= n) trial.operation = fake.Journal()[n - 1];
    const std::uint64_t operations = fake.OperationCount();
    {
      SCOPED_TRACE("after " + trial.Text());
      Report(steps.after_fault(trial), "after " + trial.Text());
    }
    if (steps.after_clean_run) {
      fake.ResetFaults();
      steps.run();
      const std::string when = "after the clean run that followed " + trial.Text();
      SCOPED_TRACE(when);
      Report(steps.after_clean_run(), when);
    }
    const bool broke = FailuresSoFar() > failures_before;
    steps.finish();  // a world that broke a rule keeps its scratch folder

    if (broke) {
      result.broken = trial;
      return result;
    }
    if (!trial.reached) {
      result.operations = operations;
      return result;
    }
    if (result.trials >= kMostTrials) {
      ADD_FAILURE() << "the run still reaches " << trial.Text() << " after " << result.trials
                    << " trials";
      return result;
    }
  }
}

}  // namespace detail

}  // namespace tvx::test
