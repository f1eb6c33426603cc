/*
 * Builds the copy feature's Qt windows and hands them to CopyServices as callbacks in a
 * CopyWindowLinks: the two-page copy dialog, the file-name prompt, the flat-file schedule dialog
 * and a progress window. The dialogs run modally with exec and write their results back into the
 * values struct passed by reference. The copy dialog's OK asks the services to confirm the values
 * and keeps the dialog open when they refuse. The progress window is created on demand and shared
 * through one holder by the progress, zip-gauge and show/hide callbacks, so updates sent while no
 * window exists are dropped.
 */
#include "viewing/widgets/CopyWindows.h"

#include "core/TextRoutines.h"
#include "core/widgets/QtText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>
#include <tuple>
#include <utility>

namespace kestova {

namespace {

QLineEdit* Field(const std::string& text, int maxLength)
{
    // The edit has no parent until a layout takes it; setMaxLength also cuts a longer starting
    // text, so a 10-character BeginDate shows only its first 8 characters.
    auto* edit = new QLineEdit(ToQt(text));
    edit->setMaxLength(maxLength);
    return edit;
}

// A page's "Cut long lines" box and its line length.
std::pair<QCheckBox*, QSpinBox*> CutFields(const CopyDialogValues& v, const QString& page)
{
    auto* cut = new QCheckBox("Cut long lines");
    // The page suffix ("1" or "2") keeps the two pages' cut widgets apart by object name.
    cut->setObjectName("CutLongLines" + page);
    cut->setChecked(v.CutLongLines);
    auto* chars = new QSpinBox;
    // QSpinBox clamps the loaded value into 1..255, so a stored CharsPerLine of 0 shows as 1 and
    // comes back as 1 on OK.
    chars->setRange(1, 255);
    chars->setValue(v.CharsPerLine);
    chars->setObjectName("NumberOfChars" + page);
    return {cut, chars};
}

// A name field with its folder button ("Select directory": the folder and a
// slash go into the field) and file button ("Select file": a file dialog on
// the field's name that keeps its folder). Picked names keep their case.
QWidget* NameRow(QDialog& dialog, QLineEdit* name, const QString& buttonPrefix, int firstButton)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* folder = new QPushButton("...");
    // Buttons are numbered from firstButton: page 1 gets Button1 and Button2, page 2 gets Button3
    // and Button4.
    folder->setObjectName(buttonPrefix + QString::number(firstButton));
    folder->setToolTip("Select directory");
    auto* file = new QPushButton("File");
    file->setObjectName(buttonPrefix + QString::number(firstButton + 1));
    file->setToolTip("Select file");
    layout->addWidget(name, 1);
    layout->addWidget(folder);
    layout->addWidget(file);
    QObject::connect(folder, &QPushButton::clicked, &dialog, [&dialog, name] {
        // The picker opens in the folder part of the name currently in the field.
        QFileDialog picker(&dialog, "Select Directory", QFileInfo(name->text()).absolutePath());
        picker.setFileMode(QFileDialog::Directory);
        picker.setOption(QFileDialog::ShowDirsOnly);
        picker.setOption(QFileDialog::DontUseNativeDialog);
        if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty()) {
            QString dir = picker.selectedFiles().front();
            // The trailing slash lets a file name be typed straight after the folder, so
            // "/data/out" becomes "/data/out/".
            if (!dir.endsWith('/'))
                dir += '/';
            name->setText(dir);
        }
        name->setFocus();
    });
    QObject::connect(file, &QPushButton::clicked, &dialog, [&dialog, name] {
        QFileDialog picker(&dialog, "Select file", name->text(), "All Files (*)");
        picker.setFileMode(QFileDialog::AnyFile);
        // The copy dialog's OK asks whether to overwrite or append.
        picker.setOption(QFileDialog::DontConfirmOverwrite);
        picker.setOption(QFileDialog::DontUseNativeDialog);
        // Preselecting the current name opens the dialog at that file rather than only its folder.
        if (!name->text().isEmpty())
            picker.selectFile(name->text());
        if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty())
            name->setText(picker.selectedFiles().front());
        name->setFocus();
    });
    return row;
}

