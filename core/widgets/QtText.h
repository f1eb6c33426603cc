#pragma once
// Report and table text is single-byte: it is shown as Latin-1 both ways, so
// every byte survives a round trip through a widget.

#include <QString>

#include <string>

namespace kestova {

inline QString ToQt(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQt(const QString& text)
{
    return text.toLatin1().toStdString();
}

} // namespace kestova
