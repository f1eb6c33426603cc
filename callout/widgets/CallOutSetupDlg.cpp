/*
 * Builds the eight-page call-out settings dialog over a CallOutSetup model and keeps the two in
 * step. Check boxes and text fields made through Box and Field are recorded with a pointer to
 * their CallOutSetupControls member. Pull copies each recorded control into the model, and Push
 * writes the model back and reapplies the enabling rules. After each model step, the Show helpers
 * redraw lists, grids and combo boxes from the model, with signals blocked so the redraw does not
 * call back into the model. While the trigger editing panel is open, the trigger list, its buttons
 * and the dialog's OK and Cancel are disabled, and Esc does nothing.
 */
#include "callout/widgets/CallOutSetupDlg.h"

#include "callout/widgets/PhoneBookDlg.h"
#include "core/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Only c_str is passed, so conversion stops at the first NUL byte; the bytes are read as Latin-1.
QString Latin1(const std::string& text) { return QString::fromLatin1(text.c_str()); }
// Characters with no Latin-1 form come back as '?' in the stored text.
std::string Text(const QString& text) { return text.toLatin1().toStdString(); }

constexpr int kLongestSetting = 254;

// Assumes the widget's layout is a QFormLayout, as NewPage and the trigger panel set up; Field,
// Box and the pages depend on this.
QFormLayout* Form(QWidget* page) { return static_cast<QFormLayout*>(page->layout()); }

QWidget* NewPage()
{
    auto* page = new QWidget;
    // The layout takes the page as its parent and becomes the page's layout, which Form later
    // retrieves.
    new QFormLayout(page);
    return page;
}

// The SMS list is filled again each time it drops down.
class DropDownCombo final : public QComboBox {
public:
    // Left unset, the popup opens with whatever items the box already holds.
    std::function<void()> DroppingDown;
    using QComboBox::QComboBox;
    void showPopup() override
    {
        if (DroppingDown)
            DroppingDown();
        QComboBox::showPopup();
    }
};

void FillCombo(QComboBox* box, const std::vector<std::string>& items, const std::string& current)
{
    // Signals stay blocked for the whole refill, so clearing, adding and setting the text reach no
    // handler, such as the port combo's ChooseModem.
    const QSignalBlocker block(box);
    box->clear();
    for (const std::string& item : items)
        box->addItem(Latin1(item));
    // On the editable boxes used here, this sets the edit text even when current matches no item.
    box->setCurrentText(Latin1(current));
}

} // namespace

