#pragma once
// What the headless parts of the viewer ask of its main window: the status
// line and bringing the program to the operator's attention. The window
// implements it; tests and headless runs use the recording one.

#include <string>
#include <vector>

namespace kestova {

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // Rebuilds the status line ("Viewing", "On Line", ...).
    virtual void Status(const std::string& text) = 0;
    // Restores the window when minimised, otherwise raises it to the front.
    virtual void BringKestovaToFront() = 0;
};

class NullMainWindowLink final : public MainWindowLink {
public:
    std::vector<std::string> StatusTexts;
    int BroughtToFront = 0;

    void Status(const std::string& text) override { StatusTexts.push_back(text); }
    void BringKestovaToFront() override { ++BroughtToFront; }
};

} // namespace kestova
