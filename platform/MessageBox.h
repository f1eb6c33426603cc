#pragma once
// The one way the programs ask the operator something or tell them about a
// failure. The viewer installs a window-based service; tests and headless runs
// keep the recording one and script its answers.

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace kestova {

enum class MsgKind { Error, Warning, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgResult { Ok, Cancel, Yes, No };

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows the box and returns the button chosen.
    virtual MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) = 0;
};

// The answer that does no harm when nobody decides: Ok for a lone OK button,
// otherwise Cancel, or No where there is no Cancel.
MsgResult SafeDefaultAnswer(MsgButtons buttons);
// Whether answer is one of the buttons.
bool ButtonsOffer(MsgButtons buttons, MsgResult answer);

// Records every box and answers from a queue of scripted answers, falling back
// to the safe default (also for a scripted answer the buttons cannot give).
class HeadlessMessageBoxes final : public MessageBoxService {
public:
    struct Shown {
        MsgKind kind;
        std::string title;
        std::string text;
        MsgButtons buttons;
        MsgResult answer;
    };

    MsgResult Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons) override;

    void QueueAnswer(MsgResult answer);
    std::vector<Shown> Boxes() const;
    // Forgets the boxes shown and the answers still queued.
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<MsgResult> answers_;
    std::vector<Shown> boxes_;
};

// The installed service; a program-wide HeadlessMessageBoxes unless one was set.
MessageBoxService& MessageBoxes();
// Installs service (nullptr restores the headless default). The caller keeps ownership.
void SetMessageBoxService(MessageBoxService* service);
// The program-wide headless default, for tests that read what it recorded.
HeadlessMessageBoxes& DefaultMessageBoxes();

} // namespace kestova
