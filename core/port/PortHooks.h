#pragma once
// What the main port needs of the windows around it: the status panels and
// the terminal, the port selection dialog, and the import state that its
// 100 ms step counts down. The main window puts real ones in; the null ones
// here serve headless runs and tests.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestova {

class PortDisplay {
public:
    virtual ~PortDisplay() = default;
    // Panels 0..2 of the main window's status bar.
    virtual void SetStatusPanel(int panel, const std::string& text) = 0;
    // Text the port itself writes to the terminal (socket errors).
    virtual void WriteTerminal(const std::string& text) = 0;
    // Active: the terminal takes received text and sends typed keys.
    virtual void SetTerminalActive(bool active) = 0;
    virtual void ShowTerminal() = 0;
    virtual void RepaintTerminal() = 0;
    // Refreshes the status line from its current text.
    virtual void RefreshStatus() = 0;
};

class NullPortDisplay final : public PortDisplay {
public:
    void SetStatusPanel(int, const std::string&) override {}
    void WriteTerminal(const std::string&) override {}
    void SetTerminalActive(bool) override {}
    void ShowTerminal() override {}
    void RepaintTerminal() override {}
    void RefreshStatus() override {}
};

// Asks the operator for another serial port when the configured one cannot
// be opened. nullopt: cancelled.
class PortSelector {
public:
    virtual ~PortSelector() = default;
    virtual std::optional<std::string> SelectPort(const std::vector<std::string>& ports) = 0;
};

class CancellingPortSelector final : public PortSelector {
public:
    std::optional<std::string> SelectPort(const std::vector<std::string>&) override { return std::nullopt; }
};

// The file import's pacing state and the multi-port channel that takes
// imported reports, as the port's 100 ms step sees them.
class ImportPacing {
public:
    virtual ~ImportPacing() = default;
    // 100 ms ticks to wait before the import may read on or end.
    virtual int16_t ImportPause() const = 0;
    virtual void SetImportPause(int16_t ticks) = 0;
    virtual bool ImportActive() const = 0;
    virtual void SetImportActive(bool active) = 0;
    // Lines waiting in the multi-port channel of imported reports.
    virtual int Channel33Count() const = 0;
    virtual void ClearChannel33() = 0;
};

// Plain values, for a viewer without the multi-port intake and for tests.
class ImportPacingState final : public ImportPacing {
public:
    int16_t ImportPause() const override { return pause_; }
    void SetImportPause(int16_t ticks) override { pause_ = ticks; }
    bool ImportActive() const override { return active_; }
    void SetImportActive(bool active) override { active_ = active; }
    int Channel33Count() const override { return channel33_; }
    void ClearChannel33() override { channel33_ = 0; }
    void SetChannel33Count(int lines) { channel33_ = lines; }

private:
    int16_t pause_ = 0;
    bool active_ = false;
    int channel33_ = 0;
};

} // namespace kestova
