/*
 * Keeps up to four processor images in slots and joins them into one scrambled firmware file.
 * Choosing a file either fills its slot, empties it with a reason, or leaves it alone. Merging
 * then reads the slots in order, derives the report lines and the output path, tests whether the
 * upgrade could carry the result, and only then builds the bytes. Nothing here touches the disk:
 * file contents come in already read, and the result goes back to the caller for writing.
 */
#include "firmware/FirmwareMerger.h"

#include <algorithm>

namespace tessaroute {

namespace {

constexpr const char* kOutputStem = "Kavren88";
constexpr const char* kOutputExtension = ".fw";
constexpr const char* kCompletion = "Firmware merged complete,save to file:";

// Either separator style counts, and a bare name gives 0. For "C:\fw\a.bin" the result is 6, so
// the part before it, "C:\fw\", keeps its separator and a file name can be appended directly.
std::size_t fileNameStart(const std::string& path) {
    const auto separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

std::string refusedLine(const std::string& why) {
    return "Refused: " + why + "\r\n";
}

}  // namespace

const FirmwareMerger::SlotInfo& FirmwareMerger::slotInfo(std::size_t slot) {
    // Indexed by slot number, so the rows must stay in the order of the Slot enum.
    static constexpr SlotInfo kSlotTable[kSlots] = {
        {"the main MCU image",
         "Main MCU firmware:",
         "Save MCU firmware Merged,Ver0.0",
         "_mm0.0",
         {0xA5, 0x5A},
         false},
        {"the slave MCU1 image",
         "Slave MCU1 firmware:",
         "Save MCU1 firmware Merged,Ver0.0",
         "_ms0.0",
         {0xA4, 0x5B},
         true},
        {"the IR MCU2 image",
         "IR MCU2 firmware:",
         "Save MCU2 firmware Merged,Ver0.0",
         "_ir0.0",
         {0xA3, 0x5C},
         true},
        {"the panel MCU3 image",
         "Plane MCU3 firmware:",
         "Save MCU3 firmware Merged,Ver0.0",
         "_pnl0.0",
         {0xA2, 0x5D},
         true},
    };
    // An index past the end is clamped to the last row instead of reading beyond the table.
    return kSlotTable[std::min(slot, kSlots - 1)];
}

FirmwareMerger::ChooseResult FirmwareMerger::chooseImage(std::size_t slot, const std::string& path,
                                                         const std::optional<Bytes>& contents) {
    if (!contents) return chooseImage(slot, path, FileRead::refused(FileRead::Problem::ReadFailed));
    if (contents->size() > kSlotCapacity)
        return chooseImage(slot, path, FileRead::tooLarge(contents->size()));
    return chooseImage(slot, path, FileRead::of(*contents));
}

FirmwareMerger::ChooseResult FirmwareMerger::chooseImage(std::size_t slot, const std::string& path,
                                                         const FileRead& read) {
    if (slot >= kSlots) return {Choice::Ignored, {}};
    // The test is case-sensitive, so "x.BIN" is ignored too. Both early returns come before any
    // write to the slot, which keeps its earlier image.
    if (slotInfo(slot).needsBinName && !path.ends_with(".bin")) return {Choice::Ignored, {}};
    // Split from the other read failures because only this one hands back a line for "Messages".
    if (read.problem == FileRead::Problem::TooLarge) {
        refuseSlot(slot, path, read.reason(kSlotCapacity));
        return {Choice::Refused, refusedLine(path + " has " + std::to_string(read.size) +
                                             " bytes, more than " + std::to_string(kSlotCapacity))};
    }
    if (!read.ok()) {
        refuseSlot(slot, path, read.reason(kSlotCapacity));
        return {Choice::Unreadable, {}};
    }
    ImageSlot& s = slots_[slot];
    s.fileName = path.substr(fileNameStart(path));
    s.pathBox = path;
    s.present = true;
    s.refused = false;
    s.image = read.bytes;
    return {Choice::Stored, {}};
}

void FirmwareMerger::refuseSlot(std::size_t slot, const std::string& path, const std::string& why) {
    // Replacing the whole slot drops the old image, name and folder together. The path box is then
    // filled with the reason, and since merge() takes a filled path box as a chosen slot, the
    // refused flag is what stops the merge.
    slots_[slot] = ImageSlot{};
    slots_[slot].pathBox = path.substr(fileNameStart(path)) + " refused: " + why;
    slots_[slot].refused = true;
}

Bytes FirmwareMerger::mergedImage(const std::array<Bytes, kSlots>& images) {
    Bytes merged;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        // An empty image adds neither marker nor data. With 3 bytes in the main slot and 2 in the
        // IR slot, the result is A5 5A, 3 bytes, A3 5C, 2 bytes: 9 in all.
        if (images[slot].empty()) continue;
        const SlotInfo& info = slotInfo(slot);
        merged.insert(merged.end(), std::begin(info.marker), std::end(info.marker));
        merged.insert(merged.end(), images[slot].begin(), images[slot].end());
    }
    return merged;
}

// A merged file the upgrade could not carry as the slots hold it.
std::optional<std::string> FirmwareMerger::refusal() const {
    // Counts what mergedImage() would produce without building it, so it must skip the same empty
    // slots.
    std::size_t total = 0;
    for (const auto& s : slots_)
        if (s.present && !s.image.empty()) total += firmware::kMarkerSize + s.image.size();
    if (total > kMergeCapacity)
        return "the merged file would have " + std::to_string(total) + " bytes, more than " +
               std::to_string(kMergeCapacity);
    const ImageSlot& main = slots_[kMain];
    if (main.present && !main.image.empty()) {
        // It starts with the main image's marker, so everything after it goes as part 1.
        const std::size_t data = total - firmware::kMarkerSize;
        // Reaching the limit exactly is refused as well. The subtraction cannot wrap, because the
        // total already includes the main marker.
        if (data >= firmware::kPartDataLimit)
            return "with " + std::string(slotInfo(kMain).name) +
                   " the file goes whole as Part_1.1.0.0, and its " + std::to_string(data) +
                   " data bytes reach " + std::to_string(firmware::kPartDataLimit);
        return std::nullopt;
    }
    for (std::size_t slot = kSlave1; slot < kSlots; ++slot) {
        const ImageSlot& s = slots_[slot];
        if (!s.present || s.image.empty()) continue;
        if (slot == kPanel3)
            return std::string(slotInfo(slot).name) + " goes only into a file with " + slotInfo(kMain).name +
                   ": without it, A2 5D starts no part";
        const FirmwareImage image(s.image);
        const std::uint64_t boundary = image.findBoundary(0);
        // The scan covers the slot's own data before a marker is put in front, so the reported
        // offset counts from the start of the chosen file. A result at or past the length means no
        // boundary was found.
        if (boundary < image.length())
            return std::string(slotInfo(slot).name) + " holds " + toHex(image.bytes().subspan(boundary, 2)) +
                   " at offset " + std::to_string(boundary) + ", where the upgrade would split it";
    }
    return std::nullopt;
}

FirmwareMerger::MergeResult FirmwareMerger::merge() {
    MergeResult result;
    // Runs before anything else changes: the first refused slot ends the merge with the previous
    // output path and all version boxes untouched.
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (!slots_[slot].refused) continue;
        result.refused = true;
        result.lines.push_back(
            refusedLine(std::string(slotInfo(slot).name) + " was not read: " + slots_[slot].pathBox));
        return result;
    }
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        ImageSlot& s = slots_[slot];
        // Presence follows the path box, not the image size, so a chosen file of zero bytes still
        // gets its report line and name suffix.
        s.present = !s.pathBox.empty();
        if (!s.present) continue;
        const SlotInfo& info = slotInfo(slot);
        result.lines.push_back(std::string(info.pathLine) + s.pathBox + "\r\n" + info.saveLine + "\r\n");
        s.folder = s.pathBox.substr(0, fileNameStart(s.pathBox));
        result.present[slot] = true;
    }
    std::string suffixes;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        if (!slots_[slot].present) continue;
        suffixes += slotInfo(slot).suffix;
        // Rebuilt on each pass, so the folder is that of the last present slot while the suffixes
        // add up. Main and IR together give "Kavren88_mm0.0_ir0.0.fw" in the IR image's folder.
        outputPath_ = slots_[slot].folder + kOutputStem + suffixes + kOutputExtension;
        completionMessage_ = kCompletion + outputPath_;
    }
    if (outputPath_.empty()) return result;
    // Must follow the loop that refreshes the present flags, which refusal() reads. The report
    // lines gathered so far stay in the result, ahead of the refusal.
    if (auto why = refusal()) {
        result.refused = true;
        result.lines.push_back(refusedLine(*why));
        return result;
    }
    std::array<Bytes, kSlots> images;
    for (std::size_t slot = 0; slot < kSlots; ++slot)
        if (slots_[slot].present) images[slot] = slots_[slot].image;
    result.outputPath = outputPath_;
    // The slots are copied, not emptied, and the key is applied only now, so a changed key takes
    // effect at the next merge without choosing the images again.
    result.file = firmware::scrambled(mergedImage(images), key_);
    result.completionLine = completionMessage_ + "\r\n";
    return result;
}

}  // namespace tessaroute
