/*
 * Builds the Double Paging window's radio groups, edits and buttons, and routes every button
 * through DoublePagingControl. Each command reads the whole form with Form(), hands it to the
 * control, then rewrites every field from control_.Show() with ShowForm(), so the window shows
 * what the control kept rather than what was typed. The status label is filled from StatusText()
 * at the end of each ShowForm() and whenever the control calls StatusChanged(). ShowForm() runs
 * once at the end of the constructor, so every widget must exist before that call.
 */
#include "callout/widgets/DoublePagingWindow.h"

#include "platform/TickWait.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestova {

namespace {

// Puts one radio button per item, in order, into a titled box appended to into. Button ids run
// from 0, so the first item is id 0; these ids are what Form() and ShowForm() exchange with the
// control.
QButtonGroup* RadioGroup(QWidget* parent, QVBoxLayout* into, const char* title, const char* name,
                         std::initializer_list<const char*> items)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(box);
    group->setObjectName(name);
    int id = 0;
    for (const char* item : items) {
        auto* b = new QRadioButton(item, box);
        group->addButton(b, id++);
        layout->addWidget(b);
    }
    into->addWidget(box);
    return group;
}

QLineEdit* Edit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QPushButton* Button(QWidget* parent, const char* text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    return b;
}

} // namespace

DoublePagingWindow::DoublePagingWindow(DoublePagingControl& control, QWidget* parent)
    : QWidget(parent, Qt::Window), control_(control)
{
    setWindowTitle("Double Paging Control");
    auto* top = new QVBoxLayout(this);
    DoublePagingExecuteVia1 = RadioGroup(this, top, "Select to which program the command should go",
                                         "DoublePagingExecuteVia1", {"D44COM", "Vo Lyn"});

    // Built by hand rather than with RadioGroup because the threshold edit sits beside the radios
    // in the same box; the ids again run 0 and 1.
    auto* trigger = new QGroupBox("Select Deactivate Trigger         Threshold to deactivate ", this);
    auto* triggerLayout = new QHBoxLayout(trigger);
    auto* radios = new QVBoxLayout;
    DeactivateTrigger1 = new QButtonGroup(trigger);
    DeactivateTrigger1->setObjectName("DeactivateTrigger1");
    int id = 0;
    for (const char* item : {"Counter 654 PA START", "Counter 655 PA RETRY"}) {
        auto* b = new QRadioButton(item, trigger);
        DeactivateTrigger1->addButton(b, id++);
        radios->addWidget(b);
    }
    triggerLayout->addLayout(radios);
    DeactivateValue1 = Edit(trigger, "DeactivateValue1");
    triggerLayout->addWidget(DeactivateValue1);
    top->addWidget(trigger);

    auto* activation = new QGroupBox("Activation Trigger                     Threshold to activate ", this);
    auto* activationLayout = new QHBoxLayout(activation);
    activationLayout->addWidget(new QLabel("Counter 654 START", activation));
    ActivateValue1 = Edit(activation, "ActivateValue1");
    activationLayout->addWidget(ActivateValue1);
    top->addWidget(activation);

    auto* user = new QGroupBox("This userid should never be used for other purposes ", this);
    auto* userLayout = new QGridLayout(user);
    MMCUserid1 = Edit(user, "MMCUserid1");
    MMCPassword1 = Edit(user, "MMCPassword1");
    // Password echo only hides the characters on screen; Form() still reads the plain text.
    MMCPassword1->setEchoMode(QLineEdit::Password);
    userLayout->addWidget(new QLabel("Userid", user), 0, 0);
    userLayout->addWidget(MMCUserid1, 0, 1);
    userLayout->addWidget(new QLabel("Password", user), 1, 0);
    userLayout->addWidget(MMCPassword1, 1, 1);
    top->addWidget(user);

    Status1 = new QLabel(this);
    Status1->setObjectName("Status1");
    top->addWidget(Status1);

    auto* commands = new QHBoxLayout;
    ActivateDoublePaging1 = Button(this, "Activate Double Paging", "ActivateDoublePaging1");
    DeactivateDoublePaging1 = Button(this, "Deactivate Double Paging", "DeactivateDoublePaging1");
    DisplayStatusBtn1 = Button(this, "Display Status of Double Paging", "DisplayStatusBtn1");
    commands->addWidget(ActivateDoublePaging1);
    commands->addWidget(DeactivateDoublePaging1);
    commands->addWidget(DisplayStatusBtn1);
    top->addLayout(commands);
    auto* close = new QHBoxLayout;
    OkBtn1 = Button(this, "OK", "OkBtn1");
    BitBtn2 = Button(this, "Cancel", "BitBtn2");
    close->addStretch();
    close->addWidget(OkBtn1);
    close->addWidget(BitBtn2);
    top->addLayout(close);

    connect(ActivateDoublePaging1, &QPushButton::clicked, this, [this] {
        control_.Activate(Form());
        ShowForm();
    });
    connect(DeactivateDoublePaging1, &QPushButton::clicked, this, [this] {
        control_.Deactivate(Form());
        ShowForm();
    });
    connect(DisplayStatusBtn1, &QPushButton::clicked, this, [this] {
        control_.DisplayStatus(Form());
        ShowForm();
    });
    connect(OkBtn1, &QPushButton::clicked, this, [this] { OkBtn1Click(); });
    // Cancel drops typed changes by reloading the control's values before hiding.
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        ShowForm();
        hide();
    });
    ShowForm();
}

