#pragma once

#include <string>

namespace q4 {

// Where a save's file really lies, and whether a rename may replace it: the
// rules that every writer of a save (the editor's Save and Save As, q4edit's
// set and apply) applies to the names it is given before it writes.

// The file a save's name reaches: the name itself, or the file that a
// symbolic link of that name points to (a link to nothing: the file to be
// made there). Its working copy, its hold and its backup are that file's,
// so that two editors opening a link and its file meet on one working copy,
// and a save through a link changes the file the game reads.
[[nodiscard]] std::string RealSaveName(const std::string& name);

// Why target must not be replaced by a new file renamed over it, as the
// line that follows "Cannot create file target"; empty when it may (or
// nothing is there). A folder or a pipe cannot be; a file marked read-only
// is kept, as Windows keeps it; a file with other names (hard links) would
// be split from them, the other names keeping the old save.
[[nodiscard]] std::string ReplaceRefusal(const std::string& target);

}  // namespace q4
