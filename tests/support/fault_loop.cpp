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
  std::string text = n == 0
                         ? "a power cut before the first operation"
                         : "a power cut after operation " + std::to_string(n) + " (" + what + ")";
  if (fault == Fault::kPowerCutLosingUnflushed) {
    text += lost.empty() ? ", losing every unflushed change"
                         : ", losing the unflushed changes of " + lost;
  }
  return text;
}

namespace detail {

namespace {

/// What one trial came to.
struct TrialOutcome {
  FaultTrial trial;
  bool broke = false;
  std::uint64_t operations = 0;
  std::vector<std::string> unflushed;  // the places the disk model held unflushed at the cut
};

/// `place`: 0 to lose every unflushed change, else the place-th (from 1) of the places that
/// hold unflushed changes at the cut (the same in every world, whose folders differ).
TrialOutcome RunTrial(const TrialSteps& steps, Fault fault, platform::Status status,
                      std::uint64_t n, std::size_t place) {
  TrialOutcome outcome;
  const int failures_before = FailuresSoFar();
  platform::FaultPlatform& fake = steps.start();
  fake.ResetFaults();
  if (fault == Fault::kFailOnce) {
    fake.FailOperation(n, status);
  } else {
    fake.ModelFlushes(fault == Fault::kPowerCutLosingUnflushed);
    fake.PowerCutAfter(n);
  }
  steps.run();
  std::string lost;
  if (fault == Fault::kPowerCutLosingUnflushed) {
    outcome.unflushed = fake.UnflushedPlaces();
    if (place >= 1 && place <= outcome.unflushed.size()) lost = outcome.unflushed[place - 1];
    fake.LoseUnflushed(lost);
    fake.ModelFlushes(false);
  }

  FaultTrial& trial = outcome.trial;
  trial.fault = fault;
  trial.n = n;
  trial.lost = lost;
  trial.reached = fake.FaultReached();
  if (n >= 1 && fake.Journal().size() >= n) trial.operation = fake.Journal()[n - 1];
  outcome.operations = fake.OperationCount();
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
  outcome.broke = FailuresSoFar() > failures_before;
  steps.finish();  // a world that broke a rule keeps its scratch folder
  return outcome;
}

}  // namespace

FaultLoopResult RunFaultLoop(const TrialSteps& steps, Fault fault, platform::Status status) {
  FaultLoopResult result;
  const std::uint64_t stride = std::max<std::uint64_t>(steps.stride, 1);
  for (std::uint64_t n = fault == Fault::kFailOnce ? 1 : 0;; n += stride) {
    // The first trial at n loses every unflushed change (or is the plain fault); it tells
    // which places held unflushed changes, and each is then lost alone in a trial of its own.
    TrialOutcome first = RunTrial(steps, fault, status, n, 0);
    ++result.trials;
    if (first.broke) {
      result.broken = first.trial;
      return result;
    }
    for (std::size_t place = 1; place <= first.unflushed.size(); ++place) {
      TrialOutcome one = RunTrial(steps, fault, status, n, place);
      ++result.trials;
      if (one.broke) {
        result.broken = one.trial;
        return result;
      }
    }
    if (!first.trial.reached) {
      result.operations = first.operations;
      return result;
    }
    if (result.trials >= kMostTrials) {
      ADD_FAILURE() << "the run still reaches " << first.trial.Text() << " after " << result.trials
                    << " trials";
      return result;
    }
  }
}

}  // namespace detail

}  // namespace tvx::test
