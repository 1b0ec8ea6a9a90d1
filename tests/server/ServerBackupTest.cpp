// Backup, compare and restore through the server, end to end: the matrix changed behind the
// server's back (the command line over the other link), listed by compare, put back by restore.
#include <QFile>

#include "server/ServerRig.h"

namespace tessaroute::testing {
namespace {

// Runs simulator, server and command line as separate processes around one matrix. A test calls
// serve() first, which starts both ends and fetches the backup, then changes the matrix or the
// document and posts it back. The simulator's log is the evidence of what really reached the
// device.
class ServerBackup : public ::testing::Test, protected OwnMatrix {
  protected:
    // Set before any process is started, since child processes inherit the environment; the
    // command line's COM3 depends on it.
    void SetUp() override { qputenv("TESSAROUTE_PORT_DIR", QFile::encodeName(dir.path())); }
    void TearDown() override {
        // The server goes first, so that it does not see its link break while it is still running.
        server.reset();
        sim.reset();
        qunsetenv("TESSAROUTE_PORT_DIR");
    }

    // The simulator with `simOptions` behind a server on its TCP link that reads the routes only
    // when asked, once output A shows `inputOnA`; and the backup the server serves then.
    void serve(QStringList simOptions, int inputOnA) {
        // Both are stopped before anything new starts, because a test may call this in a loop and
        // the address and the COM3 entry are the same every time.
        server.reset();
        sim.reset();
        // The simulator must be up before the server, which connects to its address. Its log is
        // what received() counts in later.
        sim.emplace(address, com3, simOptions << QStringLiteral("--log") << log);
        ASSERT_TRUE(sim->started()) << sim->errors();
        server = std::make_unique<ServerProcess>(
            QStringList{QStringLiteral("--tcp"), address, QStringLiteral("--refresh"), QStringLiteral("0")});
        ASSERT_TRUE(server->started()) << server->errors();
        port = server->port();
        ASSERT_TRUE(routeIs(port, "1", QStringLiteral("A"), inputOnA)) << server->errors();
        backup = http(port, "GET", "/api/v1/matrices/1/backup");
        ASSERT_EQ(backup.status, 200) << backup.body.toStdString();
    }

    // Changed at the matrix over the serial link while the server holds the TCP one.
    void atTheMatrix(const QStringList& words) {
        const CliRun r = runCli(QStringList{QStringLiteral("--serial"), QStringLiteral("COM3")} + words);
        ASSERT_EQ(r.exitCode, 0) << words.join(' ').toStdString() << ": " << r.err;
    }
    // Counts the logged frames that start with `prefix`, from index `from` on; rfind with position
    // 0 matches only at the start. Callers take the log's length beforehand as `from`, so earlier
    // traffic is left out.
    std::size_t received(std::size_t from, const std::string& prefix) const {
        const auto frames = simReceivedIn(log);
        std::size_t n = 0;
        for (std::size_t i = from; i < frames.size(); ++i) n += frames[i].rfind(prefix, 0) == 0;
        return n;
    }
    static std::vector<std::string> texts(const QJsonArray& differences) {
        std::vector<std::string> out;
        for (const QJsonValue& d : differences)
            out.push_back(d.toObject().value("text").toString().toStdString());
        return out;
    }

