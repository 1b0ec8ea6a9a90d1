// The server end to end: its routes against a scripted peer on a pseudo-terminal and against the
// simulator over TCP and a pseudo-terminal; events; two matrices; a link lost and back.
#include <QSocketNotifier>

#include "link/CommandFrame.h"
#include "link/Protocol.h"
#include "server/ServerRig.h"

namespace tessaroute::testing {
namespace {

using namespace protocol;

// A matrix of the tests' own on a pseudo-terminal: a few rules, each frame it receives kept.
class ScriptedPeer {
  public:
    // Without a valid pseudo-terminal no notifier is made and the peer hears nothing, so a test
    // asserts valid() before it starts the server. The notifier fires only while the test's event
    // loop runs, as it does during the waits of http() and routeIs().
    ScriptedPeer() {
        if (!pty_.valid()) return;
        notifier_ = std::make_unique<QSocketNotifier>(pty_.masterFd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onReadable(); });
    }
    ~ScriptedPeer() { notifier_.reset(); }
    bool valid() const { return pty_.valid(); }
    QString path() const { return pty_.slavePath(); }
    // Frames of `group` and `command` received so far.
    int count(std::uint8_t group, std::uint8_t command) const {
        int n = 0;
        for (const auto& f : received) n += f[2] == group && f[3] == command;
        return n;
    }
    // Frames are still recorded in received while this is set; they only go unanswered, and routes
    // stays as it was.
    bool silent = false;
    bool refuseSwitches = false;  // beep and IR sets answered "not done"
    // The input of each output, with output A at index 0. At the start each output has the input
    // of its own number, so B reads as 2 and D as 4.
    std::array<std::uint8_t, 8> routes{1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<CommandFrame::Array> received;

  private:
    void onReadable() {
        std::uint8_t buffer[256];
        ssize_t n = 0;
        // Drains the descriptor until read returns 0 or an error, so the master side must not
        // block, or the loop would hang once it is empty.
        while ((n = ::read(pty_.masterFd(), buffer, sizeof buffer)) > 0)
            pending_.insert(pending_.end(), buffer, buffer + n);
        // One read may bring part of a frame or several at once. Whole frames are cut off by
        // length alone and the rest waits in pending_ for the next call. No header or checksum is
        // looked at, so the sender must put nothing but whole frames on the line.
        while (pending_.size() >= CommandFrame::kSize) {
            CommandFrame::Array frame{};
            std::copy_n(pending_.begin(), CommandFrame::kSize, frame.begin());
            pending_.erase(pending_.begin(), pending_.begin() + CommandFrame::kSize);
            received.push_back(frame);
            if (!silent) answer(frame);
        }
    }
    // The payload starts at byte 2 of the frame, so byte4 and byte6 land where answer() reads f[4]
    // and f[6]. Byte 5 is 0 in every reply.
    void reply(std::uint8_t group, std::uint8_t command, std::uint8_t byte4, std::uint8_t byte6) {
        const CommandFrame frame = CommandFrame::build({group, command, byte4, 0x00, byte6});
        [[maybe_unused]] const auto n = ::write(pty_.masterFd(), frame.view().data(), frame.view().size());
    }
    void answer(const CommandFrame::Array& f) {
        const std::uint8_t group = f[2], command = f[3], p = f[4];
        if (group == kStatusGroup && command == kDeviceTypeQuery) reply(group, command, 1, 0);
        if (group == kStatusGroup && command == kSizeQuery) reply(group, command, 8, 8);
        if (group == kStatusGroup && command == kVersionQuery) reply(group, command, 1, 2);
        if (group == kStatusGroup && (command == kInputConnectionQuery || command == kOutputConnectionQuery))
            reply(group, command, p, 0x00);  // connected
        if (group == kStatusGroup && (command == kIrSettingQuery || command == kBeepSettingQuery))
            reply(group, command, 0, 0x00);  // on
        if ((group == kBeepGroup || group == kIrGroup) && command == kSwitchSet)
            reply(group, command, p, refuseSwitches ? 0x01 : kDone);
        if (group == kRouteGroup && command == kRouteQuery && p >= 1 && p <= 8)
            reply(group, command, p, routes[p - 1]);
        // In a set the input is byte 4 and the output byte 6, while in the query above byte 4 is
        // the output. Input 3 to output B comes as 3 and 2, stores 3 in routes[1] and is answered
        // with 0 and 2.
        if (group == kRouteGroup && command == kRouteSet && f[6] >= 1 && f[6] <= 8) {
            routes[f[6] - 1] = p;
            reply(group, command, 0, f[6]);
        }
    }

    Pty pty_;
    std::unique_ptr<QSocketNotifier> notifier_;
    Bytes pending_;
};

// The steps share one peer and one server, so their order counts: the traffic checks need a quiet
// link and come before the peer is silenced, and the peer must answer again before it can refuse a
// switch.
TEST(ServerScriptedPeer, RoutesBAndRefusesWhatItCannotSend) {
    ScriptedPeer peer;
    ASSERT_TRUE(peer.valid());
    // A refresh of 0 keeps periodic route reads off; one of them between the size checks below
    // would make received grow and fail the test.
    ServerProcess server(
        {QStringLiteral("--serial"), peer.path(), QStringLiteral("--refresh"), QStringLiteral("0")});
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    ASSERT_TRUE(routeIs(port, "1", QStringLiteral("B"), 2)) << server.errors();
    EventClient watcher(port);
    ASSERT_TRUE(watcher.ready());

    const Reply set = put(port, "/api/v1/matrices/1/routes/B", R"({"input":3})");
    EXPECT_EQ(set.status, 200) << set.body.toStdString();
    EXPECT_EQ(set.json().object().value("output"), "B");
    EXPECT_EQ(set.json().object().value("input").toInt(), 3);
    bool routeSetSent = false;
    for (const auto& f : peer.received)
        routeSetSent = routeSetSent || (f[2] == kRouteGroup && f[3] == kRouteSet && f[4] == 3 && f[6] == 2);
    EXPECT_TRUE(routeSetSent);
    EXPECT_TRUE(watcher.waitForRoute(QStringLiteral("1"), QStringLiteral("B"), 3));
    // The wait of 0 leaves no time for polling: once the event is out, the route read over HTTP
    // must already be the new one.
    EXPECT_TRUE(routeIs(port, "1", QStringLiteral("B"), 3, 0));

    // Reads are answered from what was read: no traffic.
    const std::size_t before = peer.received.size();
    for (const char* path : {"/api/v1/matrices", "/api/v1/matrices/1/routes", "/api/v1/matrices/1/status",
                             "/api/v1/matrices/1/edid", "/api/v1/matrices/1/presets"})
        EXPECT_EQ(http(port, "GET", path).status, 200) << path;
    EXPECT_EQ(peer.received.size(), before);

    // Refused before anything is sent: the answer comes before any frame could have been.
    struct Bad {
        const char* path;
        const char* body;
        int status;
    };
    // An input that is out of range, unknown by name or cut off in mid-JSON is 400, as is a switch
    // value that is no boolean; an output or matrix that does not exist is 404.
    for (const Bad& bad : {Bad{"/api/v1/matrices/1/routes/B", R"({"input":9})", 400},
                           Bad{"/api/v1/matrices/1/routes/B", R"({"input":"Nowhere"})", 400},
                           Bad{"/api/v1/matrices/1/routes/B", R"({"input":)", 400},
                           Bad{"/api/v1/matrices/1/routes/Z", R"({"input":3})", 404},
                           Bad{"/api/v1/matrices/7/routes/B", R"({"input":3})", 404},
                           Bad{"/api/v1/matrices/1/beep", R"({"on":"yes"})", 400}}) {
        SCOPED_TRACE(std::string(bad.path) + " " + bad.body);
        EXPECT_EQ(put(port, bad.path, bad.body).status, bad.status);
    }
    EXPECT_EQ(peer.received.size(), before);

    // A silent matrix: the program's resend, then its time-out.
    peer.silent = true;
    // The set for B is already in the count, so the difference is taken: 2 is the first frame and
    // its one resend.
    const int sets = peer.count(kRouteGroup, kRouteSet);
    const Reply timedOut = put(port, "/api/v1/matrices/1/routes/C", R"({"input":5})");
    EXPECT_EQ(timedOut.status, 504) << timedOut.body.toStdString();
    EXPECT_EQ(peer.count(kRouteGroup, kRouteSet) - sets, 2);
    // Index 2 is output C. After a time-out nobody can tell whether the matrix switched, so the
    // input is null, neither the earlier one nor the 5 asked for.
    EXPECT_EQ(http(port, "GET", "/api/v1/matrices/1/routes").json().array().at(2).toObject().value("input"),
              QJsonValue(QJsonValue::Null));

    peer.silent = false;
    // Refused by the matrix (on the "General" page, so that the silent part above has the
    // "Matrix" page already shown).
    peer.refuseSwitches = true;
    const Reply refused = put(port, "/api/v1/matrices/1/beep", R"({"on":false})");
    EXPECT_EQ(refused.status, 409) << refused.body.toStdString();
    EXPECT_EQ(refused.json().object().value("error"), "refused");
    peer.refuseSwitches = false;
}

// The event must come from a periodic read: no request asks for a switch and the peer reports
// nothing by itself. It only changes its table, which the next route query returns.
TEST(ServerScriptedPeer, RoutesChangedAtTheMatrixArriveWithTheNextRead) {
    ScriptedPeer peer;
    ASSERT_TRUE(peer.valid());
    ServerProcess server(
        {QStringLiteral("--serial"), peer.path(), QStringLiteral("--refresh"), QStringLiteral("1")});
    ASSERT_TRUE(server.started()) << server.errors();
    ASSERT_TRUE(routeIs(server.port(), "1", QStringLiteral("D"), 4)) << server.errors();
    EventClient watcher(server.port());
    ASSERT_TRUE(watcher.ready());
    // The front panel or the remote switched it.
    peer.routes[3] = 7;
    EXPECT_TRUE(watcher.waitForRoute(QStringLiteral("1"), QStringLiteral("D"), 7, 5000));
}

class ServerOnSim : public ::testing::Test, public OwnMatrix {};

TEST_F(ServerOnSim, EveryEndpointOverTcp) {
    Sim sim = startSim({});
    ASSERT_TRUE(sim.started());
    ServerProcess server({QStringLiteral("--tcp"), address});
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    ASSERT_TRUE(routeIs(port, "1", QStringLiteral("A"), 1)) << server.errors();
    ASSERT_TRUE(connectedIs(port, QStringLiteral("1"), true));

    const QJsonObject matrix = http(port, "GET", "/api/v1/matrices").json().array().at(0).toObject();
    EXPECT_EQ(matrix.value("link"), QStringLiteral("tcp:") + address);
    EXPECT_EQ(matrix.value("device"), "HDMI MATRIX 8X8");
    EXPECT_EQ(matrix.value("version"), "1.2");

    EventClient events(port);
    ASSERT_TRUE(events.ready());
    EXPECT_EQ(put(port, "/api/v1/matrices/1/routes/D", R"({"input":7})").status, 200);
    EXPECT_TRUE(events.waitForRoute(QStringLiteral("1"), QStringLiteral("D"), 7));
    EXPECT_EQ(http(port, "POST", "/api/v1/matrices/1/routes/refresh", "{}").status, 200);

    // A client that goes away while its switch runs does not cancel it.
    {
        QTcpSocket gone;
        gone.connectToHost(QStringLiteral("127.0.0.1"), port);
        ASSERT_TRUE(gone.waitForConnected(3000));
        // The content length must match the body: {"input":2} is 11 bytes. With a larger number
        // the server would still be waiting for the rest when the client goes.
        gone.write("PUT /api/v1/matrices/1/routes/G HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                   "\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"input\":2}");
        // abort() discards what is still in the socket's buffer, so the request has to be written
        // out first.
        ASSERT_TRUE(gone.waitForBytesWritten(3000));
        gone.abort();
    }
    EXPECT_TRUE(events.waitForRoute(QStringLiteral("1"), QStringLiteral("G"), 2));
    EXPECT_EQ(http(port, "GET", "/api/v1/matrices").status, 200);

    const QJsonObject status = http(port, "GET", "/api/v1/matrices/1/status").json().object();
    EXPECT_EQ(status.value("ports").toArray().size(), 16);
    EXPECT_TRUE(status.value("beep").isBool());

    for (const char* what : {"beep", "ir"}) {
        SCOPED_TRACE(what);
        const QByteArray path = QByteArray("/api/v1/matrices/1/") + what;
        const Reply off = put(port, path, R"({"on":false})");
        EXPECT_EQ(off.status, 200) << off.body.toStdString();
        EXPECT_EQ(off.json().object().value(what), false);
        EXPECT_EQ(http(port, "GET", "/api/v1/matrices/1/status").json().object().value(what), false);
        EXPECT_EQ(put(port, path, R"({"on":true})").status, 200);
    }

    // Not read yet: the page has not been shown.
    EXPECT_TRUE(
        http(port, "GET", "/api/v1/matrices/1/edid").json().array().at(0).toObject().value("edid").isNull());
    const Reply set = put(port, "/api/v1/matrices/1/edid/2", R"({"edid":3})");
    EXPECT_EQ(set.status, 200) << set.body.toStdString();
    EXPECT_EQ(set.json().array().size(), 1);
    // The test does not know the name behind number 3, so it takes the label from the answer and
    // compares it with what a later read gives for input 2, at index 1.
    const QString setLabel = set.json().array().at(0).toObject().value("edid").toString();
    EXPECT_NE(setLabel, QString());
    EXPECT_EQ(
        http(port, "GET", "/api/v1/matrices/1/edid").json().array().at(1).toObject().value("edid").toString(),
        setLabel);
    EXPECT_EQ(put(port, "/api/v1/matrices/1/edid/3", R"({"copyFrom":"B"})").status, 200);
    EXPECT_EQ(put(port, "/api/v1/matrices/1/edid/2", R"({"default":true})").status, 200);
    EXPECT_EQ(put(port, "/api/v1/matrices/1/edid/2", R"({"edid":"No such EDID"})").status, 400);
    EXPECT_TRUE(events.has([](const QJsonObject& o) { return o.value("type") == "edid"; }));

    const QJsonArray presets = http(port, "GET", "/api/v1/matrices/1/presets").json().array();
    ASSERT_EQ(presets.size(), 8);
    const QJsonArray first = presets.at(0).toObject().value("inputs").toArray();
    const Reply applied = http(port, "POST", "/api/v1/matrices/1/presets/1/apply", "{}");
    EXPECT_EQ(applied.status, 200) << applied.body.toStdString();
    // The comparison runs output by output and ends at the first one for which the preset holds
    // null.
    for (int k = 0; k < 8 && !first.at(k).isNull(); ++k)
        EXPECT_EQ(applied.json().array().at(k).toObject().value("input"), first.at(k)) << k;
    EXPECT_EQ(http(port, "POST", "/api/v1/matrices/1/presets/9/apply", "{}").status, 404);

    const Reply openapi = http(port, "GET", "/api/v1/openapi.json");
    EXPECT_EQ(openapi.status, 200);
    EXPECT_TRUE(openapi.json().object().contains("openapi"));
    EXPECT_EQ(http(port, "GET", "/").status, 200);
    // http() sends the path as it stands, so the two dots reach the server unresolved.
    EXPECT_EQ(http(port, "GET", "/../etc/passwd").status, 404);
}

TEST_F(ServerOnSim, StandbyIsAConflictAndAnEvent) {
    Sim sim = startSim({QStringLiteral("--fault"), QStringLiteral("standby@02:03")});
    ASSERT_TRUE(sim.started());
    ServerProcess server({QStringLiteral("--serial"), com3});
    ASSERT_TRUE(server.started()) << server.errors();
    ASSERT_TRUE(routeIs(server.port(), "1", QStringLiteral("A"), 1)) << server.errors();
    EventClient events(server.port());
    ASSERT_TRUE(events.ready());
    const Reply standby = put(server.port(), "/api/v1/matrices/1/routes/A", R"({"input":2})");
    EXPECT_EQ(standby.status, 409) << standby.body.toStdString();
    // Status 409 also stands for a switch the matrix refused; the error field tells the two apart,
    // "standby" here and "refused" there.
    EXPECT_EQ(standby.json().object().value("error"), "standby");
    // The reply and the event come on different connections, so the event may still be under way
    // when the reply is in.
    EXPECT_TRUE(waitFor(
        [&] { return events.has([](const QJsonObject& o) { return o.value("type") == "standby"; }); }));
}

TEST_F(ServerOnSim, TwoMatricesAndALinkLostAndBack) {
    // Optional, so that the simulator can be ended and started anew in mid-test while the server
    // keeps running.
    std::optional<Sim> sim;
    sim.emplace(address, com3, QStringList{});
    ASSERT_TRUE(sim->started());
    // Each value is an id, an equals sign and the link. Paths and events then use that id, where
    // the single unnamed matrix of the other tests has the id 1.
    ServerProcess server({QStringLiteral("--matrix"), QStringLiteral("rack=tcp:") + address,
                          QStringLiteral("--matrix"), QStringLiteral("desk=serial:") + com3});
    ASSERT_TRUE(server.started()) << server.errors();
    const quint16 port = server.port();
    ASSERT_TRUE(routeIs(port, "rack", QStringLiteral("A"), 1)) << server.errors();
    ASSERT_TRUE(routeIs(port, "desk", QStringLiteral("A"), 1)) << server.errors();
    EventClient events(port);
    ASSERT_TRUE(events.ready());

    // Both at once, each on its own link.
    EXPECT_EQ(put(port, "/api/v1/matrices/rack/routes/E", R"({"input":2})").status, 200);
    EXPECT_EQ(put(port, "/api/v1/matrices/desk/routes/F", R"({"input":4})").status, 200);
    EXPECT_TRUE(events.waitForRoute(QStringLiteral("rack"), QStringLiteral("E"), 2));
    EXPECT_TRUE(events.waitForRoute(QStringLiteral("desk"), QStringLiteral("F"), 4));

    sim.reset();
    EXPECT_TRUE(connectedIs(port, QStringLiteral("rack"), false));
    EXPECT_TRUE(connectedIs(port, QStringLiteral("desk"), false));
    EXPECT_TRUE(events.has(
        [](const QJsonObject& o) { return o.value("type") == "link" && o.value("connected") == false; }));
    // The link is known to be down by now, so the answer is 503, not the 504 of a matrix that
    // stays silent.
    EXPECT_EQ(put(port, "/api/v1/matrices/rack/routes/E", R"({"input":3})").status, 503);

    // The same address and port as before, so the server can reach it again without a restart; the
    // waits below are longer than the default to leave room for that.
    sim.emplace(address, com3, QStringList{});
    ASSERT_TRUE(sim->started());
    EXPECT_TRUE(connectedIs(port, QStringLiteral("rack"), true, 20000));
    EXPECT_TRUE(connectedIs(port, QStringLiteral("desk"), true, 20000));
    // Read again on link up: the new simulator has its own first routes.
    EXPECT_TRUE(routeIs(port, "rack", QStringLiteral("E"), 5, 20000));
    EXPECT_EQ(put(port, "/api/v1/matrices/desk/routes/F", R"({"input":6})").status, 200);
}

}  // namespace
}  // namespace tessaroute::testing