// "Copying": the dialog's OK stays open until CopyServices accepts the name.
bool RunCopyDialog(QWidget* parent, CopyDialogValues& v, const std::function<CopyServices&()>& services)
{
    // The dialog lives on this stack frame and exec blocks here, which is what lets the lambdas
    // below capture locals by reference.
    QDialog dialog(parent);
    dialog.setWindowTitle("Copying");
    auto* tabs = new QTabWidget;
    tabs->setObjectName("TabbedNotebook1");
    auto* page1 = new QWidget;
    auto* form1 = new QFormLayout(page1);
    auto* name1 = Field(v.Name1, 255);
    name1->setObjectName("CopyName1");
    auto* begin = Field(v.BeginDate, 8);
    begin->setObjectName("BeginDate1");
    auto* beginTime = Field(v.BeginTime, 6);
    beginTime->setObjectName("BeginTime1");
    auto* end = Field(v.EndDate, 8);
    end->setObjectName("EndDate1");
    auto* endTime = Field(v.EndTime, 6);
    endTime->setObjectName("EndTime1");
    auto* compressed = new QCheckBox(" Compressed ?");
    compressed->setObjectName("Compressed1");
    compressed->setChecked(v.Compressed);
    // Plain pointers, not bindings: clang before 16 cannot capture a binding.
    QCheckBox* cut1 = nullptr;
    QSpinBox* chars1 = nullptr;
    std::tie(cut1, chars1) = CutFields(v, "1");
    auto* with00 = new QCheckBox("Include 00 group?");
    with00->setObjectName("CopyWith001");
    with00->setChecked(v.With00);
    form1->addRow("File", NameRow(dialog, name1, "Button", 1));
    form1->addRow("Begin date", begin);
    form1->addRow("Begin time", beginTime);
    form1->addRow("End date", end);
    form1->addRow("End time", endTime);
    form1->addRow(compressed);
    form1->addRow(cut1);
    form1->addRow("Max. chars/line", chars1);
    form1->addRow(with00);
    auto* page2 = new QWidget;
    auto* form2 = new QFormLayout(page2);
    auto* name2 = Field(v.Name2, 255);
    name2->setObjectName("CopyName2");
    QCheckBox* cut2 = nullptr;
    QSpinBox* chars2 = nullptr;
    std::tie(cut2, chars2) = CutFields(v, "2");
    form2->addRow("File", NameRow(dialog, name2, "Button", 3));
    form2->addRow(cut2);
    form2->addRow("Max chars/line", chars2);
    tabs->addTab(page1, "Copy a period to a file");
    tabs->addTab(page2, "Print To File");
    // Captures the widget pointers by value; with Compressed checked, page 1's cut box and line
    // length are both disabled whatever the cut box says, and a line length is editable only while
    // its page's cut box is checked.
    auto sync = [=] {
        cut1->setEnabled(!compressed->isChecked());
        chars1->setEnabled(!compressed->isChecked() && cut1->isChecked());
        chars2->setEnabled(cut2->isChecked());
    };
    QObject::connect(compressed, &QCheckBox::toggled, &dialog, sync);
    QObject::connect(cut1, &QCheckBox::toggled, &dialog, sync);
    QObject::connect(cut2, &QCheckBox::toggled, &dialog, sync);
    // Run once so the starting enable states match the loaded values before any toggle.
    sync();
    // Both pages share one cut setting and line length: a page entered takes
    // them from the page left.
    QObject::connect(tabs, &QTabWidget::currentChanged, &dialog, [=](int page) {
        // Index 1 is the "Print To File" tab; index 0 is the first page.
        const bool toSecond = page == 1;
        (toSecond ? cut2 : cut1)->setChecked((toSecond ? cut1 : cut2)->isChecked());
        (toSecond ? chars2 : chars1)->setValue((toSecond ? chars1 : chars2)->value());
        (toSecond ? name2 : name1)->setFocus();
    });

    // There is no help file to open.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("OKBtn");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("CancelBtn");
    buttons->button(QDialogButtonBox::Help)->setObjectName("HelpBtn");
    // Page is stored 1-based from the tab index; the cut setting and line length come only from
    // the page showing. All values are written into v before ConfirmCopyDialog, so a refused OK
    // followed by Cancel still leaves the edited values in v.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        v.Page = tabs->currentIndex() + 1;
        v.Name1 = FromQt(name1->text());
        v.Name2 = FromQt(name2->text());
        v.BeginDate = FromQt(begin->text());
        v.BeginTime = FromQt(beginTime->text());
        v.EndDate = FromQt(end->text());
        v.EndTime = FromQt(endTime->text());
        v.Compressed = compressed->isChecked();
        v.CutLongLines = v.Page == 1 ? cut1->isChecked() : cut2->isChecked();
        v.CharsPerLine = static_cast<int16_t>(v.Page == 1 ? chars1->value() : chars2->value());
        v.With00 = with00->isChecked();
        if (services().ConfirmCopyDialog(v))
            dialog.accept();
        else
            (v.Page == 1 ? name1 : name2)->setFocus();
    });
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // The dialog opens with the first page's file name focused.
    name1->setFocus();
    return dialog.exec() == QDialog::Accepted;
}

