// Drives the editing session's model-based run (tests/support/SessionModel)
// from the fuzz input: every choice of step, name, answer, value and injected
// I/O fault is the next input byte, so the fuzzer searches for an order of
// steps that breaks an invariant. A broken invariant aborts with its text.
//
// Each input runs in a fresh temporary folder; an input of n bytes makes at
// most n / 3 steps (a step takes a few choices).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/faultinject/FaultInjection.h"
#include "tests/support/SessionModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fault = q4::test::fault;
    std::size_t at = 0;
    // Little-endian bytes of the input as far as they go, then zeros.
    const q4::test::TChoice choose = [&](std::uint32_t bound) {
        std::uint32_t value = at < size ? data[at] : 0;
        ++at;
        if (bound > 256 && at < size) value |= static_cast<std::uint32_t>(data[at++]) << 8;
        return value % bound;
    };
    const q4::test::TFaultHooks faults{
        [](const std::string& dir, std::size_t n, int kind, bool everyCall) {
            fault::Arm(dir, n, fault::kAllFailures[static_cast<std::size_t>(kind) % 3],
                       everyCall ? fault::kAllCalls : fault::kWriteCalls);
        },
        [] {
            (void)fault::Disarm();
            return fault::Fired();
        }};
    try {
        (void)q4::test::RunSessionModel(choose, size / 3, faults, std::getenv("Q4_FUZZ_TRACE") ? [](const std::string& s) { std::fprintf(stderr, "%s\n", s.c_str()); } : std::function<void(const std::string&)>());
    } catch (const q4::test::TModelViolation& v) {
        (void)fault::Disarm();
        std::fprintf(stderr, "invariant %s\n", v.What.c_str());
        std::abort();
    }
    return 0;
}
