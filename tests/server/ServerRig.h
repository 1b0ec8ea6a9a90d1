/*
 * Runs the server as a child process and talks to it from outside, over HTTP and the WebSocket of
 * its events. A test starts ServerProcess, takes the port it printed and passes that port to
 * http(), put(), EventClient and the two polling helpers. Waiting is done in waitFor(), and the
 * sockets' signals are handled meanwhile in the test's own thread. An EventClient keeps only what
 * it receives after it has joined, so a test waits for ready() before the step whose event it
 * wants.
 */
#pragma once

// tessaroute-server as a child process, with plain HTTP and WebSocket clients of the tests' own.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <csignal>
#include <memory>
#include <optional>

#include "cli/CliProcessRig.h"

namespace tessaroute::testing {

class ServerProcess {
  public:
    explicit ServerProcess(QStringList args, const QString& settingsHome = emptySettingsHome()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The child looks for settings in the given directory instead of the user's own, so the
        // machine's settings do not change a test.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), settingsHome);
        process_.setProcessEnvironment(env);
        // Port 0 lets the system pick a free port, so servers of several tests do not collide; the
        // real number is in the line read below.
        if (!args.contains(QStringLiteral("--listen")))
            args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
        process_.start(QStringLiteral(TESSAROUTE_SERVER_PATH), args);
        if (!process_.waitForStarted(5000)) return;
        // Also ends when the process does, so a server that refuses its arguments does not cost
        // the full 5 s.
        waitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; }, 5000);
        const QByteArray line = process_.readLine().trimmed();
        if (line.startsWith("listening on "))
            port_ = static_cast<quint16>(line.mid(line.lastIndexOf(':') + 1).toUInt());
    }
    ~ServerProcess() {
        if (process_.state() == QProcess::Running) {
            ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
            process_.waitForFinished(5000);
        }
    }
    quint16 port() const { return port_; }
    bool started() const { return port_ != 0; }
    // The exit code once it has ended by itself (-1 while it runs).
    int exitCode(int waitMs = 5000) {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(waitMs)) return -1;
        return process_.exitCode();
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

  private:
    QProcess process_;
    quint16 port_ = 0;
};

struct Reply {
    int status = 0;
    QByteArray head;
    QByteArray body;
    QJsonDocument json() const { return QJsonDocument::fromJson(body); }
};

// One request on its own connection, the answer read until the server closes it. `extra` holds
// whole header lines; a Host of the server's own is sent unless `extra` gives one.
inline Reply http(quint16 port, const QByteArray& method, const QByteArray& path, const QByteArray& body = {},
                  QList<QByteArray> extra = {}, int waitMs = 30000) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(3000)) return {};
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n";
    bool host = false;
    for (const QByteArray& line : extra) host = host || line.toLower().startsWith("host:");
    if (!host) request += "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
    // An empty body gets no Content-Length, which lets a test send its own framing headers through
    // `extra`.
    if (!body.isEmpty() && method != "GET") {
        bool type = false;
        for (const QByteArray& line : extra) type = type || line.toLower().startsWith("content-type:");
        if (!type) request += "Content-Type: application/json\r\n";
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    for (const QByteArray& line : extra) request += line + "\r\n";
    request += "\r\n" + body;
    socket.write(request);
    QByteArray got;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { got += socket.readAll(); });
    // The request does not ask for the connection to be closed, so this relies on the server
    // closing it after the answer. If it stays open, the wait runs out and whatever came is
    // parsed.
    waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, waitMs);
    got += socket.readAll();
    Reply reply;
    const qsizetype end = got.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    reply.head = got.left(end);
    reply.body = got.mid(end + 4);
    // In "HTTP/1.1 200 OK" the code is the 3 characters from index 9. An answer without a complete
    // head has returned above with status 0.
    reply.status = reply.head.mid(9, 3).toInt();
    return reply;
}

inline Reply put(quint16 port, const QByteArray& path, const QByteArray& body, QList<QByteArray> extra = {}) {
    return http(port, "PUT", path, body, std::move(extra));
}

// A WebSocket client of the events, keeping every message.
class EventClient {
  public:
    EventClient(quint16 port, const QByteArray& origin = {}) {
        // Both handlers are connected before open(), so no early message or close is lost.
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& m) {
            messages.push_back(QJsonDocument::fromJson(m.toUtf8()).object());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] { closed = true; });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/api/v1/events").arg(port)));
        if (!origin.isEmpty()) request.setRawHeader("Origin", origin);
        socket_.open(request);
    }
    bool ready(int ms = 5000) {
        return waitFor([&] { return has([](const QJsonObject& o) { return o.value("type") == "ready"; }); },
                       ms);
    }
    bool has(const std::function<bool(const QJsonObject&)>& match) const {
        for (const QJsonObject& m : messages)
            if (match(m)) return true;
        return false;
    }
    // Looks through all messages since the client joined, so an equal earlier event also counts;
    // wait for a route that has not been reported before.
    bool waitForRoute(const QString& matrix, const QString& output, int input, int ms = 10000) {
        return waitFor(
            [&] {
                return has([&](const QJsonObject& o) {
                    return o.value("type") == "route" && o.value("matrix") == matrix &&
                           o.value("output") == output && o.value("input").toInt() == input;
                });
            },
            ms);
    }
    void send(const QString& text) { socket_.sendTextMessage(text); }
    QWebSocket& socket() { return socket_; }

    std::vector<QJsonObject> messages;
    bool closed = false;

  private:
    QWebSocket socket_;
};

// The matrix has been reached and its routes read: `input` of output `letter` known.
inline bool routeIs(quint16 port, const QByteArray& matrix, const QString& letter, int input,
                    int ms = 15000) {
    // Every poll is a request of its own. An input that is null reads as 0 and so never matches 1
    // to 8.
    return waitFor(
        [&] {
            const Reply r = http(port, "GET", "/api/v1/matrices/" + matrix + "/routes");
            for (const QJsonValue& v : r.json().array())
                if (v.toObject().value("output") == letter && v.toObject().value("input").toInt() == input)
                    return true;
            return false;
        },
        ms);
}

inline bool connectedIs(quint16 port, const QString& id, bool connected, int ms = 15000) {
    // An id missing from the list counts as not yet, whichever state is asked for.
    return waitFor(
        [&] {
            const Reply r = http(port, "GET", "/api/v1/matrices");
            for (const QJsonValue& v : r.json().array())
                if (v.toObject().value("id") == id)
                    return v.toObject().value("connected").toBool() == connected;
            return false;
        },
        ms);
}

}  // namespace tessaroute::testing
