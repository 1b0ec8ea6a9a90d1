#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaroute::cli {

class CliSession;

// One command as it runs on the session: started once the link is open, then looked at after
// every event until it says how the run ends.
class CliTask {
  public:
    virtual ~CliTask() = default;
    virtual void start(CliSession& session) = 0;
    // The exit code once the command is over; nothing while it still runs.
    virtual std::optional<int> check(CliSession& session) = 0;
};

// A command's words after its name, checked: the task to run, or why the words are wrong.
using Built = std::variant<std::string, std::unique_ptr<CliTask>>;

// One entry of the command table. A command is added by one entry (and its task).
struct CommandSpec {
    const char* name;     // the first word: "route"
    const char* usage;    // "route I O"
    const char* summary;  // one line of --help
    bool needsLink;
    Built (*build)(const std::vector<std::string>& words);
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
    bool json = false;
    bool trace = false;  // every frame on the link to standard error, as the traffic console shows it
    LinkChoice link;
    const CommandSpec* command = nullptr;
    std::unique_ptr<CliTask> task;
};

// The arguments after the program name; a usage message when they are wrong (nothing is sent then).
std::variant<std::string, Invocation> parseCommandLine(const std::vector<std::string>& args);

std::string helpText();

// Parsers shared by the commands' entries.
std::optional<int> parseInput(const std::string& word);   // "1".."8"
std::optional<int> parseOutput(const std::string& word);  // "A".."H", "a".."h" or "1".."8"
std::optional<bool> parseOnOff(const std::string& word);
std::string outputLetter(int output);

}  // namespace tessaroute::cli
