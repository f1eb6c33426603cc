/*
 * Tests the path helpers against a fresh temporary folder. It covers case-insensitive lookup of
 * one name (FindPathNoCase) and of a relative path walked level by level (ResolvePathNoCase),
 * byte-wise cleaning to an absolute path, finding a program with or without an exe ending, the
 * program, fallback-data and user-config folders, and free disk space. EnvOverride changes HOME or
 * XDG_CONFIG_HOME for one scope and restores it afterwards. test::CountFileLooks pins down how
 * many looks and directory listings a lookup costs.
 */
#include "platform/DiskSpace.h"
#include "platform/Paths.h"

#include "tests/platform/FileLooks.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace kestova {
namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvOverride {
public:
    // had_ is kept apart from old_ because qgetenv gives an empty array both for an unset variable
    // and for one set to empty; the destructor needs to know which case applied so it can unset
    // the variable rather than set it empty.
    EnvOverride(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvOverride()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    bool had_;
    QByteArray old_;
};

class PathsTest : public ::testing::Test {
protected:
    // QTemporaryDir deletes the folder and everything made in it when the fixture goes, so each
    // test starts empty.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Root has no trailing slash; tests add one where the function under test expects a folder
    // ending in "/".
    std::string Root() const { return dir.path().toStdString(); }
    void Touch(const QString& relative)
    {
        QFile f(dir.filePath(relative));
        // Opening WriteOnly creates an empty file, and the file closes when f goes out of scope.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << relative.toStdString();
    }
    void MakeDir(const QString& relative) { ASSERT_TRUE(QDir(dir.path()).mkpath(relative)); }

    QTemporaryDir dir;
};

TEST(IncludeTrailingSlash, AddsOneSlashOnlyWhenMissing)
{
    // An empty path stays empty, and a slash is never doubled.
    EXPECT_EQ(IncludeTrailingSlash(""), "");
    EXPECT_EQ(IncludeTrailingSlash("/data"), "/data/");
    EXPECT_EQ(IncludeTrailingSlash("/data/"), "/data/");
    EXPECT_EQ(IncludeTrailingSlash("/"), "/");
}

TEST_F(PathsTest, FindPathNoCaseIgnoresAsciiCase)
{
    Touch("Kestovac.INI");
    MakeDir("N7");
    Touch("Zone.txt");
    // The result joins the base and the spelling found on disk with exactly one slash, whether or
    // not the base ends in one (see 212).
    EXPECT_EQ(FindPathNoCase(Root(), "kestovac.ini"), Root() + "/Kestovac.INI");
    EXPECT_EQ(FindPathNoCase(Root(), "zONE.TXT"), Root() + "/Zone.txt");
    EXPECT_EQ(FindPathNoCase(Root() + "/", "KESTOVAC.ini"), Root() + "/Kestovac.INI");
    EXPECT_EQ(FindPathNoCase(Root(), "n7"), Root() + "/N7");
    EXPECT_EQ(FindPathNoCase(Root(), "Kestova.rrn"), std::nullopt);
    EXPECT_EQ(FindPathNoCase(Root(), ""), std::nullopt);
    // Only a single name is matched, so a slash in the name finds nothing even though N7 exists.
    EXPECT_EQ(FindPathNoCase(Root(), "N7/x"), std::nullopt);
    EXPECT_EQ(FindPathNoCase(Root(), "n7.ini"), std::nullopt); // a shorter name is no match
    // A base folder that does not exist gives nullopt, not an error.
    EXPECT_EQ(FindPathNoCase(Root() + "/missing", "x"), std::nullopt);
}

TEST_F(PathsTest, FindPathNoCasePrefersExactThenSmallestSpelling)
{
    Touch("kestova.fil");
    Touch("KESTOVA.FIL");
    Touch("Kestova.Fil");
    // Among three spellings of one name, the exact one wins.
    EXPECT_EQ(FindPathNoCase(Root(), "Kestova.Fil"), Root() + "/Kestova.Fil");
    EXPECT_EQ(FindPathNoCase(Root(), "kestova.fil"), Root() + "/kestova.fil");
    // No exact match: always the byte-wise smallest, whatever the directory order.
    EXPECT_EQ(FindPathNoCase(Root(), "KESTOVA.fil"), Root() + "/KESTOVA.FIL");
}

TEST_F(PathsTest, ResolvePathNoCaseWalksEachComponent)
{
    MakeDir("m202612/DAY14");
    Touch("m202612/DAY14/20261214.idx");
    const std::string base = Root() + "/";
    // Each level is matched on its own: M202612 finds m202612, Day14 finds DAY14, and the file
    // name is matched last. A trailing slash in the request is kept.
    EXPECT_EQ(ResolvePathNoCase(base, "M202612/Day14/20261214.IDX"), base + "m202612/DAY14/20261214.idx");
    EXPECT_EQ(ResolvePathNoCase(base, "M202612/Day14/"), base + "m202612/DAY14/");
    // A missing level keeps the asked-for spelling of the whole tail.
    EXPECT_EQ(ResolvePathNoCase(base, "M202612/Day15/20261215.IDX"), base + "M202612/Day15/20261215.IDX");
    // A base without a trailing slash gets one in the result.
    EXPECT_EQ(ResolvePathNoCase(Root(), "M202612/Day15"), base + "M202612/Day15");
}

// Of two spellings on disk, the one that leads to the entry is taken: an
// exact spelling that is a file where a folder is wanted, a folder without
// the rest of the path, or a dangling link hides nothing.
TEST_F(PathsTest, LookupTakesTheSpellingThatLeadsToAnEntry)
{
    MakeDir("M202612");
    MakeDir("m202612/Day14");
    Touch("m202612/Day14/20261214.IDX");
    Touch("N7");
    MakeDir("n7");
    Touch("n7/Isup.txt");
    Touch("KESTOVA.RRN");
    // The exact spelling Kestova.RRN is a dangling link, while KESTOVA.RRN is a real file.
    ASSERT_EQ(::symlink("missing", dir.filePath("Kestova.RRN").toUtf8().constData()), 0);
    MakeDir("Wave");
    Touch("Wave/Intro.wav");
    ASSERT_EQ(::symlink("missing", dir.filePath("wave").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("missing", dir.filePath("Lonely.txt").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("missing", dir.filePath("Alone.txt").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("missing", dir.filePath("ALONE.TXT").toUtf8().constData()), 0);
    ASSERT_EQ(::symlink("missing", dir.filePath("INTRO.WAV").toUtf8().constData()), 0);
    Touch("Intro.wav");
    const std::string base = Root() + "/";

    // M202612 exists as spelt but holds no Day14, so the walk moves on to m202612, which does lead
    // to the file.
    EXPECT_EQ(ResolvePathNoCase(base, "M202612/Day14/20261214.IDX"), base + "m202612/Day14/20261214.IDX");
    // The exact N7 is a file where a folder is needed, so n7 is taken.
    EXPECT_EQ(ResolvePathNoCase(base, "N7/isup.txt"), base + "n7/Isup.txt");
    // wave is a dangling link, so the real folder Wave is taken.
    EXPECT_EQ(ResolvePathNoCase(base, "wave/intro.wav"), base + "Wave/Intro.wav");
    EXPECT_EQ(ResolvePathNoCase(base, "wave/"), base + "Wave/");
    EXPECT_EQ(FindPathNoCase(Root(), "Kestova.RRN"), base + "KESTOVA.RRN");
    EXPECT_EQ(ResolvePathNoCase(base, "Kestova.RRN"), base + "KESTOVA.RRN");
    // With nothing else there the exact spelling stays what it names.
    EXPECT_EQ(ResolvePathNoCase(base, "M202612/Day15/20261215.IDX"), base + "M202612/Day15/20261215.IDX");
    // When a dangling link is the only spelling, it is still returned.
    EXPECT_EQ(FindPathNoCase(Root(), "lonely.txt"), base + "Lonely.txt");
    EXPECT_EQ(FindPathNoCase(Root(), "Lonely.txt"), base + "Lonely.txt");
    // With two dangling spellings, the exact one is returned.
    EXPECT_EQ(FindPathNoCase(Root(), "Alone.txt"), base + "Alone.txt");
    // INTRO.WAV would come first byte-wise ('N' sorts before 'n'), but it is a dangling link, so
    // the real file Intro.wav wins.
    EXPECT_EQ(FindPathNoCase(Root(), "intro.wav"), base + "Intro.wav");
    // Asked for exactly N7, with nothing beyond it, the plain file named N7 is what the lookup
    // returns.
    EXPECT_EQ(FindPathNoCase(Root(), "N7"), base + "N7");
}

TEST(AbsoluteCleanPath, CleansByteForByte)
{
    // Relative inputs, and the empty path, resolve against the process's current folder.
    const std::string here = QDir::currentPath().toStdString();
    const struct {
        std::string path, clean;
    } cases[] = {
        {"/a/./b//c/", "/a/b/c"},
        {"/a/b/../c/.", "/a/c"},
        {"/../..", "/"},
        {"/", "/"},
        {"/K\xC5stova/\xE5/", "/K\xC5stova/\xE5"},
        {"rel/x", here + "/rel/x"},
        {"", here},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AbsoluteCleanPath(c.path), c.clean) << c.path;
}

// Names are looked up for every report and are often not there (a queue
// file, an exchange folder): a name costs one look, and one listing more
// only when it is not there as spelt.
TEST_F(PathsTest, LookupCostsOneLookAndAListingOnlyWhenNotThereAsSpelt)
{
    // M202612 exists as spelt, so it costs one look and no listing. Kestova.Prq is missing and
    // Kestova.RRN exists only as KESTOVA.RRN, so each costs one look plus one listing to search
    // the other spellings.
    MakeDir("M202612/Day14/05");
    Touch("KESTOVA.RRN");
    const std::string base = Root() + "/";
    const struct {
        std::string name;
        int looks;
        int listings;
    } cases[] = {{"M202612", 1, 0}, {"Kestova.Prq", 1, 1}, {"Kestova.RRN", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new counter for each case, so every count starts at zero.
        test::CountFileLooks count;
        FindPathNoCase(Root(), c.name);
        EXPECT_EQ(count.Looks(), c.looks);
        EXPECT_EQ(count.Listings(), c.listings);
    }
    test::CountFileLooks count;
    // The whole tail "05/" exists as spelt, so it costs one look and no listing.
    EXPECT_EQ(ResolvePathNoCase(base + "M202612/Day14/", "05/"), base + "M202612/Day14/05/");
    EXPECT_EQ(count.Looks(), 1);
    EXPECT_EQ(count.Listings(), 0);
}

TEST_F(PathsTest, FindProgramFileWithOrWithoutExeEnding)
{
    Touch("PLAVEX.EXE");
    Touch("plavexg");
    MakeDir("Plavex_CH.exe");
    const std::string base = Root() + "/";
    struct Case {
        const char* name;
        std::optional<std::string> found;
    };
    // A request ending in .exe also matches the bare name, and the reverse: "plavex" finds
    // PLAVEX.EXE and "PlavexG.exe" finds plavexg.
    const Case cases[] = {
        {"Plavex.exe", base + "PLAVEX.EXE"},
        {"plavex", base + "PLAVEX.EXE"},
        {"PlavexG.exe", base + "plavexg"},
        {"PlavexG", base + "plavexg"},
        {"Plavex_CH.exe", std::nullopt}, // a folder is no program
        {"Plavextkg.exe", std::nullopt},
        {".exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindProgramFile(Root(), c.name), c.found) << c.name;
}

TEST_F(PathsTest, ProgramDirHoldsTheTestExecutable)
{
    const std::string programDir = ProgramDir();
    ASSERT_FALSE(programDir.empty());
    EXPECT_EQ(programDir.back(), '/');
    const std::string exe = QCoreApplication::applicationFilePath().toStdString();
    // rfind(prefix, 0) == 0 checks that the executable's path starts with the program folder.
    EXPECT_EQ(exe.rfind(programDir, 0), 0u) << exe;
}

TEST_F(PathsTest, FallbackDataDirIsUnderHome)
{
    // HOME points into the temporary folder, so the fallback data folder lands inside it.
    EnvOverride home("HOME", dir.path().toUtf8());
    EXPECT_EQ(FallbackDataDir(), Root() + "/Kestova/");
}

TEST_F(PathsTest, LocalFolderMustExistAndBeWritable)
{
    EXPECT_TRUE(IsLocalFolder(Root()));
    EXPECT_FALSE(IsLocalFolder(Root() + "/missing"));
}

TEST_F(PathsTest, UserConfigDirIsCreatedPrivate)
{
    EnvOverride home("HOME", dir.path().toUtf8());
    {
        EnvOverride xdg("XDG_CONFIG_HOME", dir.filePath("cfg").toUtf8());
        // An absolute XDG_CONFIG_HOME is used ahead of HOME, and the folder is created with mode
        // 0700.
        EXPECT_EQ(UserConfigDir(), Root() + "/cfg/Kestova/");
        struct stat st {};
        ASSERT_EQ(::stat((Root() + "/cfg/Kestova").c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Masking with 0777 drops the file-type bits so that only the permission bits are
        // compared.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    {
        // A relative value is not a valid base directory and is ignored.
        EnvOverride xdg("XDG_CONFIG_HOME", "relative/cfg");
        // With the relative value ignored, the config folder falls back to HOME/.config.
        EXPECT_EQ(UserConfigDir(), Root() + "/.config/Kestova/");
        EXPECT_TRUE(QDir(dir.filePath(".config/Kestova")).exists());
    }
}

TEST_F(PathsTest, FreeDiskSpace)
{
    const int64_t bytes = FreeDiskBytes(Root());
    EXPECT_GE(bytes, 0);
    const int32_t kb = FreeDiskKB(Root());
    EXPECT_GE(kb, 0);
    // Other writers on the disk may move it a little between the two calls.
    const int64_t expectedKb = std::min<int64_t>(bytes / 1024, INT32_MAX);
    // The tolerance is 1024*1024 KB, which is 1 GiB.
    EXPECT_NEAR(static_cast<double>(kb), static_cast<double>(expectedKb), 1024.0 * 1024.0);
    // A missing path gives -1 from both calls.
    EXPECT_EQ(FreeDiskBytes(Root() + "/missing"), -1);
    EXPECT_EQ(FreeDiskKB(Root() + "/missing"), -1);
}

} // namespace
} // namespace kestova