DoublePagingForm DoublePagingWindow::Form() const
{
    // checkedId() is -1 while no radio is checked, and the max turns that into 0, the first
    // button. The user and password go through Latin-1, matching how ShowForm() puts them back.
    return DoublePagingForm{std::max(0, DoublePagingExecuteVia1->checkedId()),
                            std::max(0, DeactivateTrigger1->checkedId()),
                            DeactivateValue1->text().toStdString(),
                            ActivateValue1->text().toStdString(),
                            MMCUserid1->text().toLatin1().toStdString(),
                            MMCPassword1->text().toLatin1().toStdString()};
}

void DoublePagingWindow::ShowForm()
{
    const DoublePagingForm f = control_.Show();
    // button() looks up by id, so f.ExecuteVia and f.Trigger must be ids given in the constructor,
    // 0 or 1.
    DoublePagingExecuteVia1->button(f.ExecuteVia)->setChecked(true);
    DeactivateTrigger1->button(f.Trigger)->setChecked(true);
    DeactivateValue1->setText(QString::fromStdString(f.DeactivateValue));
    ActivateValue1->setText(QString::fromStdString(f.ActivateValue));
    MMCUserid1->setText(QString::fromLatin1(f.Userid.data(), static_cast<int>(f.Userid.size())));
    MMCPassword1->setText(QString::fromLatin1(f.Password.data(), static_cast<int>(f.Password.size())));
    StatusChanged();
}

void DoublePagingWindow::OkBtn1Click()
{
    // The button is disabled before the command so a second click cannot send Ok again during the
    // wait below.
    OkBtn1->setEnabled(false);
    control_.Ok(Form());
    ShowForm();
    OkBtn1->setText("Wait");
    // The viewer may close, and free this window, while we wait.
    const QPointer<DoublePagingWindow> self(this);
    // The window may be closed during WaitTicks. The QPointer becomes null if this object is
    // destroyed, and then no member may be touched.
    WaitTicks(54);
    if (!self)
        return;
    OkBtn1->setText("OK");
    OkBtn1->setEnabled(true);
    hide();
}

void DoublePagingWindow::StatusChanged()
{
    const std::string& s = control_.StatusText();
    Status1->setText(QString::fromStdString(s));
}

void DoublePagingWindow::ShowWindow()
{
    // A minimised window would stay out of sight.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

} // namespace kestova
