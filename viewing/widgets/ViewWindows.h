#pragma once
// The report view's windows made once for the run (the search window, the
// exclusion window) and the modal ones made for each use, handed to the view
// commands as links.

#include "viewing/ViewCommands.h"

#include <functional>
#include <memory>

class QKeyEvent;
class QWidget;

namespace kestova {

class ClassificationTables;
class ReportViewEngine;
struct ReportViewModel;
class TSearchForm;
class THideRRN1;
class ViewingSubsystem;

class ViewWindowSet {
public:
    // parent: the main window; the windows keep to it.
    ViewWindowSet(ViewingSubsystem& viewing, const ClassificationTables& tables, QWidget* parent,
                  std::function<void(QKeyEvent*)> viewKey);
    ~ViewWindowSet();

    // Fills the links of the dialogs, the search window and the exclusion
    // window.
    void Fill(ViewWindowLinks& links);
    // The search window's date label and the exclusion window's RRN field
    // follow the view model.
    void Mirror(const ReportViewModel& model);

    TSearchForm* SearchForm() const { return search_; }
    THideRRN1* HideRRN1() const { return hide_; }

private:
    ViewingSubsystem& viewing_;
    const ClassificationTables& tables_;
    QWidget* parent_;
    TSearchForm* search_ = nullptr;
    THideRRN1* hide_ = nullptr;
    std::string rrnField_;
    std::string dateLabel_;
};

} // namespace kestova
