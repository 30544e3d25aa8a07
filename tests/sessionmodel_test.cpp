// The editing session under random orders of steps, random answers and
// injected I/O faults, checked against a small reference model after every
// step (tests/support/SessionModel.h lists the invariants).
//
// The seed is fixed, so the normal run is repeatable. To explore, run with
// Q4_MODEL_SEED=random (a fresh seed, printed); to reproduce a failure, run
// with Q4_MODEL_SEED=<the printed seed>. Q4_MODEL_STEPS changes the length;
// Q4_MODEL_TRACE=1 lists every step of a failed run, not only the last 15.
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

const TFaultHooks kFaults{
        [](const std::string& dir, std::size_t n, int kind, bool everyCall) {
            fault::Arm(dir, n, fault::kAllFailures[static_cast<std::size_t>(kind) % 3],
                       everyCall ? fault::kAllCalls : fault::kWriteCalls);
        },
        [] {
            (void)fault::Disarm();
            return fault::Fired();
        }};

// Runs of the model from seed, seed + 1, ...; a broken invariant fails the
// test with the steps that led to it.
TModelStats RunModel(std::uint64_t seed, std::size_t runs, std::size_t stepsPerRun) {
    TModelStats total;
    for (std::size_t run = 0; run < runs; ++run) {
        std::mt19937_64 random(seed + run);
        const TChoice choose = [&random](std::uint32_t bound) {
            return static_cast<std::uint32_t>(random() % bound);
        };
        std::vector<std::string> steps;
        try {
            const TModelStats stats =
                RunSessionModel(choose, stepsPerRun, kFaults, [&steps](const std::string& s) { steps.push_back(s); });
            total.Steps += stats.Steps;
            total.Faults += stats.Faults;
            total.Cancels += stats.Cancels;
            total.Questions += stats.Questions;
            total.Saves += stats.Saves;
        } catch (const TModelViolation& v) {
            (void)fault::Disarm();
            std::string tail;
            const std::size_t shown = std::getenv("Q4_MODEL_TRACE") != nullptr ? steps.size() : 15;
            for (std::size_t i = steps.size() > shown ? steps.size() - shown : 0; i < steps.size(); ++i)
                tail += "\n  " + steps[i];
            ADD_FAILURE() << "run " << run << " of seed " << seed << ": invariant " << v.What << "\nlast steps:" << tail;
            return total;
        }
    }
    return total;
}

TEST(SessionModel, NothingIsLostInAnyOrderOfSteps) {
    const std::uint64_t seed = Seed();
    std::cout << "Q4_MODEL_SEED=" << seed << '\n';
    const TModelStats total = RunModel(seed, kRuns, Steps());
    std::cout << total.Steps << " steps, " << total.Faults << " armed faults, " << total.Cancels << " cancels, "
              << total.Questions << " questions, " << total.Saves << " saves\n";
    // The runs reached the interesting places.
    EXPECT_GT(total.Faults, 0u);
    EXPECT_GT(total.Cancels, 0u);
    EXPECT_GT(total.Questions, 0u);
}

// Orders of steps that once broke an invariant, each a seed and a run length:
// a recovered copy whose record names the version its save still holds (Save
// asks nothing), a Refused save that records the version it wrote, a save
// this session wrote recovered without a record (no second backup of it),
// a copy whose failed delete the ending session retried, a copy whose failed
// delete kept its record, and the open copy opened as it is after its delete
// failed.
TEST(SessionModel, OrdersThatOnceBrokeAnInvariant) {
    const struct {
        std::uint64_t Seed;
        std::size_t Steps;
    } kOrders[] = {
        {13638865156498235104ULL, 40},
        {2289470065311415703ULL, 60},
        {3143815702240035671ULL, 60},
        {12568870201748354369ULL, 500},
        {16894979252518607562ULL, 500},
        {2701073167901162868ULL, 500},
        {10911061105044171877ULL, 500},
        {2648076343963894305ULL, 200},
        {3500653689390767248ULL, 400},
    };
    for (const auto& order : kOrders) (void)RunModel(order.Seed, 1, order.Steps);
}

}  // namespace
}  // namespace q4::test
