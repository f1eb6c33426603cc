#include "platform/ErrorLog.h"
#include "platform/FolderPath.h"
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

namespace kestova {
namespace {

class FolderPathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ErrorText().Take();
        DefaultMessageBoxes().Clear();
    }
    void TearDown() override
    {
        ErrorText().Take();
        DefaultMessageBoxes().Clear();
    }
    std::string Root() const { return dir.path().toStdString(); }

    QTemporaryDir dir;
    HeadlessMessageBoxes boxes;
};

TEST_F(FolderPathTest, CreatesDeepPathLevelByLevel)
{
    // Deeper than ten levels below the temporary folder: every one is made.
    std::string path = Root();
    for (int i = 1; i <= 14; ++i)
        path += "/L" + std::to_string(i);
    LastIoResult = -1;
    CreateKestovaPath(path + "/", &boxes);
    EXPECT_TRUE(FolderPathExists(path));
    EXPECT_EQ(LastIoResult, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_TRUE(ErrorText().Empty());

    // Existing levels are fine, also with doubled separators.
    CreateKestovaPath(Root() + "//L1/L2//L3", &boxes);
    EXPECT_EQ(LastIoResult, 0);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FolderPathTest, RelativePathIsMadeUnderCurrentFolder)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CreateKestovaPath("M202612/Day14", &boxes);
    QDir::setCurrent(old);
    EXPECT_TRUE(FolderPathExists(Root() + "/M202612/Day14"));
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(FolderPathTest, BlockedLevelShowsOneBoxPerFailureAndWalkGoesOn)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const std::string blocked = Root() + "/file";
    CreateKestovaPath(blocked + "/a/b/", &boxes);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, "Error creating directory!(001) " + blocked);
    EXPECT_EQ(shown[1].text, "Error creating directory!(001) " + blocked + "/a");
    EXPECT_EQ(shown[2].text, "Error creating directory!(002) " + blocked + "/a/b");
    for (const auto& box : shown) {
        EXPECT_EQ(box.kind, MsgKind::Error);
        EXPECT_EQ(box.buttons, MsgButtons::Ok);
    }
    EXPECT_EQ(LastIoResult, ENOTDIR);
    EXPECT_TRUE(ErrorText().Empty());

    // Only the last level failing gives a lone (002).
    boxes.Clear();
    CreateKestovaPath(blocked, &boxes);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, "Error creating directory!(002) " + blocked);
    EXPECT_EQ(LastIoResult, EEXIST);
}

TEST_F(FolderPathTest, WithoutMessageServiceNoBoxIsShown)
{
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LastIoResult = 0;
    CreateKestovaPath(Root() + "/file/a");
    EXPECT_EQ(LastIoResult, ENOTDIR);
    EXPECT_TRUE(DefaultMessageBoxes().Boxes().empty());
}

TEST_F(FolderPathTest, TooShortPathOnlyRecordsErrorText)
{
    for (const char* path : {"", "x", "x/", "/"}) {
        CreateKestovaPath(path, &boxes);
        EXPECT_EQ(ErrorText().Take(), "CreateKestovaPath+ ") << path;
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

} // namespace
} // namespace kestova
