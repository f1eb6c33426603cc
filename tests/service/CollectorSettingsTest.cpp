#include "service/CollectorSettings.h"

#include "platform/ProtectedText.h"

#include "tests/FailingReads.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class CollectorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        dir_ = tmp_.path().toStdString() + "/";
        SetSecretKeyFolder(dir_ + "key");
    }
    void TearDown() override { SetSecretKeyFolder(""); }

    std::string File() const { return dir_ + CollectorSettingsFile::FileName; }

    // The settings file as read at start: [Preferences] from programDir, then
    // every section.
    CollectorSettings Load(const std::string& text)
    {
        WriteBytes(File(), text);
        CollectorSettings values;
        CollectorSettingsFile file(values);
        file.LoadSettings(dir_);
        return values;
    }

    QTemporaryDir tmp_;
    std::string dir_;
};

// The test monitor's password is stored protected, in a form that differs
// at every write; monitorStored is that form as the file holds it.
std::string MultiPortDefaults(const std::string& monitorStored)
{
    std::string text = "[MultiPort]\r\nAllowAckn=TRUE\r\nZMP_Process=0\r\nZmpUserid=\r\nZmpPassword=\r\nZmpLdev=\r\n"
                       "ZmpMonitorPassword=" + monitorStored + "\r\n";
    for (int n = 1; n <= 32; ++n) {
        const std::string nn = (n < 10 ? "0" : "") + std::to_string(n);
        text += "Socket" + nn + "Active=FALSE\r\nSocket" + nn + "Address=\r\nSocket" + nn + "Port=23\r\nLogOn" + nn
            + "=\r\nZmp_" + nn + "=FALSE\r\nMMC_" + nn + "=FALSE\r\n";
    }
    return text;
}

