/*
 * Answers HTTP requests and feeds WebSocket clients on one listening port. Gate holds a fresh
 * connection until its header is complete and checkHeaders accepts it, then passes the socket to
 * Door, Qt's HTTP server. Door gives a plain request to onRequest, which checks token, content
 * type and size and calls the handler, whose answer goes out through writeReply; an upgrade ends
 * in onWebSocket instead. listen() must succeed before anything arrives, and it stores the real
 * port that the Host check compares with. The WebSocket handlers share clients_, and broadcast
 * reaches its authenticated entries.
 */
#include "server/HttpAdapter.h"

#include <QAbstractHttpServer>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace tessaroute::server {

namespace {

constexpr const char* kAnsweredProperty = "tessarouteAnswered";
// A client that reads no events leaves them piling up here; past this it is dropped.
constexpr qint64 kMaxWebSocketBacklog = qint64{1024} * 1024;

QByteArray reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 415:
            return "Unsupported Media Type";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

// A message of "not found" becomes the body {"error":"not found"}; the content type stays at
// HttpReply's JSON default.
HttpReply errorReply(int status, const QString& message) {
    return {status,
            QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact)};
}

QByteArray methodName(QHttpServerRequest::Method method) {
    switch (method) {
        case QHttpServerRequest::Method::Get:
            return "GET";
        case QHttpServerRequest::Method::Put:
            return "PUT";
        case QHttpServerRequest::Method::Post:
            return "POST";
        case QHttpServerRequest::Method::Delete:
            return "DELETE";
        case QHttpServerRequest::Method::Head:
            return "HEAD";
        case QHttpServerRequest::Method::Options:
            return "OPTIONS";
        case QHttpServerRequest::Method::Patch:
            return "PATCH";
        default:
            return "OTHER";
    }
}

// One header's value from the raw header block (names in any case), empty when absent; `count`
// tells how often it stands there.
QByteArray headerValue(const QList<QByteArray>& lines, const QByteArray& name, int* count = nullptr) {
    // The loop starts at 1 to pass over the request line. `name` must be lower case, since only
    // the header's side is lowered; trimming also takes off the carriage return left by splitting
    // at line feeds. The first occurrence gives the value, later ones only raise the count.
    QByteArray found;
    int n = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        if (lines[i].left(colon).trimmed().toLower() != name) continue;
        if (n++ == 0) found = lines[i].mid(colon + 1).trimmed();
    }
    if (count) *count = n;
    return found;
}

}  // namespace

void writeReply(QTcpSocket* socket, const HttpReply& reply) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonOf(reply.status) + "\r\n";
    out += "Content-Type: " + reply.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    out += "Content-Security-Policy: default-src 'self'; connect-src 'self'; frame-ancestors 'none'\r\n";
    out += "Connection: close\r\n\r\n";
    socket->write(out + reply.body);
    // disconnectFromHost lets the written bytes go out before closing, where abort() would throw
    // them away.
    socket->disconnectFromHost();
}

// Holds each new connection until its whole header is there and has passed the size, Host and
// Origin checks; only then does Qt's server see it (and take a WebSocket upgrade). A body over the
// limit is refused from its Content-Length, before it is sent.
class Gate : public QTcpServer {
  public:
    explicit Gate(HttpAdapter& adapter) : adapter_(adapter) {}

