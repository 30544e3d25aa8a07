#pragma once

#include <string>
#include <string_view>

namespace q4 {

// Path components end at a delimiter: "/" on POSIX; "\", "/" and the
// drive's ":" on Windows.

// The extension of a file name: everything from the last dot of its last
// path component, dot included; empty when that component has no dot.
[[nodiscard]] std::string ExtractFileExt(std::string_view name);

// The name with its extension replaced by ext (".tmp", ".q4s"); a name
// without an extension gets ext appended.
[[nodiscard]] std::string ChangeFileExt(std::string_view name, std::string_view ext);

// The last path component.
[[nodiscard]] std::string ExtractFileName(std::string_view name);

// The name made absolute against the current folder and cleaned of "." and
// ".." parts; symbolic links are not followed.
[[nodiscard]] std::string ExpandFileName(std::string_view name);

// True when both names denote the same path, compared without regard to ASCII
// letter case after expansion (the recent-files list's rule).
[[nodiscard]] bool SameFileName(std::string_view a, std::string_view b);

// True when both names refer to one existing file (same device and inode, or
// volume and file id).
[[nodiscard]] bool IsSameFile(const std::string& a, const std::string& b);

// Lower-cases ASCII letters only.
[[nodiscard]] std::string AsciiLower(std::string_view text);

}  // namespace q4
