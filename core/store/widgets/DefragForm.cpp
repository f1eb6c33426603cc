/*
 * A window showing the progress of the defragmenting engine it owns. Execute1 hands the engine the
 * date together with this form as its DefragView. The engine reports back through ClearLists,
 * AddFile, AddAction and HideWindow, which fill the file list and the action log. Hide only hides
 * the window.
 */
#include "core/store/widgets/DefragForm.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QVBoxLayout>

namespace kestova {

namespace {

QString Latin1(const std::string& text)
{
    // Each byte becomes one character, and the length is passed so the whole string is taken,
    // embedded zero bytes included.
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TDefragForm::TDefragForm(DefragLinks links, QWidget* parent)
    : QWidget(parent), engine_(std::move(links)), fileListBox1_(new QListWidget(this)),
      loglist1_(new QListWidget(this)), hide1_(new QAction(QStringLiteral("Hide"), this))
{
    setWindowTitle(QStringLiteral("Defragmenting the Kestova files of the previous day"));
    auto* menu = new QMenuBar(this);
    menu->addAction(hide1_);
    connect(hide1_, &QAction::triggered, this, &TDefragForm::Hide1Click);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(menu);
    layout->addWidget(new QLabel(QStringLiteral("Files being defragmented.  "), this));
    layout->addWidget(fileListBox1_);
    layout->addWidget(new QLabel(QStringLiteral("Action list."), this));
    layout->addWidget(loglist1_);
    ClearLists();
}

void TDefragForm::Execute1(const std::string& date)
{
    engine_.Execute1(date, *this);
}

void TDefragForm::ClearLists()
{
    fileListBox1_->clear();
    loglist1_->clear();
}

void TDefragForm::AddFile(const std::string& path)
{
    fileListBox1_->addItem(Latin1(path));
}

void TDefragForm::AddAction(const std::string& line)
{
    loglist1_->addItem(Latin1(line));
    // repaint draws at once instead of queuing an update, so each action line shows while the
    // engine's call is still running.
    loglist1_->scrollToBottom();
    loglist1_->repaint();
}

} // namespace kestova
