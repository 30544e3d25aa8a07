#pragma once

#include <string>
#include <vector>

namespace q4 {

// Kinds of message box, each with its icon and standard title ("Error",
// "Warning", "Confirm", "Information").
enum class TMsgKind { Error, Warning, Confirm, Information };

// Buttons a message box can offer. Replace and Recover answer the question
// about an existing working copy that this session did not make.
enum class TMsgButton { Ok, Cancel, Yes, No, Replace, Recover };

// Every message and question of the editing session goes through this
// interface: the GUI shows modal message boxes, the command-line tool prints,
// tests answer from a script. Texts use a carriage return as line break.
class TUserPrompts {
public:
    virtual ~TUserPrompts() = default;
    // Shows text with the kind's icon and the given buttons (the first is the
    // default) and returns the one chosen; dismissing the box returns Cancel
    // when offered, else the last button.
    virtual TMsgButton Message(const std::string& text, TMsgKind kind,
                               const std::vector<TMsgButton>& buttons) = 0;
};

}  // namespace q4
