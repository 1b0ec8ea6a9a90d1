#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tessaroute::cli {

// The exit codes a script can rely on.
enum Exit : int {
    kDone = 0,
    kRefused = 1,  // refused or failed by the matrix
    kTimeOut = 2,
    kNoLink = 3,  // the link could not be opened
    kUsage = 64,
    kInternalError = 70,  // a fault of the program itself
    kInterrupted = 130,   // Ctrl-C
};

// One result line: its text for people, its fields for --json.
struct Result {
    using Value = std::variant<std::string, int, bool>;
    std::string text;
    std::vector<std::pair<std::string, Value>> fields;

    // {"key":"value",...} on one line.
    std::string json() const;
};

// Where a command's results (standard output) and messages (standard error) go.
class CliOutput {
  public:
    virtual ~CliOutput() = default;
    virtual void result(const Result& result) = 0;
    virtual void message(const std::string& text) = 0;
};

}  // namespace tessaroute::cli
