/*
 * Turns a chosen report file into the data folder's "rep.lll" and has TReportImport reformat it,
 * with this window acting as the progress sink that shows header counts and collects exchange
 * names missing from the list. The operator can give a listed name a free exchange number, which
 * is saved to the tables and passed on to the multi-port window, or clear the whole list. Proceed
 * starts the import, which then runs from the idle feed while the window stays open. Cancel,
 * Escape, or the import's own end through CancelImport close the window and end the import.
 */
#include "core/import/widgets/F6Include.h"

#include "core/Settings.h"
#include "core/Tables.h"
#include "core/TextRoutines.h"
#include "platform/ErrorLog.h"

#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace kestova {

namespace {

// Names added through Button2Click are cut to this many characters.
constexpr int kNameLength = 18;
// Only numbers 1 up to this one are offered in the combo box, and only those whose name is still
// empty; a higher number up to kHighestNumber can still be typed.
constexpr int kOfferedNumbers = 32;
// Exchange 64 is kept in no exchange file and matched with no report header:
// a name given it would be dropped.
constexpr int kHighestNumber = ExchangeCount - 2;
const char* const kNoName = "????";
const char* const kNoNumber = "??";

// Latin-1 keeps each report byte as one character, so FromQt gives back the same bytes for any
// character below 256.
QString ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text)
{
    return text.toLatin1().toStdString();
}

