#include "cli/CliFirmware.h"

#include <array>
#include <optional>

#include "cli/CliSession.h"
#include "firmware/FirmwareMerger.h"

namespace tessaroute::cli {

namespace {

using Words = std::vector<std::string>;

// The options in the merger's slot order.
constexpr std::array<const char*, FirmwareMerger::kSlots> kSlotOptions = {"--main", "--slave", "--ir",
                                                                          "--panel"};
constexpr const char* kKeyOption = "--key";

// A line of the merger's "Messages", without its line end.
std::string lineOf(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

class MergeTask : public CliTask {
  public:
    MergeTask(std::array<std::string, FirmwareMerger::kSlots> paths, std::uint8_t key)
        : paths_(std::move(paths)), merger_(key) {}

    void start(CliSession& s) override { code_ = merge(s); }
    std::optional<int> check(CliSession&) override { return code_; }

  private:
    int merge(CliSession& s) {
        for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot) {
            const std::string& path = paths_[slot];
            if (path.empty()) continue;
            const auto chosen = merger_.chooseImage(slot, path, s.files().read(path));
            switch (chosen.choice) {
                case FirmwareMerger::Choice::Ignored:
                    s.output().message(std::string(kSlotOptions[slot]) + " " + path + ": " +
                                       FirmwareMerger::slotInfo(slot).name + " must be a .bin file");
                    return kUsage;
                case FirmwareMerger::Choice::Unreadable:
                    s.output().message("Cannot read " + path);
                    return kUsage;
                case FirmwareMerger::Choice::Refused:
                    s.output().message(lineOf(chosen.line));
                    return kRefused;
                case FirmwareMerger::Choice::Stored:
                    break;
            }
        }
        const FirmwareMerger::MergeResult result = merger_.merge();
        for (const std::string& line : result.lines) s.output().message(lineOf(line));
        if (!result.writes()) return kRefused;
        if (!s.files().write(result.outputPath, result.file)) {
            s.output().message("Cannot write " + result.outputPath);
            return kRefused;
        }
        s.output().message(lineOf(result.completionLine));
        s.output().result({result.outputPath, {{"merged", result.outputPath}}});
        return kDone;
    }

    std::array<std::string, FirmwareMerger::kSlots> paths_;
    FirmwareMerger merger_;
    std::optional<int> code_;
};

}  // namespace

std::vector<std::string> fwMergeOptions() {
    std::vector<std::string> options(kSlotOptions.begin(), kSlotOptions.end());
    options.push_back(kKeyOption);
    return options;
}

Built buildFwMerge(const Words& words) {
    auto split = splitOptions(words);
    if (auto* error = std::get_if<std::string>(&split)) return *error;
    const OptionWords& given = std::get<OptionWords>(split);
    if (!given.words.empty()) return "unexpected " + given.words[0];
    std::array<std::string, FirmwareMerger::kSlots> paths;
    std::optional<std::uint8_t> key;
    for (const auto& [name, value] : given.options) {
        if (name == kKeyOption) {
            if (key) return std::string("give --key once");
            key = firmware::parseScrambleKey(value);
            if (!key) return "--key " + value + ": not a byte in hex (C7 or 0xC7)";
            continue;
        }
        for (std::size_t slot = 0; slot < FirmwareMerger::kSlots; ++slot) {
            if (name != kSlotOptions[slot]) continue;
            if (!paths[slot].empty()) return "give " + name + " once";
            if (value.empty()) return name + " needs a file";
            paths[slot] = value;
        }
    }
    if (std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return p.empty(); }))
        return std::string("give at least one image: --main, --slave, --ir or --panel");
    return std::make_unique<MergeTask>(std::move(paths), key.value_or(firmware::kScrambleKey));
}

}  // namespace tessaroute::cli
