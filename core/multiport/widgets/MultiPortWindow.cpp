/*
 * Window that shows the multi-port intake's sources and log-in settings and lets the operator edit
 * them. Operator typing is written straight into the intake's rows and edits. The intake calls
 * back through the MultiPortView overrides to redraw a row, the edits, the event log or the cycle
 * bar. Four QTimers drive the intake's periodic passes, and the 10 ms one restarts itself after
 * each pass. Teardown stops the timers before FormDestroy and detaches the view before the intake
 * is freed.
 */
#include "core/multiport/widgets/MultiPortWindow.h"

#include "core/SettingsKeyIo.h"
#include "platform/Clock.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Period of the intake's fast pass in milliseconds. The next start subtracts the time the last
// pass took.
constexpr int kPassMs = 10;

// These convert one byte per character, so the std::string fields hold Latin-1 text byte for byte
// in both directions.
QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }
std::string Bytes(const QString& s) { return s.toLatin1().toStdString(); }

// Normal without white text gives an empty sheet, which returns the edit to its default look.
// Yellow and red also force black text unless white is asked for.
QString Style(EditColour colour, bool whiteText = false)
{
    QString style;
    if (colour == EditColour::Yellow)
        style = QStringLiteral("background-color: yellow;");
    else if (colour == EditColour::Red)
        style = QStringLiteral("background-color: red;");
    if (whiteText)
        style += QStringLiteral("color: white;");
    else if (colour != EditColour::Normal)
        style += QStringLiteral("color: black;");
    return style;
}

// Setting only a changed text leaves the cursor of an edit the operator is typing in where it is.
void SetText(QLineEdit* edit, const std::string& text)
{
    const QString t = Latin1(text);
    if (edit->text() != t)
        edit->setText(t);
}

} // namespace

