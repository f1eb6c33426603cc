#pragma once
// The main window on a temporary folder (program and data folder in one)
// with the multi-port name as its port, headless message boxes and null
// services but for the viewing given.

#include "viewer/widgets/MainForm.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "platform/MessageBox.h"
#include "platform/SoundOutput.h"
#include "tests/TestFiles.h"
#include "tests/viewer/ViewerTestRig.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

namespace kestova::test {

template <typename Viewing>
class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        WriteShippedTables(root_);
        WriteBytes(root_ + "Kestovac.INI", "[Port]\r\nComPort1=COMB\r\n" + MoreIni());
        SetMessageBoxService(&boxes_);
        BeforeForm();
        form_ = std::make_unique<TMainForm>(ViewerStartInfo{root_, {}, root_},
                                            ViewerSubsystems{viewing_, viewing_, viewing_, callOut_, callOut_, callOut_,
                                                             callOut_, analysis_, analysis_, analysis_, analysis_},
                                            sounds_, boxes_);
    }
    void TearDown() override
    {
        form_.reset();
        SetMessageBoxService(nullptr);
    }
    // Sections a fixture adds to the INI file, and what it links into the
    // viewing before the window exists.
    virtual std::string MoreIni() const { return {}; }
    virtual void BeforeForm() {}

    QTemporaryDir tmp_;
    std::string root_;
    HeadlessMessageBoxes boxes_;
    NullCallOutServices callOut_;
    NullAnalysisServices analysis_;
    Viewing viewing_;
    NullSoundOutput sounds_;
    std::unique_ptr<TMainForm> form_;
};

} // namespace kestova::test