TCallOutSetup::TCallOutSetup(CallOutSetup& setup, QWidget* parent) : QDialog(parent), setup_(setup)
{
    setWindowTitle("Call Out");
    setObjectName("CallOutSetup");
    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    pages_->addTab(ModemPage(), "Modem");
    pages_->addTab(SchedulerPage(), "Scheduler");
    pages_->addTab(RrnPage(), "Rrn To Alarm");
    pages_->addTab(EmailPage(), "Email");
    pages_->addTab(CallOutPage(), "Call Out");
    pages_->addTab(PagerPage(), "Pager");
    pages_->addTab(TriggerPage(), "Trigger Strings");
    pages_->addTab(SmsPage(), "SMS");
    // Leaving a tab first takes back what was typed into an open trigger panel. The model then
    // reacts to the page change, and the panel is redrawn from the model's new state.
    connect(pages_, &QTabWidget::currentChanged, this, [this] {
        PullTriggerFields();
        setup_.Triggers.PageChanged();
        ShowTriggerPanel();
    });

    auto* buttons = new QHBoxLayout;
    ok_ = new QPushButton("OK", this);
    cancel_ = new QPushButton("Cancel", this);
    auto* help = new QPushButton("Help", this);
    for (QPushButton* b : {ok_, cancel_, help}) {
        // Not auto-default, so a button that gets focus does not become the one Enter presses.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(ok_, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    // Cancel goes through the overridden reject, which refuses while the trigger panel is open and
    // otherwise tells the model the dialog was cancelled.
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    // With no HelpRequested handler set, Help does nothing.
    connect(help, &QPushButton::clicked, this, [this] {
        if (HelpRequested)
            HelpRequested(HelpContext);
    });
    auto* all = new QVBoxLayout(this);
    all->addWidget(pages_);
    all->addLayout(buttons);
    // The dialog keeps the size its layout asks for and cannot be resized.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // Runs only after all pages exist, because Push and the Show helpers use the combo boxes,
    // lists, grid and alarm list button that the pages create.
    Push();
    ShowSchedule();
    ShowTriggers();
    ShowRrnGrid();
    ShowNames();
    // The picker starts from the model's schedule date; Add stores the picked date back.
    datePicker_->setDate(setup_.ScheduleDate);
}

QPushButton* TCallOutSetup::Button(const QString& caption) const
{
    // The dialog's own, not the trigger panel's of the same caption.
    if (caption == "OK" || caption == "Cancel")
        return caption == "OK" ? ok_ : cancel_;
    // Any other caption returns the first child button with that text, in findChildren order, or
    // nullptr when none matches.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

QCheckBox* TCallOutSetup::Box(QWidget* page, const char* name, const char* caption,
                              bool CallOutSetupControls::*member)
{
    auto* box = new QCheckBox(caption, page);
    box->setObjectName(name);
    Form(page)->addRow(box);
    // Recorded so Pull and Push move this box's state to and from the given member.
    boxes_.emplace_back(box, member);
    // A user click copies all controls into the model and then re-evaluates which controls are
    // enabled.
    connect(box, &QCheckBox::clicked, this, [this] {
        Pull();
        ApplyEnabling();
    });
    return box;
}

QLineEdit* TCallOutSetup::Field(QWidget* page, const char* name, const char* label,
                                std::string CallOutSetupControls::*member, int maxLength)
{
    auto* edit = new QLineEdit(page);
    edit->setObjectName(name);
    // A setting longer than the settings file hands back would come back cut.
    if (member && maxLength <= 0)
        maxLength = kLongestSetting;
    // For example, a field with a member and the default maxLength of 0 ends up limited to
    // kLongestSetting characters.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    auto* caption = new QLabel(label, page);
    Form(page)->addRow(caption, edit);
    // Kept so ApplyEnabling greys the caption together with its field.
    labels_[edit] = caption;
    // Fields made with a null member, such as hour, minutes and the trigger and SMS editors, are
    // left out of Pull and Push and get no length limit unless one is passed.
    if (member)
        fields_.emplace_back(edit, member);
    return edit;
}

QPushButton* TCallOutSetup::PushButton(QWidget* page, const char* caption, std::function<void()> click)
{
    auto* b = new QPushButton(caption, page);
    b->setAutoDefault(false);
    // The dialog is the connection's context, so the handler is dropped when the dialog is
    // destroyed.
    connect(b, &QPushButton::clicked, this, std::move(click));
    return b;
}

QWidget* TCallOutSetup::ModemPage()
{
    QWidget* page = NewPage();
    auto* group = new QGroupBox("ComPorts", page);
    auto* row = new QHBoxLayout(group);
    portComboBox_ = new QComboBox(group);
    portComboBox_->setObjectName("PortComboBox");
    portComboBox_->setEditable(true);
    row->addWidget(portComboBox_);
    // Setup copies the controls into the model first, so the modem setup sees the port now shown,
    // and afterwards shows whatever the model changed.
    row->addWidget(PushButton(group, "Setup", [this] {
        Pull();
        setup_.ModemSetupClick();
        Push();
    }));
    Form(page)->addRow(group);
    // Picking a port from the list, and every edit of its text, each copy the controls into the
    // model, pass the port text to ChooseModem and re-evaluate enabling.
    const auto chosen = [this] {
        Pull();
        setup_.ChooseModem(setup_.Controls.PortComboBox);
        ApplyEnabling();
    };
    connect(portComboBox_, &QComboBox::activated, this, chosen);
    connect(portComboBox_, &QComboBox::editTextChanged, this, chosen);
    return page;
}

QWidget* TCallOutSetup::SchedulerPage()
{
    QWidget* page = NewPage();
    QFormLayout* form = Form(page);
    scheduleList_ = new QListWidget(page);
    scheduleList_->setObjectName("ScheduleList");
    scheduleList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form->addRow(scheduleList_);
    // Delete and the Del key remove the line the list shows selected, also
    // when the arrow keys selected it.
    connect(scheduleList_, &QListWidget::currentRowChanged, this, [this](int row) { setup_.Schedule.Select(row); });
    // A click selects the row in the model. When ScheduleListClick returns fields, that line's
    // hour, minutes and names are copied into the editors below.
    connect(scheduleList_, &QListWidget::itemClicked, this, [this] {
        setup_.Schedule.Select(scheduleList_->currentRow());
        if (const auto f = setup_.Schedule.ScheduleListClick()) {
            hour_->setText(Latin1(f->Hour));
            minutes_->setText(Latin1(f->Minutes));
            firstName_->setCurrentText(Latin1(f->FirstName));
            secondName_->setCurrentText(Latin1(f->SecondName));
        }
    });
    datePicker_ = new QDateEdit(page);
    datePicker_->setObjectName("DateTimePicker1");
    datePicker_->setCalendarPopup(true);
    form->addRow("Date", datePicker_);
    // Hour and minutes have no member, so Pull never reads them; only Add does.
    hour_ = Field(page, "Hour", "Hour", nullptr);
    minutes_ = Field(page, "Minutes", "Minutes", nullptr);
    hour_->setText("0");
    minutes_->setText("0");
    firstName_ = new QComboBox(page);
    firstName_->setObjectName("FirstName");
    firstName_->setEditable(true);
    form->addRow("To be call first", firstName_);
    secondName_ = new QComboBox(page);
    secondName_->setObjectName("SecondName");
    secondName_->setEditable(true);
    form->addRow("To be called next(optional)", secondName_);
    auto* row = new QHBoxLayout;
    row->addWidget(PushButton(page, "Add", [this] {
        // The picked date goes into the model before AddScheduleLine is called with the editors'
        // texts as typed; the list is then redrawn from the model.
        setup_.ScheduleDate = datePicker_->date();
        setup_.AddScheduleLine(Text(hour_->text()), Text(minutes_->text()), Text(firstName_->currentText()),
                               Text(secondName_->currentText()));
        ShowSchedule();
    }));
    row->addWidget(PushButton(page, "Delete", [this] {
        // Removes the line the model has selected, then redraws the list from the model.
        setup_.Schedule.DeleteBtnClick();
        ShowSchedule();
    }));
    row->addWidget(PushButton(page, "New/Edit Callout Dest", [this] {
        // The phone book runs modally on the settings' phone book file; only its OK refreshes the
        // two name lists, keeping the names currently typed.
        TPhonebook book(setup_.Settings().PhoneBookFile, setup_.Choice(), this);
        if (book.exec() == QDialog::Accepted) {
            setup_.RefreshNames();
            ShowNames();
        }
    }));
    form->addRow(row);
    Box(page, "VoiceCallBoth1", "Always Call Both", &CallOutSetupControls::VoiceCallBoth);
    return page;
}

QWidget* TCallOutSetup::RrnPage()
{
    QWidget* page = NewPage();
    QFormLayout* form = Form(page);
    form->addRow(new QLabel("Set one of a group on or off", page));
    form->addRow(new QLabel("and then set the whole group to the same.", page));
    grid_ = new QTableWidget(page);
    grid_->setObjectName("StringGrid1");
    grid_->setColumnCount(3);
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setColumnWidth(0, 63);
    grid_->setColumnWidth(1, 45);
    grid_->setColumnWidth(2, 44);
    grid_->verticalHeader()->setDefaultSectionSize(16);
    form->addRow(grid_);
    // Only the row of the double click is passed to the model; the column is ignored.
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        setup_.RrnDoubleClick(row);
        ShowRrnGrid();
    });
    auto* row = new QHBoxLayout;
    QPushButton* group = PushButton(page, "Alarm/Group", [this] {
        // Works on the table's current row, which is -1 when no row is current.
        setup_.RrnAlarmGroup(grid_->currentRow());
        ShowRrnGrid();
    });
    group->setToolTip("Set all of selected group ");
    QPushButton* all = PushButton(page, "Activate all", [this] {
        setup_.Rrn.ActivateAll();
        ShowRrnGrid();
    });
    all->setToolTip("Set all RRN to active ");
    QPushButton* none = PushButton(page, " Deactivate All", [this] {
        setup_.Rrn.DeactivateAll();
        ShowRrnGrid();
    });
    none->setToolTip("Set all of selected group ");
    for (QPushButton* b : {group, all, none})
        row->addWidget(b);
    form->addRow(row);
    return page;
}