  protected:
    void incomingConnection(qintptr handle) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(handle)) {
            delete socket;
            return;
        }
        // Past the limit a new connection is closed at once, so that a flood cannot take every
        // descriptor of the process.
        if (open_ >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        // Counted after the limit check and together with the destroyed handler, so a connection
        // turned away above neither raises nor lowers open_. With 1024 open the next one is closed
        // without an answer; room comes back when a counted socket is destroyed.
        ++open_;
        connect(socket, &QObject::destroyed, this, [this] { --open_; });
        // Held here until handed over; from then on Qt's server (or a WebSocket) owns it.
        connect(socket, &QTcpSocket::disconnected, this, [socket] { socket->deleteLater(); });
        auto* limit = new QTimer(socket);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, socket, [socket] { socket->abort(); });
        limit->start(HttpAdapter::kHeaderWaitMs);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, limit] { inspect(socket, limit); });
    }

  private:
    // The gate lets go of a connection's reads and close, but keeps counting it until it is gone:
    // dropping every connection (its `destroyed` too) left it counted for good, and after
    // kMaxConnections requests in all every new one was closed unanswered.
    void letGo(QTcpSocket* socket) {
        disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
        disconnect(socket, &QTcpSocket::disconnected, this, nullptr);
    }

    void refuse(QTcpSocket* socket, int status, const QString& why) {
        letGo(socket);
        // letGo has taken away the handler that deleted the socket on disconnect, so it is put
        // back here with the socket as its own receiver. The header timer keeps running and aborts
        // a refused client that is slow to take its answer.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        writeReply(socket, errorReply(status, why));
    }

    void inspect(QTcpSocket* socket, QTimer* limit) {
        // peek leaves the bytes in the socket, so Qt's server can later read the request from its
        // start. A header with its blank line may take 8192 bytes; the 4 bytes peeked beyond that
        // let a longer one show. Until then an incomplete header waits for the next readyRead.
        const QByteArray seen = socket->peek(HttpAdapter::kMaxHeaderBytes + 4);
        const qsizetype end = seen.indexOf("\r\n\r\n");
        if (end < 0 || end + 4 > HttpAdapter::kMaxHeaderBytes) {
            if (seen.size() > HttpAdapter::kMaxHeaderBytes)
                refuse(socket, 413, QStringLiteral("the request's header is over 8 kB"));
            return;
        }
        const QByteArray head = seen.left(end);
        bool upgrade = false;
        const int status = adapter_.checkHeaders(head, &upgrade);
        if (status == 413) return refuse(socket, status, QStringLiteral("the request's body is over 16 kB"));
        if (status == 411)
            return refuse(socket, status, QStringLiteral("give the body with a Content-Length"));
        if (status == 403) return refuse(socket, status, QStringLiteral("not this server's host or origin"));
        if (status == 404) return refuse(socket, status, QStringLiteral("no WebSocket here"));
        if (status != 0) return refuse(socket, 400, QStringLiteral("a malformed request"));
        // Removed at the hand-over: left alive, it would abort an accepted WebSocket 10 seconds
        // after it connected.
        limit->deleteLater();
        letGo(socket);
        // The order matters: the socket is queued, newConnection lets Qt's server take it and
        // listen to it, and only then is readyRead sent by hand, because the bytes already
        // announced to the gate would not be announced again.
        addPendingConnection(socket);
        emit newConnection();
        emit socket->readyRead();
    }

    static constexpr int kMaxConnections = 1024;
    HttpAdapter& adapter_;
    int open_ = 0;
};

// Passes parsed requests on to the adapter. handleRequest returns true on each path, since the
// reply is written by onRequest or its handler, possibly after this call has returned.
class Door : public QAbstractHttpServer {
  public:
    explicit Door(HttpAdapter& adapter) : adapter_(adapter) {}

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // 6.4 asks here first and takes the upgrade after: the gate has already checked it.
        if (request.value("upgrade").toLower() == "websocket") return true;
        // One request per connection: anything sent after it on the same socket is ignored.
        if (socket->property(kAnsweredProperty).toBool()) return true;
        socket->setProperty(kAnsweredProperty, true);
        adapter_.onRequest(methodName(request.method()), request.url().path(), request.value("content-type"),
                           request.value("authorization"), request.body(), socket);
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
        writeReply(socket, errorReply(404, QStringLiteral("not found")));
    }

  private:
    HttpAdapter& adapter_;
};

