/*
 * Shows two checkable lists, exchanges and groups, numbered from 1. They are filled either from
 * the ServerState flags (ReloadData) or from arrays the ServerFilterClient passes to ShowChecks.
 * The window registers itself as the client's view when built and unregisters when destroyed. A
 * check the user changes calls the client's ExchangeList1ClickCheck; reloading_ silences that
 * while code refills or clears the lists. Save States sends both lists' checks, and De-Activate
 * All clears the exchange checks before sending the groups.
 */
#include "viewing/widgets/ServerFilterForm.h"

#include "core/TextRoutines.h"
#include "viewing/ServerState.h"
#include "core/widgets/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kestova {

namespace {

// Index 0 of names and flags is never shown. Item i-1 shows entry i, so count 3 lists entries 1 to
// 3.
void Fill(QListWidget* list, int count, const auto& names, const auto& flags)
{
    list->clear();
    for (int i = 1; i <= count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        auto* item = new QListWidgetItem(ToQt(LongToText(i, 2, true) + " : " + names[n]), list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(flags[n] ? Qt::Checked : Qt::Unchecked);
    }
}

template <std::size_t N>
std::array<bool, N> Checks(const QListWidget* list)
{
    std::array<bool, N> checks{};
    // List item i goes to checks[i+1], so slot 0 stays false and matches Fill's numbering. Items
    // at or beyond N-1 are dropped; with N 5 and 4 items, slots 1 to 4 are filled.
    for (int i = 0; i < list->count() && static_cast<std::size_t>(i + 1) < N; ++i)
        checks[static_cast<std::size_t>(i + 1)] = list->item(i)->checkState() == Qt::Checked;
    return checks;
}

} // namespace

TServerFilterForm1::TServerFilterForm1(ServerFilterClient& client, const ServerState& state,
                                       const ExchangeNameList& names,
                                       const std::array<std::string, GroupCount>& groupNames, QWidget* parent)
    : QWidget(parent, Qt::Window), client_(client), state_(state), names_(names), groupNames_(groupNames)
{
    setWindowTitle("Server Filter");
    ExchangeList1 = new QListWidget(this);
    GroupList1 = new QListWidget(this);
    UpdatingLabel1 = new QLabel(this);
    Saved1 = new QLabel(this);
    GetNamesAndStates1 = new QPushButton("Get Names and States", this);
    Button1 = new QPushButton("Save States", this);
    auto* hide1 = new QPushButton("Hide", this);
    auto* activateAll1 = new QPushButton("Activate All", this);
    auto* button2 = new QPushButton("De-Activate All", this);
    connect(GetNamesAndStates1, &QPushButton::clicked, this, [this] { client_.GetNamesAndStates1Click(); });
    connect(Button1, &QPushButton::clicked, this, &TServerFilterForm1::Button1Click);
    connect(button2, &QPushButton::clicked, this, &TServerFilterForm1::Button2Click);
    connect(activateAll1, &QPushButton::clicked, this, [this] { client_.ActivateAll1Click(); });
    connect(hide1, &QPushButton::clicked, this, &QWidget::hide);
    // itemChanged also fires for setCheckState called from code, hence the reloading_ test.
    for (QListWidget* list : {ExchangeList1, GroupList1})
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (!reloading_) {
                client_.ExchangeList1ClickCheck();
                ShowLabels();
            }
        });

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel("Exchanges to be monitored", this), 0, 0);
    layout->addWidget(new QLabel("Groups to be monitored", this), 0, 1);
    layout->addWidget(ExchangeList1, 1, 0);
    layout->addWidget(GroupList1, 1, 1);
    auto* labels = new QHBoxLayout;
    labels->addWidget(UpdatingLabel1);
    labels->addWidget(Saved1);
    layout->addLayout(labels, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {GetNamesAndStates1, Button1, activateAll1, button2, hide1})
        buttons->addWidget(b);
    layout->addLayout(buttons, 3, 0, 1, 2);

    // From here on the client can call ReloadData, ShowLabels and ShowChecks on this window.
    client_.SetView(this);
    client_.SetWindowExists(true);
    ReloadData();
}

TServerFilterForm1::~TServerFilterForm1()
{
    // Unregisters first, so the client no longer calls into a window being destroyed.
    client_.SetView(nullptr);
    client_.SetWindowExists(false);
}

void TServerFilterForm1::ReloadData()
{
    reloading_ = true;
    // Fills ExchangeCount - 1 items, because slot 0 of the arrays has no entry in the list.
    Fill(ExchangeList1, ExchangeCount - 1, names_, state_.ServerExchStatus);
    Fill(GroupList1, GroupCount - 1, groupNames_, state_.ServerGroupStatus);
    reloading_ = false;
    ShowLabels();
}

void TServerFilterForm1::ShowChecks(const std::array<bool, ExchangeCount>& exchanges,
                                    const std::array<bool, GroupCount>& groups)
{
    reloading_ = true;
    Fill(ExchangeList1, ExchangeCount - 1, names_, exchanges);
    Fill(GroupList1, GroupCount - 1, groupNames_, groups);
    // Clearing the flag before ShowLabels means only the user's later check changes reach the
    // client.
    reloading_ = false;
    ShowLabels();
}

void TServerFilterForm1::ShowLabels()
{
    UpdatingLabel1->setText(QString::fromStdString(client_.UpdatingLabel()));
    Saved1->setText(QString::fromStdString(client_.SavedLabel()));
    Button1->setEnabled(client_.SaveEnabled());
}

std::array<bool, GroupCount> TServerFilterForm1::CheckedGroups() const { return Checks<GroupCount>(GroupList1); }

// Sends the checks exactly as shown now, one array per list, with slot 0 unused.
void TServerFilterForm1::Button1Click() { client_.Button1Click(Checks<ExchangeCount>(ExchangeList1), CheckedGroups()); }

void TServerFilterForm1::Button2Click()
{
    // The window shows what was asked for, also when the link is down.
    reloading_ = true;
    // With reloading_ set, each uncheck stays local, so the client gets only the single
    // Button2Click below.
    for (int i = 0; i < ExchangeList1->count(); ++i)
        ExchangeList1->item(i)->setCheckState(Qt::Unchecked);
    reloading_ = false;
    client_.Button2Click(CheckedGroups());
}

} // namespace kestova