QWidget* TCallOutSetup::EmailPage()
{
    QWidget* page = NewPage();
    Box(page, "DoEmails1", "Send Emails", &CallOutSetupControls::DoEmails);
    Box(page, "HelpDeskAlways1", "Send Urgent Alarm to Help-Desk all the time(also while attended)",
        &CallOutSetupControls::HelpDeskAlways);
    Box(page, "EmailViaDun1", "Connect to Internet via dial-up connection", &CallOutSetupControls::EmailViaDun);
    Box(page, "ModemSharedEmail1", "Share modem for Email dial-up with VoLyn", &CallOutSetupControls::ModemSharedEmail);
    Field(page, "ExchangeName1", "Exchange Name", &CallOutSetupControls::ExchangeName);
    Field(page, "EmailServer1", "Email Server name", &CallOutSetupControls::EmailServer);
    Field(page, "OwnEmailAddr1", "From : Own Email Address", &CallOutSetupControls::OwnEmailAddr);
    Field(page, "HelpDeskAddr1", "Cc : Help-Desk Email address(delimited with ;)", &CallOutSetupControls::HelpDeskAddr);
    Field(page, "AdditionEmail1", "Bcc : Additional Email destinations(delimited with ;)",
          &CallOutSetupControls::AdditionEmail);
    Field(page, "CompressedEMail1", "Emails in compressed reports", &CallOutSetupControls::CompressedEMail);
    Box(page, "SMSShortFlag1", "Send only one line to SMS", &CallOutSetupControls::SMSShortFlag);
    return page;
}

