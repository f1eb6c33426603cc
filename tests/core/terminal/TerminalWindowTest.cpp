/*
 * Runs TerminalWindow against real parts: a MainPort with settings in a temporary directory,
 * TerminalKeys wired to it through WindowHost, and a TReportImport for clipboard text. Tests check
 * painted pixels against ColorTable, which rows scroll into view, the exact bytes a local TCP
 * server receives from typed keys on a seven-bit link, the shift hint, and the file Ctrl-V
 * imports. Key events go to the window through QApplication::sendEvent and are handled at once.
 * Port traffic needs QTest::qWaitFor so the sockets can run.
 */
#include "core/terminal/widgets/TerminalWindow.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/import/ReportImport.h"
#include "core/port/MainPort.h"
#include "core/terminal/TerminalEngine.h"
#include "platform/Clock.h"
#include "platform/TickWait.h"
#include "tests/TestFiles.h"
#include "tests/core/port/PortTestDoubles.h"
#include "tests/core/terminal/TestReports.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace kestova {
namespace {

using test::HeaderLine;

// The main window's part: the keys reach the real main port.
class WindowHost : public TerminalHost, public ImportHost {
public:
    // The importer gets this host as its ImportHost and keeps its files under dataDir.
    WindowHost(const std::string& dataDir, MainPort& port) : import(dataDir, *this), port_(port) {}

    void Putstring1(const std::string& text) override { port_.Putstring1(text); }
    void SendBreak(int ticks) override { port_.SendBreak(ticks); }
    bool SevenBitPort() const override { return port_.SevenBitPort; }
    void SetStatusPanel2(const std::string& text) override { panel = text; }
    // Ctrl-V as the main window wires it.
    void ClipboardImport() override
    {
        // Imports only when clipboard text is present; otherwise Ctrl-V does nothing.
        if (const auto text = TerminalWindow::ClipboardText())
            import.ClipboardImport(*text);
    }
    // Always reports success to the importer.
    bool CommunicateFile(char) override { return true; }

    std::string panel;
    TReportImport import;

private:
    MainPort& port_;
};

class TerminalWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a valid temporary directory, the settings and data paths below have nowhere to
        // go.
        ASSERT_TRUE(tmp_.isValid());
        SetTickWaiter(&waiter_);
        settingsFile_.LoadSettings(dir_);
        port_.SetDataDir(dir_);
        window_.SetOnlineFont(FontSpec{0, -12, 0, "Monospace", 0, true});
        window_.show();
        // Shown and focused like the live window; the TCP test checks that typing keeps the focus.
        window_.setFocus();
    }
    void TearDown() override { SetTickWaiter(nullptr); }

    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {})
    {
        // Press then release, as a real keystroke gives, so key-up handling such as clearing the
        // shift hint also runs.
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&window_, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(&window_, &release);
    }

    QColor PixelOfCell(const QImage& image, int row, int col) const
    {
        const QSize cell = window_.CellSize();
        // Samples one pixel inside the cell's top-left corner, turning the grid row into a visible
        // row by subtracting TopRow. E.g. with 8×16 cells and top row 0, cell (2, 3) is read at
        // (25, 33).
        return image.pixelColor(col * cell.width() + 1, (row - window_.TopRow()) * cell.height() + 1);
    }

    test::TestColours colours_;
    QTemporaryDir tmp_;
    // Built from tmp_, so it must be declared after it; the later members likewise follow what
    // they are built from.
    const std::string dir_ = tmp_.path().toStdString() + "/";
    ManualClock clock_;
    ManualTickWaiter waiter_{clock_};
    ViewerSettings settings_;
    ViewerSettingsFile settingsFile_{settings_};
    test::RecordingSink sink_;
    MainPort port_{settingsFile_, sink_};
    WindowHost host_{dir_, port_};
    TerminalEngine engine_;
    TerminalKeys keys_{host_, engine_};
    TerminalWindow window_{engine_, &keys_};
};

TEST_F(TerminalWindowTest, PaintsTheCellsInTheirPairs)
{
    const QSize cell = window_.CellSize();
    // Sized to the whole grid so that row 30, column 100 is on screen.
    window_.resize(cell.width() * TerminalColumns, cell.height() * TerminalRows);
    engine_.Receive("\x02\r\n" + HeaderLine("EX") + "\r\n***  1107\r\n");
    const QImage image = window_.grab().toImage();
    // The mark is on row 2, and column 3 is its remaining blank.
    EXPECT_EQ(PixelOfCell(image, 2, 3), QColor::fromRgb(ColorTable[9]));   // urgent background
    EXPECT_EQ(PixelOfCell(image, 2, 0), QColor::fromRgb(ColorTable[15]));  // the stars: normal
    // An untouched cell shows the normal background.
    EXPECT_EQ(PixelOfCell(image, 30, 100), QColor::fromRgb(ColorTable[15]));
}

