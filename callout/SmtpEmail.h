#pragma once
// The call-out e-mail over SMTP: the message is built on the window thread,
// sent by libcurl on a thread of its own, and what happened comes back to
// the window thread as the client's events: the commands and replies as log
// lines, "RequestDone Rq=8" after the greeting, "Rq=9" after the mail (error
// numbers are libcurl's result codes, 0 when fine), each refused recipient,
// then the closed session.

#include "callout/CallOutPartners.h"
#include "callout/EmailMessage.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace kestova {

class Clock;

inline constexpr int SmtpPort = 25;  // "smtp"

class SmtpEmail final : public CallOutEmail {
public:
    explicit SmtpEmail(const Clock& clock, int port = SmtpPort);
    ~SmtpEmail() override;
    SmtpEmail(const SmtpEmail&) = delete;
    SmtpEmail& operator=(const SmtpEmail&) = delete;

    void SendEmail(CallOutEngine& engine, bool helpDeskOnly) override;
    void SendCompressedEmail(CallOutEngine& engine) override;
    void EngineGone() override;

    // The last body; the compressed e-mail is made from the one before it.
    const std::vector<std::string>& EmailBody() const { return emailBody_; }
    const MailAddressTexts& Addresses() const { return addresses_; }

    struct Session;

private:
    void Start(CallOutEngine& engine);

    const Clock& clock_;
    int port_;
    std::vector<std::string> emailBody_;
    MailAddressTexts addresses_;
    std::vector<std::shared_ptr<Session>> sessions_;
    // Posted events die with the sender.
    QObject context_;
};

} // namespace kestova