QWidget* TCallOutSetup::CallOutPage()
{
    QWidget* page = NewPage();
    Box(page, "DoVoiceCallOut1", "Do voice Call-Out", &CallOutSetupControls::DoVoiceCallOut);
    Box(page, "ModemSharedVoice1", "Share (voice)modem for Call Out with VoLyn", &CallOutSetupControls::ModemSharedVoice);
    Field(page, "NbrAttemptPerNbr1", "Number of attempts to get acknowledge from a  call out (1..9)",
          &CallOutSetupControls::NbrAttemptPerNbr);
    Field(page, "TimeBetweenCalls1", "Number of seconds between call attempts(30..1000)",
          &CallOutSetupControls::TimeBetweenCalls);
    Box(page, "SendToOtherPC1", "Send Flagged Reports via Modem to an other PC", &CallOutSetupControls::SendToOtherPC);
    Field(page, "NbrAttemptsToConnectToOtherPC1", "Number of attempts to connect to the other PC(1..9)",
          &CallOutSetupControls::NbrAttemptsToConnectToOtherPC);
    Field(page, "TimeBetweenCallToOtherPC1", "Number of seconds between call attempts(30..1000)",
          &CallOutSetupControls::TimeBetweenCallToOtherPC);
    Box(page, "ModemSharedToOtherPC1", "Share (voice)modem for Send To PC  with VoLyn",
        &CallOutSetupControls::ModemSharedToOtherPC);
    Field(page, "SendToOtherPcNumber1", "Telephone Number of Modem of other PC",
          &CallOutSetupControls::SendToOtherPcNumber);
    Box(page, "SendToOtherPCScheduled1", "Send to the modem only when the scheduler is not set to \"Attended\"",
        &CallOutSetupControls::SendToOtherPCScheduled);
    return page;
}

