// One matrix's session on fakes and a virtual clock: the link opened as the operator opens it,
// operations on their page one at a time, results from the pages' outcomes.
#include <gtest/gtest.h>

#include <deque>

#include "link/Protocol.h"
#include "server/MatrixSession.h"
#include "support/Fakes.h"
#include "support/VirtualMatrix.h"
#include "support/WindowlessRig.h"

namespace tessaroute::testing {
namespace {

using server::MatrixEvent;
using server::MatrixSession;
using server::Operation;
using server::OperationResult;
using Code = OperationResult::Code;

// Owns a session on a serial link to COM3 and has already run it for 6 s of virtual time when the
// constructor returns, so a test starts with the link open and the routes read. The matrices must
// sit on the ports before start(), or the first frames would go unanswered.
struct SessionRig : WindowlessRig {
    SessionRig() {
        cli::LinkChoice link;
        link.kind = cli::LinkChoice::Kind::Serial;
        link.portNumber = 3;
        session = std::make_unique<MatrixSession>(adapters(), link, MatrixNames{}, nullptr, 0);
        // Each page has its own port; one simulated matrix behind each.
        for (FakeSerialPort* port : serialPorts.made)
            matrices.push_back(std::make_unique<VirtualMatrix>(clock, *port));
        session->setEventSink([this](const MatrixEvent& e) { events.push_back(e); });
        session->start();
        run(6000);
    }
    // Work queued by the session runs only in drain(), and timers only as the clock moves, so the
    // two alternate in steps of 10 ms. The last drain handles what the final step queued. Time is
    // rounded up to whole steps: run(15) advances 20 ms.
    void run(int ms) {
        for (int t = 0; t < ms; t += 10) {
            drain();
            clock.advance(10);
        }
        drain();
    }
    // Submits `op`; its result lands in `results` with the time it came.
    bool submit(Operation op, std::string tag = {}) {
        // The returned bool only says whether the operation was queued. How it ended comes later
        // through the callback, so a test needs both.
        return session->submit(op, [this, tag](const OperationResult& r) {
            results.push_back({tag, r.code, clock.now()});
        });
    }
    // Counts over all ports since the session was built, opening included, so tests compare it
    // with an earlier count. A frame counts if it is 13 bytes long with the group at index 2 and
    // the command at index 3.
    int written(std::uint8_t group, std::uint8_t command) const {
        int n = 0;
        for (FakeSerialPort* port : serialPorts.made)
            for (const Bytes& w : port->written) n += w.size() == 13 && w[2] == group && w[3] == command;
        return n;
    }
    void allMatrices(const std::function<void(sim::MatrixDevice&)>& f) {
        for (auto& m : matrices) f(m->device);
    }

    struct Result {
        std::string tag;
        Code code;
        std::int64_t at;
    };
    std::unique_ptr<MatrixSession> session;
    // After the session: they go first, before the ports they sit behind.
    std::vector<std::unique_ptr<VirtualMatrix>> matrices;
    std::vector<MatrixEvent> events;
    std::vector<Result> results;
};

TEST(MatrixSession, OpensTheLinkAndReadsTheRoutesWithoutBeingAsked) {
    SessionRig rig;
    EXPECT_TRUE(rig.session->connected());
    for (int k = 1; k <= 8; ++k) EXPECT_EQ(rig.session->route(k), k);
    EXPECT_EQ(rig.session->device(), "HDMI MATRIX 8X8");
    ASSERT_FALSE(rig.events.empty());
    EXPECT_EQ(rig.events.front().type, MatrixEvent::Type::Link);
}

TEST(MatrixSession, ASilentMatrixEndsInTheTimeOutAfterOneResend) {
    SessionRig rig;
    // Set on every simulated matrix, because each page talks through its own port and the fault
    // must meet whichever one sends the route.
    rig.allMatrices([](sim::MatrixDevice& d) { d.faults(*sim::FaultKey::parse("02:03")).silent = true; });
    const int before = rig.written(protocol::kRouteGroup, protocol::kRouteSet);
    const std::int64_t asked = rig.clock.now();
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Route, .output = 2, .input = 3}));
    rig.run(MatrixSession::kOperationLimitMs);
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_EQ(rig.results[0].code, Code::TimedOut);
    // The first frame and its one resend.
    EXPECT_EQ(rig.written(protocol::kRouteGroup, protocol::kRouteSet) - before, 2);
    // The page's own waits ended it, long before the server's limit.
    EXPECT_LT(rig.results[0].at - asked, MatrixSession::kOperationLimitMs / 2);
    // The opening had read input 2 for this output. After the unanswered set the session no longer
    // vouches for it and gives 0.
    EXPECT_EQ(rig.session->route(2), 0);
}

