/*
 * Builds the Call-Out dialog: a log list with a Clear button on the left, and on the right a
 * twelve-key telephone pad above a legend of the voice menu keys. Pad keys are sent as DTMF
 * through engine_, and LogListChanged redraws the list from the engine's LogList. Without an
 * engine, key presses and redraws do nothing.
 */
#include "callout/widgets/CallOutWindow.h"

#include "callout/CallOutEngine.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestova {

CallOutWindow::CallOutWindow(std::function<void(const std::string&)> terminal, std::function<void()> beep,
                             QWidget* parent)
    : QDialog(parent), terminal_(std::move(terminal)), beep_(std::move(beep))
{
    setWindowTitle("Call-Out");
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName("ListBox1");
    auto* clear = new QPushButton("Clear List", this);
    clear->setObjectName("BtnClear");
    connect(clear, &QPushButton::clicked, this, [this] {
        // Clears both the shown list and, when an engine is attached, its log, so the next redraw
        // does not bring the lines back.
        list_->clear();
        if (engine_)
            engine_->LogList.clear();
    });
    left->addWidget(list_);
    left->addWidget(clear);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* pad = new QGridLayout;
    const char keys[] = "123456789*0#";
    const char* const names[] = {"Btn1", "Btn2", "Btn3", "Btn4", "Btn5", "Btn6",
                                 "Btn7", "Btn8", "Btn9", "BtnStar", "Btn0", "BtnHash"};
    // Key i sits at row i/3 and column i%3, so '*' at index 9 goes to row 3, column 0, and '#' at
    // index 11 to row 3, column 2.
    for (int i = 0; i < 12; ++i) {
        const char key = keys[i];
        auto* b = new QPushButton(QString(QChar(key)), this);
        b->setObjectName(names[i]);
        // Each button captures its own key by value.
        connect(b, &QPushButton::clicked, this, [this, key] {
            if (engine_)
                engine_->TapiDTMF(key);
        });
        pad->addWidget(b, i / 3, i % 3);
    }
    right->addLayout(pad);
    for (const char* text : {"0 : Begin from start", "1 : Name", "2 : Explain keys", "3 : Proceed with reports",
                             "4 : First reports", "5 : Previous report", "6 : Next report", "7 : End call (X2)",
                             "8 : How many reports"})
        right->addWidget(new QLabel(text, this));
    top->addLayout(right);
}

void CallOutWindow::LogListChanged()
{
    if (!engine_)
        return;
    // Rebuilt from the whole log each time, then scrolled so the last line is visible.
    list_->clear();
    for (const std::string& line : engine_->LogList)
        list_->addItem(QString::fromLatin1(line.data(), static_cast<int>(line.size())));
    list_->scrollToBottom();
}

} // namespace kestova