QWidget* TCallOutSetup::PagerPage()
{
    QWidget* page = NewPage();
    Box(page, "DoPaging1", "Do Paging", &CallOutSetupControls::DoPaging);
    Box(page, "ModemSharedPager1", "Share modem for Paging with VoLyn", &CallOutSetupControls::ModemSharedPager);
    Field(page, "PagerDelay1", "Number of second  to wait  between call digits and pager id digits (2..20)",
          &CallOutSetupControls::PagerDelay);
    Field(page, "PagerCallNumber1", "Pager call number", &CallOutSetupControls::PagerCallNumber);
    Field(page, "PagerId1", "Own identity number", &CallOutSetupControls::PagerId);
    // Switched in the settings file only.
    Box(page, "CalloutAlarmListActive1", "Do Alarm List Supervision", &CallOutSetupControls::CalloutAlarmListActive)
        ->setEnabled(false);
    // Lets the model handle the alarm list panel and then runs the same path as OK, so the dialog
    // closes only when the model accepts the settings.
    alarmListPanel_ = PushButton(page, "Alarm List Panel", [this] {
        setup_.AlarmListPanelClick();
        OkBtnClick();
    });
    Form(page)->addRow(alarmListPanel_);
    return page;
}

QWidget* TCallOutSetup::TriggerPage()
{
    QWidget* page = NewPage();
    QFormLayout* form = Form(page);
    triggerBox_ = new QListWidget(page);
    triggerBox_->setObjectName("TriggerStringBox");
    form->addRow(triggerBox_);
    connect(triggerBox_, &QListWidget::currentRowChanged, this, [this](int row) { setup_.Triggers.Select(row); });
    // itemChanged fires when the user toggles a check mark and passes that row's new state to the
    // model; ShowTriggers blocks signals so its own rebuild does not fire it.
    connect(triggerBox_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        setup_.Triggers.SetActive(triggerBox_->row(item), item->checkState() == Qt::Checked);
    });
    auto* row = new QHBoxLayout;
    QPushButton* add = PushButton(page, "New", [this] {
        setup_.Triggers.NewBtnClick();
        ShowTriggerPanel();
    });
    QPushButton* edit = PushButton(page, "Edit", [this] {
        setup_.Triggers.EditBtnClick();
        ShowTriggerPanel();
    });
    QPushButton* remove = PushButton(page, "Delete", [this] {
        setup_.Triggers.DeleteBtnClick();
        ShowTriggers();
    });
    for (QPushButton* b : {add, edit, remove})
        row->addWidget(b);
    form->addRow(row);
    // ShowTriggerPanel disables these four while the panel is open and enables them again when it
    // closes.
    triggerControls_ = {triggerBox_, add, edit, remove};

    triggerPanel_ = new QWidget(page);
    triggerPanel_->setObjectName("TriggerPanel");
    // The panel gets its own form layout so Field can add rows to it.
    new QFormLayout(triggerPanel_);
    const char* const names[] = {"TriggerString1", "TriggerString2", "TriggerString3", "TriggerString4"};
    const char* const labels[] = {"Sub String 1", "Sub String 2", "Sub String 3", "Sub String 4"};
    // Four substring editors, indexed like Triggers.Fields.Sub.
    for (int i = 0; i < 4; ++i)
        subStrings_[i] = Field(triggerPanel_, names[i], labels[i], nullptr);
    smsText_ = Field(triggerPanel_, "SMSText1", "SMS message(Max. 120 Chars)", nullptr);
    auto* panelRow = new QHBoxLayout;
    QPushButton* panelOk = PushButton(triggerPanel_, "OK", [this] {
        PullTriggerFields();
        // The list is redrawn only when the model accepts the entry, and the redraw also redraws
        // the panel; when the model refuses, nothing is redrawn and the typed text stays.
        if (setup_.Triggers.TriggerOkClick()) {
            ShowTriggers();
            triggerBox_->setFocus();
        }
    });
    panelOk->setObjectName("TriggerOk");
    QPushButton* panelCancel = PushButton(triggerPanel_, "Cancel", [this] {
        // Typed text is taken back before cancelling, as on every way out of the panel; the panel
        // is then redrawn from the model's state.
        PullTriggerFields();
        setup_.Triggers.TriggerCancelClick();
        ShowTriggerPanel();
        triggerBox_->setFocus();
    });
    panelCancel->setObjectName("TriggerCancel");
    panelRow->addWidget(panelOk);
    panelRow->addWidget(panelCancel);
    Form(triggerPanel_)->addRow(panelRow);
    form->addRow(triggerPanel_);

    auto* note = new QPlainTextEdit(page);
    note->setReadOnly(true);
    note->setPlainText("Use the New screen to add each time from one upto four substrings. \n"
                       "Each substring of the set must be present in one report for the trigger to fire.\n"
                       "But you can have nearly unlimitied number of string sets \n"
                       "A common way would be to have as first substring the RRN,  and as second \n"
                       "substring the exchange name and as third substring a special string in the report\n"
                       "The substrings can have any character, including spaces, except the plus sign.\n"
                       "You can temporary disable a line by unmarking it");
    form->addRow(note);
    return page;
}

