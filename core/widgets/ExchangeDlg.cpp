#include "core/widgets/ExchangeDlg.h"

#include "core/Advars.h"
#include "core/TextRoutines.h"
#include "platform/ErrorLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace kestova {

namespace {

constexpr int kGridRows = 65;  // row 0 is the header
// Reports name their exchange in 17 columns and the exchange file gives back
// as many; a longer name would match no report and change at the next start.
constexpr int kNameLength = 17;
const char* const kNameHeader = " Exchange Name(1..18 Chars)";

// Names are single-byte text; the grid shows them as Latin-1.
QString ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace

TExchangeDlg::TExchangeDlg(ClassificationTables& tables, std::string dataDir, bool useMulti,
                           std::function<void()> updateExchangeNames, QWidget* parent)
    : QDialog(parent),
      tables_(tables),
      dataDir_(std::move(dataDir)),
      useMulti_(useMulti),
      updateExchangeNames_(std::move(updateExchangeNames))
{
    setObjectName("ExchangeDlg");
    setWindowTitle("Exchange  List");
    setModal(true);

    // The fixed row 0 and column 0 are the grid's headers, so they stay in
    // view while the names scroll.
    exchange_ = new QTableWidget(kGridRows - 1, 1, this);
    exchange_->setObjectName("Exchange");
    exchange_->setSelectionMode(QAbstractItemView::SingleSelection);
    exchange_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                               | QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    exchange_->horizontalHeader()->setStretchLastSection(true);
    exchange_->horizontalHeader()->setSectionsClickable(false);
    exchange_->verticalHeader()->setSectionsClickable(false);
    exchange_->setCornerButtonEnabled(false);
    exchange_->verticalHeader()->setDefaultSectionSize(exchange_->fontMetrics().height() + 6);

    okBtn_ = new QPushButton("OK", this);
    okBtn_->setObjectName("OKBtn");
    okBtn_->setDefault(true);
    cancelBtn_ = new QPushButton("Cancel", this);
    cancelBtn_->setObjectName("CancelBtn");
    helpBtn_ = new QPushButton("Help", this);
    helpBtn_->setObjectName("Help");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBtn_);
    buttons->addWidget(cancelBtn_);
    buttons->addWidget(helpBtn_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(exchange_);
    layout->addLayout(buttons);
    resize(340, 440);

    connect(okBtn_, &QPushButton::clicked, this, &TExchangeDlg::OKBtnClick);
    connect(cancelBtn_, &QPushButton::clicked, this, &TExchangeDlg::CancelBtnClick);
    connect(helpBtn_, &QPushButton::clicked, this, &TExchangeDlg::HelpClick);

    FormCreate();
}

TExchangeDlg::~TExchangeDlg()
{
    // The widgets are still alive here; QDialog's destructor frees them.
    try {
        FormDestroy();
    } catch (...) {
        RecordException("FormDestroy", std::current_exception());
    }
}

QString TExchangeDlg::Cells(int col, int row) const
{
    if (row == 0) {
        if (col == 0)
            return {};
        const QTableWidgetItem* item = exchange_->horizontalHeaderItem(col - 1);
        return item ? item->text() : QString();
    }
    if (col == 0) {
        const QTableWidgetItem* item = exchange_->verticalHeaderItem(row - 1);
        return item ? item->text() : QString();
    }
    const QTableWidgetItem* item = exchange_->item(row - 1, col - 1);
    return item ? item->text() : QString();
}

void TExchangeDlg::SetCells(int col, int row, const QString& text)
{
    if (row == 0) {
        if (col > 0)
            exchange_->setHorizontalHeaderItem(col - 1, new QTableWidgetItem(text));
    } else if (col == 0) {
        exchange_->setVerticalHeaderItem(row - 1, new QTableWidgetItem(text));
    } else {
        exchange_->setItem(row - 1, col - 1, new QTableWidgetItem(text));
    }
}

void TExchangeDlg::FormCreate()
{
    Advars().DialogCancelled = true;
    SetCells(1, 0, kNameHeader);
    for (int r = 1; r < kGridRows; ++r) {
        SetCells(0, r, ToQt(WordToText(static_cast<uint16_t>(r), 2, true)));
        SetCells(1, r, ToQt(tables_.ExchangeNames[r]));
    }
}

void TExchangeDlg::OKBtnClick()
{
    // A cell still being edited keeps its text: moving the current cell away
    // commits the editor.
    exchange_->setCurrentIndex(QModelIndex());
    Advars().DialogCancelled = false;
    accept();
}

void TExchangeDlg::CancelBtnClick()
{
    Advars().DialogCancelled = true;
    reject();
}

void TExchangeDlg::HelpClick()
{
    // Help topic 1040; there is no help file to show it from yet.
}

void TExchangeDlg::FormDestroy()
{
    if (Advars().DialogCancelled)
        return;
    for (int r = 1; r < kGridRows; ++r) {
        std::string name = UpperStr(TrimRightStr(FromQt(Cells(1, r))));
        if (name.size() > kNameLength)
            name.resize(kNameLength);
        tables_.ExchangeNames[r] = std::move(name);
    }
    if (useMulti_ && updateExchangeNames_)
        updateExchangeNames_();
    tables_.SaveSettings(dataDir_);
}

} // namespace kestova
