#pragma once
// What every in-process test of the collector service needs: a temporary
// root with its program folder, a manual clock and tick waiter, the secret
// key and the event log kept in that root.

#include "platform/Clock.h"
#include "platform/ProtectedText.h"
#include "platform/TickWait.h"
#include "service/EventLog.h"
#include "tests/TestFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <string>

namespace kestova::test {

class CollectorTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path().toStdString() + "/";
        programDir_ = root_ + "program/";
        dataDir_ = root_ + "data/";
        statusDir_ = root_ + "status/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(programDir_)));
        SetCurrentClock(&clock_);
        SetTickWaiter(&waiter_);
        SetSecretKeyFolder(root_ + "key");
        EventLog().SetSyslog(false);
        EventLog().SetFileSink(root_ + "events.log");
    }
    void TearDown() override
    {
        EventLog().SetFileSink("");
        EventLog().SetSyslog(true);
        SetSecretKeyFolder("");
        SetTickWaiter(nullptr);
        SetCurrentClock(nullptr);
    }

    std::string Events() const { return ReadBytes(root_ + "events.log"); }
    // The events without their time stamps.
    std::string EventsUntimed() const
    {
        std::string out;
        const std::string all = Events();
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = all.find('\n', at);
            const std::size_t tab = all.find('\t', at);
            out += all.substr(tab + 1, end + 1 - (tab + 1));
            at = end + 1;
        }
        return out;
    }

    QTemporaryDir tmp_;
    std::string root_, programDir_, dataDir_, statusDir_;
    ManualClock clock_;
    ManualTickWaiter waiter_{clock_};
};

} // namespace kestova::test
