#pragma once
// The operator dialogs as the viewing subsystem opens them: each link shows
// its dialog modally over an editor and returns true when it was left with
// OK. The composition root makes the windows; tests hand in links that act
// as the operator.

#include <functional>

namespace kestova {

class FilterEditor;
class PreferencesEditor;
class RetentionEditor;
class RrnTableEditor;
class TerminalColorPicker;

struct OperatorDialogLinks {
    std::function<bool(RrnTableEditor&)> RrnToGrp = {};
    std::function<bool(FilterEditor&)> Filter = {};
    std::function<bool(RetentionEditor&)> DeleteTime = {};
    std::function<bool(PreferencesEditor&)> Preferences = {};
    std::function<bool(TerminalColorPicker&)> SelectColors = {};
};

} // namespace kestova
