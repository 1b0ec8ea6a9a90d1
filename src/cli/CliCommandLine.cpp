#include "cli/CliCommandLine.h"

#include <algorithm>
#include <cctype>

#include "discovery/Ipv4Text.h"
#include "link/SerialPort.h"

namespace tessaroute::cli {

namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::optional<int> parseNumber(const std::string& word, int first, int last) {
    if (word.empty() || word.size() > 2) return std::nullopt;
    if (!std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int n = std::stoi(word);
    if (n < first || n > last) return std::nullopt;
    return n;
}

std::optional<std::string> parseSerial(const std::string& text, LinkChoice& link) {
    link.kind = LinkChoice::Kind::Serial;
    if (lower(text).rfind("com", 0) == 0) {
        if (auto n = parseNumber(text.substr(3), PortProbe::kFirstPort, PortProbe::kLastPort)) {
            link.portNumber = *n;
            return std::nullopt;
        }
        return "--serial " + text + ": the COM ports are COM1 to COM19";
    }
    if (text.empty() || text.front() != '/')
        return "--serial " + text + ": give COM1 to COM19 or a device path";
    link.portNumber = 1;
    link.devicePath = text;
    return std::nullopt;
}

}  // namespace

std::optional<int> parseInput(const std::string& word) {
    return parseNumber(word, 1, 8);
}

std::optional<int> parseOutput(const std::string& word) {
    if (word.size() == 1) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        if (c >= 'A' && c <= 'H') return c - 'A' + 1;
    }
    return parseNumber(word, 1, 8);
}

std::optional<bool> parseOnOff(const std::string& word) {
    if (word == "on") return true;
    if (word == "off") return false;
    return std::nullopt;
}

std::string outputLetter(int output) {
    return std::string(1, static_cast<char>('A' + output - 1));
}

std::variant<std::string, Invocation> parseCommandLine(const std::vector<std::string>& args) {
    Invocation run;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            run.help = true;
        } else if (arg == "--json") {
            run.json = true;
        } else if (arg == "--trace") {
            run.trace = true;
        } else if (arg == "--serial" || arg == "--tcp") {
            if (run.link.kind != LinkChoice::Kind::None)
                return std::string("give one link: --serial or --tcp");
            const auto v = value();
            if (!v) return arg + " needs a value";
            if (arg == "--serial") {
                if (auto error = parseSerial(*v, run.link)) return *error;
            } else {
                if (!isDottedIpv4(*v)) return "--tcp " + *v + ": not a dotted IPv4 address";
                run.link.kind = LinkChoice::Kind::Tcp;
                run.link.address = *v;
            }
        } else if (arg.size() > 1 && arg[0] == '-' && !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            return "unknown option " + arg;
        } else {
            words.push_back(arg);
        }
    }
    if (run.help) return run;
    if (words.empty()) return std::string("no command given");
    const auto& table = commandTable();
    const auto entry =
        std::find_if(table.begin(), table.end(), [&](const CommandSpec& c) { return words[0] == c.name; });
    if (entry == table.end()) return "unknown command " + words[0];
    run.command = &*entry;
    if (entry->needsLink && run.link.kind == LinkChoice::Kind::None)
        return std::string(entry->name) + " needs a link: --serial COMn|/dev/path or --tcp A.B.C.D";
    Built built = entry->build(std::vector<std::string>(words.begin() + 1, words.end()));
    if (auto* error = std::get_if<std::string>(&built)) return *error + " (usage: " + entry->usage + ")";
    run.task = std::move(std::get<std::unique_ptr<CliTask>>(built));
    return run;
}

std::string helpText() {
    std::string text =
        "Usage: tessaroute-cli [--serial COMn|/dev/path | --tcp A.B.C.D] [--json] [--trace] COMMAND ...\n"
        "\n"
        "Drives an 8x8 HDMI matrix with the same page logic as the program: the same frames, resends\n"
        "and time-outs. Results go to standard output, one per line (--json: one JSON object per\n"
        "line); messages go to standard error. --trace also writes every frame on the link to\n"
        "standard error, as the traffic console shows it.\n"
        "\n"
        "Commands:\n";
    for (const CommandSpec& c : commandTable()) {
        std::string usage = std::string("  ") + c.usage;
        usage.resize(std::max<std::size_t>(usage.size() + 2, 30), ' ');
        text += usage + c.summary + "\n";
    }
    text +=
        "\n"
        "Inputs are 1 to 8, outputs A to H (or 1 to 8). discover broadcasts to TESSAROUTE_BROADCAST\n"
        "(default 255.255.255.255) and needs no link.\n"
        "\n"
        "Exit codes:\n"
        "  0   done\n"
        "  1   refused or failed by the matrix\n"
        "  2   time-out: the matrix did not answer\n"
        "  3   the link could not be opened\n"
        "  64  bad usage (nothing was sent)\n"
        "\n"
        "Examples:\n"
        "  tessaroute-cli --serial COM3 route 3 B\n"
        "  tessaroute-cli --tcp 192.168.1.50 routes\n"
        "  tessaroute-cli --tcp 192.168.1.50 --json status\n"
        "  tessaroute-cli discover\n";
    return text;
}

}  // namespace tessaroute::cli
