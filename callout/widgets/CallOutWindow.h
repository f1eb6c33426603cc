#pragma once
// The "Call-Out" window: the engine's log list with "Clear List", and the
// key pad that acts as the telephone keys. Shown only while a run goes on.

#include "callout/CallOutPartners.h"

#include <QDialog>

#include <functional>
#include <string>

class QListWidget;

namespace kestova {

class CallOutEngine;

class CallOutWindow final : public QDialog, public CallOutHost {
public:
    // terminal shows a text on the main window's terminal; beep sounds the
    // default system sound.
    CallOutWindow(std::function<void(const std::string&)> terminal, std::function<void()> beep,
                  QWidget* parent = nullptr);

    // The engine whose log the list shows and whose keys the pad presses.
    void SetEngine(CallOutEngine* engine) { engine_ = engine; }

    void AttachEngine(CallOutEngine* engine) override { SetEngine(engine); }
    void SetCallOutWindowVisible(bool visible) override { setVisible(visible); }
    void LogListChanged() override;
    void ShowTerminalText(const std::string& text) override { terminal_(text); }
    void Beep() override { beep_(); }

    QListWidget* ListBox1() const { return list_; }

private:
    CallOutEngine* engine_ = nullptr;
    std::function<void(const std::string&)> terminal_;
    std::function<void()> beep_;
    QListWidget* list_ = nullptr;
};

} // namespace kestova
