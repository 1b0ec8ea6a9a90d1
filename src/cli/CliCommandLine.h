#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "names/MatrixNames.h"

namespace tessaroute::cli {

class CliSession;

// One command as it runs on the session: started once the link is open, then looked at after
// every event until it says how the run ends.
class CliTask {
  public:
    virtual ~CliTask() = default;
    // Before the link is opened: an exit code ends the run there, with nothing sent.
    virtual std::optional<int> prepare(CliSession&) { return std::nullopt; }
    virtual void start(CliSession& session) = 0;
    // The exit code once the command is over; nothing while it still runs.
    virtual std::optional<int> check(CliSession& session) = 0;
};

// A command's words after its name, checked: the task to run, or why the words are wrong.
using Built = std::variant<std::string, std::unique_ptr<CliTask>>;

// What a command's entry builds its task from.
struct CommandWords {
    std::vector<std::string> words;  // after the command's name, its own options among them
    MatrixNames names;               // of the matrix the link reaches; none without a link
};

// One entry of the command table. A command is added by one entry (and its task).
struct CommandSpec {
    const char* name;     // its first word or words: "route", "edid set"
    const char* usage;    // "route I O"
    const char* summary;  // one line of --help
    bool needsLink;
    Built (*build)(const CommandWords& given);
    // The options of its own ("--main"), each with a value; they reach `build` among the words.
    std::vector<std::string> options = {};
};

const std::vector<CommandSpec>& commandTable();

// --serial COMn | /dev/path, --tcp A.B.C.D, or neither.
struct LinkChoice {
    enum class Kind { None, Serial, Tcp };
    Kind kind = Kind::None;
    int portNumber = 0;      // COMn: n; a device path: 1
    std::string devicePath;  // empty for COMn (the port directory tells)
    std::string address;     // --tcp
};

struct Invocation {
    bool help = false;
    bool version = false;  // --version: the program's version, nothing sent
    bool json = false;
    bool trace = false;  // every frame on the link to standard error, as the traffic console shows it
    LinkChoice link;
    MatrixNames names;  // the ones the command's words were read with
    const CommandSpec* command = nullptr;
    std::unique_ptr<CliTask> task;
};

// The port names the program keeps for the matrix a link reaches.
using NamesOf = std::function<MatrixNames(const LinkChoice& link)>;

// The arguments after the program name; a usage message when they are wrong (nothing is sent then).
std::variant<std::string, Invocation> parseCommandLine(const std::vector<std::string>& args,
                                                       const NamesOf& namesOf = {});

std::string helpText();

// Parsers shared by the commands' entries.
std::string lower(std::string text);
std::optional<int> parseNumber(const std::string& word, int first, int last);  // one or two digits
std::optional<int> parseInput(const std::string& word);                        // "1".."8"
std::optional<int> parseOutput(const std::string& word);  // "A".."H", "a".."h" or "1".."8"
std::optional<bool> parseOnOff(const std::string& word);
std::string outputLetter(int output);

// A command's own options and the words beside them: "--main A.bin" and "--main=A.bin" alike.
struct OptionWords {
    std::vector<std::pair<std::string, std::string>> options;  // in the order given
    std::vector<std::string> words;
};
std::variant<std::string, OptionWords> splitOptions(const std::vector<std::string>& words);

}  // namespace tessaroute::cli
