#pragma once
// Sets the local time zone (TZ) for one test and puts the old one back, so
// daylight-saving changes can be driven through the manual clock.

#include <QByteArray>
#include <QDateTime>
#include <QtGlobal>

#include <ctime>

namespace kestova::test {

class LocalZone {
public:
    explicit LocalZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        ::tzset();
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

private:
    bool had_;
    QByteArray old_;
};

// A local moment given by its UTC reading: the only unambiguous way to name a
// time in the hour that is repeated when the clocks go back.
inline QDateTime LocalAtUtc(int y, int m, int d, int h, int min)
{
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::UTC).toLocalTime();
}

} // namespace kestova::test