HttpAdapter::HttpAdapter(Config config, Handler handler, QObject* parent)
    : QObject(parent),
      config_(std::move(config)),
      handler_(std::move(handler)),
      door_(std::make_unique<Door>(*this)) {
    connect(door_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &HttpAdapter::onWebSocket);
}

HttpAdapter::~HttpAdapter() {
    // Cut off first, because destroying an open WebSocket can emit disconnected, and dropClient
    // would then erase from the vector while it is being cleared.
    for (Client& client : clients_) client.socket->disconnect(this);
    clients_.clear();
}

bool HttpAdapter::listen(QString* error) {
    gate_ = new Gate(*this);
    if (!gate_->listen(config_.address, config_.port)) {
        if (error) *error = gate_->errorString();
        // The gate has no parent yet, so a failed listen must delete it here.
        delete gate_;
        gate_ = nullptr;
        return false;
    }
    // With port 0 the system picks one; the real number must be kept because hostAllowed compares
    // against it.
    config_.port = gate_->serverPort();
    door_->bind(gate_);
    return true;
}

quint16 HttpAdapter::port() const {
    return config_.port;
}

// Takes name or name:port, with port 80 when none is given. Listening on 8080 with "panel" in
// hosts, "Panel:8080" passes, while "panel" means port 80 and fails. A bracketed IPv6 address, an
// empty host or a port that is no number up to 65535 is refused.
bool HttpAdapter::hostAllowed(const QByteArray& given) const {
    const QString host = QString::fromLatin1(given).toLower();
    if (host.isEmpty() || host.startsWith(QLatin1Char('['))) return false;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    QString name = host;
    quint16 port = 80;
    if (colon >= 0) {
        bool ok = false;
        port = host.mid(colon + 1).toUShort(&ok);
        if (!ok) return false;
        name = host.left(colon);
    }
    return port == config_.port && config_.hosts.contains(name);
}

int HttpAdapter::checkHeaders(const QByteArray& head, bool* upgrade) const {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3) return 400;
    int hosts = 0;
    const QByteArray host = headerValue(lines, "host", &hosts);
    if (hosts != 1 || !hostAllowed(host)) return 403;
    const QByteArray origin = headerValue(lines, "origin");
    // Requests without an Origin pass. One that is given must be plain http and name this server
    // too: an origin on host panel without a port is turned into "panel:80" and put through the
    // same host check.
    if (!origin.isEmpty()) {
        const QUrl url(QString::fromLatin1(origin));
        if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) return 403;
        if (!hostAllowed(url.host().toLatin1() + ':' + QByteArray::number(url.port(80)))) return 403;
    }
    // A chunked body states no length up front, so it could not be measured from the header; 411
    // asks for a Content-Length.
    if (!headerValue(lines, "transfer-encoding").isEmpty()) return 411;
    int lengths = 0;
    const QByteArray length = headerValue(lines, "content-length", &lengths);
    if (lengths > 1) return 400;
    if (lengths == 1) {
        bool ok = false;
        const qlonglong bytes = length.toLongLong(&ok);
        if (!ok || bytes < 0) return 400;
        // 16384 bytes still pass, 16385 do not.
        if (bytes > kMaxBodyBytes) return 413;
    }
    *upgrade = headerValue(lines, "upgrade").toLower() == "websocket";
    if (*upgrade && QUrl(QString::fromLatin1(requestLine[1])).path() != QLatin1String(kEventsPath))
        return 404;
    return 0;
}

bool HttpAdapter::tokenMatches(const QByteArray& given) const {
    if (config_.token.isEmpty()) return true;
    const QByteArray expected = "Bearer " + config_.token;
    // Compared in full whatever differs, so that the time taken tells nothing.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    // Missing bytes of a short header count as 0, and a longer one that begins with the expected
    // text is caught by the length bit set before the loop.
    for (qsizetype i = 0; i < expected.size(); ++i)
        difference |= static_cast<unsigned char>(expected[i] ^ (i < given.size() ? given[i] : 0));
    return difference == 0;
}

