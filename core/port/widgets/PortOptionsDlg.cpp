/*
 * Edits the main port settings in a modal dialog that works directly on a ViewerSettings
 * reference. Execute runs Load, which saves parity, data bits and DeviceTapi for Cancel and fills
 * the widgets, then FormShow, which picks the combo entry, then exec, then Store on OK or
 * CancelClick otherwise. workingName_ records the choice as "COMn" for a serial port, "COMA" for
 * TCP/IP, "COMB" for None, "COMC" for Service, or "COM0" for anything else. ShowFieldsForKind
 * shows the serial or the TCP/IP widgets from that name. The 8N1 and 7E1 buttons and Load itself
 * write into the settings before OK, which is why Cancel restores the saved fields.
 */
#include "core/port/widgets/PortOptionsDlg.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/widgets/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace kestova {

namespace {

// Index order equals the radio button ids of the baud group; index 3 (9600) is the fallback in
// both Load and Store.
constexpr std::array<int32_t, 8> BaudRates = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int HelpContext = 1070;
// Shown instead of the stored password, and only when a user name exists; passwordTyped_ keeps the
// mask itself from being stored.
const char* const PasswordMask = "********";

// Button ids are the item indexes, so checkedId gives the position in items, or -1 when nothing is
// checked; group is set to the new button group, owned by the box.
QGroupBox* RadioGroup(const QString& title, const QStringList& items, QButtonGroup*& group, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    group = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items[i], box);
        group->addButton(button, i);
        layout->addWidget(button);
    }
    return box;
}

// An id with no button leaves the group's selection as it was.
void Check(QButtonGroup* group, int id)
{
    if (QAbstractButton* button = group->button(id))
        button->setChecked(true);
}

// Keeps at most the first n chars of the std::string that FromQt returns.
std::string Cut(const QString& text, std::size_t n)
{
    return FromQt(text).substr(0, n);
}

} // namespace

