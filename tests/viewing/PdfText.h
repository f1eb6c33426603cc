#pragma once
// The text of a PDF file as pdftotext lays it out; each page ends in a form
// feed.

#include <QProcess>
#include <QString>

#include <string>

namespace kestova::test {

inline std::string PdfText(const std::string& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "<pdftotext failed>";
    return p.readAllStandardOutput().toStdString();
}

} // namespace kestova::test
