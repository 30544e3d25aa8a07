// The editing session under random orders of steps, random answers and
// injected I/O faults, checked against a small reference model after every
// step (tests/support/SessionModel.h lists the invariants).
//
// The seed is fixed, so the normal run is repeatable. To explore, run with
// Q4_MODEL_SEED=random (a fresh seed, printed); to reproduce a failure, run
// with Q4_MODEL_SEED=<the printed seed>. Q4_MODEL_STEPS changes the length.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/faultinject/FaultInjection.h"
#include "tests/support/SessionModel.h"

namespace q4::test {
namespace {

constexpr std::uint64_t kFixedSeed = 20261215;
constexpr std::size_t kRuns = 8;
constexpr std::size_t kStepsPerRun = 500;

std::uint64_t Seed() {
    const char* text = std::getenv("Q4_MODEL_SEED");
    if (text == nullptr || *text == '\0') return kFixedSeed;
    if (std::string(text) == "random") return std::random_device{}() * 0x100000000ULL + std::random_device{}();
    return std::strtoull(text, nullptr, 10);
}

std::size_t Steps() {
    const char* text = std::getenv("Q4_MODEL_STEPS");
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 10) : kStepsPerRun;
}

TEST(SessionModel, NothingIsLostInAnyOrderOfSteps) {
    const std::uint64_t seed = Seed();
    std::cout << "Q4_MODEL_SEED=" << seed << '\n';
    const TFaultHooks faults{
        [](const std::string& dir, std::size_t n, int kind, bool everyCall) {
            fault::Arm(dir, n, fault::kAllFailures[static_cast<std::size_t>(kind) % 3],
                       everyCall ? fault::kAllCalls : fault::kWriteCalls);
        },
        [] {
            (void)fault::Disarm();
            return fault::Fired();
        }};
    TModelStats total;
    for (std::size_t run = 0; run < kRuns; ++run) {
        std::mt19937_64 random(seed + run);
        const TChoice choose = [&random](std::uint32_t bound) {
            return static_cast<std::uint32_t>(random() % bound);
        };
        std::vector<std::string> steps;
        try {
            const TModelStats stats =
                RunSessionModel(choose, Steps(), faults, [&steps](const std::string& s) { steps.push_back(s); });
            total.Steps += stats.Steps;
            total.Faults += stats.Faults;
            total.Cancels += stats.Cancels;
            total.Questions += stats.Questions;
            total.Saves += stats.Saves;
        } catch (const TModelViolation& v) {
            (void)fault::Disarm();
            std::string tail;
            for (std::size_t i = steps.size() > 15 ? steps.size() - 15 : 0; i < steps.size(); ++i)
                tail += "\n  " + steps[i];
            FAIL() << "run " << run << " of seed " << seed << ": invariant " << v.What << "\nlast steps:" << tail;
        }
    }
    std::cout << total.Steps << " steps, " << total.Faults << " armed faults, " << total.Cancels << " cancels, "
              << total.Questions << " questions, " << total.Saves << " saves\n";
    // The runs reached the interesting places.
    EXPECT_GT(total.Faults, 0u);
    EXPECT_GT(total.Cancels, 0u);
    EXPECT_GT(total.Questions, 0u);
}

}  // namespace
}  // namespace q4::test
