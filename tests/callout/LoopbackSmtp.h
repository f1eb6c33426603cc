/*
 * A loopback SMTP server for the e-mail tests. Each accepted connection gets a Session appended to
 * Sessions and a socket appended to sockets_ at the same index, and Greet and Drop address
 * connections by that index. Incoming bytes are buffered per connection and cut at CR LF. Outside
 * DATA, each line is recorded as a command and answered by its prefix; inside DATA, lines are
 * collected until a lone dot. The public fields steer the answers and can be changed between runs:
 * refused recipients, a refused mail, offered AUTH mechanisms and a held greeting.
 */
#pragma once
// A small SMTP server on loopback for the e-mail tests: answers the client's
// commands, records the dialogue and the mail data, and can refuse chosen
// recipients or the mail itself.

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <set>
#include <string>
#include <vector>

namespace kestova::test {

class LoopbackSmtp {
public:
    // One per accepted connection, in accept order. Closed is set on disconnect, whichever side
    // ends the connection.
    struct Session {
        std::vector<std::string> Commands;  // as received, without CR LF
        std::string RawData;                // between DATA and the end mark, as on the wire
        std::vector<std::string> Lines;     // the data's lines, dots unstuffed
        bool Closed = false;
    };

    // Matched exactly against the text after "RCPT TO:", so each entry needs its angle brackets
    // and the client's spelling.
    std::set<std::string> RefusedRecipients;  // "<a@b>"
    // Written with CR LF appended as the answer to a refused RCPT.
    std::string RefusalReply = "550 no such user";
    // Only the reply at the end of DATA changes to 554; the data is still recorded in the session.
    bool RefuseMail = false;
    // The AUTH mechanisms offered ("PLAIN", "LOGIN"); any credentials pass.
    std::string OfferAuth;
    // Grows by one per connection and is never shrunk, so an index stays valid for the whole test.
    std::vector<Session> Sessions;
    // New sessions wait for Greet() before the server's greeting.
    bool HoldGreeting = false;
    // Written byte for byte, so a test can put a lone CR or other odd bytes into the first reply.
    std::string Greeting = "220 loop ESMTP\r\n";

    LoopbackSmtp()
    {
        // Port 0 lets the system pick a free port, which Port() then reports.
        server_.listen(QHostAddress::LocalHost, 0);
        // Several connections can queue before the slot runs, so all pending ones are served.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection())
                Serve(socket);
        });
    }
    int Port() const { return server_.serverPort(); }
    // Only useful with HoldGreeting set. The index must be below Sessions.size(). Once the socket
    // is deleted, its QPointer is null and nothing is written.
    void Greet(std::size_t index)
    {
        if (sockets_[index])
            sockets_[index]->write(QByteArray::fromStdString(Greeting));
    }
    // The server drops the connection.
    void Drop(std::size_t index)
    {
        // abort() resets at once without flushing. The disconnected slot still marks the session
        // Closed.
        if (sockets_[index])
            sockets_[index]->abort();
    }
    std::size_t ClosedSessions() const
    {
        std::size_t n = 0;
        for (const Session& s : Sessions)
            n += s.Closed ? 1 : 0;
        return n;
    }

private:
    void Serve(QTcpSocket* socket)
    {
        // Read before emplace_back, so the index names the session about to be added.
        const std::size_t index = Sessions.size();
        Sessions.emplace_back();
        // Heap-held so that state persists across readyRead calls and belongs to this connection
        // alone; the lambda copies the pointers.
        auto buffer = std::make_shared<std::string>();
        auto inData = std::make_shared<bool>(false);
        auto authLeft = std::make_shared<int>(0);
        sockets_.emplace_back(socket);
        if (!HoldGreeting)
            socket->write(QByteArray::fromStdString(Greeting));
        // The socket is deleted only after its own signal returns; its QPointer in sockets_ then
        // turns null.
        QObject::connect(socket, &QTcpSocket::disconnected, [this, index, socket] {
            Sessions[index].Closed = true;
            socket->deleteLater();
        });
        QObject::connect(socket, &QTcpSocket::readyRead, [this, index, socket, buffer, inData, authLeft] {
            *buffer += socket->readAll().toStdString();
            Session& s = Sessions[index];
            std::size_t eol;
            while ((eol = buffer->find("\r\n")) != std::string::npos) {
                const std::string line = buffer->substr(0, eol);
                buffer->erase(0, eol + 2);
                if (*inData) {
                    // The end mark is not added to RawData or Lines, and data mode ends before the
                    // reply is written.
                    if (line == ".") {
                        *inData = false;
                        socket->write(RefuseMail ? "554 mail refused\r\n" : "250 queued\r\n");
                        continue;
                    }
                    s.RawData += line + "\r\n";
                    // One leading dot of a stuffed line is removed: "...x" on the wire becomes
                    // "..x", and ".." becomes ".".
                    s.Lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
                    continue;
                }
                s.Commands.push_back(line);
                // rfind with position 0 tests for a prefix only.
                if (line.rfind("EHLO", 0) == 0 || line.rfind("HELO", 0) == 0) {
                    // With OfferAuth "PLAIN" the reply is two lines, "250-loop" then "250 AUTH
                    // PLAIN".
                    socket->write(QByteArray::fromStdString(
                        OfferAuth.empty() ? "250 loop\r\n" : "250-loop\r\n250 AUTH " + OfferAuth + "\r\n"));
                } else if (line == "AUTH LOGIN") {
                    // LOGIN expects two more lines from the client; authLeft counts them down.
                    socket->write("334 VXNlcm5hbWU6\r\n");
                    *authLeft = 2;
                } else if (line == "AUTH PLAIN") {
                    // PLAIN expects one more line after this empty challenge.
                    socket->write("334 \r\n");
                    *authLeft = 1;
                } else if (*authLeft > 0) {
                    // Any line is taken as a credential while authLeft is above zero. LOGIN gets a
                    // second 334 after its first line and 235 after its second; PLAIN gets 235
                    // after its only line.
                    socket->write(--*authLeft > 0 ? "334 UGFzc3dvcmQ6\r\n" : "235 ok\r\n");
                } else if (line.rfind("AUTH ", 0) == 0) {
                    socket->write("235 ok\r\n");
                } else if (line.rfind("RCPT TO:", 0) == 0) {
                    // substr(8) keeps everything after the colon, brackets included, for the match
                    // against RefusedRecipients.
                    socket->write(RefusedRecipients.count(line.substr(8)) ? (RefusalReply + "\r\n").c_str() : "250 ok\r\n");
                } else if (line == "DATA") {
                    *inData = true;
                    socket->write("354 go on\r\n");
                } else if (line == "QUIT") {
                    socket->write("221 bye\r\n");
                    // Unlike abort(), this lets the queued 221 go out before the connection
                    // closes.
                    socket->disconnectFromHost();
                } else {
                    // MAIL FROM, RSET, NOOP and any unknown line all get 250.
                    socket->write("250 ok\r\n");
                }
            }
        });
    }

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> sockets_;
};

} // namespace kestova::test
