#pragma once
// The weekly and "Do Now" flat files: per named exchange one plain copy of a
// period into "FlatFiles/<name>_<first>_<last>.txt", then zipped.

#include "core/Tables.h"

#include <QDate>
#include <QDateTime>

#include <cstdint>
#include <string>

namespace kestova {

inline constexpr const char* FlatFileFolder = "FlatFiles";

// dataDir + "FlatFiles/" + the trimmed exchange name + "_" + from + "_" + to
// + ".txt". A name that is not safe as one path part gives the exchange
// number as two digits, as the store's sub-folders do.
std::string FlatFileName(const std::string& dataDir, const ExchangeNameList& names, int exchange,
                         const std::string& from, const std::string& to);

// The same name with ".zip" for its last four characters.
std::string FlatFileZipName(const std::string& textFile);

struct FlatFilePeriod {
    QDate First, Last;
};

// The weekly run's period: the seven days before today.
FlatFilePeriod WeeklyFlatFilePeriod(const QDate& today);
// "Do Now" from the dialog's two pickers (set to the moment the dialog
// opened): a stop that is not earlier than now becomes yesterday, so today
// stays allowed and a future day does not; a start after the stop becomes
// the stop.
FlatFilePeriod DoNowFlatFilePeriod(const QDateTime& begin, const QDateTime& end, const QDateTime& now);

// The weekday names of the flat-file dialog, 1 = "Sunday" .. 7 = "Saturday".
std::string FlatFileDayName(int dayOfWeek);

} // namespace kestova
