// The door's rules: Host and Origin always, the token beyond loopback (and wherever one is given),
// bounded headers and bodies, JSON for changes.
#include <sys/stat.h>

#include "server/ServerRig.h"

namespace tessaroute::testing {
namespace {

// Opening for writing empties the file, so each call in one directory replaces the token of the
// call before. The permissions are set last and explicitly, so the umask has no say in them.
QString tokenFile(const QTemporaryDir& dir, const QByteArray& token, QFile::Permissions permissions) {
    const QString path = dir.filePath(QStringLiteral("token"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(token);
    file.close();
    file.setPermissions(permissions);
    return path;
}

// No matrix answers here: the rules hold before any operation.
const QStringList kNoMatrix{QStringLiteral("--tcp"), QStringLiteral("127.0.0.9")};

TEST(ServerSecurity, RefusesOtherHostsSitesAndLargeRequests) {
    ServerProcess server(kNoMatrix);
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    const QByteArray own = "127.0.0.1:" + QByteArray::number(port);
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray body;
        QList<QByteArray> headers;
        int status;
    };
    const QByteArray big(20000, ' ');
    // Extra headers replace those http() would add: a Host line, even an empty one, and a content
    // type. The chunked case has no body, so it goes out without a Content-Length.
    const Case cases[] = {
        {"own host", "GET", {}, {}, 200},
        {"localhost", "GET", {}, {"Host: localhost:" + QByteArray::number(port)}, 200},
        {"another name (DNS rebinding)",
         "GET",
         {},
         {"Host: attacker.example:" + QByteArray::number(port)},
         403},
        {"own name, another port", "GET", {}, {"Host: 127.0.0.1:1"}, 403},
        {"no host", "GET", {}, {"Host:"}, 403},
        {"cross-site origin", "GET", {}, {"Origin: http://attacker.example"}, 403},
        {"same-site origin", "GET", {}, {"Origin: http://" + own}, 200},
        {"a form's content type", "PUT", R"({"on":true})", {"Content-Type: text/plain"}, 415},
        {"a large header", "GET", {}, {"X-Pad: " + QByteArray(9000, 'x')}, 413},
        {"chunked", "PUT", {}, {"Transfer-Encoding: chunked"}, 411},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = c.method == "GET" ? "/api/v1/matrices" : "/api/v1/matrices/1/beep";
        EXPECT_EQ(http(port, c.method, path, c.body, c.headers).status, c.status);
    }

    // A body over the limit is refused from its length, before it is sent.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(socket.waitForConnected(3000));
    // Only the headers go out. The 413 can thus come from the announced 20000 alone, not from
    // bytes received.
    socket.write("PUT /api/v1/matrices/1/beep HTTP/1.1\r\nHost: " + own +
                 "\r\nContent-Type: application/json\r\nContent-Length: 20000\r\n\r\n");
    // "HTTP/1.1 413" is 12 characters, so more than 12 waiting bytes are enough for the check; a
    // connection closed early ends the wait too.
    ASSERT_TRUE(waitFor(
        [&] { return socket.bytesAvailable() > 12 || socket.state() != QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(socket.readAll().startsWith("HTTP/1.1 413"));

    // A link that is not open: nothing can be sent.
    EXPECT_EQ(put(port, "/api/v1/matrices/1/beep", R"({"on":true})").status, 503);

    // A page of another site gets a closed socket and no message, not even the ready one.
    EventClient crossSite(port, "http://attacker.example");
    EXPECT_TRUE(waitFor([&] { return crossSite.closed; }));
    EXPECT_TRUE(crossSite.messages.empty());
}

// The connection limit counts the connections open now, not all there were: well over a thousand
// requests, answered and refused, one after another, are all answered.
TEST(ServerSecurity, TheConnectionLimitCountsOnlyOpenConnections) {
    ServerProcess server(kNoMatrix);
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    // Even requests are answered with 200 and odd ones, with a foreign Host, with 403, so both
    // ways out must give their connection back. http() waits for the close, so this client holds
    // just one at a time.
    for (int i = 0; i < 1100; ++i) {
        const bool refused = i % 2 == 1;
        const int status = http(port, "GET", "/api/v1/matrices", {},
                                refused ? QList<QByteArray>{"Host: attacker.example"} : QList<QByteArray>{})
                               .status;
        ASSERT_EQ(status, refused ? 403 : 200) << "request " << i;
    }
}

// Three starts must fail before one succeeds. A refused start ends with exit code 64; a server
// that went on running would give -1 from exitCode().
TEST(ServerSecurity, TokenBeyondLoopback) {
    QTemporaryDir dir;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    {
        SCOPED_TRACE("wildcard without a token");
        ServerProcess server(kNoMatrix +
                             QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
        EXPECT_EQ(server.exitCode(), 64);
    }
    {
        SCOPED_TRACE("a token others may read");
        // The added read bit for others is what the refusal rests on: the token itself is not
        // empty.
        const QString file = tokenFile(dir, "s3cret", ownerOnly | QFile::ReadOther);
        ServerProcess server(kNoMatrix + QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"),
                                                     QStringLiteral("--token-file"), file});
        EXPECT_EQ(server.exitCode(), 64);
        EXPECT_NE(server.errors().find("others may read"), std::string::npos);
    }
    {
        SCOPED_TRACE("an empty token");
        const QString file = tokenFile(dir, "\n", ownerOnly);
        ServerProcess server(kNoMatrix + QStringList{QStringLiteral("--token-file"), file});
        EXPECT_EQ(server.exitCode(), 64);
    }
    // The newline that ends the file is not part of the token; the clients below send the token
    // without one.
    const QString file = tokenFile(dir, "s3cret\n", ownerOnly);
    ServerProcess server(kNoMatrix + QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0"),
                                                 QStringLiteral("--token-file"), file});
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    EXPECT_EQ(http(port, "GET", "/api/v1/matrices").status, 401);
    EXPECT_EQ(http(port, "GET", "/api/v1/matrices", {}, {"Authorization: Bearer wrong"}).status, 401);
    EXPECT_EQ(http(port, "GET", "/api/v1/matrices", {}, {"Authorization: Bearer s3cret"}).status, 200);
    // The panel's files hold no state and need no token.
    EXPECT_EQ(http(port, "GET", "/").status, 200);

    // The WebSocket opens without a token, which is then the first message the client sends. A
    // wrong one gets the socket closed without a word.
    EventClient wrong(port);
    ASSERT_TRUE(waitFor([&] { return wrong.socket().state() == QAbstractSocket::ConnectedState; }));
    wrong.send(QStringLiteral(R"({"token":"wrong"})"));
    EXPECT_TRUE(waitFor([&] { return wrong.closed; }));
    EXPECT_TRUE(wrong.messages.empty());
    // Opened before the client that authenticates and then left alone, so its time runs while the
    // lines below do their work.
    EventClient silent(port);
    EventClient right(port);
    ASSERT_TRUE(waitFor([&] { return right.socket().state() == QAbstractSocket::ConnectedState; }));
    // Until its token is sent a client gets nothing, so ready comes as the answer to it.
    EXPECT_TRUE(right.messages.empty());
    right.send(QStringLiteral(R"({"token":"s3cret"})"));
    EXPECT_TRUE(right.ready());
    // One that never authenticates is closed after its 5 s, having received nothing.
    EXPECT_TRUE(waitFor([&] { return silent.closed; }, 8000));
    EXPECT_TRUE(silent.messages.empty());
}

}  // namespace
}  // namespace tessaroute::testing
