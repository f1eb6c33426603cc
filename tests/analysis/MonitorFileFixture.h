#pragma once
// A data folder of its own for each case of the trigger editor, and no
// message box left over from another case.

#include "platform/MessageBox.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

namespace kestova::test {

class MonitorFileTest : public ::testing::Test {
protected:
    void SetUp() override { DefaultMessageBoxes().Clear(); }
    void TearDown() override { DefaultMessageBoxes().Clear(); }

    std::string File() const { return ReadBytes(dir_ + "Kestova.Mon"); }
    std::size_t BoxCount() const { return DefaultMessageBoxes().Boxes().size(); }

    QTemporaryDir tmp_;
    const std::string dir_ = tmp_.path().toStdString() + "/";
};

} // namespace kestova::test
