/*
 * Turns the server's command line into a ServerOptions value, or into a text that says why it is
 * refused. One loop takes the arguments from left to right and returns at the first bad one, so a
 * caller gets either complete options or a single message. Links are parsed by the cli functions,
 * and their error text is passed on behind the option's name. Rules that concern several options
 * together are checked after the loop, when the order of the arguments no longer matters.
 */
#include "server/ServerOptions.h"

#include <algorithm>
#include <cctype>

#include "cli/CliLink.h"
#include "discovery/Ipv4Text.h"

namespace tessaroute::server {

using cli::LinkChoice;

namespace {

// Counted in characters: an id of 16 passes, one of 17 is refused.
constexpr std::size_t kMaxIdLength = 16;

// Keeps ids free of '/', ':' and '=', so an id can stand as one segment of an API path and the
// first '=' in ID=LINK ends it. The lambda takes unsigned char because isalnum is undefined for
// negative char values.
bool isId(const std::string& id) {
    return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_';
    });
}

// Digits only, so a sign, a space or trailing text gives nullopt instead of a partly read number.
std::optional<int> parsePort(const std::string& text) {
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        return std::nullopt;
    // At most five digits get here, so stoi sees 99999 at the largest and can't throw; the range
    // check then refuses 65536 to 99999.
    const int port = std::stoi(text);
    // 0: any free port (the one taken is printed).
    if (port < 0 || port > 65535) return std::nullopt;
    return port;
}

}  // namespace

std::variant<std::string, LinkChoice> parseLinkText(const std::string& text) {
    if (text.rfind("serial:", 0) == 0) return cli::parseSerialLink(text.substr(7));
    if (text.rfind("tcp:", 0) == 0) return cli::parseTcpLink(text.substr(4));
    return text + ": give serial:COMn, serial:/dev/path or tcp:A.B.C.D";
}

std::variant<std::string, ServerOptions> parseServerOptions(const std::vector<std::string>& args) {
    ServerOptions options;
    // Set by --serial or --tcp. It bars a second one and any later --matrix, while the check on
    // options.matrices bars them after a --matrix, so the mix is refused in either order.
    bool single = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string option = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = option.substr(eq + 1);
            option = option.substr(0, eq);
        }
        // Handled before a value is fetched, because these flags take none and would otherwise
        // swallow the next argument. Parsing goes on, so a wrong argument after --help is still
        // reported.
        if (option == "--help" || option == "-h") {
            options.help = true;
            continue;
        }
        if (option == "--version") {
            options.version = true;
            continue;
        }
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else if (i + 1 < args.size()) {
            // Moves the index on, so the loop doesn't read the value as an option of its own.
            value = args[++i];
        } else {
            return option + " needs a value";
        }
        if (option == "--serial" || option == "--tcp") {
            if (single || !options.matrices.empty())
                return std::string("give one --serial or --tcp, or --matrix");
            const auto link = option == "--serial" ? cli::parseSerialLink(value) : cli::parseTcpLink(value);
            if (const auto* error = std::get_if<std::string>(&link)) return option + " " + *error;
            single = true;
            // Rebuilds the link text in the form --matrix uses: "--serial COM3" gives
            // "serial:COM3", with the fixed id "1".
            options.matrices.push_back({"1", std::get<LinkChoice>(link), option.substr(2) + ":" + value});
        } else if (option == "--matrix") {
            if (single) return std::string("give one --serial or --tcp, or --matrix");
            const auto eq = value.find('=');
            if (eq == std::string::npos)
                return "--matrix " + value + ": give ID=serial:COMn or ID=tcp:A.B.C.D";
            const std::string id = value.substr(0, eq);
            if (!isId(id)) return "--matrix " + value + ": an id is a short word (letters, digits, - and _)";
            // Ids are compared exactly, so "a" and "A" count as two matrices.
            for (const MatrixChoice& m : options.matrices)
                if (m.id == id) return "--matrix " + value + ": the id is given twice";
            const auto link = parseLinkText(value.substr(eq + 1));
            if (const auto* error = std::get_if<std::string>(&link)) return "--matrix " + *error;
            options.matrices.push_back({id, std::get<LinkChoice>(link), value.substr(eq + 1)});
        } else if (option == "--listen") {
            const auto colon = value.rfind(':');
            const auto port = colon == std::string::npos ? std::nullopt : parsePort(value.substr(colon + 1));
            const std::string host = colon == std::string::npos ? std::string() : value.substr(0, colon);
            if (!port || !isDottedIpv4(host)) return "--listen " + value + ": give A.B.C.D:PORT";
            options.listenHost = host;
            options.listenPort = *port;
        } else if (option == "--token-file") {
            options.tokenFile = value;
        } else if (option == "--names") {
            options.namesFile = value;
        } else if (option == "--refresh") {
            // The five-digit limit keeps stoi from overflowing, so the longest interval is 99999
            // seconds.
            if (value.empty() || value.size() > 5 || !std::all_of(value.begin(), value.end(), ::isdigit))
                return "--refresh " + value + ": give whole seconds (0 = never)";
            options.refreshSeconds = std::stoi(value);
        } else if (option == "--allow-host") {
            if (value.empty() || value.find_first_of(" /\\@") != std::string::npos)
                return "--allow-host " + value + ": give a host name";
            // Stored in lower case, as host names don't differ by case; whoever compares against
            // this list must lower the other side too.
            options.allowHosts.push_back(cli::lower(value));
        } else {
            return "unknown option " + option;
        }
    }
    // A call for help or the version needs no matrix, so it is let through without one.
    if (!options.help && !options.version && options.matrices.empty())
        return std::string("give a matrix: --serial COMn|PATH, --tcp A.B.C.D or --matrix ID=LINK");
    if (!options.namesFile.empty() && options.matrices.size() > 1)
        return std::string("--names holds one matrix's names: give it with one matrix only");
    return options;
}

std::string serverHelpText() {
    return "Usage: tessaroute-server (--serial COMn|PATH | --tcp A.B.C.D | --matrix ID=LINK...) [OPTIONS]\n"
           "\n"
           "Holds the link to each matrix and serves a JSON API (/api/v1), live events (a WebSocket\n"
           "at /api/v1/events) and a web panel (/).\n"
           "\n"
           "  --serial COMn|PATH     one matrix, id 1, on a serial port\n"
           "  --tcp A.B.C.D          one matrix, id 1, over TCP\n"
           "  --matrix ID=LINK       a matrix with its own id; LINK is serial:COMn, serial:PATH or\n"
           "                         tcp:A.B.C.D (repeat for several)\n"
           "  --listen HOST:PORT     where to listen (default 127.0.0.1:8088)\n"
           "  --token-file FILE      the API token (needed beyond loopback); the file must be readable\n"
           "                         by its owner only\n"
           "  --allow-host NAME      a further name clients may reach the server by (repeatable)\n"
           "  --refresh SECONDS      read the routes again every SECONDS (default 30, 0 = never)\n"
           "  --names FILE           port names from a file exported by the names window\n"
           "  --help, --version\n";
}

}  // namespace tessaroute::server
