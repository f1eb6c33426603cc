/*
 * Holds the headless message box service and the switch between it and an installed one. The
 * headless Show takes one scripted answer per box, keeps it only when the buttons offer it, and
 * records the box with the answer given; MessageBoxes() hands out the service set by
 * SetMessageBoxService, or the headless default when none is set.
 */
#include "platform/MessageBox.h"

#include <atomic>

namespace kestova {

MsgResult SafeDefaultAnswer(MsgButtons buttons)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return MsgResult::Ok;
    case MsgButtons::YesNo:
        return MsgResult::No;
    case MsgButtons::OkCancel:
    case MsgButtons::YesNoCancel:
        break;
    }
    // Reached for OkCancel and YesNoCancel, and for any value outside the enum.
    return MsgResult::Cancel;
}

bool ButtonsOffer(MsgButtons buttons, MsgResult answer)
{
    switch (buttons) {
    case MsgButtons::Ok:
        return answer == MsgResult::Ok;
    case MsgButtons::OkCancel:
        return answer == MsgResult::Ok || answer == MsgResult::Cancel;
    case MsgButtons::YesNo:
        return answer == MsgResult::Yes || answer == MsgResult::No;
    case MsgButtons::YesNoCancel:
        // Yes, No and Cancel are offered: everything but Ok.
        return answer != MsgResult::Ok;
    }
    return false;
}

MsgResult HeadlessMessageBoxes::Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons)
{
    std::lock_guard lock(mutex_);
    MsgResult answer = SafeDefaultAnswer(buttons);
    if (!answers_.empty()) {
        if (ButtonsOffer(buttons, answers_.front()))
            answer = answers_.front();
        // An unfitting answer is still used up: with Yes queued, an OkCancel box returns Cancel
        // and the next box gets the next queued answer.
        answers_.pop_front();
    }
    boxes_.push_back({kind, title, text, buttons, answer});
    return answer;
}

void HeadlessMessageBoxes::QueueAnswer(MsgResult answer)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<HeadlessMessageBoxes::Shown> HeadlessMessageBoxes::Boxes() const
{
    std::lock_guard lock(mutex_);
    return boxes_;
}

void HeadlessMessageBoxes::Clear()
{
    std::lock_guard lock(mutex_);
    answers_.clear();
    boxes_.clear();
}

namespace {
std::atomic<MessageBoxService*> installed{nullptr};
} // namespace

HeadlessMessageBoxes& DefaultMessageBoxes()
{
    static HeadlessMessageBoxes boxes;
    return boxes;
}

MessageBoxService& MessageBoxes()
{
    MessageBoxService* service = installed.load();
    return service ? *service : DefaultMessageBoxes();
}

void SetMessageBoxService(MessageBoxService* service)
{
    installed.store(service);
}

} // namespace kestova
