/*
 * Shows RrnTableEditor as two grids: the RRN rows in three columns, and the sound rows in two
 * columns, of which only ColWave can be edited. Push copies the editor's cells into the grids and
 * Pull copies the grid text back. Each action pulls before asking the editor anything and pushes
 * after the editor changes, so grids and editor stay in step. ChooseWaveFile and RunAddDialog are
 * replaceable functions for the file picker and the Add RRN dialog. TAddRrn2 edits one RRN number,
 * with arrows that ask the editor for the next value, and closes only when the editor reports the
 * number added.
 */
#include "viewing/widgets/RrnToGrpDlg.h"

#include "core/TextRoutines.h"
#include "viewing/widgets/DialogGrid.h"

#include <QAbstractItemDelegate>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint = "")
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // An empty hint leaves the button without a tooltip.
    if (*hint)
        button->setToolTip(hint);
    return button;
}

} // namespace

TRrnToGrp::TRrnToGrp(RrnTableEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("RrnToGrp");
    setWindowTitle("RRN to Report Group");
    setModal(true);

    // Push sets the rows and header labels from the editor; the columns are set here because the
    // header list is empty.
    grid_ = MakeDialogGrid(this, "StringGrid1", 0, {});
    grid_->setColumnCount(3);
    // The editor's sound row 0 is the header, hence one row fewer than SoundRows.
    soundGrid_ = MakeDialogGrid(this, "SoundGrid", RrnTableEditor::SoundRows - 1, {});
    soundGrid_->setColumnCount(2);
    okBtn_ = Button(this, "OKBtn", "OK");
    okBtn_->setDefault(true);
    cancelBtn_ = Button(this, "CancelBtn", "Cancel");
    grpButton_ = Button(this, "GrpButton", "Sound/Group", "Set all of selected group ");
    // There is no help file to open.
    auto* help = Button(this, "BitBtn1", "Help");
    browse_ = Button(this, "Browse", "Browse");
    testBtn_ = Button(this, "TestBtn", "Test");
    stopBtn_ = Button(this, "StopBtn", "Stop");
    addRrn_ = Button(this, "AddRRN1", "Add RRN", "Add a new RRN");
    auto* warning = new QLabel("Warning : The report group must be between 1 to 40  !!", this);

    auto* grids = new QHBoxLayout;
    grids->addWidget(grid_, 1);
    grids->addWidget(soundGrid_, 2);
    auto* buttons = new QGridLayout;
    buttons->addWidget(grpButton_, 0, 0);
    buttons->addWidget(addRrn_, 0, 1);
    buttons->addWidget(browse_, 0, 2);
    buttons->addWidget(testBtn_, 0, 3);
    buttons->addWidget(stopBtn_, 0, 4);
    buttons->addWidget(okBtn_, 1, 2);
    buttons->addWidget(cancelBtn_, 1, 3);
    buttons->addWidget(help, 1, 4);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grids);
    layout->addWidget(warning);
    layout->addLayout(buttons);
    resize(720, 480);

    // File names match by case here, so the usual spellings of the ending are listed.
    ChooseWaveFile = [this](const QString& folder) {
        return QFileDialog::getOpenFileName(this, "Open", folder, "Wave files (*.wav *.WAV *.Wav)");
    };
    // The add dialog lives for one call, over this dialog, on the same editor.
    RunAddDialog = [this](RrnTableEditor& e) { return TAddRrn2(e, this).exec() == QDialog::Accepted; };

    connect(okBtn_, &QPushButton::clicked, this, &TRrnToGrp::OKBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    connect(grpButton_, &QPushButton::clicked, this, &TRrnToGrp::GrpButtonClick);
    connect(browse_, &QPushButton::clicked, this, &TRrnToGrp::BrowseClick);
    connect(testBtn_, &QPushButton::clicked, this, [this] {
        Pull();
        // Pulling first makes a wave name typed but not yet handed to the editor the one tested.
        editor_.TestSound(CurrentSoundRow());
    });
    connect(stopBtn_, &QPushButton::clicked, this, [this] { editor_.StopSound(); });
    connect(addRrn_, &QPushButton::clicked, this, &TRrnToGrp::AddRRN1Click);
    connect(soundGrid_, &QTableWidget::cellDoubleClicked, this, &TRrnToGrp::SoundGridDblClick);
    // The cell editor takes Escape for itself; here it is the dialog's Cancel
    // wherever it is pressed.
    for (QTableWidget* grid : {grid_, soundGrid_}) {
        connect(grid->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // Only Escape (RevertModelCache) is caught; Enter just ends the edit. reject
                    // is queued so it runs after the delegate has finished closing the editor.
                    if (hint == QAbstractItemDelegate::RevertModelCache)
                        QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
                });
    }

    // Push runs before the current cells are set, because setCurrentCell needs the rows to exist.
    Push();
    grid_->setCurrentCell(0, 0);
    soundGrid_->setCurrentCell(0, 0);
}

void TRrnToGrp::Push()
{
    // Editor row 0 is the header: a RowCount of 5 gives 4 grid rows, holding editor rows 1 to 4.
    grid_->setRowCount(editor_.RowCount() - 1);
    QStringList headers;
    for (int c = 0; c < 3; ++c)
        headers << ToQt(editor_.Cell(c, 0));
    grid_->setHorizontalHeaderLabels(headers);
    // The last argument, r > 1, makes every row after the first editable and leaves row 1
    // read-only.
    for (int r = 1; r < editor_.RowCount(); ++r) {
        // Row 1 is the sentinel every lookup starts from.
        for (int c = 0; c < 3; ++c)
            SetGridText(grid_, c, r, ToQt(editor_.Cell(c, r)), r > 1);
    }
    soundGrid_->setHorizontalHeaderLabels({ToQt(editor_.SoundCell(0, 0)), ToQt(editor_.SoundCell(1, 0))});
    for (int n = 1; n < RrnTableEditor::SoundRows; ++n) {
        for (int c = 0; c < 2; ++c)
            SetGridText(soundGrid_, c, n, ToQt(editor_.SoundCell(c, n)), c == RrnTableEditor::ColWave);
    }
    // Add RRN is enabled only while the editor allows another row.
    addRrn_->setEnabled(editor_.AddRrnAvailable());
}

