#pragma once
// A temporary data folder for the call-out settings: the settings file, an
// RRN table of four rows and a phone book holding "John".

#include <gtest/gtest.h>

#include "callout/PhoneBook.h"
#include "core/Settings.h"
#include "core/Tables.h"
#include "platform/MessageBox.h"
#include "tests/TestFiles.h"

#include <QLocale>
#include <QTemporaryDir>

#include <string>

namespace kestova::test {

class SetupDataFolder {
protected:
    static constexpr const char* RrnFile =
        " 00000 00 00 N\r\n 00011 05 03 Y\r\n 00012 05 00 N\r\n 00020 07 00 N\r\n";

    // From the fixture's SetUp: C locale, no message box left from before.
    void MakeFolder()
    {
        QLocale::setDefault(QLocale::c());
        DefaultMessageBoxes().Clear();
        dir = tmp.path().toStdString() + "/";
        WriteBytes(dir + "Kestova.RRN", RrnFile);
        file.LoadSettings(dir);
        tables.ReadRrnLstFromFile(dir);
        ASSERT_EQ(PhoneBook(settings.PhoneBookFile).Add({"John", "111", "112", "john@x", "+4179"}),
                  PhoneBook::Result::Ok);
    }

    QTemporaryDir tmp;
    std::string dir;
    ViewerSettings settings;
    ViewerSettingsFile file{settings};
    ClassificationTables tables;
};

} // namespace kestova::test