TEST(MatrixSession, RunsTheShownPagesOperationsFirstAndBoundsTheQueue) {
    SessionRig rig;
    // The routes were read last: the "Matrix" page is shown.
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Status}, "status"));
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Route, .output = 1, .input = 4}, "route A"));
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Route, .output = 2, .input = 5}, "route B"));
    // Three operations are queued already, so counting from 3 fills the queue to exactly
    // kQueueLimit. Nothing has been drained in between, so none has left it, and the next submit
    // must be refused.
    for (std::size_t n = 3; n < MatrixSession::kQueueLimit; ++n)
        ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Refresh}, "refresh"));
    EXPECT_FALSE(rig.submit({.kind = Operation::Kind::Refresh}, "over"));
    rig.run(60000);
    // The refused operation gets no result, so "over" does not appear here.
    ASSERT_EQ(rig.results.size(), MatrixSession::kQueueLimit);
    EXPECT_EQ(rig.results[0].tag, "route A");
    EXPECT_EQ(rig.results[1].tag, "route B");
    // Submitted first but finished last: it needs another page, and the operations of the shown
    // page go before it.
    EXPECT_EQ(rig.results.back().tag, "status");
    for (const auto& r : rig.results) EXPECT_EQ(r.code, Code::Done) << r.tag;
    EXPECT_EQ(rig.session->route(1), 4);
    EXPECT_EQ(rig.session->route(2), 5);
}

TEST(MatrixSession, AnOperationWithoutTheLinkIsRefusedAtOnce) {
    SessionRig rig;
    // The ports vanish before the failure is reported, so the session's attempts to reopen the
    // link find nothing.
    for (FakeSerialPort* port : rig.serialPorts.made) port->presentPorts.clear();
    rig.session->serialFailed();
    rig.run(MatrixSession::kDownSettleMs + 100);
    EXPECT_FALSE(rig.session->connected());
    const int before = rig.written(protocol::kRouteGroup, protocol::kRouteSet);
    // Without a link the operation is still accepted. The refusal arrives as a NoLink result
    // within one 10 ms step, and no frame is written for it.
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Route, .output = 1, .input = 2}));
    rig.run(10);
    ASSERT_EQ(rig.results.size(), 1u);
    EXPECT_EQ(rig.results[0].code, Code::NoLink);
    EXPECT_EQ(rig.written(protocol::kRouteGroup, protocol::kRouteSet), before);
    // Opened again once the port is back, within the longest pause.
    for (FakeSerialPort* port : rig.serialPorts.made) port->presentPorts = {{3, true}};
    rig.run(MatrixSession::kLastRetryMs + 5000);
    EXPECT_TRUE(rig.session->connected());
}

TEST(MatrixSession, ARestoreIsOneOperationNothingElseRunsMeanwhile) {
    SessionRig rig;
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Backup}, "backup"));
    rig.run(30000);
    ASSERT_EQ(rig.results.size(), 1u);
    ASSERT_EQ(rig.results[0].code, Code::Done);
    ASSERT_TRUE(rig.session->backupRun().read().has_value());
    // A copy of the backup just read, changed in two places only, so the restore has exactly one
    // route and one EDID to write.
    auto file = std::make_shared<backup::MatrixBackup>(*rig.session->backupRun().read());
    // The array counts from 0, so this is output 2, which route(2) reports at the end.
    file->routes[1] = 3;
    file->edids[0] = backup::InputEdid::builtIn(15);

    const int before = rig.written(protocol::kRouteGroup, protocol::kRouteSet);
    int routeSetsAtRestoreEnd = -1;
    ASSERT_TRUE(rig.session->submit(
        {.kind = Operation::Kind::Restore, .backup = file}, [&](const OperationResult& r) {
            rig.results.push_back({"restore", r.code, rig.clock.now()});
            // Counted inside the callback, at the moment the restore ends. A count taken after the
            // run would include the set of "route C" as well.
            routeSetsAtRestoreEnd = rig.written(protocol::kRouteGroup, protocol::kRouteSet);
        }));
    rig.run(10);
    // Asked for while the restore runs, on the page it is about to use.
    ASSERT_TRUE(rig.submit({.kind = Operation::Kind::Route, .output = 3, .input = 6}, "route C"));
    rig.run(60000);
    // The backup, the restore and "route C", in that order.
    ASSERT_EQ(rig.results.size(), 3u);
    EXPECT_EQ(rig.results[1].tag, "restore");
    EXPECT_EQ(rig.results[1].code, Code::Done);
    EXPECT_EQ(rig.results[2].tag, "route C");
    EXPECT_EQ(routeSetsAtRestoreEnd - before, 1) << "output B only, the restore's";
    EXPECT_EQ(rig.session->backupRun().applied().size(), 2u);
    EXPECT_TRUE(rig.session->backupRun().remaining().empty());
    EXPECT_EQ(rig.session->route(2), 3);
    EXPECT_EQ(rig.session->route(3), 6);
}

}  // namespace
}  // namespace tessaroute::testing