TMultiPort1::TMultiPort1(ViewerSettings& settings, ExchangeNameList& names, ReportSink& sink,
                         TThreadStringList& multiPortQueue, TThreadStringList& reportLines, std::mutex& multiPortLock,
                         MultiPortHost& host, bool runTimers, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint),
      intake_(std::make_unique<MultiPortIntake>(settings, names, sink, multiPortQueue, reportLines, multiPortLock,
                                                host))
{
    setObjectName(QStringLiteral("MultiPort1"));
    setWindowTitle(QStringLiteral("Multi Port"));
    resize(657, 479);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);

    // Top panel.
    auto* panel2 = new QWidget;
    auto* top = new QHBoxLayout(panel2);
    Apply = new QPushButton(QStringLiteral("Apply"));
    top->addWidget(Apply);
    top->addWidget(new QLabel(QStringLiteral("Re-init Timer ")));
    ProgressBar1 = new QProgressBar;
    // The range 0..33 matches the clamp in CycleTick.
    ProgressBar1->setRange(0, 33);
    ProgressBar1->setTextVisible(false);
    top->addWidget(ProgressBar1);
    CreateDebugWindows1 = new QCheckBox(QStringLiteral("Create debug windows"));
    // The box stays hidden, but ApplyClick still reads its state and CycleTick sets it from the
    // settings.
    CreateDebugWindows1->hide();
    top->addWidget(CreateDebugWindows1);
    ZMP = new QGroupBox(QStringLiteral("MMC"));
    auto* zmpGrid = new QGridLayout(ZMP);
    ZmpUserid1 = new QLineEdit;
    ZmpPassword1 = new QLineEdit;
    // What the operator types is a secret; the stored one shows as the mask.
    ZmpPassword1->setEchoMode(QLineEdit::Password);
    ZmpLdev1 = new QLineEdit;
    zmpGrid->addWidget(new QLabel(QStringLiteral("Userid")), 0, 0);
    zmpGrid->addWidget(new QLabel(QStringLiteral("Password")), 0, 1);
    zmpGrid->addWidget(new QLabel(QStringLiteral("LDEV")), 0, 2);
    zmpGrid->addWidget(ZmpUserid1, 1, 0);
    zmpGrid->addWidget(ZmpPassword1, 1, 1);
    zmpGrid->addWidget(ZmpLdev1, 1, 2);
    top->addWidget(ZMP);
    EventLog = new QPlainTextEdit;
    EventLog->setReadOnly(true);
    EventLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    top->addWidget(EventLog, 1);
    column->addWidget(panel2);

    // Source panel.
    auto* panel1 = new QWidget;
    auto* grid = new QGridLayout(panel1);
    grid->addWidget(new QLabel(QStringLiteral("Zmp/Mmc/Act")), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("IP Address")), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("IP Port")), 0, 4);
    grid->addWidget(new QLabel(QStringLiteral("Exchange name")), 0, 5);
    grid->addWidget(new QLabel(QStringLiteral("Ip port logon string  (^M= CR,^J= LF,~=delay)")), 0, 6);
    // Rows are numbered from 1, so element 0 of Rows is never filled.
    for (int n = 1; n <= MultiPortSourceCount; ++n) {
        RowControls& r = Rows[static_cast<std::size_t>(n)];
        // The number is padded to two digits, so row 7 becomes "07". It is both the Act box's
        // label and the suffix of each object name.
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        r.Zmp1 = new QCheckBox;
        r.MMC1 = new QCheckBox;
        r.PPort = new QCheckBox(nn);
        // No longer than the settings file gives back, or the tail would be
        // lost at the next start.
        constexpr int kKept = static_cast<int>(inikeys::kMaxStoredValue);
        r.PportHost = new QLineEdit;
        r.PportHost->setFixedWidth(97);
        r.PportHost->setMaxLength(kKept);
        r.PPortPort = new QLineEdit;
        r.PPortPort->setFixedWidth(46);
        // Only whole numbers from 0 to 32767 can be typed as the port.
        r.PPortPort->setValidator(new QIntValidator(0, 32767, r.PPortPort));
        r.PportName = new QLineEdit;
        r.PportName->setFixedWidth(163);
        r.PportName->setMaxLength(static_cast<int>(ExchangeNameWidth));
        r.LogOn = new QLineEdit;
        r.LogOn->setFixedWidth(241);
        r.LogOn->setMaxLength(kKept);
        r.Zmp1->setObjectName(QStringLiteral("Zmp1_") + nn);
        r.MMC1->setObjectName(QStringLiteral("MMC1_") + nn);
        r.PPort->setObjectName(QStringLiteral("PPort") + nn);
        r.PportHost->setObjectName(QStringLiteral("PportHost") + nn);
        r.PPortPort->setObjectName(QStringLiteral("PPortPort") + nn);
        r.PportName->setObjectName(QStringLiteral("PportName") + nn);
        r.LogOn->setObjectName(QStringLiteral("LogOn") + nn);
        // The order matches the header labels of row 0: modes, Act, address, port, name, log-on.
        QWidget* const row[] = {r.Zmp1, r.MMC1, r.PPort, r.PportHost, r.PPortPort, r.PportName, r.LogOn};
        for (int c = 0; c < 7; ++c)
            grid->addWidget(row[c], n, c);

        // clicked fires for the operator only, so the program's own changes
        // of the boxes never reach these handlers.
        connect(r.Zmp1, &QCheckBox::clicked, this, [this, n](bool on) { intake_->ToggleZmp(n, on); });
        connect(r.MMC1, &QCheckBox::clicked, this, [this, n](bool on) { intake_->ToggleMmc(n, on); });
        connect(r.PPort, &QCheckBox::clicked, this, [this, n](bool on) { intake_->ActClicked(n, on); });
        // Each edit is stored in the intake's row as it is typed, without waiting for Apply.
        connect(r.PportHost, &QLineEdit::textEdited, this, [this, n](const QString& t) { intake_->Row(n).Host = Bytes(t); });
        connect(r.PPortPort, &QLineEdit::textEdited, this,
                [this, n](const QString& t) { intake_->Row(n).PortText = Bytes(t); });
        connect(r.PportName, &QLineEdit::textEdited, this, [this, n](const QString& t) { intake_->Row(n).Name = Bytes(t); });
        connect(r.LogOn, &QLineEdit::textEdited, this,
                [this, n](const QString& t) { intake_->Row(n).LogOnText = Bytes(t); });
    }
    column->addWidget(panel1);

    // The scroll area scrolls vertically only, and the content is resized to its width.
    scroll_ = new QScrollArea;
    scroll_->setWidget(content);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll_);

    connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    // The log-in edits also go straight to the intake, and ApplyClick reads them all again before
    // applying.
    connect(ZmpUserid1, &QLineEdit::textEdited, this, [this](const QString& t) { intake_->Edits().Userid = Bytes(t); });
    connect(ZmpPassword1, &QLineEdit::textEdited, this,
            [this](const QString& t) { intake_->Edits().Password = Bytes(t); });
    connect(ZmpLdev1, &QLineEdit::textEdited, this, [this](const QString& t) { intake_->Edits().Ldev = Bytes(t); });
    connect(CreateDebugWindows1, &QCheckBox::clicked, this, [this](bool on) { intake_->Edits().CreateDebugWindows = on; });

    // The view is attached before the first redraw, so changes the intake reports from now on
    // reach the controls.
    intake_->SetView(this);
    ShowEdits();
    for (int n = 1; n <= MultiPortSourceCount; ++n)
        ShowRow(n);

    // The timer is single-shot because the lambda below restarts it after each pass.
    Timer10Msec.setSingleShot(true);
    Timer10Msec.setInterval(kPassMs);
    // A coarse timer may fire a millisecond late, on every pass.
    Timer10Msec.setTimerType(Qt::PreciseTimer);
    connect(&Timer10Msec, &QTimer::timeout, this, [this] {
        // A pass runs with its timer stopped, so passes never overlap.
        const int64_t began = CurrentClock().ElapsedMs();
        intake_->Timer10MsecTimer();
        // RestOfIntervalMs is given the start time of this pass and the 10 ms period to work out
        // the next wait.
        Timer10Msec.start(RestOfIntervalMs(began, kPassMs));
    });
    Timer01sec.setInterval(1000);
    connect(&Timer01sec, &QTimer::timeout, this, [this] { intake_->Timer01secTimer(); });
    Timer1Minute1.setInterval(60000);
    connect(&Timer1Minute1, &QTimer::timeout, this, [this] { intake_->Timer1Minute1Timer(); });
    SupervisorTime1.setInterval(1000);
    connect(&SupervisorTime1, &QTimer::timeout, this, [this] { intake_->SupervisorTime1Timer(); });
    // With runTimers false none of the four timers starts, and the intake runs only when called
    // directly.
    if (runTimers) {
        Timer10Msec.start(kPassMs);
        Timer01sec.start();
        Timer1Minute1.start();
        SupervisorTime1.start();
    }
}

