/*
 * Turns the argument list into an Invocation whose task is ready to start, or into a message that
 * says which word is wrong. parseCommandLine takes out the global options first, matches the
 * remaining words against commandTable(), and hands the words after the command's name to that
 * entry's build function. The port names are fetched between those steps, because the builders
 * read words with them. The word parsers and splitOptions are the shared pieces those builders
 * work with, and helpText prints the same table that the parsing uses.
 */
#include "cli/CliCommandLine.h"

#include <algorithm>
#include <cctype>

#include "cli/CliEdid.h"
#include "cli/CliLink.h"

namespace tessaroute::cli {

// Goes through unsigned char because std::tolower is undefined for negative values, which a plain
// char can hold for bytes above 127.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The range includes both ends. A leading zero is accepted, so "03" with 1 to 8 gives 3, while "9"
// fails the range, and "+3" and "-3" fail the digit test.
std::optional<int> parseNumber(const std::string& word, int first, int last) {
    // Two characters at most: with the digit test below, this keeps std::stoi from throwing on an
    // empty, non-numeric or overflowing word.
    if (word.empty() || word.size() > 2) return std::nullopt;
    if (!std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    const int n = std::stoi(word);
    if (n < first || n > last) return std::nullopt;
    return n;
}

namespace {

// A dash followed by a digit, such as "-5", and a lone "-" count as plain words, so a command sees
// them as arguments and not as options.
bool isOption(const std::string& word) {
    return word.size() > 1 && word[0] == '-' && !std::isdigit(static_cast<unsigned char>(word[1]));
}

// Splits a table name at its blanks: "edid set" gives "edid" and "set", "route" gives just itself.
// The loop ends when no further blank is found and `at` becomes npos.
std::vector<std::string> nameOf(const CommandSpec& command) {
    std::vector<std::string> parts;
    std::string name = command.name;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t blank = name.find(' ', at);
        parts.push_back(name.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        at = blank == std::string::npos ? blank : blank + 1;
    }
    return parts;
}

// The entry whose name the words start with; the longest name wins.
const CommandSpec* findCommand(const std::vector<std::string>& words) {
    // Points into the table, which lives as long as the program, so the caller may keep it. It
    // stays null when no entry fits.
    const CommandSpec* found = nullptr;
    std::size_t foundWords = 0;
    for (const CommandSpec& c : commandTable()) {
        const auto name = nameOf(c);
        // The second test also guards std::equal below, which would read past the end of `words`
        // if the name had more words than were typed.
        if (name.size() <= foundWords || name.size() > words.size()) continue;
        if (std::equal(name.begin(), name.end(), words.begin())) {
            found = &c;
            foundWords = name.size();
        }
    }
    return found;
}

// "edid" alone names the commands it starts.
std::string unknownCommand(const std::string& word) {
    std::string choices;
    for (const CommandSpec& c : commandTable()) {
        const auto name = nameOf(c);
        // The size test comes first because name[1] exists only for names of two words or more.
        // The word "fw" collects "merge, upgrade"; a word that starts no such name collects
        // nothing and is reported as unknown.
        if (name.size() > 1 && name[0] == word) choices += (choices.empty() ? "" : ", ") + name[1];
    }
    if (choices.empty()) return "unknown command " + word;
    return word + " needs one of: " + choices;
}

}  // namespace

// Each option here takes a value, so "--main A.bin x" gives the pair --main and A.bin, and x as a
// word. An option with nothing usable after it makes the whole call return a message.
std::variant<std::string, OptionWords> splitOptions(const std::vector<std::string>& words) {
    OptionWords out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!isOption(word)) {
            out.words.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        // Cut at the first '=', so a value may hold more of them, and "--key=" gives an empty
        // value.
        if (equals != std::string::npos) {
            out.options.emplace_back(word.substr(0, equals), word.substr(equals + 1));
        } else if (i + 1 < words.size() && !isOption(words[i + 1])) {
            // Moving `i` on uses the value up; otherwise the next round would list it again as a
            // plain word. A value that looks like an option itself is not taken this way and has
            // to be written with '='.
            out.options.emplace_back(word, words[++i]);
        } else {
            return word + " needs a value";
        }
    }
    return out;
}

std::optional<int> parseInput(const std::string& word) {
    return parseNumber(word, 1, 8);
}

// A single letter is tried first: "b" becomes 'B' and gives 2. A single digit falls outside A to H
// and goes on to parseNumber.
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

// The reverse of the letter case in parseOutput: 3 gives "C". The number is not checked, so
// callers pass 1 to 8.
std::string outputLetter(int output) {
    return std::string(1, static_cast<char>('A' + output - 1));
}

// Global options are found anywhere in the arguments, before or after the command's name. Link
// errors return from inside the loop, so they win even when --help is also given.
std::variant<std::string, Invocation> parseCommandLine(const std::vector<std::string>& args,
                                                       const NamesOf& namesOf) {
    Invocation run;
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        std::optional<std::string> inlineValue;
        // Only words that start with "--" are cut at '=', so a file name such as "a=b.bin" stays
        // whole.
        if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
            inlineValue = arg.substr(arg.find('=') + 1);
            arg = arg.substr(0, arg.find('='));
        }
        // Takes the part after '=' if there was one, otherwise the next argument, and moves `i` on
        // so that the loop does not read that argument again.
        auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return args[++i];
            return std::nullopt;
        };
        if (arg == "--help" || arg == "-h") {
            run.help = true;
        } else if (arg == "--version") {
            run.version = true;
        } else if (arg == "--json") {
            run.json = true;
        } else if (arg == "--trace") {
            run.trace = true;
        } else if (arg == "--serial" || arg == "--tcp") {
            // Tested before the value is read, so a second link option is refused whatever follows
            // it.
            if (run.link.kind != LinkChoice::Kind::None)
                return std::string("give one link: --serial or --tcp");
            const auto v = value();
            if (!v) return arg + " needs a value";
            const auto link = arg == "--serial" ? parseSerialLink(*v) : parseTcpLink(*v);
            if (const auto* error = std::get_if<std::string>(&link)) return arg + " " + *error;
            run.link = std::get<LinkChoice>(link);
        } else {
            // A command's own options are told apart once the command is known.
            words.push_back(args[i]);
        }
    }
    // Help and version leave here without a command, a link or a task; run.task and run.command
    // stay null.
    if (run.help || run.version) return run;
    if (words.empty()) return std::string("no command given");
    // The global options are already gone from `words`, so an option in first place belongs to no
    // command. A command's own options must come after its name.
    if (isOption(words[0])) return "unknown option " + words[0];
    const CommandSpec* entry = findCommand(words);
    if (!entry) return unknownCommand(words[0]);
    const std::size_t nameWords = nameOf(*entry).size();
    // Drops as many words as the name has: "edid set 3 5" leaves "3" and "5" for the builder.
    const std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(nameWords), words.end());
    for (const std::string& word : rest) {
        if (!isOption(word)) continue;
        // Only the part before '=' is looked up, so "--key=C7" matches "--key". Without an '=' the
        // whole word is compared.
        const std::string name = word.substr(0, word.find('='));
        if (std::find(entry->options.begin(), entry->options.end(), name) == entry->options.end())
            return "unknown option " + name;
    }
    run.command = entry;
    if (entry->needsLink && run.link.kind == LinkChoice::Kind::None)
        return std::string(entry->name) + " needs a link: --serial COMn|/dev/path or --tcp A.B.C.D";
    // Has to come before build, which resolves port names with them. Without a link the names stay
    // empty and only port numbers can be meant.
    if (namesOf && run.link.kind != LinkChoice::Kind::None) run.names = namesOf(run.link);
    Built built = entry->build(CommandWords{rest, run.names});
    if (auto* error = std::get_if<std::string>(&built)) return *error + " (usage: " + entry->usage + ")";
    // A task has a single owner, so it is moved out of the builder's result into the Invocation.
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
        "standard error, as the traffic console shows it. --version prints the version.\n"
        "\n"
        "Commands:\n";
    // Summaries start at column 32. "  route I O" is 11 characters and gets 21 blanks. A usage
    // over 30 characters with its indent takes the other branch, which leaves at least two blanks
    // elsewhere and keeps the subtraction from wrapping below zero.
    constexpr std::size_t kColumn = 32;
    for (const CommandSpec& c : commandTable()) {
        std::string usage = std::string("  ") + c.usage;
        // A long usage gets a line of its own.
        usage += usage.size() + 2 > kColumn ? "\n" + std::string(kColumn, ' ')
                                            : std::string(kColumn - usage.size(), ' ');
        text += usage + c.summary + "\n";
    }
    text +=
        "\n"
        "Inputs are 1 to 8, outputs A to H (or 1 to 8). discover broadcasts to TESSAROUTE_BROADCAST\n"
        "(default 255.255.255.255) and needs no link.\n"
        "\n"
        "Ports named in the program (Names...) may be given by name instead, in any case; quote a\n"
        "name with blanks. The names are those the program keeps for the matrix the link names:\n"
        "--tcp by its address, --serial by its COM entry (a device path by the COM entry that leads\n"
        "to it). Results show a name beside its number, as in \"B (Projector) 3 (Laptop)\" (--json:\n"
        "an inputName, outputName or name field); an unnamed port's results are as without names.\n"
        "A word that is neither a number nor a name of its side is refused as bad usage, and so is\n"
        "a name that spells another port's number (\"03\", or \"IN3\" and \"all\" in EDID commands).\n"
        "\n"
        "EDID commands take an input as 1 to 8 or IN1 to IN8, or all for every input, and print the\n"
        "EDID the matrix then reports for it. The built-in EDIDs, by code or by name:\n" +
        edidModeHelp() +
        "\n"
        "fw merge writes Kavren88_<images>.fw beside the last image given and prints its path; the\n"
        "images other than --main must end in .bin. --key is the scramble key in hex (default C7).\n"
        "fw upgrade prints its messages and a line per 10% of each part on standard error. The\n"
        "matrix cannot abort an upgrade: a first Ctrl-C waits for the part on its way to be written,\n"
        "a second one stops at once.\n"
        "\n"
        "Exit codes:\n"
        "  0   done\n"
        "  1   refused or failed by the matrix, or a file refused by its checks\n"
        "  2   time-out: the matrix did not answer\n"
        "  3   the link could not be opened\n"
        "  64  bad usage (nothing was sent)\n"
        "  70  an internal error of the program\n"
        "  130 stopped by Ctrl-C\n"
        "\n"
        "Examples:\n"
        "  tessaroute-cli --serial COM3 route 3 B\n"
        "  tessaroute-cli --tcp 192.168.1.50 route Laptop Projector\n"
        "  tessaroute-cli --tcp 192.168.1.50 routes\n"
        "  tessaroute-cli --tcp 192.168.1.50 --json status\n"
        "  tessaroute-cli discover\n"
        "  tessaroute-cli --serial COM3 edid set 3 \"DVI 1920X1200\"\n"
        "  tessaroute-cli --tcp 192.168.1.50 edid copy B all\n"
        "  tessaroute-cli --serial /dev/ttyUSB0 edid download monitor.bin 2\n"
        "  tessaroute-cli fw merge --main main.bin --panel panel.bin\n"
        "  tessaroute-cli --serial COM3 fw upgrade Kavren88_mm0.0_pnl0.0.fw\n";
    return text;
}

}  // namespace tessaroute::cli