TComPortOptions::TComPortOptions(ViewerSettings& settings, std::vector<std::string> serialPorts, QWidget* parent)
    : QDialog(parent), settings_(settings), serialPorts_(std::move(serialPorts))
{
    setWindowTitle(QStringLiteral("Com Port Options"));

    auto* portsBox = new QGroupBox(QStringLiteral("ComPorts"), this);
    portComboBox_ = new QComboBox(portsBox);
    portComboBox_->setObjectName(QStringLiteral("PortComboBox"));
    portComboBox_->setMaxVisibleItems(9);
    (new QVBoxLayout(portsBox))->addWidget(portComboBox_);

    QStringList baudTexts;
    for (int32_t rate : BaudRates)
        baudTexts << QString::number(rate);
    bauds_ = RadioGroup(QStringLiteral("&Baud rates:"), baudTexts, baudGroup_, this);
    bauds_->setObjectName(QStringLiteral("Bauds"));
    // Ids: 0 is 8 bits and 1 is 7 bits, so bits = 8 - id in Load and Store.
    databits_ = RadioGroup(QStringLiteral("&Data bits:"), {QStringLiteral("8"), QStringLiteral("7")}, databitsGroup_,
                           this);
    databits_->setObjectName(QStringLiteral("Databits"));
    // Ids 0 None, 1 Odd, 2 Even, stored unchanged as Parity1.
    paritys_ = RadioGroup(QStringLiteral("&Parity:"),
                          {QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even")}, parityGroup_, this);
    paritys_->setObjectName(QStringLiteral("Paritys"));

    bitBtn3_ = new QPushButton(QStringLiteral("8N1"), this);
    bitBtn1_ = new QPushButton(QStringLiteral("7E1"), this);

    ipAddressBox_ = new QGroupBox(QStringLiteral("TCP/IP"), this);
    ipAddressBox_->setObjectName(QStringLiteral("IPAddressBox"));
    ipAddress1_ = new QLineEdit(ipAddressBox_);
    ipPort1_ = new QLineEdit(ipAddressBox_);
    auto* ipLayout = new QGridLayout(ipAddressBox_);
    ipLayout->addWidget(new QLabel(QStringLiteral("Address :"), ipAddressBox_), 0, 0);
    ipLayout->addWidget(ipAddress1_, 0, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("Use \"|\" between alternate addresses"), ipAddressBox_), 1, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("Port :"), ipAddressBox_), 2, 0);
    ipLayout->addWidget(ipPort1_, 2, 1);
    ipLayout->addWidget(new QLabel(QStringLiteral("and alternate ports"), ipAddressBox_), 3, 1);

    ipRepsBox_ = new QGroupBox(this);
    ipRepsBox_->setObjectName(QStringLiteral("IpRepsBox"));
    d44ReportsViaIp1_ = new QCheckBox(QStringLiteral("Reports over LAN from D44"), ipRepsBox_);
    ipUsername1_ = new QLineEdit(ipRepsBox_);
    ipUserpassword1_ = new QLineEdit(ipRepsBox_);
    ipUserpassword1_->setEchoMode(QLineEdit::Password);
    ipUserLDEV1_ = new QLineEdit(ipRepsBox_);
    auto* repsLayout = new QGridLayout(ipRepsBox_);
    repsLayout->addWidget(d44ReportsViaIp1_, 0, 0, 1, 2);
    repsLayout->addWidget(new QLabel(QStringLiteral("MMC User Name"), ipRepsBox_), 1, 0);
    repsLayout->addWidget(ipUsername1_, 1, 1);
    repsLayout->addWidget(new QLabel(QStringLiteral("MMC User password"), ipRepsBox_), 2, 0);
    repsLayout->addWidget(ipUserpassword1_, 2, 1);
    repsLayout->addWidget(new QLabel(QStringLiteral("MMC LDEV nbr."), ipRepsBox_), 3, 0);
    repsLayout->addWidget(ipUserLDEV1_, 3, 1);

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    bitBtn2_ = new QPushButton(QStringLiteral("Help"), this);
    ok_->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(portsBox, 0, 0);
    grid->addWidget(bauds_, 1, 0, 3, 1);
    grid->addWidget(databits_, 0, 1);
    grid->addWidget(paritys_, 1, 1);
    auto* presets = new QHBoxLayout;
    presets->addWidget(bitBtn3_);
    presets->addWidget(bitBtn1_);
    grid->addLayout(presets, 2, 1);
    grid->addWidget(ipAddressBox_, 0, 2, 2, 1);
    grid->addWidget(ipRepsBox_, 2, 2, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    buttons->addWidget(bitBtn2_);
    grid->addLayout(buttons, 4, 0, 1, 3);

    // activated fires only on a user choice, so the setCurrentIndex in FormShow does not run
    // PortComboBoxChange.
    connect(portComboBox_, &QComboBox::activated, this, [this] { PortComboBoxChange(); });
    connect(bitBtn3_, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(bitBtn1_, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    // The help context is sent only when a callback is set.
    connect(bitBtn2_, &QPushButton::clicked, this, [this] {
        if (HelpRequested)
            HelpRequested(HelpContext);
    });
    // textEdited ignores setText, so the mask that Load puts in the field does not count as typed.
    connect(ipUserpassword1_, &QLineEdit::textEdited, this, [this] { passwordTyped_ = true; });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
}

bool TComPortOptions::Execute()
{
    // Load must come first: FormShow searches the combo items and reads workingName_ and
    // kindText_, all of which Load fills.
    Load();
    FormShow();
    const bool ok = exec() == QDialog::Accepted;
    if (ok)
        Store();
    else
        CancelClick();
    return ok;
}

void TComPortOptions::Load()
{
    ViewerSettings& s = settings_;
    savedParity_ = s.Parity1;
    savedDataBits_ = s.DataBits1;
    savedDeviceTapi_ = s.DeviceTapi;

    // At most 10 characters of the stored name are used.
    workingName_ = s.ComPortName.substr(0, 10);
    ipAddress1_->setText(ToQt(s.IPAddress));
    // An empty stored port is shown as "Telnet".
    ipPort1_->setText(ToQt(s.IpPort.empty() ? "Telnet" : s.IpPort));

    // A nonzero rate from AssignPort wins over the stored one; a rate not in BaudRates, for
    // example 14400, keeps index 3 and shows 9600.
    const int32_t baud = portBaud_ ? portBaud_ : s.BaudRate1;
    int baudIndex = 3;  // 9600 when the port runs at a rate not offered
    for (std::size_t i = 0; i < BaudRates.size(); ++i) {
        if (BaudRates[i] == baud)
            baudIndex = static_cast<int>(i);
    }
    Check(baudGroup_, baudIndex);
    // A stored parity above 2 shows as None.
    Check(parityGroup_, s.Parity1 <= 2 ? s.Parity1 : 0);
    // 8 maps to id 0 and 7 to id 1; any other value, for example 5 (id 3), matches no button and
    // leaves the group unchanged.
    Check(databitsGroup_, 8 - s.DataBits1);

    portComboBox_->clear();
    for (const std::string& port : serialPorts_)
        portComboBox_->addItem(QString::fromStdString(port));
    // The fixed entries always follow the serial ports.
    portComboBox_->addItems({QStringLiteral("TCP/IP"), QStringLiteral("Service"), QStringLiteral("None")});

    d44ReportsViaIp1_->setChecked(s.D44ReportsViaIp);
    ipUsername1_->setText(ToQt(s.IpUsername));
    ipUserpassword1_->setText(s.IpUsername.empty() ? QString() : QString::fromLatin1(PasswordMask));
    passwordTyped_ = false;
    ipUserLDEV1_->setText(ToQt(s.IpUserLDEV));

    // DeviceTapi is changed in the settings here; only CancelClick restores it, and Store never
    // writes it.
    if (workingName_ != "COM0")
        s.DeviceTapi.clear();
    if (workingName_ == "COMA")
        s.DeviceTapi = "TCP/IP";
    else if (workingName_ == "COMB")
        s.DeviceTapi = "None";
    else if (workingName_ == "COMC")
        s.DeviceTapi = "Service";
    // For the special names this is the combo text that FormShow selects.
    kindText_ = s.DeviceTapi;

    ShowFieldsForKind();
}

void TComPortOptions::FormShow()
{
    const bool serial = workingName_ != "COM0" && workingName_ != "COMA" && workingName_ != "COMB" &&
                        workingName_ != "COMC";
    // For a serial name the entry is "COM" plus characters 3 and 4, so "COM12" gives "COM12" and
    // "COM3" gives "COM3".
    const std::string entry = serial ? "COM" + workingName_.substr(3, 2) : kindText_;
    // A configured port that is not offered stays selected by name only, so
    // OK without a choice keeps it.
    portComboBox_->setCurrentIndex(portComboBox_->findText(QString::fromStdString(entry)));
    ShowFieldsForKind();
}

void TComPortOptions::PortComboBoxChange()
{
    // Empty when the combo has no current item, for example when FormShow found no match.
    const std::string t = portComboBox_->currentText().toStdString();
    if (t.empty())
        return;
    // Matches "COM" anywhere, but the number is read from after the first three characters and
    // rebuilt through TextToWord.
    if (t.find("COM") != std::string::npos) {
        workingName_ = "COM" + std::to_string(TextToWord(t.substr(3)));
        // A serial choice has no kind text.
        kindText_.clear();
    } else if (t == "Service") {
        workingName_ = "COMC";
    } else if (t == "TCP/IP") {
        workingName_ = "COMA";
    } else if (t == "None") {
        workingName_ = "COMB";
    } else {
        // Any other text is kept as COM0.
        workingName_ = "COM0";
    }
    ShowFieldsForKind();
}

void TComPortOptions::ShowFieldsForKind()
{
    // True only for "COMA"; the size check keeps shorter names from reading past the end.
    const bool tcp = workingName_.size() > 3 && workingName_[3] == 'A';
    bauds_->setVisible(!tcp);
    paritys_->setVisible(!tcp);
    bitBtn3_->setVisible(!tcp);
    bitBtn1_->setVisible(!tcp);
    // Data bits stay visible for every kind.
    databits_->setVisible(true);
    ipAddressBox_->setVisible(tcp);
    ipRepsBox_->setVisible(tcp);
}

// The preset writes the settings at once as well as the widgets, so Cancel depends on the values
// saved by Load.
void TComPortOptions::BitBtn3Click()
{
    Check(parityGroup_, 0);
    Check(databitsGroup_, 0);
    settings_.Parity1 = 0;
    settings_.DataBits1 = 8;
}

void TComPortOptions::BitBtn1Click()
{
    Check(parityGroup_, 2);
    Check(databitsGroup_, 1);
    settings_.Parity1 = 2;
    settings_.DataBits1 = 7;
}

void TComPortOptions::Store()
{
    ViewerSettings& s = settings_;
    // Address is limited to 60 and port to 20.
    s.IPAddress = Cut(ipAddress1_->text(), 60);
    s.IpPort = Cut(ipPort1_->text(), 20);
    // Derives workingName_ again from the combo text now; with empty text it returns early and the
    // name from Load is kept.
    PortComboBoxChange();
    s.ComPortName = workingName_;
    // With nothing checked (-1) the parity stored is 0, None.
    s.Parity1 = static_cast<uint8_t>(std::max(0, parityGroup_->checkedId()));
    s.DataBits1 = static_cast<uint8_t>(8 - std::max(0, databitsGroup_->checkedId()));
    const int baudIndex = baudGroup_->checkedId();
    // With no rate checked, 9600 is stored.
    s.BaudRate1 = BaudRates[baudIndex >= 0 ? static_cast<std::size_t>(baudIndex) : 3];
    s.D44ReportsViaIp = d44ReportsViaIp1_->isChecked();
    // LAN reports force 8 data bits, whatever the radio shows.
    if (s.D44ReportsViaIp)
        s.DataBits1 = 8;
    s.IpUsername = Cut(ipUsername1_->text(), 8);
    // Only a password the operator typed replaces the stored one.
    if (passwordTyped_)
        s.IpUserpassword = Cut(ipUserpassword1_->text(), 8);
    s.IpUserLDEV = Cut(ipUserLDEV1_->text(), 8);
}

// Only the three fields saved by Load are restored; nothing else was written, because Store did
// not run.
void TComPortOptions::CancelClick()
{
    settings_.Parity1 = savedParity_;
    settings_.DataBits1 = savedDataBits_;
    settings_.DeviceTapi = savedDeviceTapi_;
}

} // namespace kestova
