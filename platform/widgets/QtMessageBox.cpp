/*
 * Shows modal Qt message boxes for MessageBoxService and maps the clicked button back to a
 * MsgResult. Show builds the icon and button set, then runs the box in exec while it is listed in
 * open_ so CloseAll can reject it. The fallback from SafeDefaultAnswer is returned when closing,
 * when the box was freed during exec, or when no known button was clicked. A box that survives
 * exec is deleted on return.
 */
#include "platform/widgets/QtMessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringDecoder>

#include <memory>

namespace kestova {

namespace {

// Paths arrive as UTF-8, report text as 8-bit Latin-1 bytes.
QString ToDisplay(const std::string& bytes)
{
    // Decodes the whole string in one stateless call; any invalid UTF-8 makes the whole string be
    // reread as Latin-1, so a lone byte 0xE9 shows as "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return text;
}

QMessageBox::StandardButton ToStandard(MsgResult result)
{
    switch (result) {
    case MsgResult::Ok:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    }
    // Reached only for a value outside the enum.
    return QMessageBox::Cancel;
}

} // namespace

MsgResult QtMessageBoxes::Show(MsgKind kind, const std::string& title, const std::string& text, MsgButtons buttons)
{
    const MsgResult fallback = SafeDefaultAnswer(buttons);
    // Once CloseAll has run, no box is shown and the harmless answer returns at once.
    if (closing_)
        return fallback;
    QMessageBox::Icon icon = QMessageBox::Critical;
    switch (kind) {
    case MsgKind::Error:
        icon = QMessageBox::Critical;
        break;
    case MsgKind::Warning:
        icon = QMessageBox::Warning;
        break;
    case MsgKind::Information:
        icon = QMessageBox::Information;
        break;
    case MsgKind::Question:
        icon = QMessageBox::Question;
        break;
    }

    std::vector<MsgResult> offered;
    switch (buttons) {
    case MsgButtons::Ok:
        offered = {MsgResult::Ok};
        break;
    case MsgButtons::OkCancel:
        offered = {MsgResult::Ok, MsgResult::Cancel};
        break;
    case MsgButtons::YesNo:
        offered = {MsgResult::Yes, MsgResult::No};
        break;
    case MsgButtons::YesNoCancel:
        offered = {MsgResult::Yes, MsgResult::No, MsgResult::Cancel};
        break;
    }
    // ORs the flags, so YesNoCancel gives Yes | No | Cancel.
    QMessageBox::StandardButtons standard;
    for (MsgResult r : offered)
        standard |= ToStandard(r);

    QWidget* parent = parent_ ? parent_ : QApplication::activeWindow();
    // The window under the box may be freed while it is open (the viewer
    // stopping frees its windows), and the box with it as its child.
    const QPointer<QMessageBox> box = new QMessageBox(icon, ToDisplay(title), ToDisplay(text), standard, parent);
    // Enter keeps the first button as default, as system boxes do; Escape and
    // closing the window give the harmless answer.
    box->setEscapeButton(ToStandard(fallback));
    // The raw pointer is kept so the box can be removed after exec even if the QPointer has been
    // nulled by then.
    open_.push_back(box.data());
    QMessageBox* const shown = box.data();
    box->exec();
    std::erase(open_, shown);
    // A null QPointer means the box died with its parent during exec, so there is nothing left to
    // delete.
    if (!box)
        return fallback;
    // Deletes the box on return instead of leaving it alive until its parent goes.
    const std::unique_ptr<QMessageBox> owned(box.data());

    QAbstractButton* clicked = box->clickedButton();
    // A box that ends without a clicked button, as after a reject, gives the fallback.
    if (!clicked)
        return fallback;
    switch (box->standardButton(clicked)) {
    case QMessageBox::Ok:
        return MsgResult::Ok;
    case QMessageBox::Cancel:
        return MsgResult::Cancel;
    case QMessageBox::Yes:
        return MsgResult::Yes;
    case QMessageBox::No:
        return MsgResult::No;
    default:
        return fallback;
    }
}

void QtMessageBoxes::CloseAll()
{
    // Set before rejecting, so boxes that Show starts afterwards also give the fallback; reject
    // ends each open box's exec.
    closing_ = true;
    for (QMessageBox* box : open_)
        box->reject();
}

} // namespace kestova
