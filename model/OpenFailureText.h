#pragma once

#include <exception>
#include <string>

namespace q4 {

// What an Open that failed tells the player. First, in plain words, what is
// wrong with the file they chose, named as they know it (without its folder):
// "demo.q4s is damaged or incomplete (the compressed data ends early)."; then,
// after an empty line, the editor's own text, which names the chosen file in
// full: "Cannot open File " + chosen + a line break + the failure's message.
// The plain words are chosen by the kind of failure (and a codec failure's
// result code), never by its text.
[[nodiscard]] std::string OpenFailureText(const std::string& chosen, const std::exception& failure);

// The same for a file whose content is no save: the plain words, then
// "Invalid file format".
[[nodiscard]] std::string NotASaveText(const std::string& chosen);

}  // namespace q4
