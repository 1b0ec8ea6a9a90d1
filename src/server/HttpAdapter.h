#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;
class QWebSocket;

namespace tessaroute::server {

class Door;
class Gate;

// One request that passed the door's checks.
struct HttpRequest {
    QByteArray method;  // "GET", "PUT", ...
    QString path;       // decoded, without the query
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// The server's one piece of Qt HttpServer and Qt WebSockets: a later Qt's change of that still
// young API touches this file only. It checks every request at the door, before the handler sees
// it or a WebSocket upgrade is taken: its size, its Host and Origin, then the token and the
// content type. Each connection carries one request; the answer closes it.
class HttpAdapter : public QObject {
    Q_OBJECT
  public:
    static constexpr int kMaxHeaderBytes = 8 * 1024;
    static constexpr int kMaxBodyBytes = 16 * 1024;
    // A client that sends no whole header in this time is dropped.
    static constexpr int kHeaderWaitMs = 10000;
    // A WebSocket has this long to send the token, when one is needed.
    static constexpr int kWebSocketAuthMs = 5000;
    static constexpr const char* kEventsPath = "/api/v1/events";

    struct Config {
        QHostAddress address;
        quint16 port = 0;
        QByteArray token;  // empty: no token asked
        // Host names (lower case) and addresses a request may name in its Host header.
        QSet<QString> hosts;
    };
    using Respond = std::function<void(const HttpReply&)>;
    using Handler = std::function<void(const HttpRequest&, Respond)>;

    HttpAdapter(Config config, Handler handler, QObject* parent = nullptr);
    ~HttpAdapter() override;

    // False with the reason when the address cannot be listened on.
    bool listen(QString* error);
    quint16 port() const;
    // To every WebSocket client that may hear events.
    void broadcast(const QByteArray& text);
    int webSocketClients() const { return static_cast<int>(clients_.size()); }

  private:
    friend class Door;
    friend class Gate;
    struct Client {
        std::unique_ptr<QWebSocket> socket;
        bool authenticated = false;
    };

    // Host and Origin, from the raw header lines; 0 when they pass, else the status to answer.
    int checkHeaders(const QByteArray& head, bool* upgrade) const;
    bool hostAllowed(const QByteArray& host) const;
    bool tokenMatches(const QByteArray& authorization) const;
    void onRequest(const QByteArray& method, const QString& path, const QByteArray& contentType,
                   const QByteArray& authorization, const QByteArray& body, QTcpSocket* socket);
    void onWebSocket();
    void dropClient(QWebSocket* socket);

    Config config_;
    Handler handler_;
    std::unique_ptr<Door> door_;
    Gate* gate_ = nullptr;
    std::vector<Client> clients_;
};

// The answer written on the socket, which is then closed.
void writeReply(QTcpSocket* socket, const HttpReply& reply);

}  // namespace tessaroute::server
