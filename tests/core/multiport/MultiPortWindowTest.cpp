// The multi-port window offscreen: rows from the settings, the mode boxes,
// Apply of the log-in edits and the height restore.
#include "Recorders.h"
#include "core/multiport/widgets/MultiPortWindow.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kestova;
using namespace kestova::test;

namespace {

// Host double that counts each WriteMultiPortSection call and always reports success, so tests can
// count how often the window writes the section.
class CountingHost : public MultiPortHost {
public:
    bool WriteMultiPortSection() override
    {
        ++writes;
        return true;
    }
    int writes = 0;
};

class Window : public ::testing::Test {
protected:
    // Called only after a test has filled the settings and names, because the window reads them
    // when it is built.
    void Create()
    {
        window = std::make_unique<TMultiPort1>(settings, names, sink, mpq, reportLines, lock, host, false);
    }
    // Rows is indexed by source number; the cast only turns the test's int into the index type.
    TMultiPort1::RowControls& Row(int n) { return window->Rows[static_cast<std::size_t>(n)]; }

    ViewerSettings settings;
    ExchangeNameList names{};
    RecordingSink sink;
    TThreadStringList mpq, reportLines;
    std::mutex lock;
    CountingHost host;
    std::unique_ptr<TMultiPort1> window;
};

} // namespace

TEST_F(Window, RowsShowTheSettings)
{
    // Source 5 is active with both mode flags set, so all three boxes of row 5 start checked.
    settings.MultiPortSources[5] = {true, "10.0.0.5", 23, "LOGIN^M", true, true};
    names[5] = "EXCH-E";
    settings.ZmpLogin.Userid = "SMITH";
    settings.ZmpLogin.Password = "SECRET";
    Create();
    EXPECT_EQ(window->windowTitle(), "Multi Port");
    EXPECT_TRUE(Row(5).Zmp1->isChecked());
    EXPECT_TRUE(Row(5).MMC1->isChecked());
    EXPECT_TRUE(Row(5).PPort->isChecked());
    // The source number shows as two digits ("05") and the port is padded to five characters ("
    // 23").
    EXPECT_EQ(Row(5).PPort->text(), "05");
    EXPECT_EQ(Row(5).PportHost->text(), "10.0.0.5");
    EXPECT_EQ(Row(5).PPortPort->text(), "   23");
    EXPECT_EQ(Row(5).PportName->text(), "EXCH-E");
    EXPECT_EQ(Row(5).LogOn->text(), "LOGIN^M");
    EXPECT_EQ(window->ZmpUserid1->text(), "SMITH");
    // Six password characters show as eight asterisks, so the field does not give away the
    // password's length.
    EXPECT_EQ(window->ZmpPassword1->text(), "********");
    EXPECT_EQ(window->ZmpPassword1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(window->CreateDebugWindows1->isVisibleTo(window.get()));
    // Row 32 exists; a source the test left unset shows unchecked.
    EXPECT_FALSE(Row(32).PPort->isChecked());
    // Building the window opens no socket, not even for an active source.
    EXPECT_FALSE(window->Intake().Socket(5).Opened());
}

TEST_F(Window, ModeBoxesExcludeEachOtherAndSwitchTheSourceOff)
{
    settings.MultiPortSources[2] = {true, "127.0.0.1", 23, "", false, true};
    Create();
    // Clicking the ZMP box clears the other two at once and writes Active off, Zmp on and MMC off
    // straight into the settings, so the source stays closed.
    Row(2).Zmp1->click();
    EXPECT_TRUE(Row(2).Zmp1->isChecked());
    EXPECT_FALSE(Row(2).MMC1->isChecked());
    EXPECT_FALSE(Row(2).PPort->isChecked());
    EXPECT_FALSE(settings.MultiPortSources[2].Active);
    EXPECT_TRUE(settings.MultiPortSources[2].Zmp);
    EXPECT_FALSE(settings.MultiPortSources[2].MMC);
    EXPECT_FALSE(window->Intake().Socket(2).Opened());

    // The Act box applies at once and switches the source on in its new mode.
    Row(2).PPort->click();
    EXPECT_TRUE(settings.MultiPortSources[2].Active);
    // Opening through the Act box leaves the intake's state for port 2 at 0 and writes an "Opening
    // Port 02" line to the event log.
    EXPECT_EQ(window->Intake().PortState(2), 0);
    EXPECT_NE(window->EventLog->toPlainText().indexOf(" Opening Port 02 "), -1);
}

TEST_F(Window, ApplyTakesTheEditsAndWritesTheSection)
{
    Create();
    window->ZmpUserid1->setText("abcdefghij");
    Row(3).PportHost->setText("192.0.2.3");
    // setText emits no textEdited signal, so the test emits it by hand to mark the host address as
    // edited before Apply.
    emit Row(3).PportHost->textEdited("192.0.2.3");
    window->Apply->click();
    // The ten-character user id comes back cut to eight, in both the edit and the settings.
    EXPECT_EQ(window->ZmpUserid1->text(), "ABCDEFGH");
    EXPECT_EQ(settings.ZmpLogin.Userid, "ABCDEFGH");
    EXPECT_EQ(settings.MultiPortSources[3].Address, "192.0.2.3");
    EXPECT_EQ(host.writes, 4);  // two per Apply; the change made a second Apply
    window.reset();
    EXPECT_EQ(host.writes, 7);  // the close writes, applies and writes again
}

TEST_F(Window, StoredHeightComesBackAtTheThirdTick)
{
    settings.MultiPortHeight = 300;
    Create();
    window->show();
    window->resize(657, 350);
    // During the first two ticks the resize to 350 is not stored; the third tick restores the
    // stored 300, and from the fourth on a resize (420) is recorded.
    for (int t = 0; t < 2; ++t)
        window->Intake().Timer01secTimer();
    EXPECT_EQ(settings.MultiPortHeight, 300);  // not recorded while being set up
    window->Intake().Timer01secTimer();
    EXPECT_EQ(window->height(), 300);
    window->Intake().Timer01secTimer();
    window->resize(657, 420);
    EXPECT_EQ(settings.MultiPortHeight, 420);
}

// What the log-on edit shows is what the settings file gives back: a script
// longer than the file keeps cannot be typed, so none is cut after a restart.
TEST_F(Window, LogOnScriptComesBackFromTheSettingsFileAsTyped)
{
    // A temporary directory keeps the written INI file away from any real settings.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ViewerSettingsFile file(settings);
    file.SettingsIni.SetFileName(dir.filePath(QStringLiteral("Kestovac.INI")).toStdString());
    Create();
    // A 300-character script; the last check passes only if the edit holds a leading part of it.
    const QString script = QString(300, QLatin1Char('A'));
    Row(1).LogOn->setText(script);
    emit Row(1).LogOn->textEdited(Row(1).LogOn->text());
    window->Apply->click();
    ASSERT_TRUE(file.WriteMultiPortSection());

    ViewerSettings again;
    ViewerSettingsFile reread(again);
    // Fresh settings read back the same file, so the comparison shows what survives a restart.
    reread.SettingsIni.SetFileName(file.SettingsIni.GetFileName());
    reread.ReadMultiPortSection();
    EXPECT_EQ(again.MultiPortSources[1].LogOn, Row(1).LogOn->text().toStdString());
    EXPECT_TRUE(script.startsWith(Row(1).LogOn->text()));
}
