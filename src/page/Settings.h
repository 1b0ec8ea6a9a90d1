#pragma once

#include <map>
#include <optional>
#include <string>

namespace tessaroute {

// What the program remembers between runs, as text under a key (the Qt adapter keeps it with
// QSettings in the standard per-user place). Readers check what they get: a value that no longer
// fits is theirs to ignore.
class Settings {
  public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const std::string& value) = 0;
};

// Settings that last as long as the object: for runs that must not change what the operator's
// program remembers (the command line).
class MemorySettings : public Settings {
  public:
    std::optional<std::string> value(const std::string& key) const override {
        const auto found = values_.find(key);
        if (found == values_.end()) return std::nullopt;
        return found->second;
    }
    void setValue(const std::string& key, const std::string& value) override { values_[key] = value; }

  private:
    std::map<std::string, std::string> values_;
};

// The keys, all in one place.
namespace stored {
inline constexpr const char* kLinkMode = "link/mode";                // "COM" or "TCP"
inline constexpr const char* kComEntry = "link/comEntry";            // "COM3"
inline constexpr const char* kMatrixAddress = "link/matrixAddress";  // dotted IPv4
inline constexpr const char* kWindowPosition = "window/position";    // "x,y" of the main window
inline constexpr const char* kFirmwareKey = "firmware/key";          // scramble key, "C7"
// Preset rows 1..8: "presets/3/name" and "presets/3/inputs" ("1,2,3,4,5,6,7,8", output 1 first).
inline constexpr const char* kPresetName = "name";
inline constexpr const char* kPresetInputs = "inputs";
inline std::string presetKey(int row, const char* field) {
    return "presets/" + std::to_string(row) + "/" + field;
}
// Port names per matrix: "names/mac-0011aabbccdd/input3", "names/ip-192.168.1.10/output2",
// "names/com-COM3/input1" (the matrix part escapes all but letters, digits, '.' and '-' as %XX).
inline constexpr const char* kNamesGroup = "names";
inline std::string portNameKey(const std::string& matrix, bool input, int number) {
    return matrix + "/" + (input ? "input" : "output") + std::to_string(number);
}
// "names/ip-192.168.1.10/mac": the MAC a search last saw at that address ("0011aabbccdd").
inline std::string macSeenKey(const std::string& addressMatrix) {
    return addressMatrix + "/mac";
}
// What the program downloaded to input 1..8 of a matrix: "names/mac-0011aabbccdd/edid3" (the
// EDID's hex), "edid3-file" and "edid3-date" beside it.
inline std::string edidDownloadKey(const std::string& matrix, int input, const char* part = "") {
    return matrix + "/edid" + std::to_string(input) + part;
}
inline constexpr const char* kEdidDownloadParts[] = {"", "-file", "-date"};
}  // namespace stored

}  // namespace tessaroute
