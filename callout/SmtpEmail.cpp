#include "callout/SmtpEmail.h"

#include "callout/CallOutEngine.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/Clock.h"

#include <QLocale>
#include <QMetaObject>

#include <curl/curl.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace kestova {

namespace {

constexpr int OpenRequest = 8;
constexpr int MailRequest = 9;
constexpr long ConnectTimeoutS = 60;
// Ends before the engine's two-minute wait would give up on the session.
constexpr long SessionTimeoutS = 110;
// A reply's lines logged before the rest of it is left out: a server that
// never ends its reply would fill the log until the time-out.
constexpr int LoggedReplyLines = 100;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

struct SmtpEmail::Session {
    // Window thread only.
    CallOutEngine* Engine = nullptr;
    // A later e-mail started while this one still runs (its run was reset):
    // this session's end is not the end the engine now waits for.
    bool Superseded = false;
    // Set on the window thread, read by the transfer.
    std::atomic<bool> Abort{false};
    std::thread Worker;
    std::atomic<bool> Done{false};

    // Worker thread only.
    std::string Url;
    std::string From;
    std::vector<std::string> Recipients;
    std::string Data;
    std::size_t Sent = 0;
    bool Greeted = false;
    bool RepliesSeen = false;
    // Between "AUTH" and the server's verdict the client's lines are credentials.
    bool InAuth = false;
    // Lines of the server's reply so far, its last line included.
    int ReplyLines = 0;
    std::string LastRcpt;
    std::function<void(std::function<void(CallOutEngine&)>)> Post;

    void Log(const std::string& text)
    {
        Post([text](CallOutEngine& e) { e.WriteLog(text); });
    }
};

namespace {

std::size_t ReadData(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* s = static_cast<SmtpEmail::Session*>(user);
    const std::size_t n = std::min(size * count, s->Data.size() - s->Sent);
    std::memcpy(buffer, s->Data.data() + s->Sent, n);
    s->Sent += n;
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<SmtpEmail::Session*>(user)->Abort ? 1 : 0;
}

// The client's commands and the server's replies, line by line.
int Debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user)
{
    auto* s = static_cast<SmtpEmail::Session*>(user);
    if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT)
        return 0;
    std::string text(data, size);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    if (type == CURLINFO_HEADER_OUT) {
        s->LastRcpt = text.rfind("RCPT TO:", 0) == 0 ? text.substr(8) : std::string();
        if (text.rfind("AUTH ", 0) == 0) {
            s->InAuth = true;
            // The mechanism is kept; an initial response is a credential.
            const std::size_t blank = text.find(' ', 5);
            if (blank != std::string::npos)
                text = text.substr(0, blank) + " ****";
        } else if (s->InAuth) {
            text = "****";
        }
        s->Log("> " + text);
        return 0;
    }
    if (s->InAuth && text.rfind("334", 0) != 0)
        s->InAuth = false;
    if (!s->RepliesSeen) {
        s->RepliesSeen = true;
        s->Greeted = text.rfind("220", 0) == 0;
    }
    // "ddd-" goes on, any other line ends the reply.
    const bool more = text.size() > 3 && text[3] == '-';
    if (++s->ReplyLines <= LoggedReplyLines || !more)
        s->Log("< " + text);
    else if (s->ReplyLines == LoggedReplyLines + 1)
        s->Log("< ...");
    if (!more)
        s->ReplyLines = 0;
    if (!s->LastRcpt.empty() && !text.empty() && (text[0] == '4' || text[0] == '5')) {
        s->Log("Recipient " + s->LastRcpt + " refused: " + text);
        s->LastRcpt.clear();
    }
    return 0;
}

void Run(SmtpEmail::Session& s)
{
    CURL* curl = curl_easy_init();
    CURLcode rc = CURLE_FAILED_INIT;
    if (curl) {
        curl_slist* rcpts = nullptr;
        for (const std::string& r : s.Recipients)
            rcpts = curl_slist_append(rcpts, r.c_str());
        curl_easy_setopt(curl, CURLOPT_URL, s.Url.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, s.From.c_str());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpts);
        // One refused recipient must not cost the others their mail.
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT_ALLLOWFAILS, 1L);
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadData);
        curl_easy_setopt(curl, CURLOPT_READDATA, &s);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, ConnectTimeoutS);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, SessionTimeoutS);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &s);
        curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, Debug);
        curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &s);
        rc = s.Recipients.empty() ? CURLE_SEND_ERROR : curl_easy_perform(curl);
        curl_slist_free_all(rcpts);
        curl_easy_cleanup(curl);
    }
    const int openError = s.Greeted ? 0 : static_cast<int>(rc == CURLE_OK ? CURLE_WEIRD_SERVER_REPLY : rc);
    const int mailError = static_cast<int>(rc);
    if (s.Recipients.empty())
        s.Log("No recipient to send to");
    else if (rc != CURLE_OK)
        s.Log(std::string("Email error: ") + curl_easy_strerror(rc));
    // Run by Post only while the session is alive.
    const SmtpEmail::Session* self = &s;
    s.Post([openError, mailError, self](CallOutEngine& e) {
        e.WriteLog("RequestDone Rq=" + std::to_string(OpenRequest) + " Error=" + std::to_string(openError));
        e.WriteLog("RequestDone Rq=" + std::to_string(MailRequest) + " Error=" + std::to_string(mailError));
        if (!self->Superseded)
            e.SmtpSessionClosed();
    });
    s.Done = true;
}

} // namespace