TEST_F(CollectorSettingsTest, EmptyFileGetsBothSectionsWithTheirDefaultsInOrder)
{
    CollectorSettings values;
    CollectorSettingsFile file(values);
    file.ReadPreferences(dir_);
    ASSERT_TRUE(file.WritePreferences());
    ASSERT_TRUE(file.WriteMultiPortSection());

    const std::string text = ReadBytes(File());
    const std::string key = "ZmpMonitorPassword=";
    const std::size_t at = text.find(key) + key.size();
    const std::string monitorStored = text.substr(at, text.find('\r', at) - at);
    EXPECT_EQ(UnprotectSecret(monitorStored), "QZKW");
    EXPECT_EQ(text,
              "[Preferences]\r\n"
              "Compress=FALSE\r\n"
              "ZippedReports=TRUE\r\n"
              "RepmonActive=FALSE\r\n"
              "AllowExternal=FALSE\r\n"
              "DeFragTime=0405\r\n"
              "DeFragOn=FALSE\r\n"
              "ServerActive=TRUE\r\n"
              "ServerPort=5757\r\n"
              "DataDir=/var/lib/Kestovadata/\r\n"
              "LocalDrives=CDE\r\n"
              "\r\n"
                  + MultiPortDefaults(monitorStored));
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Reads that fail part way through the start's load gave defaults for the
// rest: the file is reported unreadable, as one that failed from the start,
// though it reads again by the time it is asked.
TEST_F(CollectorSettingsTest, ALoadThatFailsPartWayReportsTheFileUnreadable)
{
    WriteBytes(File(), "[Preferences]\r\nDataDir=/srv/store\r\n");
    CollectorSettings values;
    CollectorSettingsFile file(values);
    {
        test::FailingReads failing(CollectorSettingsFile::FileName, 2 * ReadBytes(File()).size());
        file.LoadSettings(dir_);
        EXPECT_GT(failing.Failed(), 0);
    }
    EXPECT_EQ(file.ReadError(), EIO);
}

TEST_F(CollectorSettingsTest, ValuesFollowTheFileRules)
{
    const CollectorSettings v = Load("[Preferences]\r\n"
                                     "Compress=yes\r\n"
                                     "ZippedReports=1\r\n"
                                     "AllowExternal=True\r\n"
                                     "InCharUseHeap=TRUE\r\n"
                                     "DeFragTime=04051\r\n"
                                     "ServerPort=57575757\r\n"
                                     "DataDir=/srv/store\r\n"
                                     "[MultiPort]\r\n"
                                     "AllowAckn=no\r\n"
                                     "ZMP_Process=-12\r\n"
                                     "ZmpUserid=operator10\r\n"
                                     "ZmpPassword=secret\r\n"
                                     "Socket05Active=TRUE\r\n"
                                     "Socket05Address=exchange.example\r\n"
                                     "Socket05Port=0\r\n"
                                     "Zmp_05=YES\r\n"
                                     "[Port]\r\nParity1=odd\r\n"
                                     "[Status]\r\nStatusDir=/run/kestova\r\n");
    EXPECT_TRUE(v.Compress);
    EXPECT_TRUE(v.ZippedReports);  // a digit is no flag: the default
    EXPECT_TRUE(v.AllowExternal);
    EXPECT_TRUE(v.InCharUseHeap);
    EXPECT_EQ(v.DeFragTime, "0405");
    EXPECT_EQ(v.ServerPort, "575757");
    EXPECT_EQ(v.DataDir, "/srv/store/");
    EXPECT_FALSE(v.AllowAckn);
    EXPECT_EQ(v.ZMP_Process, -12);
    EXPECT_EQ(v.ZmpLogin.Userid, "operator");
    EXPECT_EQ(v.ZmpLogin.Password, "secret");
    EXPECT_EQ(v.Parity1, 1);
    EXPECT_EQ(v.StatusDir, "/run/kestova/");
    const TMultiPortSource& s = v.MultiPortSources[5];
    EXPECT_TRUE(s.Active);
    EXPECT_EQ(s.Address, "exchange.example");
    EXPECT_EQ(s.Port, 0);
    EXPECT_TRUE(s.Zmp);
    EXPECT_FALSE(s.MMC);
}

// A source port beyond 16 bits would open, and be written back as, a port
// nobody named (70000 as 4464): it takes the default. One above 32767 is
// kept, and written back as the number it is.
TEST_F(CollectorSettingsTest, SourcePortBeyondSixteenBitsTakesTheDefault)
{
    const struct {
        const char* text;
        uint16_t port;
    } cases[] = {{"70000", 23}, {"-40000", 23}, {"100000", 23}, {"0", 0}, {"8023", 8023}, {"40000", 40000},
                 {"-25536", 40000}};
    for (const auto& c : cases) {
        const CollectorSettings values = Load(std::string("[MultiPort]\r\nSocket07Port=") + c.text + "\r\n");
        EXPECT_EQ(static_cast<uint16_t>(values.MultiPortSources[7].Port), c.port) << c.text;
    }

    CollectorSettings values = Load("[MultiPort]\r\nSocket07Port=40000\r\n");
    CollectorSettingsFile file(values);
    file.SettingsIni.SetFileName(File());
    ASSERT_TRUE(file.WriteMultiPortSection());
    EXPECT_NE(ReadBytes(File()).find("Socket07Port=40000\r\n"), std::string::npos) << ReadBytes(File());
}

// An empty value would leave the store relative to the daemon's current
// folder: both reads of the start give the default instead.
TEST_F(CollectorSettingsTest, EmptyDataDirMeansTheDefault)
{
    EXPECT_EQ(Load("[Preferences]\r\nDataDir=\r\n").DataDir, DefaultCollectorDataDir);

    CollectorSettings values;
    values.DataDir.clear();
    CollectorSettingsFile file(values);
    file.ReadPreferences(dir_);
    ASSERT_TRUE(file.WritePreferences());
    EXPECT_NE(ReadBytes(File()).find("DataDir=/var/lib/Kestovadata/\r\n"), std::string::npos);
}

// The daemon's current folder is no place anyone chose: folders named
// relative to the settings file lie beside it, however the collector runs.
TEST_F(CollectorSettingsTest, RelativeFoldersLieBesideTheSettingsFile)
{
    const CollectorSettings v = Load("[Preferences]\r\nDataDir=store\r\n[Status]\r\nStatusDir=run/status/\r\n");
    EXPECT_EQ(v.DataDir, dir_ + "store/");
    EXPECT_EQ(v.StatusDir, dir_ + "run/status/");
}

// The start's write keeps a relative folder relative: a settings file moved
// or copied elsewhere still names the folder beside itself.
TEST_F(CollectorSettingsTest, RelativeDataDirIsWrittenBackAsWritten)
{
    WriteBytes(File(), "[Preferences]\r\nDataDir=store\r\n");
    CollectorSettings values;
    CollectorSettingsFile file(values);
    file.ReadPreferences(dir_);
    ASSERT_TRUE(file.WritePreferences());
    EXPECT_EQ(values.DataDir, dir_ + "store/");
    EXPECT_NE(ReadBytes(File()).find("DataDir=store/\r\n"), std::string::npos);

    ASSERT_EQ(::mkdir((dir_ + "moved").c_str(), 0700), 0);
    WriteBytes(dir_ + "moved/" + CollectorSettingsFile::FileName, ReadBytes(File()));
    CollectorSettings moved;
    CollectorSettingsFile movedFile(moved);
    movedFile.LoadSettings(dir_ + "moved/");
    EXPECT_EQ(moved.DataDir, dir_ + "moved/store/");
}

// A folder cut at the length of other texts would be another folder.
TEST_F(CollectorSettingsTest, LongFoldersAreTakenWholeAndWrittenBackWhole)
{
    const std::string data = "/srv/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/";
    const std::string status = "/run/" + std::string(250, 's') + "/x/";
    const CollectorSettings v = Load("[Preferences]\r\nDataDir=" + data + "\r\n[Status]\r\nStatusDir=" + status + "\r\n");
    EXPECT_EQ(v.DataDir, data);
    EXPECT_EQ(v.StatusDir, status);

    CollectorSettings values;
    CollectorSettingsFile file(values);
    file.ReadPreferences(dir_);
    ASSERT_TRUE(file.WritePreferences());
    EXPECT_NE(ReadBytes(File()).find("DataDir=" + data + "\r\n"), std::string::npos);
}

TEST_F(CollectorSettingsTest, PasswordIsWrittenProtectedAndReadBack)
{
    CollectorSettings values = Load("[MultiPort]\r\nZmpPassword=plain1\r\n");
    ASSERT_EQ(values.ZmpLogin.Password, "plain1");
    ASSERT_EQ(::chmod(File().c_str(), 0600), 0);  // this user's file alone
    CollectorSettingsFile file(values);
    file.SettingsIni.SetFileName(File());
    ASSERT_TRUE(file.WriteMultiPortSection());

    const std::string text = ReadBytes(File());
    EXPECT_EQ(text.find("plain1"), std::string::npos);
    EXPECT_NE(text.find("ZmpPassword=ENC1:"), std::string::npos);
    EXPECT_EQ(Load(text).ZmpLogin.Password, "plain1");
}

// Every source pass writes the section twice a minute: a password that
// stands in the file already must not be protected afresh each time, or
// the file changes at every pass with nothing changed.
TEST_F(CollectorSettingsTest, SectionWrittenAgainWithNothingChangedLeavesTheFileAsItIs)
{
    CollectorSettings values = Load("[MultiPort]\r\nZmpPassword=plain1\r\n");
    ASSERT_EQ(::chmod(File().c_str(), 0600), 0);  // this user's file alone
    CollectorSettingsFile file(values);
    file.SettingsIni.SetFileName(File());
    ASSERT_TRUE(file.WriteMultiPortSection());
    const std::string first = ReadBytes(File());
    ASSERT_NE(first.find("ZmpPassword=ENC1:"), std::string::npos);
    struct stat before {};
    ASSERT_EQ(::stat(File().c_str(), &before), 0);

    ASSERT_TRUE(file.WriteMultiPortSection());
    EXPECT_EQ(ReadBytes(File()), first);
    struct stat after {};
    ASSERT_EQ(::stat(File().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);

    // A changed password is written, and read back as the new one.
    values.ZmpLogin.Password = "plain2";
    ASSERT_TRUE(file.WriteMultiPortSection());
    EXPECT_EQ(Load(ReadBytes(File())).ZmpLogin.Password, "plain2");
}

// Root's foreground run beside the installed service: a password protected
// with root's key could no longer be read by the service's user, so a file
// another account reads keeps the value it holds. Root's own file is still
// protected.
TEST_F(CollectorSettingsTest, RootRunLeavesThePasswordOfASharedFileAsItStands)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can hand a file to another user";
    struct Case {
        uid_t owner;
        mode_t mode;
        bool kept;
    };
    for (const Case c : {Case{0, 0600, false}, Case{0, 0644, true}, Case{0, 0640, true}, Case{65534, 0600, true}}) {
        SCOPED_TRACE(std::to_string(c.owner) + " " + std::to_string(c.mode));
        CollectorSettings values = Load("[MultiPort]\r\nZmpPassword=plain1\r\n");
        ASSERT_EQ(::chown(File().c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(File().c_str(), c.mode), 0);
        CollectorSettingsFile file(values);
        file.SettingsIni.SetFileName(File());
        ASSERT_TRUE(file.WriteMultiPortSection());
        const std::string text = ReadBytes(File());
        EXPECT_EQ(text.find("ZmpPassword=plain1\r\n") != std::string::npos, c.kept) << text;
        EXPECT_EQ(text.find("ZmpPassword=ENC1:") != std::string::npos, !c.kept);
        EXPECT_EQ(Load(text).ZmpLogin.Password, "plain1");
    }
}

} // namespace
} // namespace kestova