// Returns nullopt on Cancel or close; on OK, the field's text, which may be empty.
std::optional<std::string> RunChangeDisk(QWidget* parent, const std::string& caption, const std::string& target)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(ToQt(caption));
    auto* form = new QFormLayout(&dialog);
    auto* name = Field(target, 255);
    name->setObjectName("CopyName1");
    form->addRow("File Name  :", name);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FromQt(name->text());
}

bool RunFlatFileDialog(QWidget* parent, FlatFileDialogValues& v)
{
    // Kept above other windows while it is open.
    QDialog dialog(parent, Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle("Flat File handling");
    auto* form = new QFormLayout(&dialog);
    form->addRow(new QLabel("Schedule periodic flat file generation."));
    auto* day = new QSpinBox;
    day->setRange(1, 7);
    day->setValue(v.DayOfWeek);
    auto* dayLabel = new QLabel(ToQt(FlatFileDayName(v.DayOfWeek)));
    auto* hour = new QSpinBox;
    hour->setRange(0, 23);
    hour->setValue(v.Hour);
    // Changing either spin box marks SettingsChanged at once, even if the dialog is later closed
    // without Save or Do Now; the day label follows the day value.
    QObject::connect(day, &QSpinBox::valueChanged, &dialog, [&, dayLabel](int d) {
        dayLabel->setText(ToQt(FlatFileDayName(d)));
        v.SettingsChanged = true;
    });
    QObject::connect(hour, &QSpinBox::valueChanged, &dialog, [&] { v.SettingsChanged = true; });
    form->addRow("Day of the week", day);
    form->addRow(dayLabel);
    form->addRow("Hour of day", hour);
    form->addRow(new QLabel("Note : Filters are set to OFF"));
    auto* save = new QPushButton("Save");
    form->addRow(save);
    form->addRow(new QLabel("Make flat files for a period."));
    auto* start = new QDateEdit(v.Begin.date());
    auto* stop = new QDateEdit(v.End.date());
    form->addRow("Start Day", start);
    form->addRow("Stop Day (not today)", stop);
    form->addRow(new QLabel("Note : You can select a filter  before  entering this screen"));
    auto* doNow = new QPushButton("Do Now");
    form->addRow(doNow);
    // Both Save and Do Now copy the day and hour into v before accepting.
    auto take = [&] {
        v.DayOfWeek = day->value();
        v.Hour = hour->value();
    };
    QObject::connect(save, &QPushButton::clicked, &dialog, [&] {
        take();
        dialog.accept();
    });
    QObject::connect(doNow, &QPushButton::clicked, &dialog, [&] {
        take();
        v.DoNow = true;
        // Only the dates are replaced: the time of day already in Begin and End is kept, so a
        // Begin of 00:00 on an old date becomes 00:00 on the picked start day.
        v.Begin = QDateTime(start->date(), v.Begin.time());
        v.End = QDateTime(stop->date(), v.End.time());
        dialog.accept();
    });
    // Closing the window by its frame returns false and leaves DoNow as it was passed in.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

// The abort button only calls the given function; closing or deleting the window is left to the
// ProgressWindow link.
CopyProgressWindow::CopyProgressWindow(QWidget* parent, std::function<void()> abort)
    : QDialog(parent, Qt::WindowStaysOnTopHint), totalLabel_(new QLabel), doneLabel_(new QLabel), bar_(new QProgressBar),
      zipLabel_(new QLabel("Zip")), gauge_(new QProgressBar)
{
    setWindowTitle("Copy progress");
    totalLabel_->setObjectName("TotalLabel");
    doneLabel_->setObjectName("DoneLabel");
    bar_->setObjectName("ProgressBar1");
    bar_->setRange(0, 100);
    zipLabel_->setObjectName("Label1");
    gauge_->setObjectName("Gauge1");
    gauge_->setRange(0, 100);
    auto* button = new QPushButton("Abort Copying");
    button->setObjectName("OKBtn");
    connect(button, &QPushButton::clicked, this, [abort] { abort(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(totalLabel_);
    layout->addWidget(doneLabel_);
    layout->addWidget(bar_);
    layout->addWidget(zipLabel_);
    layout->addWidget(gauge_);
    layout->addWidget(button);
    // Starts at zero counts with the zip label and gauge hidden.
    UpdateStatus(0, 0);
    ShowZip(false, 0);
}

void CopyProgressWindow::ShowZip(bool shown, int percent)
{
    zipLabel_->setVisible(shown);
    gauge_->setVisible(shown);
    gauge_->setValue(percent);
    // repaint paints at once instead of waiting for the event loop to process the update.
    if (shown)
        repaint();
}

void CopyProgressWindow::UpdateStatus(int32_t total, int32_t done)
{
    totalLabel_->setText(ToQt(" Total reports    = " + LongToText(total, 12, false)));
    doneLabel_->setText(ToQt(" Current reports = " + LongToText(done, 12, false)));
    // The product goes through int64_t so done*100 cannot overflow int32; total 400 and done 100
    // give 25, and a zero total or zero done gives 0.
    bar_->setValue(total > 0 && done > 0 ? static_cast<int>(static_cast<int64_t>(done) * 100 / total) : 0);
    repaint();
}

CopyWindowLinks MakeCopyWindowLinks(QWidget* parent, std::function<CopyServices&()> services,
                                    std::function<void(bool)> enableCopyMenu)
{
    // One shared holder so every callback sees the same window; it is null whenever no progress
    // window exists.
    auto progress = std::make_shared<CopyProgressWindow*>(nullptr);
    CopyWindowLinks links;
    links.Copy.ChangeDiskette = [parent](const std::string& caption, const std::string& target) {
        return RunChangeDisk(parent, caption, target);
    };
    links.Copy.Progress = [progress](int32_t total, int32_t done) {
        // Updates that arrive while no window is shown are dropped.
        if (*progress)
            (*progress)->UpdateStatus(total, done);
    };
    links.Copy.ZipGauge = [progress](bool shown, int percent) {
        if (*progress)
            (*progress)->ShowZip(shown, percent);
    };
    links.Copy.Beep = [](int times) {
        for (int i = 0; i < times; ++i)
            QApplication::beep();
    };
    // services is captured as a function and is called only on OK or abort, not when the links are
    // built.
    links.CopyDialog = [parent, services](CopyDialogValues& v) { return RunCopyDialog(parent, v, services); };
    links.FlatFileDialog = [parent](FlatFileDialogValues& v) { return RunFlatFileDialog(parent, v); };
    links.ProgressWindow = [parent, services, progress](bool show) {
        if (!show) {
            // The window is freed with deleteLater and the holder cleared, so the next show builds
            // a fresh one at zero counts.
            if (*progress)
                (*progress)->deleteLater();
            *progress = nullptr;
            return;
        }
        if (!*progress)
            *progress = new CopyProgressWindow(parent, [services] { services().AbortCopying(); });
        // Placed at the parent's bottom-left corner, inset 3 pixels from its left and bottom
        // edges.
        if (parent)
            (*progress)->move(parent->geometry().left() + 3,
                              parent->geometry().bottom() - (*progress)->sizeHint().height() - 3);
        (*progress)->show();
        (*progress)->raise();
    };
    // The menu switch is handed through unchanged for CopyServices to call.
    links.EnableCopyMenu = std::move(enableCopyMenu);
    return links;
}

} // namespace kestova
