#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "link/Bytes.h"

namespace tessaroute {

// What one bounded read of a file found: its bytes, or why it was not read.
struct FileRead {
    enum class Problem {
        None,
        Missing,     // no such file
        NotRegular,  // a named pipe, a device, a socket or a folder (also behind a link)
        CannotOpen,  // there, but not to be opened (permissions)
        TooLarge,    // more bytes than its format holds: refused by its size, not read
        ReadFailed,
    };

    Problem problem = Problem::None;
    Bytes bytes;             // the whole file when problem is None
    std::uint64_t size = 0;  // the size found (TooLarge)
    std::string kind;        // what it is instead of a regular file ("a named pipe")

    bool ok() const { return problem == Problem::None; }
    // Not there, not a file or not to be opened: a path that names no readable file.
    bool unreadable() const { return problem != Problem::None && problem != Problem::TooLarge; }
    std::optional<Bytes> contents() const { return ok() ? std::optional<Bytes>(bytes) : std::nullopt; }

    static FileRead of(Bytes bytes) { return {Problem::None, std::move(bytes), 0, {}}; }
    static FileRead refused(Problem problem, std::uint64_t size = 0, std::string kind = {}) {
        return {problem, {}, size, std::move(kind)};
    }
    static FileRead tooLarge(std::uint64_t size) { return refused(Problem::TooLarge, size); }

    // Why, for the line beside the path: "a named pipe, not a regular file".
    std::string reason(std::size_t limit) const {
        switch (problem) {
            case Problem::None:
                return {};
            case Problem::Missing:
                return "no such file";
            case Problem::NotRegular:
                return (kind.empty() ? std::string("this") : kind) + ", not a regular file";
            case Problem::CannotOpen:
                return "cannot be opened";
            case Problem::TooLarge:
                return std::to_string(size) + " bytes, more than " + std::to_string(limit);
            case Problem::ReadFailed:
                return "cannot be read";
        }
        return {};
    }
};

// The program's files: the choosers answer later, once the operator has chosen or cancelled, so
// no page waits in a nested event loop. Every file is read by read(): it never blocks, refuses
// what is not a regular file and a file larger than `maxBytes` before reading, and reads at most
// `maxBytes`.
class Files {
  public:
    // The chosen path, or nothing when the operator cancelled.
    using Answer = std::function<void(std::optional<std::string> path)>;

    virtual ~Files() = default;
    // `filter` in the chooser's form, e.g. "EDID files (*.bin)".
    virtual void chooseFileToOpen(const std::string& filter, Answer answer) = 0;
    virtual void choosePathToSave(const std::string& filter, Answer answer) = 0;
    virtual FileRead read(const std::string& path, std::size_t maxBytes) = 0;
    // Creates or replaces the file whole: a failed write leaves the old file as it was.
    virtual bool write(const std::string& path, ByteView bytes) = 0;
};

}  // namespace tessaroute
