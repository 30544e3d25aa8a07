#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QString>
#include <QUrl>

#include "tests/support/ScriptedPrompts.h"
#include "ui/EditorDialogs.h"

namespace q4::test {

// Answers every question, file dialog and modal window of the editor from a
// script and records what was asked, so a flow runs without a blocking
// dialog. Messages are scripted and recorded by a TScriptedPrompts, as in the
// session's tests. Without a scripted answer a message gets its first button,
// a file dialog is cancelled and a modal window is rejected.
class TScriptedDialogs final : public ui::TEditorDialogs {
public:
    using TAsked = TScriptedPrompts::TAsked;
    using TModalScript = std::function<int(QDialog&)>;

    void Answer(TMsgButton button) { messages_.Answer(button); }
    void AnswerOpen(std::optional<QString> name) { openAnswers_.push_back(std::move(name)); }
    void AnswerSave(std::optional<QString> name) { saveAnswers_.push_back(std::move(name)); }
    void AnswerModal(TModalScript script) { modalScripts_.push_back(std::move(script)); }

    TMsgButton Message(const std::string& text, TMsgKind kind, const std::vector<TMsgButton>& buttons) override {
        return messages_.Message(text, kind, buttons);
    }
    std::optional<QString> OpenFileName(const QString& start, const QString& filter,
                                        const QString& defaultSuffix) override {
        openAsked_.push_back({start, filter + QStringLiteral("|") + defaultSuffix});
        return Next(openAnswers_);
    }
    std::optional<QString> SaveFileName(const QString& start, const QString& filter,
                                        const QString& defaultSuffix) override {
        saveAsked_.push_back({start, filter + QStringLiteral("|") + defaultSuffix});
        return Next(saveAnswers_);
    }
    int RunModal(QDialog& dialog) override {
        ++modalRuns_;
        if (modalScripts_.empty()) return QDialog::Rejected;
        TModalScript script = std::move(modalScripts_.front());
        modalScripts_.pop_front();
        return script(dialog);
    }
    void OpenUrl(const QUrl& url) override { urls_.push_back(url); }

    [[nodiscard]] const std::vector<TAsked>& Asked() const { return messages_.Asked(); }
    [[nodiscard]] std::vector<std::string> Texts() const { return messages_.Texts(); }
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& OpenAsked() const { return openAsked_; }
    [[nodiscard]] const std::vector<std::pair<QString, QString>>& SaveAsked() const { return saveAsked_; }
    [[nodiscard]] int ModalRuns() const { return modalRuns_; }
    [[nodiscard]] const std::vector<QUrl>& Urls() const { return urls_; }
    // True when every scripted answer was used.
    [[nodiscard]] bool ScriptUsedUp() const {
        return messages_.ScriptUsedUp() && openAnswers_.empty() && saveAnswers_.empty() && modalScripts_.empty();
    }
    void Clear() { messages_.Clear(); }

private:
    static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
        if (answers.empty()) return std::nullopt;
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        return answer;
    }

    TScriptedPrompts messages_;
    std::deque<std::optional<QString>> openAnswers_, saveAnswers_;
    std::deque<TModalScript> modalScripts_;
    std::vector<std::pair<QString, QString>> openAsked_, saveAsked_;
    std::vector<QUrl> urls_;
    int modalRuns_ = 0;
};

}  // namespace q4::test