QWidget* TCallOutSetup::SmsPage()
{
    QWidget* page = NewPage();
    auto* combo = new DropDownCombo(page);
    combo->setObjectName("ComboBox1");
    combo->setEditable(true);
    // Each drop-down asks the model to rescan the SMS devices and refills the list, showing the
    // device name from the settings as the text.
    combo->DroppingDown = [this, combo] {
        setup_.RefillSmsList();
        FillCombo(combo, setup_.SmsList, setup_.Settings().SMSDeviceName);
    };
    smsComboBox_ = combo;
    Form(page)->addRow("SMS Mobile Telephone Comport", combo);
    // Only a pick from the list reports the device to the model; typing a name alone does not.
    connect(combo, &QComboBox::activated, this, [this] { setup_.ChooseSmsDevice(Text(smsComboBox_->currentText())); });
    smsDestination_ = Field(page, "SmsDestination1", "Destination", nullptr);
    smsMessage_ = Field(page, "SmsText2", "Text", nullptr);
    Form(page)->addRow(PushButton(page, "Test SMS ", [this] {
        // Sends a test message with the typed destination and text, which are not stored anywhere
        // else.
        setup_.TestSmsClick(Text(smsDestination_->text()), Text(smsMessage_->text()));
    }));
    return page;
}

void TCallOutSetup::Pull()
{
    // Copies each recorded check box and field into its member, then the port combo's text;
    // controls made without a member are untouched.
    for (const auto& [box, member] : boxes_)
        setup_.Controls.*member = box->isChecked();
    for (const auto& [edit, member] : fields_)
        setup_.Controls.*member = Text(edit->text());
    setup_.Controls.PortComboBox = Text(portComboBox_->currentText());
}