SmtpEmail::SmtpEmail(const Clock& clock, int port) : clock_(clock), port_(port)
{
    GlobalInit();
}

SmtpEmail::~SmtpEmail()
{
    for (auto& s : sessions_)
        s->Abort = true;
    for (auto& s : sessions_)
        if (s->Worker.joinable())
            s->Worker.join();
}

void SmtpEmail::EngineGone()
{
    for (auto& s : sessions_)
        s->Engine = nullptr;
}

void SmtpEmail::SendEmail(CallOutEngine& engine, bool helpDeskOnly)
{
    addresses_ = EmailDestinations(engine.Settings(), engine.ActiveCallOutRecord, helpDeskOnly, false);
    emailBody_ = EmailBodyHead(engine.ActiveCallOutRecord, engine.NextScheduleStart);
    CallOutPlayer& player = engine.Player();
    // A record that fails to read ends the walk early: those it did not reach
    // must not count as sent.
    std::vector<std::pair<std::string, int32_t>> carried;
    for (bool found = player.GetFirstReport(1); found; found = player.GetNextReport(1)) {
        const std::pair<std::string, int32_t> record(engine.Shared().PlayDay, engine.Shared().PlayRecNo);
        // A mail without the alarm must not count as its call-out.
        if (player.TextReadFailed() && engine.LeaveOutUnreadText(record))
            continue;
        emailBody_.insert(emailBody_.end(), player.ReportText.begin(), player.ReportText.end());
        carried.push_back(record);
    }
    engine.EmailCarries(carried);
    Start(engine);
}

void SmtpEmail::SendCompressedEmail(CallOutEngine& engine)
{
    addresses_ = EmailDestinations(engine.Settings(), engine.ActiveCallOutRecord, false, true);
    emailBody_ = CompressEmailBody(emailBody_, engine.Settings().SMSShortFlag);
    Start(engine);
}

void SmtpEmail::Start(CallOutEngine& engine)
{
    // Sessions that have ended are let go; one still running goes on alone.
    std::erase_if(sessions_, [](const std::shared_ptr<Session>& s) {
        if (!s->Done)
            return false;
        s->Worker.join();
        return true;
    });
    for (auto& running : sessions_)
        running->Superseded = true;
    const ViewerSettings& c = engine.Settings();
    auto s = std::make_shared<Session>();
    s->Engine = &engine;
    // The greeting name is the server's own name, as the URL's path says;
    // a login written before it ("user:password@host") is not part of it.
    const std::size_t at = c.EmailServer.rfind('@');
    const std::string host = at == std::string::npos ? c.EmailServer : c.EmailServer.substr(at + 1);
    s->Url = "smtp://" + c.EmailServer + ":" + std::to_string(port_) + "/" + host;
    s->From = EnvelopeAddress(TrimStr(c.OwnEmailAddress));
    for (const MailRecipient& r : BuildRcptList(addresses_)) {
        // An empty piece keeps its place in the list but is not sent.
        if (!r.Address.empty())
            s->Recipients.push_back(r.Address);
    }
    const QDateTime now = clock_.Now();
    const QLocale locale;
    MailMessage m;
    m.From = c.OwnEmailAddress;
    m.To = addresses_.MailTo;
    m.Cc = addresses_.MailCc;
    // In the mail's own character set, as the site name is.
    const auto shortText = [](const QString& text) { return text.toLatin1().toStdString(); };
    m.Subject = EmailSubject(c.ExchangeName, shortText(locale.toString(now.time(), QLocale::ShortFormat)),
                             shortText(locale.toString(now.date(), QLocale::ShortFormat)));
    m.Date = now.toString(Qt::RFC2822Date).toStdString();
    m.Body = emailBody_;
    s->Data = MailData(m);
    std::weak_ptr<Session> weak = s;
    QObject* context = &context_;
    s->Post = [weak, context](std::function<void(CallOutEngine&)> event) {
        QMetaObject::invokeMethod(
            context,
            [weak, event = std::move(event)] {
                if (auto session = weak.lock(); session && session->Engine)
                    event(*session->Engine);
            },
            Qt::QueuedConnection);
    };
    Session* raw = s.get();
    s->Worker = std::thread([raw] { Run(*raw); });
    sessions_.push_back(std::move(s));
}

} // namespace kestova