    std::optional<Sim> sim;
    std::unique_ptr<ServerProcess> server;
    quint16 port = 0;
    Reply backup;
};

TEST_F(ServerBackup, CompareListsWhatChangedAndRestorePutsItBack) {
    // A failed ASSERT inside serve() returns only from serve() itself; this wrapper ends the test
    // too.
    ASSERT_NO_FATAL_FAILURE(serve({QStringLiteral("--routes"), QStringLiteral("3,1,4,1,5,2,6,8"),
                                   QStringLiteral("--edid"), QStringLiteral("2:set:10")},
                                  3));
    const QJsonObject document = backup.json().object();
    EXPECT_EQ(document.value("format"), "tessaroute-backup");
    // Routes are listed by output from A, so index 1 is output B, which --routes gave input 1.
    EXPECT_EQ(document.value("routes").toArray().at(1).toInt(), 1);
    // Far below the 16 kB a body may hold, EDID bytes included (some 3 kB at most).
    EXPECT_LT(backup.body.size(), 4096);

    const std::size_t before = simReceivedIn(log).size();
    const Reply same = http(port, "POST", "/api/v1/matrices/1/compare", backup.body);
    ASSERT_EQ(same.status, 200) << same.body.toStdString();
    EXPECT_EQ(same.json().object().value("matches"), true);
    EXPECT_TRUE(same.json().object().value("differences").toArray().isEmpty());

    // Two changes of different kinds, a route and a built-in EDID, so that both compare and
    // restore have to deal with each.
    atTheMatrix({"route", "5", "B"});
    atTheMatrix({"edid", "set", "2", "15"});
    const std::vector<std::string> changed{"output B: input 5 here, input 1 in the file",
                                           "IN2: DVI 1920X1200 here, 4K2K,Stereo Audio 2.0 in the file"};
    const Reply differs = http(port, "POST", "/api/v1/matrices/1/compare", backup.body);
    ASSERT_EQ(differs.status, 200) << differs.body.toStdString();
    EXPECT_EQ(differs.json().object().value("matches"), false);
    EXPECT_EQ(texts(differs.json().object().value("differences").toArray()), changed);
    EXPECT_EQ(differs.json().object().value("differences").toArray().at(0).toObject().value("field"),
              "route");
    EXPECT_EQ(received(before, "A5 5B 02 03"), 1u) << "compare changes nothing (one route: the CLI's)";

    const std::size_t mark = simReceivedIn(log).size();
    // Subscribed before the restore is posted, so that the route event it causes cannot be missed.
    EventClient events(port);
    ASSERT_TRUE(events.ready());
    // The served text is put in unchanged, which shows that a backup can be restored just as it
    // was received.
    const QByteArray body = R"({"backup":)" + backup.body + R"(,"withNetwork":false})";
    const Reply restore = http(port, "POST", "/api/v1/matrices/1/restore", body);
    ASSERT_EQ(restore.status, 200) << restore.body.toStdString();
    const QJsonObject answer = restore.json().object();
    EXPECT_EQ(answer.value("matches"), true) << restore.body.toStdString();
    // What was applied reads the same as what compare listed, in the same order.
    EXPECT_EQ(texts(answer.value("applied").toArray()), changed);
    EXPECT_TRUE(answer.value("remaining").toArray().isEmpty());
    QStringList steps;
    for (const QJsonValue& s : answer.value("steps").toArray())
        if (!s.toObject().value("failed").toBool()) steps << s.toObject().value("step").toString();
    EXPECT_TRUE(steps.contains("output B: input 1: done")) << steps.join('|').toStdString();
    // The document holds a route for each output, but only output B differed, so only one route
    // command may go out. The same holds for the EDIDs below.
    EXPECT_EQ(received(mark, "A5 5B 02 03"), 1u) << "one route";
    EXPECT_EQ(received(mark, "A5 5B 03 02"), 1u) << "one built-in EDID";
    EXPECT_TRUE(events.waitForRoute(QStringLiteral("1"), QStringLiteral("B"), 1));
    EXPECT_TRUE(routeIs(port, "1", QStringLiteral("B"), 1));

    const Reply after = http(port, "POST", "/api/v1/matrices/1/compare", backup.body);
    EXPECT_EQ(after.json().object().value("matches"), true) << after.body.toStdString();

    // A name in the file that the program does not hold: reported, not written.
    QJsonObject renamed = document;
    QJsonObject names = renamed.value("names").toObject();
    QJsonArray inputs = names.value("inputs").toArray();
    // Index 2 is the third input, reported as input 3 below. Qt's JSON values are copies, so the
    // changed array has to be put back into its object, and that object into the document.
    inputs[2] = QStringLiteral("Laptop");
    names.insert(QStringLiteral("inputs"), inputs);
    renamed.insert(QStringLiteral("names"), names);
    const Reply named = http(port, "POST", "/api/v1/matrices/1/restore",
                             QJsonDocument(QJsonObject{{"backup", renamed}}).toJson(QJsonDocument::Compact));
    ASSERT_EQ(named.status, 200) << named.body.toStdString();
    // The matrix already agrees with the file, so nothing is applied; the name alone keeps the
    // result from matching.
    EXPECT_EQ(named.json().object().value("matches"), false);
    EXPECT_TRUE(named.json().object().value("applied").toArray().isEmpty());
    EXPECT_EQ(texts(named.json().object().value("notWritten").toArray()),
              std::vector<std::string>{"name of input 3: no name here, \"Laptop\" in the file"});
}

TEST_F(ServerBackup, ABodyTheReaderRefusesIsABadRequestNamingTheFieldWithNothingSent) {
    // With no options, output A shows input 1 and the routes begin 1, 2, the text that is replaced
    // below.
    ASSERT_NO_FATAL_FAILURE(serve({}, 1));
    QByteArray badRoute = backup.body;
    badRoute.replace("\"routes\": [1, 2,", "\"routes\": [1, 9,");
    // Guards the text replacement: if the server laid out its JSON differently, nothing would be
    // replaced and the cases would post a valid backup.
    ASSERT_NE(badRoute, backup.body);
    QByteArray badVersion = backup.body;
    badVersion.replace("\"version\": 1,", "\"version\": 7,");

    struct Case {
        const char* what;
        QByteArray body;
        QString field;
    } cases[] = {
        {"compare", badRoute, "routes[2]"},
        {"compare", badVersion, "version"},
        {"compare", "[1,2]", "JSON object"},
        {"restore", R"({"backup":)" + badRoute + "}", "backup.routes[2]"},
        {"restore", R"({"withNetwork":false})", "backup:"},
        {"restore", R"({"backup":)" + backup.body + R"(,"withNetwork":"yes"})", "withNetwork:"},
    };
    const std::size_t before = simReceivedIn(log).size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const Reply r = http(port, "POST", QByteArray("/api/v1/matrices/1/") + c.what, c.body);
        EXPECT_EQ(r.status, 400) << r.body.toStdString();
        EXPECT_TRUE(r.json().object().value("error").toString().contains(c.field)) << r.body.toStdString();
    }
    EXPECT_EQ(http(port, "PUT", "/api/v1/matrices/1/restore", "{}").status, 405);
    // The whole log is compared, so even a read would count. This works because the server runs
    // with --refresh 0 and does not ask for routes by itself.
    EXPECT_EQ(simReceivedIn(log).size(), before) << "nothing sent";
}

TEST_F(ServerBackup, StandbyAndALostLinkEndARestoreWithTheApisCodes) {
    struct Case {
        const char* simOption;
        const char* key;
        int status;
        // The fault key is the pair of bytes that tells the commands apart: 02:03 is the route set
        // counted above as A5 5B 02 03, and 03:02 the EDID set.
        const char* error;
    } cases[] = {
        {"--fault", "standby@02:03", 409, "standby"},  // at the route set
        {"--fault", "close@03:02", 503, "link"},       // at the EDID set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Faults are start options of the simulator, so each case needs a new simulator and
        // server, and a new backup from them.
        ASSERT_NO_FATAL_FAILURE(serve({QLatin1String(c.simOption), QLatin1String(c.key)}, 1));
        QJsonObject document = backup.json().object();
        QJsonArray routes = document.value("routes").toArray();
        // Output B gets input 3 and input 1 a built-in EDID. Both are changed in both cases, so
        // the restore has a reason to send whichever command the fault waits for.
        routes[1] = 3;
        document.insert(QStringLiteral("routes"), routes);
        QJsonArray edids = document.value("edid").toArray();
        edids[0] = QJsonObject{{"kind", "builtIn"}, {"code", 15}};
        document.insert(QStringLiteral("edid"), edids);
        const Reply r = http(port, "POST", "/api/v1/matrices/1/restore",
                             QJsonDocument(QJsonObject{{"backup", document}}).toJson(QJsonDocument::Compact));
        EXPECT_EQ(r.status, c.status) << r.body.toStdString();
        EXPECT_TRUE(r.json().object().value("error").toString().contains(QLatin1String(c.error)))
            << r.body.toStdString();
    }
}

}  // namespace
}  // namespace tessaroute::testing
