/*
 * Checks that ModemConfigDialog shows a ModemBlock's speed and init string, returns edits through
 * Block(), rejects control characters in the init field, and keeps a speed that its list does not
 * offer.
 */
#include <gtest/gtest.h>

#include "callout/V253Modem.h"
#include "callout/widgets/ModemConfigDialog.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QValidator>

namespace kestova {
namespace {

TEST(ModemConfigDialogTest, EditsSpeedAndInitString)
{
    ModemBlock start;
    start.Speed = 9600;
    start.Init = "ATZ";
    ModemConfigDialog dialog(start.Encode());
    EXPECT_EQ(dialog.Speed()->currentText(), "9600");
    EXPECT_EQ(dialog.Init()->text(), "ATZ");
    dialog.Speed()->setCurrentText("57600");
    dialog.Init()->clear();
    QTest::keyClicks(dialog.Init(), "AT&F E0");
    QString withControl = "AT\r";
    int pos = 0;
    // validate() takes a modifiable string and cursor position, hence the locals. The CR in "AT\r"
    // must make the text invalid.
    EXPECT_EQ(dialog.Init()->validator()->validate(withControl, pos), QValidator::Invalid);
    const ModemBlock edited = ModemBlock::Decode(dialog.Block());
    EXPECT_EQ(edited.Speed, 57600);
    EXPECT_EQ(edited.Init, "AT&F E0");

    // A speed not in the list is kept.
    start.Speed = 4800;
    // 4800 is not among the list's entries, yet decoding the untouched dialog's block gives it
    // back.
    EXPECT_EQ(ModemBlock::Decode(ModemConfigDialog(start.Encode()).Block()).Speed, 4800);
}

} // namespace
} // namespace kestova