void TCallOutSetup::Push()
{
    // setChecked raises no clicked signal, so writing values back does not run the boxes' Pull
    // handlers.
    for (const auto& [box, member] : boxes_)
        box->setChecked(setup_.Controls.*member);
    for (const auto& [edit, member] : fields_)
        edit->setText(Latin1(setup_.Controls.*member));
    {
        // The port combo is refilled with its signals blocked, so the rebuild does not run
        // ChooseModem.
        const QSignalBlocker block(portComboBox_);
        FillCombo(portComboBox_, setup_.ModemList, setup_.Controls.PortComboBox);
    }
    // The SMS combo shows the device from the settings, not a value from Controls.
    FillCombo(smsComboBox_, setup_.SmsList, setup_.Settings().SMSDeviceName);
    ApplyEnabling();
}

void TCallOutSetup::ApplyEnabling()
{
    // Takes one snapshot of the model's enabling rules and applies it by object name; a name that
    // matches no child is skipped.
    const CallOutSetupEnabling e = setup_.Enabling();
    const auto enable = [this](const char* name, bool on) {
        if (QWidget* w = Control<QWidget>(name)) {
            w->setEnabled(on);
            // A field's caption follows its field through labels_; check boxes have no entry
            // there, so they change alone.
            if (const auto label = labels_.find(w); label != labels_.end())
                label->second->setEnabled(on);
        }
    };
    enable("HelpDeskAlways1", e.HelpDeskAlways);
    enable("EmailViaDun1", e.EmailViaDun);
    enable("ModemSharedEmail1", e.ModemSharedEmail);
    enable("SMSShortFlag1", e.SMSShortFlag);
    for (const char* f : {"ExchangeName1", "EmailServer1", "OwnEmailAddr1", "HelpDeskAddr1", "AdditionEmail1",
                          "CompressedEMail1"})
        enable(f, e.EmailFields);
    enable("DoVoiceCallOut1", e.DoVoiceCallOut);
    enable("ModemSharedVoice1", e.ModemSharedVoice);
    for (const char* f : {"NbrAttemptPerNbr1", "TimeBetweenCalls1"})
        enable(f, e.VoiceFields);
    enable("SendToOtherPC1", e.SendToOtherPC);
    enable("ModemSharedToOtherPC1", e.ModemSharedToOtherPC);
    enable("SendToOtherPCScheduled1", e.SendToOtherPCScheduled);
    for (const char* f : {"NbrAttemptsToConnectToOtherPC1", "TimeBetweenCallToOtherPC1", "SendToOtherPcNumber1"})
        enable(f, e.OtherPcFields);
    enable("DoPaging1", e.DoPaging);
    enable("ModemSharedPager1", e.ModemSharedPager);
    for (const char* f : {"PagerDelay1", "PagerCallNumber1", "PagerId1"})
        enable(f, e.PagerFields);
    // The alarm list button follows the stored CalloutAlarmListActive value directly instead of
    // the enabling snapshot.
    alarmListPanel_->setEnabled(setup_.Controls.CalloutAlarmListActive);
}

void TCallOutSetup::ShowSchedule()
{
    // Signals are blocked so clearing and setting the current row do not call Schedule.Select; the
    // model's selection is then shown, and -1 leaves no row current.
    const QSignalBlocker block(scheduleList_);
    scheduleList_->clear();
    for (const std::string& line : setup_.Schedule.Lines())
        scheduleList_->addItem(Latin1(line));
    scheduleList_->setCurrentRow(setup_.Schedule.Selected());
}

void TCallOutSetup::ShowTriggers()
{
    {
        const QSignalBlocker block(triggerBox_);
        triggerBox_->clear();
        for (const TriggerEntry& e : setup_.Triggers.Entries()) {
            // Shows at most the first 300 characters of each entry, with a check mark that mirrors
            // its Active flag.
            auto* item = new QListWidgetItem(Latin1(e.Text.substr(0, 300)), triggerBox_);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(e.Active ? Qt::Checked : Qt::Unchecked);
        }
        triggerBox_->setCurrentRow(setup_.Triggers.Selected());
    }
    // Outside the blocker: after every list rebuild, the panel is redrawn from the model.
    ShowTriggerPanel();
}

