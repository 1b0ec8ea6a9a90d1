#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "firmware/FirmwareImage.h"
#include "page/Files.h"

namespace tessaroute {

// Combines the per-processor images of the "Merge FW" panel into one firmware file. Pure logic:
// the panel reads the chosen files and writes the result (atomically) through the file seam.
class FirmwareMerger {
  public:
    static constexpr std::size_t kSlots = 4;
    static constexpr std::size_t kSlotCapacity = 50'000;
    static constexpr std::size_t kMergeCapacity = firmware::kFileCapacity;

    enum Slot : std::size_t { kMain = 0, kSlave1 = 1, kIr2 = 2, kPanel3 = 3 };

    struct SlotInfo {
        const char* name;  // in refusal lines
        const char* pathLine;
        const char* saveLine;
        const char* suffix;
        std::uint8_t marker[2];
        bool needsBinName;  // the chosen name must end in ".bin"
    };
    static const SlotInfo& slotInfo(std::size_t slot);

    enum class Choice {
        Ignored,  // a name the slot does not take: nothing changes, no message
        // A failed choice empties the slot, and its path box says why: nothing of an earlier file
        // is merged under the new name.
        Unreadable,  // the file could not be read
        Refused,     // too large: `line` says why
        Stored,
    };
    struct ChooseResult {
        Choice choice;
        std::string line;  // for "Messages" (Refused only)
    };

    explicit FirmwareMerger(std::uint8_t scrambleKey = firmware::kScrambleKey) : key_(scrambleKey) {}
    void setScrambleKey(std::uint8_t key) { key_ = key; }
    std::uint8_t scrambleKey() const { return key_; }

    // The slot's file dialog answered with `path`; `contents` is the file as read, nothing when it
    // could not be opened.
    ChooseResult chooseImage(std::size_t slot, const std::string& path, const std::optional<Bytes>& contents);
    // The same with the file as the file seam read it (at most kSlotCapacity bytes).
    ChooseResult chooseImage(std::size_t slot, const std::string& path, const FileRead& read);

    const std::string& pathBox(std::size_t slot) const { return slots_[slot].pathBox; }
    const std::string& fileName(std::size_t slot) const { return slots_[slot].fileName; }
    const Bytes& image(std::size_t slot) const { return slots_[slot].image; }
    bool present(std::size_t slot) const { return slots_[slot].present; }

    struct MergeResult {
        std::vector<std::string> lines;      // for "Messages" at once, each ending in "\r\n"
        std::array<bool, kSlots> present{};  // slots whose version boxes are set to "0"
        bool refused = false;                // a refusal line ends `lines`; nothing to write
        std::string outputPath;              // where to write `file`; empty: nothing to write
        Bytes file;                          // the merged file, scrambled
        std::string completionLine;          // for "Messages" once `file` is written
        bool writes() const { return !refused && !outputPath.empty(); }
    };

    // Builds the merged file from the slots as they stand; run it again for the same file again.
    MergeResult merge();

    const std::string& outputPath() const { return outputPath_; }
    const std::string& completionMessage() const { return completionMessage_; }

    // The merged bytes before scrambling, slot images in order, each after its marker; slots
    // without data leave no marker.
    static Bytes mergedImage(const std::array<Bytes, kSlots>& images);

  private:
    struct ImageSlot {
        Bytes image;
        std::string pathBox;
        std::string fileName;
        std::string folder;
        bool present = false;
        bool refused = false;  // the path box says why; the merge refuses until the slot is chosen again
    };

    std::optional<std::string> refusal() const;
    void refuseSlot(std::size_t slot, const std::string& path, const std::string& why);

    std::array<ImageSlot, kSlots> slots_;
    std::string outputPath_;
    std::string completionMessage_;
    std::uint8_t key_;
};

}  // namespace tessaroute
