// Every file operation failed in turn: a fresh world for n = 1, 2, ..., a run with the fault
// at operation n, the rules checked after it (and, where the test wants one, after a clean
// run that follows), until a run finishes without reaching n. The loop stops at the first
// trial that breaks a rule and names it in readable words: which fault, at which operation,
// and what the journal says that operation was.
//
//   FaultScenario<MyWorld> scenario;
//   scenario.set_up = [](MyWorld& w) { ... };          // the files the run starts from
//   scenario.run = [](MyWorld& w) { ... };             // the code under test, once
//   scenario.after_fault = [](MyWorld& w, const FaultTrial& trial) { return Broken{...}; };
//   scenario.after_clean_run = [](MyWorld& w) { ... };  // optional
//   EveryOperationInTurn(scenario, Fault::kPowerCut);
//
// A world is default-constructible and answers its fault double with `fake()`; the checks
// answer the rules they found broken, one text each, and may use EXPECT_* as well (their
// failures name the trial too).
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_platform.h"
#include "platform/platform.h"

namespace tvx::test {

/// The fault a loop puts at operation n.
enum class Fault {
  kFailOnce,  // operation n fails once with the loop's status and does nothing
  kPowerCut,  // operation n is the last one done; every later one fails (n = 0, 1, 2, ...)
  // A power cut after operation n that also loses what no flush made durable (the fault
  // double's disk model): every unflushed change in one trial, then, in a trial each, the
  // unflushed changes of one place alone (a folder, or a file's bytes), the others kept.
  kPowerCutLosingUnflushed,
};

/// One trial of a loop: where its fault stood and whether the run came to it.
struct FaultTrial {
  Fault fault = Fault::kFailOnce;
  std::uint64_t n = 0;
  bool reached = false;   // the run came to the fault (else it ran through untouched)
  std::string operation;  // the journal's line for operation n, empty when there is none
  std::string lost;       // kPowerCutLosingUnflushed: the place whose changes were lost ("":
                          // every unflushed change)
  /// "failing operation 12 (RenameFile C:\A -> C:\B)", "a power cut after operation 12 (...)".
  std::string Text() const;
};

/// The rules a check found broken, one readable text each; empty when all hold.
using Broken = std::vector<std::string>;

struct FaultLoopResult {
  std::uint64_t trials = 0;          // faulty runs made
  std::uint64_t operations = 0;      // file operations of the last run, which no fault stopped
  std::optional<FaultTrial> broken;  // the trial that broke a rule (the loop stopped there)
};

template <typename World>
concept FaultWorld = std::default_initializable<World> && requires(World& world) {
  { world.fake() } -> std::same_as<platform::FaultPlatform&>;
};

/// What a loop does with each fresh world.
template <typename World>
struct FaultScenario {
  /// Builds the state that the run starts from; the fault count starts after it.
  std::function<void(World&)> set_up = [](World&) {};
  /// The code under test, run once with the fault and (if `after_clean_run`) once without.
  std::function<void(World&)> run;
  /// The rules after the run with the fault.
  std::function<Broken(World&, const FaultTrial&)> after_fault;
  /// When set, a clean run follows the faulty one, and these rules hold after it.
  std::function<Broken(World&)> after_clean_run;
  /// The fault goes at every `stride`-th operation only (n = 1, 1 + stride, ...): a smaller
  /// sample for a loop whose runs are slow on a host (the Windows build under wine).
  std::uint64_t stride = 1;
};

namespace detail {

/// One trial's steps on a world that `start` makes (and answers the fault double of).
struct TrialSteps {
  std::function<platform::FaultPlatform&()> start;
  std::function<void()> run;
  std::function<Broken(const FaultTrial&)> after_fault;
  std::function<Broken()> after_clean_run;  // empty: no clean run
  std::function<void()> finish;             // drops the world
  std::uint64_t stride = 1;
};

FaultLoopResult RunFaultLoop(const TrialSteps& steps, Fault fault, platform::Status status);

}  // namespace detail

/// Runs `scenario` with `fault` at operation n = 1, 2, ... (a power cut from n = 0) on a fresh
/// world each time, until a run no longer reaches n or a rule breaks; a broken rule is a test
/// failure that names the trial. `status` is what a failed operation answers.
template <FaultWorld World>
FaultLoopResult EveryOperationInTurn(const FaultScenario<World>& scenario, Fault fault,
                                     platform::Status status = platform::kDiskWriteError) {
  std::unique_ptr<World> world;
  detail::TrialSteps steps;
  steps.start = [&]() -> platform::FaultPlatform& {
    world = std::make_unique<World>();
    scenario.set_up(*world);
    return world->fake();
  };
  steps.run = [&] { scenario.run(*world); };
  steps.after_fault = [&](const FaultTrial& trial) { return scenario.after_fault(*world, trial); };
  if (scenario.after_clean_run) {
    steps.after_clean_run = [&] { return scenario.after_clean_run(*world); };
  }
  steps.finish = [&] { world.reset(); };
  steps.stride = scenario.stride;
  return detail::RunFaultLoop(steps, fault, status);
}

}  // namespace tvx::test
