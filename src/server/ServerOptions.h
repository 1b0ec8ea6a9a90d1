#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/CliCommandLine.h"

namespace tessaroute::server {

// One matrix the server holds a link to.
struct MatrixChoice {
    std::string id;  // a short word, as it stands in the API's paths
    cli::LinkChoice link;
    std::string linkText;  // "serial:COM3", "tcp:192.168.1.50"
};

struct ServerOptions {
    static constexpr int kDefaultPort = 8088;
    static constexpr int kDefaultRefreshSeconds = 30;

    bool help = false;
    bool version = false;
    std::vector<MatrixChoice> matrices;
    std::string listenHost = "127.0.0.1";
    int listenPort = kDefaultPort;
    std::string tokenFile;
    std::string namesFile;
    int refreshSeconds = kDefaultRefreshSeconds;  // 0: never
    std::vector<std::string> allowHosts;
};

// The arguments after the program name, or why they are wrong.
std::variant<std::string, ServerOptions> parseServerOptions(const std::vector<std::string>& args);

// "serial:COM3", "serial:/dev/ttyUSB0" or "tcp:192.168.1.50" as a link, or why not.
std::variant<std::string, cli::LinkChoice> parseLinkText(const std::string& text);

std::string serverHelpText();

}  // namespace tessaroute::server
