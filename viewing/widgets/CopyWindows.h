#pragma once
// The copy queue's windows: "Copying" (two pages), "Copy progress",
// "Change Diskette and give new file name" and "Flat File handling". They
// hold no logic: they show CopyServices' values and hand back what the
// operator entered.

#include "viewing/CopyServices.h"

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;

namespace kestova {

// The always-on-top progress window with its "Abort Copying" button.
class CopyProgressWindow final : public QDialog {
public:
    CopyProgressWindow(QWidget* parent, std::function<void()> abort);
    void UpdateStatus(int32_t total, int32_t done);
    // The "Zip" label and gauge, shown only while a flat file is zipped.
    void ShowZip(bool shown, int percent);

private:
    QLabel* totalLabel_;
    QLabel* doneLabel_;
    QProgressBar* bar_;
    QLabel* zipLabel_;
    QProgressBar* gauge_;
};

// The window links of CopyServices over these windows; services is called
// when a window needs it (the copy dialog's OK, the abort button).
CopyWindowLinks MakeCopyWindowLinks(QWidget* parent, std::function<CopyServices&()> services,
                                    std::function<void(bool)> enableCopyMenu);

} // namespace kestova