TEST_F(TerminalWindowTest, ShowsTheRowsAroundTheCursor)
{
    const QSize cell = window_.CellSize();
    window_.resize(cell.width() * 69, cell.height() * 29);
    EXPECT_EQ(window_.VisibleRows(), 29);
    for (int n = 0; n < 35; ++n)
        engine_.Receive("line " + std::to_string(n) + "\r\n");
    // 35 lines leave the cursor on row 35, and the view keeps it on the last of 29 visible rows:
    // top row 35 − 29 + 1 = 7. Homing the cursor brings the view back to row 0.
    EXPECT_EQ(window_.TopRow(), 35 - 29 + 1);
    engine_.Receive("\x1b[H");
    EXPECT_EQ(window_.TopRow(), 0);
    EXPECT_EQ(window_.sizeHint(), QSize(cell.width() * 69, cell.height() * 29));
}

TEST_F(TerminalWindowTest, KeysReachATcpExchangeWithEvenParityOnASevenBitLink)
{
    QTcpServer exchange;
    ASSERT_TRUE(exchange.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&exchange, &QTcpServer::newConnection, [&] {
        QTcpSocket* conn = exchange.nextPendingConnection();
        QObject::connect(conn, &QTcpSocket::readyRead, [&received, conn] { received += conn->readAll(); });
    });
    settings_.ComPortName = "COMA";
    settings_.IPAddress = "127.0.0.1";
    settings_.IpPort = std::to_string(exchange.serverPort());
    // A COMA port with an IP address connects to the local server, and 7 data bits make it a
    // seven-bit link.
    settings_.DataBits1 = 7;
    port_.OpenComPort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return port_.TcpConnected; }, 5000));

    // 'C' is 43h with three one-bits, so bit 7 is set to make the count even, giving C3h. Tab,
    // with two one-bits, stays 09h.
    Key(Qt::Key_C, Qt::ShiftModifier, "C");
    Key(Qt::Key_Escape, Qt::NoModifier, "\x1b");
    Key(Qt::Key_Tab, Qt::NoModifier, "\t");
    // Typed with bit 7 set: the parity bit is set from the low seven bits,
    // not toggled (E9h has four of them, EBh five); 9Bh would become ESC.
    Key(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x9B)));
    Key(Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)));
    Key(Qt::Key_unknown, Qt::NoModifier, QString(QChar(0xEB)));
    EXPECT_TRUE(window_.hasFocus());
    // Four bytes arrive: C, tab, E9h and EBh; neither ESC form is sent.
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() >= 4; }, 5000));
    EXPECT_EQ(received, QByteArray("\xC3\x09\x69\xEB"));

    // Shift-F2: CAN, the break, then the command, every byte with its parity
    // bit ("A" has two one-bits and stays, "-" has four, ";" five).
    received.clear();
    Key(Qt::Key_F2, Qt::ShiftModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 12; }, 5000));
    EXPECT_EQ(received, QByteArray("\x18\x44\xD2\x41\x56\xCF\x4E\xB4\xB4\x2D\x41\xBB"));
    // The command is echoed on row 0. The 15 ticks match the recording-host test, so the real
    // break adds nothing to the waiter's count.
    EXPECT_EQ(engine_.RowText(0).substr(0, 11), "DRAVON44-A;");
    EXPECT_EQ(waiter_.TicksWaited(), 15);
}

TEST_F(TerminalWindowTest, ShiftShowsTheManMachineHintUntilItIsReleased)
{
    // Qt reports the modifiers as they are after the event: the Shift key's
    // own press counts as shifted, its release not.
    QKeyEvent shiftDown(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&window_, &shiftDown);
    EXPECT_EQ(host_.panel, kShiftHintText);
    QKeyEvent shiftUp(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&window_, &shiftUp);
    // A release with only Shift clears the panel.
    EXPECT_EQ(host_.panel, "");
}

TEST_F(TerminalWindowTest, CtrlVImportsTheClipboardThroughRepLll)
{
    QClipboard* clipboard = QApplication::clipboard();
    // The clipboard text uses bare LF line ends. The import file opens with two STX lines, takes
    // CRLF line ends and closes with an ETX line, and the import is then active.
    clipboard->setText(QString::fromStdString(HeaderLine("NORTH") + "\nline 1\n"));
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(test::ReadBytes(host_.import.ImportFilePath()),
              "\x02\r\n\x02\r\n" + HeaderLine("NORTH") + "\r\nline 1\r\n\x03\r\n");
    EXPECT_TRUE(host_.import.ImportActive);
}

} // namespace
} // namespace kestova