// File names are the file system's bytes, not report text.
QString PathToQt(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathFromQt(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

// The error_code overload gives false instead of throwing when a path is missing or cannot be
// checked, so a target that does not exist yet counts as a different file.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

TF6_Form::TF6_Form(TReportImport& import, ClassificationTables& tables, ViewerSettingsFile& settings,
                   std::string dataDir, std::function<void()> updateExchangeNames, QWidget* parent)
    : QDialog(parent),
      import_(import),
      tables_(tables),
      settings_(settings),
      dataDir_(std::move(dataDir)),
      updateExchangeNames_(std::move(updateExchangeNames))
{
    // The modal window is built with most controls disabled: a reformatting enables Proceed, and a
    // click in the list enables the number box.
    setObjectName("F6_Form");
    setWindowTitle("CTRL-F6 Include File");
    setModal(true);

    Button1 = new QPushButton("Select Report File", this);
    Rep_lll = new QPushButton("Submit rep.lll", this);
    NbrRepsFound1 = new QLabel("Nbr Reports found = 0", this);
    NbrRepsDone1 = new QLabel("Nbr Reports Done = 0", this);
    Label1 = new QLabel("Exchange names which are not in the list,  and may have to be added.", this);
    ListBox1 = new QListWidget(this);
    Label2 = new QLabel("Name to be added", this);
    NameToBeAdded1 = new QLineEdit(kNoName, this);
    Label3 = new QLabel("Exch nbr.", this);
    ComboBox1 = new QComboBox(this);
    Button2 = new QPushButton("Add Exchange Name", this);
    Button4 = new QPushButton("Clear Exchange List", this);
    ProceedButton1 = new QPushButton("Proceed", this);
    BitBtn1 = new QPushButton("Cancel", this);

    ListBox1->setSortingEnabled(true);
    ComboBox1->setEditable(true);
    // A typed number is only read as text and is never added to the list of offered numbers.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setEditText(kNoNumber);
    ComboBox1->setEnabled(false);
    Rep_lll->setEnabled(false);
    Button2->setEnabled(false);
    ProceedButton1->setEnabled(false);
    NbrRepsDone1->setVisible(false);
    Label1->setVisible(false);
    // With auto-default off, Enter in the name or number field presses no button.
    for (QPushButton* b : {Button1, Rep_lll, Button2, Button4, ProceedButton1, BitBtn1})
        b->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(Button1);
    top->addWidget(Rep_lll);
    auto* counts = new QHBoxLayout;
    counts->addWidget(NbrRepsFound1);
    counts->addWidget(NbrRepsDone1);
    auto* add = new QGridLayout;
    add->addWidget(Label2, 0, 0);
    add->addWidget(Label3, 0, 1);
    add->addWidget(NameToBeAdded1, 1, 0);
    add->addWidget(ComboBox1, 1, 1);
    add->addWidget(Button2, 2, 0);
    add->addWidget(Button4, 2, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(ProceedButton1);
    bottom->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(counts);
    layout->addWidget(Label1);
    layout->addWidget(ListBox1);
    layout->addLayout(add);
    layout->addLayout(bottom);

    connect(Button1, &QPushButton::clicked, this, &TF6_Form::Button1Click);
    connect(Rep_lll, &QPushButton::clicked, this, &TF6_Form::Rep_lllClick);
    connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this] { ComboBox1Change(); });
    connect(Button2, &QPushButton::clicked, this, &TF6_Form::Button2Click);
    connect(Button4, &QPushButton::clicked, this, &TF6_Form::Button4Click);
    connect(ProceedButton1, &QPushButton::clicked, this, &TF6_Form::ProceedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TF6_Form::BitBtn1Click);

    // Replaceable before a click; an empty string returned means nothing was chosen.
    ChooseFile = [this](const std::string& startDir) {
        return PathFromQt(QFileDialog::getOpenFileName(this, QString(), PathToQt(startDir), "All Files (*)"));
    };

    // Attaches the window only after every widget exists, because the import may call back into
    // it.
    FormCreate();
}

TF6_Form::~TF6_Form()
{
    // Detaches only when still attached, so a window attached later is not cut off.
    if (import_.Window() == this)
        import_.AttachWindow(nullptr);
}

void TF6_Form::FormCreate()
{
    import_.AttachWindow(this);
    // Submit is offered only when an import file is already there to reformat.
    Rep_lll->setEnabled(QFileInfo::exists(PathToQt(import_.ImportFilePath())));
}

void TF6_Form::keyPressEvent(QKeyEvent* event)
{
    // Escape is the Cancel button.
    if (event->key() == Qt::Key_Escape) {
        BitBtn1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TF6_Form::SetBusyCursor(bool busy)
{
    // A reformatting lets events run every 1001 headers, so the cursors of the clickable widgets
    // show that it is busy.
    for (QWidget* w : std::initializer_list<QWidget*>{this, Button1, Rep_lll, BitBtn1}) {
        if (busy)
            w->setCursor(Qt::WaitCursor);
        else
            w->unsetCursor();
    }
}

void TF6_Form::Button1Click()
{
    // Buttons clicked while a reformatting serves the window wait for it.
    if (import_.Reformatting())
        return;
    // A file taken now would replace the "rep.lll" being read and never be
    // imported: the running import refuses to start again.
    if (import_.RefuseWhileBusy())
        return;
    // An empty result comes from a cancelled dialog or from an unset ChooseFile.
    const std::string chosen = ChooseFile ? ChooseFile(settings_.Values().F6Dir) : std::string();
    if (chosen.empty() || !QFileInfo(PathToQt(chosen)).isFile())
        return;

    // For example, a file chosen in /data/in is remembered as "/data/in/", and anything past 255
    // bytes is cut.
    std::string folder = PathFromQt(QFileInfo(PathToQt(chosen)).absolutePath()) + "/";
    if (folder.size() > 255)
        folder.resize(255);
    settings_.Values().F6Dir = folder;
    settings_.WritePreferences();

    const std::string target = import_.ImportFilePath();
    // The data folder's own "rep.lll" chosen as the source is reformatted
    // where it is; deleting it first would lose it.
    if (!SameFile(chosen, target)) {
        std::error_code ec;
        std::filesystem::remove(target, ec);
        setCursor(Qt::WaitCursor);
        NbrRepsFound1->setText("Reformatting the input file");
        NbrRepsFound1->repaint();
        std::filesystem::copy_file(chosen, target, std::filesystem::copy_options::overwrite_existing, ec);
        // Holds 0 on success, otherwise the error value of the copy.
        LastIoResult = static_cast<int16_t>(ec.value());
        unsetCursor();
        if (ec) {
            // Part of a file is no import: what came across goes, and
            // nothing is offered to proceed with.
            std::error_code ignored;
            std::filesystem::remove(target, ignored);
            NbrRepsFound1->setText(ToQt(ReportsFoundText(0)));
            ProceedButton1->setEnabled(false);
            return;
        }
    }
    // Proceed is enabled whatever the reformatting found, because CheckRep_lll gives no failure
    // back.
    CheckRep_lll(target);
    ProceedButton1->setEnabled(true);
}

void TF6_Form::Rep_lllClick()
{
    if (import_.Reformatting())
        return;
    const std::string target = import_.ImportFilePath();
    if (!QFileInfo(PathToQt(target)).isFile())
        return;
    CheckRep_lll(target);
    ProceedButton1->setEnabled(true);
}

bool TF6_Form::CheckRep_lll(const std::string& fileName)
{
    // The result of the import's reformatting is not passed on, so this always returns true.
    SetBusyCursor(true);
    import_.CheckRep_lll(fileName, tables_.ExchangeNames, this);
    SetBusyCursor(false);
    return true;
}

void TF6_Form::HeaderFound(uint32_t count)
{
    NbrRepsFound1->setText(ToQt(ReportsFoundText(count)));
    NbrRepsFound1->repaint();
}

void TF6_Form::MissingExchange(const std::string& name)
{
    const QString text = ToQt(name);
    // A name reported again by a later header is listed only once, and case counts.
    if (ListBox1->findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
        ListBox1->addItem(text);
    Label1->setVisible(true);
}

void TF6_Form::ProcessMessages()
{
    // This is how Cancel and the other buttons are served during a reformatting, which is why the
    // click handlers return while Reformatting() is true.
    QCoreApplication::processEvents();
}

void TF6_Form::ShowReportsDone(uint32_t count)
{
    NbrRepsDone1->setText(ToQt(ReportsDoneText(count)));
}

void TF6_Form::ListBox1Click()
{
    if (ListBox1->count() == 0)
        return;
    ProceedButton1->setEnabled(true);
    ComboBox1->setEnabled(true);
    const QListWidgetItem* item = ListBox1->currentItem();
    // Falls back to the first item when none is current.
    NameToBeAdded1->setText(item ? item->text() : ListBox1->item(0)->text());
    ComboBox1->blockSignals(true);
    ComboBox1->clear();
    for (int n = 1; n <= kOfferedNumbers; ++n)
        if (tables_.ExchangeNames[n].empty())
            ComboBox1->addItem(ToQt(WordToText(static_cast<uint16_t>(n), 2, true)));
    ComboBox1->setEditText(kNoNumber);
    ComboBox1->blockSignals(false);
}

void TF6_Form::ComboBox1Change()
{
    // Not cut to 16 bits: 65537 would wrap round to exchange 1.
    const int32_t n = TextToLong(FromQt(ComboBox1->currentText()));
    // This only enables the button and never disables it, so Button2Click checks the range again.
    if (n >= 1 && n <= kHighestNumber)
        Button2->setEnabled(true);
}

void TF6_Form::Button2Click()
{
    const std::string number = FromQt(ComboBox1->currentText());
    const int32_t n = TextToLong(number);
    if (number == kNoNumber || n < 1 || n > kHighestNumber)
        return;
    // Only a name taken from the list is added, never the placeholder.
    std::string name = FromQt(NameToBeAdded1->text());
    if (name.empty() || name == kNoName)
        return;
    if (name.size() > kNameLength)
        name.resize(kNameLength);
    tables_.ExchangeNames[n] = name;

    // The list entry goes only when it is still selected; the name itself was already taken from
    // the edit field.
    if (QListWidgetItem* item = ListBox1->currentItem(); item && item->isSelected())
        delete ListBox1->takeItem(ListBox1->row(item));
    NameToBeAdded1->setText(kNoName);
    ComboBox1->blockSignals(true);
    ComboBox1->setEditText(kNoNumber);
    ComboBox1->blockSignals(false);
    Button2->setEnabled(false);

    // Read back only what was written: the old file would take the new
    // name away again.
    if (tables_.SaveSettings(dataDir_))
        tables_.ReadSettings(dataDir_);
    // The tables are already saved at this point, so the multi-port window picks up the stored
    // names.
    if (updateExchangeNames_)
        updateExchangeNames_();
}

void TF6_Form::Button4Click()
{
    // Reaches the file with the next save of the tables.
    for (int n = 1; n < ExchangeCount; ++n)
        tables_.ExchangeNames[n].clear();
    // The multi-port rows must show it too: their next Apply takes their
    // names back into the list and reconnects every source whose name moved.
    if (updateExchangeNames_)
        updateExchangeNames_();
}

void TF6_Form::ProceedButton1Click()
{
    // Refuses while a finished or cancelled import has not been cleared by a new reformatting, and
    // while a reformatting is still running.
    if (import_.ImportCancelled || import_.Reformatting())
        return;
    NbrRepsDone1->setVisible(true);
    Rep_lll->setEnabled(false);
    ProceedButton1->setEnabled(false);
    // Submit and Proceed are already disabled before this call, and its result is not used.
    import_.StartImport();
}

void TF6_Form::BitBtn1Click()
{
    // The window closes first; EndImport then stops the feed at once, with no end pause.
    reject();
    import_.EndImport();
}

} // namespace kestova
