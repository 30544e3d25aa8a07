#pragma once

#include <deque>
#include <string>
#include <vector>

#include "model/UserPrompts.h"

namespace q4::test {

// Answers the session's messages from a script and records every one, so a
// test can check both what was asked and what happened next.
class TScriptedPrompts final : public TUserPrompts {
public:
    struct TAsked {
        std::string Text;
        TMsgKind Kind;
        std::vector<TMsgButton> Buttons;
        bool operator==(const TAsked&) const = default;
    };

    // The next question is answered with button; without a scripted answer a
    // message gets its first button.
    void Answer(TMsgButton button) { answers_.push_back(button); }

    TMsgButton Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) override {
        asked_.push_back({text, kind, buttons});
        if (!answers_.empty()) {
            const TMsgButton answer = answers_.front();
            answers_.pop_front();
            return answer;
        }
        return buttons.empty() ? TMsgButton::Ok : buttons.front();
    }

    [[nodiscard]] const std::vector<TAsked>& Asked() const { return asked_; }
    [[nodiscard]] std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const auto& a : asked_) texts.push_back(a.Text);
        return texts;
    }
    // True when every scripted answer was used.
    [[nodiscard]] bool ScriptUsedUp() const { return answers_.empty(); }
    void Clear() { asked_.clear(); }

private:
    std::deque<TMsgButton> answers_;
    std::vector<TAsked> asked_;
};

}  // namespace q4::test
