#pragma once

#include <cstdint>
#include <functional>
#include <string>

// A model-based run of the editing session: random steps (open a ".q4s" in
// any letter case, a compressed file that is no save, or a ".tmp" directly,
// plant a foreign working copy, let a second session hold one and edit and
// save its save, let a q4edit-like writer set a hero in a save, find heroes
// present, absent or cut by the end of the file, edit every number (in its
// range, at its edges, past them, or no number), the class and the skills,
// toggle spells, Check All, edit several heroes at once (Edit Selected
// Heroes, with values in range or not), look at the Changes view, store,
// close the hero, save, save as (also
// onto ".tmp" names and a save the second session holds), close, cancel at
// any progress call of Open, Save and Save As, also after Save As's commit
// point), close and start the editor again on the same files, random
// answers to every question and, when the caller gives the
// hooks, an I/O fault at a random call of any kind in any step. A small reference model of what each
// file and the pages should hold is checked after every step:
//   A  a file the session did not create is never deleted or changed, except
//      a save target the user chose and a foreign working copy the user chose
//      to replace; a save that an editor holds is never written by another;
//   B  after any failure the last saved files are intact and open, the
//      working copy holds every edit stored so far, the pages keep theirs; a
//      refused field stops the step that would leave its hero;
//   C  one failure, one message, and the message names its cause;
//   D  with the unsaved flag clear, the pages and the working copy hold what
//      the saved file holds;
//   E  a save is written back under the name opened; a directly opened ".tmp"
//      survives Close and Save As;
//   F  "<save>.bak" changes only when a save of it completes, and then holds
//      the complete content it replaced, when that content was not written by
//      the same session (the original, or another program's version); a save
//      another program changed since is replaced only after asking;
//   G  the Changes view (the session's Changes()) equals the whole comparison
//      of the saved file as last written or opened and what Save would
//      write, as `q4edit diff` of the two makes it.
// Free of any test framework, so that the fuzz target drives the same
// machine: a broken invariant throws TModelViolation.
namespace q4::test {

struct TModelViolation {
    std::string What;  // the invariant, the step and what was found
};

// Where the choices come from: a seeded generator in the test, the fuzz
// input in the fuzz target. Returns a number below bound (bound > 0).
using TChoice = std::function<std::uint32_t(std::uint32_t bound)>;

// The failing file layer, when the program has it: Arm makes the n-th write,
// flush or rename below dir fail (kind 0: I/O error, 1: short write, 2: disk
// full), or with everyCall the n-th open, read, write, flush, rename or
// delete; Disarm stops it and tells whether the failure happened.
struct TFaultHooks {
    std::function<void(const std::string& dir, std::size_t n, int kind, bool everyCall)> Arm;
    std::function<bool()> Disarm;
};

struct TModelStats {
    std::size_t Steps = 0, Faults = 0, Cancels = 0, Questions = 0, Saves = 0;
};

// Runs steps steps in a fresh temporary folder. The log receives one line per
// step (for reproducing a failure); it may be empty.
TModelStats RunSessionModel(const TChoice& choose, std::size_t steps, const TFaultHooks& faults,
                            const std::function<void(const std::string&)>& log);

}  // namespace q4::test
