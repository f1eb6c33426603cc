// The view box mirrors the view model and never lets a key edit it.

#include "viewing/ReportDisplay.h"
#include "viewing/widgets/ViewBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

namespace kestova {
namespace {

TEST(ViewBox, MirrorsTheModelAndPassesCommandsWithoutEditing)
{
    ViewBox box;
    ReportViewModel model;
    model.Lines = {"HEADER Report Group:01", std::string("CAF\xC9 LINE"), "->>>"};
    model.Shown = 1;
    // Mirror joins the lines with newlines and reads their bytes as Latin-1.
    box.Mirror(model);
    EXPECT_EQ(box.toPlainText(), QString::fromLatin1("HEADER Report Group:01\nCAF\xC9 LINE\n->>>"));
    EXPECT_TRUE(box.isReadOnly());
    EXPECT_EQ(box.lineWrapMode(), QPlainTextEdit::NoWrap);

    std::vector<ViewKeyAction> commands;
    std::vector<ViewCharAction> characters;
    box.OnCommand = [&](ViewKeyAction a) { commands.push_back(a); };
    box.OnCharacter = [&](ViewCharAction c) { characters.push_back(c); };
    // Typing, Backspace, Return and Ctrl+V give no command and leave the text unchanged.
    QTest::keyClicks(&box, "typed text");
    QTest::keyClick(&box, Qt::Key_Backspace);
    QTest::keyClick(&box, Qt::Key_Return);
    QTest::keyClick(&box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box.toPlainText(), QString::fromLatin1("HEADER Report Group:01\nCAF\xC9 LINE\n->>>"));
    EXPECT_TRUE(commands.empty());

    QTest::keyClick(&box, Qt::Key_F8);
    QTest::keyClick(&box, Qt::Key_F7, Qt::AltModifier);
    // PageDown scrolls the box, F8 and Alt+F7 go to OnCommand, and Esc and Ctrl+P go to
    // OnCharacter.
    QTest::keyClick(&box, Qt::Key_PageDown);  // scrolls here, no command
    QTest::keyClick(&box, Qt::Key_Escape);
    QTest::keyClick(&box, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(commands, (std::vector<ViewKeyAction>{ViewKeyAction::Previous, ViewKeyAction::StopSearch}));
    EXPECT_EQ(characters, (std::vector<ViewCharAction>{ViewCharAction::Esc, ViewCharAction::Print}));

    // The same report again keeps the text (and the operator's scroll place).
    model.Lines = {"OTHER"};
    // Mirror redraws only when Shown changes, so new lines under the same Shown are ignored until
    // it becomes 2.
    box.Mirror(model);
    EXPECT_TRUE(box.toPlainText().startsWith("HEADER"));
    model.Shown = 2;
    box.Mirror(model);
    EXPECT_EQ(box.toPlainText(), "OTHER");
}

} // namespace
} // namespace kestova