// The timers stop first so no pass runs during teardown. FormDestroy runs while the view is still
// attached. The view is then cleared so nothing calls back into the window while it is destroyed.
// The intake is freed here, while the controls still exist.
TMultiPort1::~TMultiPort1()
{
    Timer10Msec.stop();
    Timer01sec.stop();
    Timer1Minute1.stop();
    SupervisorTime1.stop();
    intake_->FormDestroy();
    intake_->SetView(nullptr);
    intake_.reset();
}

// Every field is read again from its control, so text the program set with setText, which emits no
// textEdited, is applied too.
void TMultiPort1::ApplyClick()
{
    MultiPortEdits& edits = intake_->Edits();
    edits.Userid = Bytes(ZmpUserid1->text());
    edits.Password = Bytes(ZmpPassword1->text());
    edits.Ldev = Bytes(ZmpLdev1->text());
    edits.CreateDebugWindows = CreateDebugWindows1->isChecked();
    intake_->ApplyClick();
}

void TMultiPort1::ShowEdits()
{
    const MultiPortEdits& edits = intake_->Edits();
    SetText(ZmpUserid1, edits.Userid);
    SetText(ZmpPassword1, edits.Password);
    SetText(ZmpLdev1, edits.Ldev);
    CreateDebugWindows1->setChecked(edits.CreateDebugWindows);
}

// setChecked and setText do not emit clicked or textEdited, so redrawing a row never writes back
// into the intake.
void TMultiPort1::ShowRow(int n)
{
    const SourceRow& row = intake_->Row(n);
    RowControls& r = Rows[static_cast<std::size_t>(n)];
    r.Zmp1->setChecked(row.ZmpBox);
    r.MMC1->setChecked(row.MmcBox);
    r.PPort->setChecked(row.Act);
    SetText(r.PportHost, row.Host);
    SetText(r.PPortPort, row.PortText);
    SetText(r.PportName, row.Name);
    SetText(r.LogOn, row.LogOnText);
    r.PportHost->setStyleSheet(Style(row.HostColour));
    r.PPortPort->setStyleSheet(Style(row.PortColour));
    r.PportName->setStyleSheet(Style(row.NameColour, row.NameTextWhite));
    r.LogOn->setStyleSheet(Style(row.LogOnColour));
}

// The whole log is rebuilt on each change and scrolled to its last line.
void TMultiPort1::EventLogChanged()
{
    QStringList lines;
    for (const auto& l : intake_->EventLog())
        lines << Latin1(l);
    EventLog->setPlainText(lines.join(QLatin1Char('\n')));
    EventLog->verticalScrollBar()->setValue(EventLog->verticalScrollBar()->maximum());
}

// MultiPortResizeDelay starts at 3. The first two ticks count it down to 1, the third applies the
// stored height and debug flag once, and the fourth clears MultiPortSizing. Until then,
// resizeEvent leaves the stored height alone, so the window's early sizes do not overwrite it.
void TMultiPort1::CycleTick(int cycleIndex)
{
    ProgressBar1->setValue(std::clamp(cycleIndex, 0, 33));
    if (MultiPortResizeDelay > 0) {
        if (--MultiPortResizeDelay == 0) {
            MultiPortSizing = true;
            resize(width(), intake_->Settings().MultiPortHeight);
            CreateDebugWindows1->setChecked(intake_->Settings().CreateDebugWindows);
            // Focus is moved only when the window is visible.
            if (isVisible())
                Apply->setFocus();
            scroll_->verticalScrollBar()->setValue(0);
        }
    } else {
        MultiPortSizing = false;
    }
}

void TMultiPort1::RestoreWindow()
{
    if (isMinimized())
        showNormal();
}

// Escape hides the window without closing it, so the intake and its timers keep running.
void TMultiPort1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        hide();
    else
        QWidget::keyPressEvent(event);
}

// Each operator resize is stored as the new height. Sizes set during start-up, while
// MultiPortSizing is still true, are not.
void TMultiPort1::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!MultiPortSizing)
        intake_->Settings().MultiPortHeight = static_cast<int16_t>(height());
}

} // namespace kestova
