/*
 * Builds the operator dialog links. Each link is a function that creates its dialog over parent
 * for one call, runs it modally and returns whether it was accepted.
 */
#include "viewing/widgets/OperatorDialogWindows.h"

#include "viewing/widgets/FilterDlg.h"
#include "viewing/widgets/PreferencesDlg.h"
#include "viewing/widgets/RrnToGrpDlg.h"
#include "viewing/widgets/SelectColorForm.h"

namespace kestova {

namespace {

template <typename Dialog, typename Editor>
std::function<bool(Editor&)> Modal(QWidget* parent)
{
    // The dialog is a temporary, so it is destroyed as soon as exec returns.
    return [parent](Editor& editor) { return Dialog(editor, parent).exec() == QDialog::Accepted; };
}

} // namespace

OperatorDialogLinks MakeOperatorDialogLinks(QWidget* parent)
{
    return {Modal<TRrnToGrp, RrnTableEditor>(parent), Modal<TFilterDlg, FilterEditor>(parent),
            Modal<TDeleteDlg, RetentionEditor>(parent), Modal<TPreferencesDlg, PreferencesEditor>(parent),
            Modal<TSelectColorForm, TerminalColorPicker>(parent)};
}

} // namespace kestova
