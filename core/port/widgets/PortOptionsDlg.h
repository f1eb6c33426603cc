#pragma once
// "Com Port Options": the operator chooses the main port and its line or
// network parameters. OK stores the values into the settings; Cancel leaves
// every setting as it was when the dialog opened.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kestova {

struct ViewerSettings;

class TComPortOptions : public QDialog {
    Q_OBJECT

public:
    // serialPorts: the ports offered before "TCP/IP", "Service" and "None".
    TComPortOptions(ViewerSettings& settings, std::vector<std::string> serialPorts, QWidget* parent = nullptr);

    // Takes the baud rate of the main port as it is open now.
    void AssignPort(int32_t baudRate) { portBaud_ = baudRate; }
    // Loads the settings, shows the dialog modally and stores on OK.
    bool Execute();

    // The help button asks for this help context.
    std::function<void(int)> HelpRequested;

    const std::string& WorkingName() const { return workingName_; }

    QComboBox* PortComboBox() const { return portComboBox_; }
    QGroupBox* Bauds() const { return bauds_; }
    QGroupBox* Databits() const { return databits_; }
    QGroupBox* Paritys() const { return paritys_; }
    QButtonGroup* BaudGroup() const { return baudGroup_; }
    QButtonGroup* DatabitsGroup() const { return databitsGroup_; }
    QButtonGroup* ParityGroup() const { return parityGroup_; }
    QPushButton* BitBtn3() const { return bitBtn3_; }
    QPushButton* BitBtn1() const { return bitBtn1_; }
    QPushButton* BitBtn2() const { return bitBtn2_; }
    QGroupBox* IPAddressBox() const { return ipAddressBox_; }
    QGroupBox* IpRepsBox() const { return ipRepsBox_; }
    QLineEdit* IPAddress1() const { return ipAddress1_; }
    QLineEdit* IpPort1() const { return ipPort1_; }
    QCheckBox* D44ReportsViaIp1() const { return d44ReportsViaIp1_; }
    QLineEdit* IpUsername1() const { return ipUsername1_; }
    QLineEdit* IpUserpassword1() const { return ipUserpassword1_; }
    QLineEdit* IpUserLDEV1() const { return ipUserLDEV1_; }
    QPushButton* OK() const { return ok_; }
    QPushButton* Cancel() const { return cancel_; }

private:
    void Load();
    void FormShow();
    void PortComboBoxChange();
    void ShowFieldsForKind();
    void BitBtn3Click();
    void BitBtn1Click();
    void Store();
    void CancelClick();

    ViewerSettings& settings_;
    std::vector<std::string> serialPorts_;
    int32_t portBaud_ = 0;
    std::string workingName_;
    std::string kindText_;
    bool passwordTyped_ = false;
    // What the dialog may change before OK, kept for Cancel.
    uint8_t savedParity_ = 0;
    uint8_t savedDataBits_ = 8;
    std::string savedDeviceTapi_;

    QComboBox* portComboBox_;
    QGroupBox* bauds_;
    QGroupBox* databits_;
    QGroupBox* paritys_;
    QButtonGroup* baudGroup_;
    QButtonGroup* databitsGroup_;
    QButtonGroup* parityGroup_;
    QPushButton* bitBtn3_;
    QPushButton* bitBtn1_;
    QPushButton* bitBtn2_;
    QGroupBox* ipAddressBox_;
    QGroupBox* ipRepsBox_;
    QLineEdit* ipAddress1_;
    QLineEdit* ipPort1_;
    QCheckBox* d44ReportsViaIp1_;
    QLineEdit* ipUsername1_;
    QLineEdit* ipUserpassword1_;
    QLineEdit* ipUserLDEV1_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace kestova