// The panel shows the model's fields when it opens, so what was typed is
// taken back whenever the panel is left, not only by its OK.
void TCallOutSetup::PullTriggerFields()
{
    // Nothing is read while the panel is closed, so hidden editors cannot overwrite the model's
    // fields.
    if (!setup_.Triggers.PanelShown())
        return;
    for (int i = 0; i < 4; ++i)
        setup_.Triggers.Fields.Sub[i] = Text(subStrings_[i]->text());
    setup_.Triggers.Fields.SmsText = Text(smsText_->text());
}

void TCallOutSetup::ShowTriggerPanel()
{
    // When open, the editors are filled from the model; the trigger list, its buttons and the
    // dialog's OK and Cancel are disabled, leaving the panel's own OK and Cancel.
    const bool shown = setup_.Triggers.PanelShown();
    if (shown) {
        for (int i = 0; i < 4; ++i)
            subStrings_[i]->setText(Latin1(setup_.Triggers.Fields.Sub[i]));
        smsText_->setText(Latin1(setup_.Triggers.Fields.SmsText));
    }
    triggerPanel_->setVisible(shown);
    for (QWidget* w : triggerControls_)
        w->setEnabled(!shown);
    ok_->setEnabled(!shown);
    cancel_->setEnabled(!shown);
    if (shown)
        subStrings_[0]->setFocus();
}

void TCallOutSetup::ShowRrnGrid()
{
    const auto& rows = setup_.Rrn.Rows();
    const int current = grid_->currentRow();
    // The row count follows the model; existing cell items are reused and only missing ones
    // created, so each model row must hold at least three texts.
    grid_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r)
        for (int c = 0; c < 3; ++c) {
            QTableWidgetItem* item = grid_->item(r, c);
            if (!item) {
                item = new QTableWidgetItem;
                grid_->setItem(r, c, item);
            }
            item->setText(Latin1(rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]));
        }
    // After the refill, a current row of 1 or more is set again at column 2; rows 0 and -1 are
    // not.
    if (current >= 1)
        grid_->setCurrentCell(current, 2);
}

void TCallOutSetup::ShowNames()
{
    // Each name box is refilled from the model while keeping the text it shows now.
    FillCombo(firstName_, setup_.FirstNames, Text(firstName_->currentText()));
    FillCombo(secondName_, setup_.SecondNames, Text(secondName_->currentText()));
}

void TCallOutSetup::OkBtnClick()
{
    // The model sees the current controls first. When it refuses the settings the dialog stays
    // open; otherwise the accepted values are shown again before it closes with Accepted.
    Pull();
    if (!setup_.OkBtnClick())
        return;
    Push();
    accept();
}

void TCallOutSetup::reject()
{
    // While the trigger panel is open, Cancel and Esc leave the dialog open and the model is not
    // told.
    if (setup_.Triggers.PanelShown())
        return;
    setup_.CancelBtnClick();
    QDialog::reject();
}

void TCallOutSetup::closeEvent(QCloseEvent* event)
{
    // The close box stores nothing, yet the RRN grid is still written back.
    if (isVisible())
        done(QDialog::Rejected);
    event->accept();
}

void TCallOutSetup::keyPressEvent(QKeyEvent* event)
{
    // Del removes the selected schedule line only while the schedule list has focus; other keys,
    // Esc included, go to QDialog, which calls reject on Esc.
    if (event->key() == Qt::Key_Delete && scheduleList_->hasFocus()) {
        setup_.Schedule.DeleteBtnClick();
        ShowSchedule();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool ExecCallOutSetup(CallOutSetup& setup, QWidget* parent)
{
    // The dialog lives on the stack for the modal run and is destroyed on return.
    TCallOutSetup dialog(setup, parent);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace kestova