void HttpAdapter::onRequest(const QByteArray& method, const QString& path, const QByteArray& contentType,
                            const QByteArray& authorization, const QByteArray& body, QTcpSocket* socket) {
    if (path.startsWith(QLatin1String("/api/")) && !tokenMatches(authorization))
        return writeReply(socket,
                          errorReply(401, QStringLiteral("give the token: Authorization: Bearer TOKEN")));
    // Whatever is not GET or HEAD counts as a change, a DELETE without a body included.
    // "application/json; charset=utf-8" is cut at the semicolon before the comparison.
    const bool changes = method != "GET" && method != "HEAD";
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (changes && type != "application/json")
        return writeReply(socket, errorReply(415, QStringLiteral("send the body as application/json")));
    if (body.size() > kMaxBodyBytes)
        return writeReply(socket, errorReply(413, QStringLiteral("the request's body is over 16 kB")));
    // The matrix may answer after the client has gone.
    QPointer<QTcpSocket> guard(socket);
    handler_({method, path, body}, [guard](const HttpReply& reply) {
        if (guard && guard->state() == QAbstractSocket::ConnectedState) writeReply(guard, reply);
    });
}

void HttpAdapter::onWebSocket() {
    while (door_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = door_->nextPendingWebSocketConnection();
        if (!socket) continue;
        QWebSocket* ws = socket.get();
        ws->setMaxAllowedIncomingMessageSize(kMaxBodyBytes);
        ws->setMaxAllowedIncomingFrameSize(kMaxBodyBytes);
        const bool open = config_.token.isEmpty();
        clients_.push_back({std::move(socket), open});
        // Handlers keep the raw pointer and search clients_ by it, as entries move when the vector
        // grows or one is erased.
        connect(ws, &QWebSocket::disconnected, this, [this, ws] { dropClient(ws); });
        connect(ws, &QWebSocket::textMessageReceived, this, [this, ws](const QString& message) {
            for (Client& client : clients_) {
                if (client.socket.get() != ws || client.authenticated) continue;
                // Text that is no JSON object yields an empty token, which fails against the
                // configured one and closes the connection. Once authenticated, a client's further
                // messages are ignored.
                const QJsonObject object = QJsonDocument::fromJson(message.toUtf8()).object();
                if (!tokenMatches("Bearer " + object.value(QStringLiteral("token")).toString().toUtf8())) {
                    ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("wrong token"));
                    return;
                }
                client.authenticated = true;
                ws->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
            }
        });
        if (open) {
            ws->sendTextMessage(QStringLiteral("{\"type\":\"ready\"}"));
        } else {
            // The socket is the timer's context, so a client that leaves within the 5 seconds
            // takes the pending check with it.
            QTimer::singleShot(kWebSocketAuthMs, ws, [this, ws] {
                for (const Client& client : clients_)
                    if (client.socket.get() == ws && !client.authenticated)
                        ws->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no token"));
            });
        }
    }
}

void HttpAdapter::dropClient(QWebSocket* socket) {
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        if (it->socket.get() != socket) continue;
        // deleteLater, since this runs inside the socket's own disconnected signal; release keeps
        // erase from deleting it at once.
        it->socket.release()->deleteLater();
        clients_.erase(it);
        return;
    }
}

void HttpAdapter::broadcast(const QByteArray& text) {
    const QString message = QString::fromUtf8(text);
    // Slow clients are gathered first and aborted after the loop: abort emits disconnected,
    // dropClient erases the entry, and the loop over clients_ would break. A client with more than
    // 1 MiB unsent misses this message and is dropped.
    std::vector<QWebSocket*> slow;
    for (Client& client : clients_) {
        if (!client.authenticated) continue;
        if (client.socket->bytesToWrite() > kMaxWebSocketBacklog) {
            slow.push_back(client.socket.get());
            continue;
        }
        client.socket->sendTextMessage(message);
    }
    for (QWebSocket* socket : slow) socket->abort();
}

}  // namespace tessaroute::server
