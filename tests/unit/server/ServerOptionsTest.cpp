// The server's command line: one matrix or several, where to listen, and what is refused.
#include <gtest/gtest.h>

#include "cli/CliCommandLine.h"
#include "server/ServerOptions.h"

namespace tessaroute::server {
namespace {

// The result holds either the options or, when the arguments are refused, the message as a string.
std::variant<std::string, ServerOptions> parse(std::vector<std::string> args) {
    return parseServerOptions(args);
}

TEST(ServerOptions, OneMatrixOrSeveral) {
    const auto one = parse({"--tcp", "192.168.1.50"});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(one));
    const ServerOptions& o = std::get<ServerOptions>(one);
    // The short form --tcp yields one matrix, which gets the id "1" and the same link text that
    // --matrix would take after its "=". The options not given take the defaults checked below.
    ASSERT_EQ(o.matrices.size(), 1u);
    EXPECT_EQ(o.matrices[0].id, "1");
    EXPECT_EQ(o.matrices[0].linkText, "tcp:192.168.1.50");
    EXPECT_EQ(o.listenHost, "127.0.0.1");
    EXPECT_EQ(o.listenPort, 8088);
    EXPECT_EQ(o.refreshSeconds, 30);

    // Covers both spellings, "--matrix value" and "--matrix=value". In the second only the first
    // "=" ends the option name, and the next one parts the id from the link.
    const auto two = parse({"--matrix", "hall=serial:COM3", "--matrix=stage=tcp:10.0.0.2", "--listen",
                            "0.0.0.0:9000", "--refresh", "0", "--allow-host", "Rack.Local"});
    ASSERT_TRUE(std::holds_alternative<ServerOptions>(two));
    const ServerOptions& t = std::get<ServerOptions>(two);
    ASSERT_EQ(t.matrices.size(), 2u);
    EXPECT_EQ(t.matrices[0].link.portNumber, 3);
    EXPECT_EQ(t.matrices[1].link.address, "10.0.0.2");
    EXPECT_EQ(t.listenPort, 9000);
    // Zero is a valid interval, while -1 is refused in the next test.
    EXPECT_EQ(t.refreshSeconds, 0);
    // Host names are stored in lower case, whatever the case they were given in.
    EXPECT_EQ(t.allowHosts, std::vector<std::string>{"rack.local"});
}

TEST(ServerOptions, RefusesWhatItCannotUse) {
    // Besides no arguments at all, the rows cover links out of range or of unknown kind, short
    // forms mixed with each other or with --matrix, a repeated id, ids with a space or a path in
    // them, listen addresses that are not a dotted address with a port up to 65535, and an option
    // left without its value.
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

// The server and the command line read a link by one rule and say alike why one is refused.
TEST(ServerOptions, ALinkIsReadAndRefusedAsTheCommandLineReadsIt) {
    // The texts show the one difference allowed: after --serial or --tcp the reason names the
    // option, while for a link inside --matrix only the part from the link value on is compared.
    const struct {
        std::vector<std::string> server;
        std::vector<std::string> cli;
        const char* why;
    } refused[] = {
        {{"--serial", "COM20"}, {"--serial", "COM20"}, "--serial COM20: the COM ports are COM1 to COM19"},
        {{"--serial", "ttyUSB0"},
         {"--serial", "ttyUSB0"},
         "--serial ttyUSB0: give COM1 to COM19 or a device path"},
        {{"--tcp", "300.1.1.1"}, {"--tcp", "300.1.1.1"}, "--tcp 300.1.1.1: not a dotted IPv4 address"},
        {{"--matrix", "a=serial:COM0"}, {"--serial", "COM0"}, "COM0: the COM ports are COM1 to COM19"},
        {{"--matrix", "a=tcp:10.0.0"}, {"--tcp", "10.0.0"}, "10.0.0: not a dotted IPv4 address"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.why);
        const auto server = parse(c.server);
        ASSERT_TRUE(std::holds_alternative<std::string>(server));
        // Searched for within the message, so each program may put its own words around the shared
        // reason.
        EXPECT_NE(std::get<std::string>(server).find(c.why), std::string::npos)
            << std::get<std::string>(server);
        auto cliArgs = c.cli;
        // The command line also needs a command. With a valid one added, the link is the only
        // thing left to refuse.
        cliArgs.push_back("status");
        const auto cli = cli::parseCommandLine(cliArgs);
        ASSERT_TRUE(std::holds_alternative<std::string>(cli));
        EXPECT_NE(std::get<std::string>(cli).find(c.why), std::string::npos) << std::get<std::string>(cli);
    }

    // A COM name is read in any case and leaves the path empty. A device path is kept as it is,
    // with the port number at 1: "/dev/ttyUSB0" gives 1 and that path.
    const struct {
        std::string text;
        int portNumber;
        const char* devicePath;
    } read[] = {{"com7", 7, ""}, {"COM19", 19, ""}, {"/dev/ttyUSB0", 1, "/dev/ttyUSB0"}};
    for (const auto& c : read) {
        SCOPED_TRACE(c.text);
        const auto server = parse({"--serial", c.text});
        ASSERT_TRUE(std::holds_alternative<ServerOptions>(server));
        const auto& link = std::get<ServerOptions>(server).matrices.at(0).link;
        EXPECT_EQ(link.kind, cli::LinkChoice::Kind::Serial);
        EXPECT_EQ(link.portNumber, c.portNumber);
        EXPECT_EQ(link.devicePath, c.devicePath);
        const auto cli = cli::parseCommandLine({"--serial", c.text, "status"});
        ASSERT_TRUE(std::holds_alternative<cli::Invocation>(cli));
        EXPECT_EQ(std::get<cli::Invocation>(cli).link.portNumber, c.portNumber);
        EXPECT_EQ(std::get<cli::Invocation>(cli).link.devicePath, c.devicePath);
    }
}

}  // namespace
}  // namespace tessaroute::server