void TRrnToGrp::Pull()
{
    CommitGridEdit(grid_);
    CommitGridEdit(soundGrid_);
    // The loop is bounded by both counts, so a row count that differs between editor and grid
    // reads no row outside either.
    for (int r = 1; r < editor_.RowCount() && r <= grid_->rowCount(); ++r) {
        for (int c = 0; c < 3; ++c)
            editor_.SetCell(c, r, FromQt(GridText(grid_, c, r)));
    }
    for (int n = 1; n < RrnTableEditor::SoundRows; ++n) {
        for (int c = 0; c < 2; ++c)
            editor_.SetSoundCell(c, n, FromQt(GridText(soundGrid_, c, n)));
    }
}

// Turns the 0-based table row into the editor's 1-based row; with no current row the result is 0.
int TRrnToGrp::CurrentRow() const { return grid_->currentRow() + 1; }
int TRrnToGrp::CurrentSoundRow() const { return soundGrid_->currentRow() + 1; }

void TRrnToGrp::OKBtnClick()
{
    Pull();
    if (editor_.OkClick())
        accept();
}

void TRrnToGrp::GrpButtonClick()
{
    Pull();
    // The editor changes the sounds from the current RRN row, and Push shows the result.
    editor_.GroupToSound(CurrentRow());
    Push();
}

void TRrnToGrp::SoundGridDblClick()
{
    Pull();
    // The double-clicked sound row, which is current by then, is applied to the RRN row current in
    // the other grid.
    editor_.SoundToRow(CurrentSoundRow(), CurrentRow());
    Push();
}

void TRrnToGrp::BrowseClick()
{
    const int row = CurrentSoundRow();
    if (editor_.BrowseAllowed(row) && ChooseWaveFile) {
        // The folder is decoded, and the chosen file encoded back, with Qt's local file-name
        // encoding.
        const QString picked = ChooseWaveFile(QFile::decodeName(QByteArray::fromStdString(editor_.BrowseFolder())));
        if (!picked.isEmpty()) {
            // Pull runs only after a file is picked, so a cancelled picker leaves the editor as it
            // was.
            Pull();
            editor_.WavePicked(row, QFile::encodeName(picked).toStdString());
            Push();
        }
    }
    // Focus returns to the sound grid in every case, including when browsing is not allowed.
    soundGrid_->setFocus();
}

void TRrnToGrp::AddRRN1Click()
{
    if (!editor_.AddRrnAvailable() || !RunAddDialog)
        return;
    Pull();
    if (!RunAddDialog(editor_))
        return;
    // AfterAdd gives the 1-based row of the added RRN, which becomes the current table row after
    // Push.
    const int row = editor_.AfterAdd();
    Push();
    grid_->setCurrentCell(row - 1, 0);
}

TAddRrn2::TAddRrn2(RrnTableEditor& editor, QWidget* parent) : QDialog(parent), editor_(editor)
{
    setObjectName("AddRrn2");
    setWindowTitle("Add Rnn");
    setModal(true);

    edit_ = new QLineEdit(this);
    edit_->setObjectName("Edit1");
    up_ = new QToolButton(this);
    up_->setObjectName("UpDown1Up");
    up_->setArrowType(Qt::UpArrow);
    down_ = new QToolButton(this);
    down_->setObjectName("UpDown1Down");
    down_->setArrowType(Qt::DownArrow);
    label_ = new QLabel(this);
    label_->setObjectName("Label1");
    label_->setAlignment(Qt::AlignCenter);
    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OkBtn1");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn1");

    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    arrows->addWidget(up_);
    arrows->addWidget(down_);
    auto* field = new QHBoxLayout;
    field->addWidget(edit_);
    field->addLayout(arrows);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(field);
    layout->addWidget(label_);
    layout->addLayout(buttons);

    connect(up_, &QToolButton::clicked, this, [this] { Show(editor_.AddRrnUp(TextToLong(FromQt(edit_->text())))); });
    connect(down_, &QToolButton::clicked, this,
            [this] { Show(editor_.AddRrnDown(TextToLong(FromQt(edit_->text())))); });
    connect(okBtn_, &QPushButton::clicked, this, &TAddRrn2::OkBtn1Click);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    Show(editor_.AddRrnFormCreate());
    // The label is cleared once the first number is shown.
    label_->clear();
}

void TAddRrn2::Show(int rrn)
{
    // A number past the range is shown as it stands: cut to 16 bits it
    // would name another RRN, which OK would then add.
    edit_->setText(ToQt(LongToText(rrn, 5, true)));
}

void TAddRrn2::OkBtn1Click()
{
    // The editor parses the text. Its label and edit text are shown even when nothing is added, so
    // the operator sees the editor's message and its version of the number.
    const RrnTableEditor::AddResult result = editor_.AddRrnOk(FromQt(edit_->text()));
    label_->setText(ToQt(result.Label));
    edit_->setText(ToQt(result.Edit));
    // The dialog closes only on the Added outcome; any other outcome keeps it open.
    if (result.Outcome == RrnTableEditor::AddOutcome::Added)
        accept();
}

} // namespace kestova
