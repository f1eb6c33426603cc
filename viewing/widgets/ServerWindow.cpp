#include "viewing/widgets/ServerWindow.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/MessageBox.h"
#include "viewing/SecurityList.h"
#include "core/widgets/QtText.h"
#include "viewing/widgets/SecurityForm.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QHostInfo>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestova {

TServer1::TServer1(ReportServer& server, ViewerSettingsFile& settings, std::string dataDir, QWidget* parent)
    : QWidget(parent, Qt::Window), settings_(settings), dataDir_(std::move(dataDir)), server_(server)
{
    setWindowTitle("Server");
    HostNameLabel = new QLabel("Host Name : " + QHostInfo::localHostName(), this);
    HostAddressLabel = new QLabel("Host Address : ", this);
    HostPort1 = new QLineEdit(this);
    HostPort1->setValidator(new QIntValidator(0, 65535, HostPort1));
    ServerBox = new QListWidget(this);
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    auto* security = new QPushButton("Security", this);
    connect(ok, &QPushButton::clicked, this, &TServer1::OkBtnClick);
    connect(cancel, &QPushButton::clicked, this, &TServer1::CancelBtnClick);
    connect(security, &QPushButton::clicked, this, &TServer1::Security1Click);

    auto* portRow = new QHBoxLayout;
    portRow->addWidget(new QLabel("Port :", this));
    portRow->addWidget(HostPort1);
    portRow->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(security);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(HostNameLabel);
    layout->addWidget(HostAddressLabel);
    layout->addLayout(portRow);
    layout->addWidget(ServerBox);
    layout->addLayout(buttons);

    server_.SetView(this);
    HostPort1->setText(QString::fromStdString(LongToText(server_.Port(), 5, false)));
    LogChanged();
    if (!server_.HostAddress().empty())
        HostAddressChanged(server_.HostAddress());
}

TServer1::~TServer1() { server_.SetView(nullptr); }

void TServer1::LoadIpAddressList()
{
    server_.LoadIpAddressList(SecurityFilePath(dataDir_), settings_.Values().SecurityActive);
}

void TServer1::OkBtnClick()
{
    const QString text = HostPort1->text().trimmed();
    // The field lets five digits through; above the largest port they
    // would wrap round to another one.
    if (!text.isEmpty() && text.toUInt() > 65535) {
        MessageBoxes().Show(MsgKind::Error, "Server", "The port must be a number up to 65535.", MsgButtons::Ok);
        return;
    }
    const uint16_t port = text.isEmpty() ? 23 : static_cast<uint16_t>(text.toUInt());
    settings_.Values().ServerPort = static_cast<int16_t>(port);
    // Into the file at once: a reload of it (the call-out settings' Cancel)
    // would take back the port the server now listens on.
    settings_.WritePreferences();
    server_.ChangePort(port);
    hide();
}

void TServer1::CancelBtnClick() { hide(); }

// Cancel and the close box only hide the window: a port typed then must not
// be shown next time as if it were in force.
void TServer1::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        HostPort1->setText(QString::fromStdString(LongToText(server_.Port(), 5, false)));
    QWidget::hideEvent(event);
}

void TServer1::Security1Click()
{
    // The viewer's close may free this window, and the dialog with it,
    // while the dialog is open: the dialog lives on the heap.
    const QPointer<TServer1> self(this);
    auto* form = new TSecurityForm(settings_, SecurityFilePath(dataDir_), this);
    const bool accepted = form->exec() == QDialog::Accepted;
    if (!self)
        return;
    delete form;
    if (accepted)
        LoadIpAddressList();
}

void TServer1::LogChanged()
{
    ServerBox->clear();
    for (const std::string& line : server_.ServerBox())
        ServerBox->addItem(ToQt(line));
}

void TServer1::HostAddressChanged(const std::string& text) { HostAddressLabel->setText(QString::fromStdString(text)); }

} // namespace kestova
