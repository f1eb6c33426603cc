// Runs the GoogleTest cases inside a Qt application object, so tests may use
// event loops, timers and sockets. Widget tests get a QApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>
#ifdef KESTOVA_TEST_WIDGETS
#include <QApplication>
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the executable outside CTest's environment too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef KESTOVA_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
