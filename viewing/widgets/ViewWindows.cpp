/*
 * Builds the report view's long-lived search window and exclusion window once, then gives the view
 * commands callbacks that either open a modal dialog on the stack for each call or drive those two
 * windows. The search window's step, cancel and focus actions reach the current view through the
 * viewing subsystem and do nothing when no view is open, while print and copy go straight to the
 * subsystem's commands. Mirror keeps both windows' shown text in step with the view model, caching
 * the last values so the widgets are rewritten only when a value changes.
 */
#include "viewing/widgets/ViewWindows.h"

#include "viewing/ReportDisplay.h"
#include "viewing/ReportViewEngine.h"
#include "viewing/ViewingSubsystem.h"
#include "viewing/widgets/ViewDialogs.h"

#include <QLineEdit>

namespace kestova {

ViewWindowSet::ViewWindowSet(ViewingSubsystem& viewing, const ClassificationTables& tables, QWidget* parent,
                             std::function<void(QKeyEvent*)> viewKey)
    : viewing_(viewing), tables_(tables), parent_(parent)
{
    SearchFormLinks links;
    // With no open view a step returns false, so the form gets the same answer as for an
    // unsuccessful search.
    links.Step = [this](bool backward, const std::string& t1, const std::string& t2, int16_t andOr) {
        return viewing_.View() && viewing_.View()->SearchOk(backward, t1, t2, andOr);
    };
    links.Cancel = [this](bool hide) {
        if (viewing_.View())
            viewing_.View()->CancelSearch(hide);
    };
    links.FocusBack = [this] {
        if (viewing_.View())
            viewing_.View()->FocusBack();
    };
    links.ViewKey = std::move(viewKey);
    links.Print = [this] { viewing_.Print1Click(); };
    links.PrintSeq = [this] { viewing_.PrintJob1Click(); };
    links.Copy = [this] { viewing_.CopyFunction1Click(); };
    search_ = new TSearchForm(std::move(links), parent);
    // The exclusion window reads the subsystem's exclusion through this callback each time it
    // calls it.
    hide_ = new THideRRN1([this] { return viewing_.Exclusion(); }, parent);
}

ViewWindowSet::~ViewWindowSet() = default;  // the windows go with their parent

void ViewWindowSet::Fill(ViewWindowLinks& l)
{
    l.FilterDialog = [this](int current) {
        TSelectionDialog dialog("Select Filter", "Filter nbr.", FilterItems(tables_), 3, FilterLimit, 2, current,
                                parent_);
        return TSelectionDialog::Run(dialog);
    };
    l.ExchangeDialog = [this](int current) {
        TSelectionDialog dialog("Select Exchange", "Exchange nbr.", ExchangeItems(tables_), 2, ExchangeLimit, 0,
                                current, parent_);
        return TSelectionDialog::Run(dialog);
    };
    l.DateTimeDialog = [this](std::string& date, std::string& time) {
        TTimeDate dialog(date, time, parent_);
        return dialog.exec() == QDialog::Accepted;
    };
    l.OpenSearchWindow = [this](const SearchTexts& texts) { search_->AskForSearch(texts); };
    l.SearchWindowVisible = [this] { return search_->isVisible(); };
    l.SearchWindowTexts = [this] { return search_->Texts(); };
    l.KeepSearchHistory = [this](const SearchTexts& texts) { search_->KeepSearchStr(texts); };
    l.RaiseSearchWindow = [this] { search_->RaiseWithFocus(); };
    l.HideSearchWindow = [this] {
        search_->hide();
        search_->lower();
    };
    l.ShowSearchDate = [this](const std::string& text) { search_->SetDateLabel(text); };
    l.ShowExclusionWindow = [this](const std::string& rrn) {
        // Recording the RRN here means a later Mirror call carrying the same value leaves the
        // field alone.
        rrnField_ = rrn;
        hide_->RrnField()->setText(QString::fromStdString(rrn));
        hide_->PlaceBeside(parent_->frameGeometry());
        hide_->show();
        hide_->raise();
    };
    l.FolderDialog = [this](const std::string& caption, const std::string& start) -> std::optional<std::string> {
        TSelDirForm dialog(parent_);
        dialog.setWindowTitle(QString::fromStdString(caption));
        // An empty start keeps the edit's own initial text; cancelling returns nullopt, so callers
        // can tell a cancel from an empty path.
        if (!start.empty())
            dialog.SelDirEdit()->setText(QString::fromStdString(start));
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.SelDirEdit()->text().toStdString();
    };
    l.ShowAbout = [this] {
        TAboutForm about(parent_);
        about.exec();
    };
}

void ViewWindowSet::Mirror(const ReportViewModel& model)
{
    if (model.ExcludeRrnField != rrnField_) {
        rrnField_ = model.ExcludeRrnField;
        hide_->RrnField()->setText(QString::fromStdString(rrnField_));
    }
    if (model.SearchDateLabel != dateLabel_) {
        dateLabel_ = model.SearchDateLabel;
        search_->SetDateLabel(dateLabel_);
    }
}

} // namespace kestova
