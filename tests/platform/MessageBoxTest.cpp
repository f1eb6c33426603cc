/*
 * Tests the message-box service in two forms. The headless form records every box and answers from
 * a queue of scripted answers, falling back to a safe answer when the queue is empty or a queued
 * answer is not offered. The Qt form is driven by BoxDriver, whose timer finds the modal box once
 * it is up and then closes it, clicks a button or frees its window. A process-wide service pointer
 * decides what MessageBoxes() returns, and it falls back to the headless default when none is
 * installed.
 */
#include "platform/MessageBox.h"
#include "platform/widgets/QtMessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kestova {
namespace {

TEST(HeadlessMessageBoxes, UnscriptedBoxesGetTheSafeAnswer)
{
    struct Case {
        MsgButtons buttons;
        MsgResult answer;
    };
    // With nothing queued, the answer is Ok when Ok is the only button, otherwise Cancel when
    // offered, otherwise No.
    const Case cases[] = {
        {MsgButtons::Ok, MsgResult::Ok},
        {MsgButtons::OkCancel, MsgResult::Cancel},
        {MsgButtons::YesNo, MsgResult::No},
        {MsgButtons::YesNoCancel, MsgResult::Cancel},
    };
    HeadlessMessageBoxes boxes;
    for (const auto& c : cases)
        EXPECT_EQ(boxes.Show(MsgKind::Question, "T", "Q", c.buttons), c.answer);
    // Unscripted boxes are recorded too: four cases give four entries.
    EXPECT_EQ(boxes.Boxes().size(), 4u);
}

TEST(HeadlessMessageBoxes, RecordsBoxesAndAnswersFromTheScript)
{
    HeadlessMessageBoxes boxes;
    boxes.QueueAnswer(MsgResult::Yes);
    boxes.QueueAnswer(MsgResult::Yes); // not offered by OK/Cancel: the safe answer instead
    boxes.QueueAnswer(MsgResult::Ok);
    EXPECT_EQ(boxes.Show(MsgKind::Warning, "Kestova", "Do you really want to exit?", MsgButtons::YesNo), MsgResult::Yes);
    // This box consumes the second queued Yes even though it cannot use it, so each box takes one
    // queued answer whether it is offered or not.
    EXPECT_EQ(boxes.Show(MsgKind::Question, "t2", "x2", MsgButtons::OkCancel), MsgResult::Cancel);
    EXPECT_EQ(boxes.Show(MsgKind::Error, "Error", "Bad data storage directory! /x", MsgButtons::Ok), MsgResult::Ok);
    // The queue is empty by now, so this YesNo box gets the safe No.
    EXPECT_EQ(boxes.Show(MsgKind::Information, "t4", "x4", MsgButtons::YesNo), MsgResult::No);

    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(shown[0].title, "Kestova");
    EXPECT_EQ(shown[0].text, "Do you really want to exit?");
    EXPECT_EQ(shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(shown[0].answer, MsgResult::Yes);
    EXPECT_EQ(shown[2].kind, MsgKind::Error);
    EXPECT_EQ(shown[2].text, "Bad data storage directory! /x");

    boxes.QueueAnswer(MsgResult::Yes);
    // Clear drops the record and the queued Yes together, so the next box answers No, not Yes.
    boxes.Clear();
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Show(MsgKind::Question, "t", "x", MsgButtons::YesNo), MsgResult::No);
}

TEST(MessageBoxService, InstalledServiceReplacesTheHeadlessDefault)
{
    // Installing nullptr puts the headless default back rather than leaving no service.
    EXPECT_EQ(&MessageBoxes(), &DefaultMessageBoxes());
    HeadlessMessageBoxes mine;
    SetMessageBoxService(&mine);
    EXPECT_EQ(&MessageBoxes(), &mine);
    SetMessageBoxService(nullptr);
    EXPECT_EQ(&MessageBoxes(), &DefaultMessageBoxes());
}

// Acts on the modal box as soon as it is up, and remembers what it showed.
class BoxDriver {
public:
    explicit BoxDriver(std::function<void(QMessageBox*)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // Show runs the box's own modal loop, so the timer polls every 5 ms until the active
            // modal widget is a QMessageBox; ticks with no box, or another kind of modal widget,
            // are skipped.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The timer is stopped before acting so that the action runs once, even if it starts
            // further event processing.
            timer_.stop();
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            // Text, title and icon are copied before the action, because the action may close or
            // free the box.
            act_(box);
        });
        timer_.start(5);
    }
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;

private:
    std::function<void(QMessageBox*)> act_;
    QTimer timer_;
};

TEST(QtMessageBoxes, ClosingGivesTheSafeAnswer)
{
    QtMessageBoxes boxes;
    BoxDriver driver([](QMessageBox* box) { box->close(); });
    // Closing without a button counts as the safe answer, which is No for YesNo.
    EXPECT_EQ(boxes.Show(MsgKind::Warning, "Kestova", "Do you really want to exit?", MsgButtons::YesNo), MsgResult::No);
    EXPECT_EQ(driver.text, "Do you really want to exit?");
    EXPECT_EQ(driver.title, "Kestova");
    EXPECT_EQ(driver.icon, QMessageBox::Warning);
}

TEST(QtMessageBoxes, ClickedButtonIsTheAnswer)
{
    QtMessageBoxes boxes;
    BoxDriver driver([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
    // Bytes that are no UTF-8 are shown as Latin-1.
    EXPECT_EQ(boxes.Show(MsgKind::Question, "Q", "Caf\xE9?", MsgButtons::YesNoCancel), MsgResult::Yes);
    EXPECT_EQ(driver.text, QString::fromUtf8("Caf\xC3\xA9?"));
    EXPECT_EQ(driver.icon, QMessageBox::Question);
}

// The window a box stands over is freed while the box is open (the viewer
// stopping on a signal frees its windows, closing the boxes first or not):
// the box goes with it and the answer is the harmless one.
TEST(QtMessageBoxes, AWindowFreedUnderItsBoxGivesTheSafeAnswer)
{
    // Both orders are covered: CloseAll and then the delete, and the delete on its own.
    for (const bool closeAllFirst : {true, false}) {
        auto* window = new QWidget;
        window->show();
        QtMessageBoxes boxes(window);
        // The box belongs to window, so deleting the window inside the box's modal loop deletes
        // the box too; Show must still return, and it returns Cancel.
        BoxDriver driver([&boxes, window, closeAllFirst](QMessageBox*) {
            if (closeAllFirst)
                boxes.CloseAll();
            delete window;
        });
        EXPECT_EQ(boxes.Show(MsgKind::Question, "Kestova", "The File exists.  Append?", MsgButtons::YesNoCancel),
                  MsgResult::Cancel)
            << closeAllFirst;
    }
}

} // namespace
} // namespace kestova
