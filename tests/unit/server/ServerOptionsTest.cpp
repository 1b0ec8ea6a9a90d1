// The server's command line: one matrix or several, where to listen, and what is refused.
#include <gtest/gtest.h>

#include "server/ServerOptions.h"

namespace tessaroute::server {
namespace {

std::variant<std::string, ServerOptions> parse(std::vector<std::string> args) {
    return parseServerOptions(args);
}

TEST(ServerOptions, OneMatrixOrSeveral) {
    const auto one = parse({"--tcp", "192.168.1.50"});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(one));
    const ServerOptions& o = std::get<ServerOptions>(one);
    ASSERT_EQ(o.matrices.size(), 1u);
    EXPECT_EQ(o.matrices[0].id, "1");
    EXPECT_EQ(o.matrices[0].linkText, "tcp:192.168.1.50");
    EXPECT_EQ(o.listenHost, "127.0.0.1");
    EXPECT_EQ(o.listenPort, 8088);
    EXPECT_EQ(o.refreshSeconds, 30);

    const auto two = parse({"--matrix", "hall=serial:COM3", "--matrix=stage=tcp:10.0.0.2", "--listen",
                            "0.0.0.0:9000", "--refresh", "0", "--allow-host", "Rack.Local"});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(two));
    const ServerOptions& t = std::get<ServerOptions>(two);
    ASSERT_EQ(t.matrices.size(), 2u);
    EXPECT_EQ(t.matrices[0].link.portNumber, 3);
    EXPECT_EQ(t.matrices[1].link.address, "10.0.0.2");
    EXPECT_EQ(t.listenPort, 9000);
    EXPECT_EQ(t.refreshSeconds, 0);
    EXPECT_EQ(t.allowHosts, std::vector<std::string>{"rack.local"});
}

TEST(ServerOptions, RefusesWhatItCannotUse) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--tcp", "300.1.1.1"},
        {"--serial", "COM20"},
        {"--serial", "ttyUSB0"},
        {"--tcp", "10.0.0.1", "--serial", "COM3"},
        {"--tcp", "10.0.0.1", "--matrix", "a=tcp:10.0.0.2"},
        {"--matrix", "a=tcp:10.0.0.2", "--matrix", "a=serial:COM1"},
        {"--matrix", "a b=tcp:10.0.0.2"},
        {"--matrix", "../x=tcp:10.0.0.2"},
        {"--matrix", "a=udp:10.0.0.2"},
        {"--tcp", "10.0.0.1", "--listen", "localhost:80"},
        {"--tcp", "10.0.0.1", "--listen", "127.0.0.1:70000"},
        {"--tcp", "10.0.0.1", "--refresh", "-1"},
        {"--tcp", "10.0.0.1", "--allow-host", "a/b"},
        {"--tcp", "10.0.0.1", "--bogus"},
        {"--tcp"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        SCOPED_TRACE(joined);
        EXPECT_TRUE(std::holds_alternative<std::string>(parse(args)));
    }
}

}  // namespace
}  // namespace tessaroute::server
