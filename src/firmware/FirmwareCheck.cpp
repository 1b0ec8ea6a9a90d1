/*
 * Decides whether a firmware file can be sent, and lists its parts and the expected transfer time.
 * Loading unscrambles the bytes into an image, then the check walks from offset 0: it reads a
 * marker, plans that part, and goes on from the part's end until it reaches the file's length. The
 * ends of the parts already walked feed the plan of the next one, so the order of the parts
 * matters. The first problem stops the walk, keeping the lines and parts gathered so far.
 */
#include "firmware/FirmwareCheck.h"

#include <algorithm>
#include <array>

namespace tessaroute::firmware {

namespace {

constexpr std::uint64_t kFrame = 13;
constexpr std::uint64_t kExchange = 2 * kFrame;  // a frame and its answer
constexpr std::uint64_t kBlockBytes = kFrame + BlockDataFrame::kSize + kFrame;
constexpr std::uint64_t kPreparationStepMs = 200;
constexpr std::uint64_t kFirstBlockGapMs = 200;
constexpr std::uint64_t kBlockGapMs = 100;

std::string pairText(std::uint8_t a, std::uint8_t b) {
    return toHex(std::array<std::uint8_t, 2>{a, b});
}

std::string partLine(const PartPlan& p) {
    const PartMarker& m = markerOfPart(p.part);
    const std::size_t blocks = p.blocks();
    return pairText(m.first, m.second) + " " + m.listingName + ": " + std::to_string(p.dataLength) +
           " data bytes, " + std::to_string(blocks) + (blocks == 1 ? " block\r\n" : " blocks\r\n");
}

std::string timeLine(const TransferTime& time, std::size_t parts) {
    // Rounds to the nearest tenth of a second in whole numbers: 809 ms gives (809 + 50) / 100 = 8
    // tenths, shown as "0.8".
    const std::uint64_t tenths = (time.totalMs() + 50) / 100;
    const std::string seconds = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    return "Transfer time at " + std::to_string(kBaud) + " baud: " + seconds + " s, not counting the " +
           (parts == 1 ? "reboot\r\n" : "reboots\r\n");
}

std::string at(std::uint64_t offset) {
    return " at offset " + std::to_string(offset);
}

}  // namespace

PartPlan planPart(const FirmwareImage& image, int part, std::uint64_t markerAt, const PartEnds& ends) {
    PartPlan plan{part, markerAt};
    // Part 1 ignores boundaries and takes the rest of the file, so the walk ends with it.
    if (part == 1) {
        plan.dataStart = kMarkerSize;
        plan.end = image.length();
    } else {
        // The slot read belongs to the part numbered one lower, and is 0 when that part has not
        // run. The clamp keeps the index within 1 to 3.
        plan.dataStart = ends[static_cast<std::size_t>(std::clamp(part, 2, 4) - 1)] + kMarkerSize;
        plan.end = image.findBoundary(plan.dataStart);
    }
    // The end can lie before the data start, as when the file stops inside or right after a
    // marker; the unsigned subtraction would then wrap to a huge length.
    plan.dataLength = plan.end > plan.dataStart ? plan.end - plan.dataStart : 0;
    return plan;
}

// Example: part 1 with 1000 data bytes has 4 blocks, so 26 + 4 x 283 + 13 + 26 + 52 = 1249 wire
// bytes and 200 + 3 x 100 + 200 = 700 ms of delay. At 115200 baud the bytes take 109 ms, 809 ms in
// total. A part has at least one block, so blocks - 1 cannot wrap.
TransferTime transferTime(std::span<const PartPlan> parts) {
    TransferTime time;
    for (const auto& p : parts) {
        const std::uint64_t blocks = p.blocks();
        time.wireBytes += kExchange + blocks * kBlockBytes + kFrame + kExchange;
        time.fixedDelayMs += kFirstBlockGapMs + (blocks - 1) * kBlockGapMs;
        if (p.part == 1) {
            time.wireBytes += 2 * kExchange;
            time.fixedDelayMs += kPreparationStepMs;
        }
    }
    return time;
}

FirmwareCheck checkFirmware(const FirmwareImage& image) {
    FirmwareCheck check;
    auto refuse = [&check](const std::string& why) {
        check.verdict = Verdict::Refused;
        check.lines.push_back("Refused: " + why + "\r\n");
        return check;
    };
    PartEnds ends{};
    std::array<bool, 5> run{};
    std::uint64_t pos = 0;
    while (true) {
        const std::uint8_t b0 = image.at(pos);
        const std::uint8_t b1 = image.at(pos + 1);
        const PartMarker* marker = markerOf(b0, b1);
        // The boundary search stops at four byte pairs, but only A4 5B and A3 5C among them are
        // markers. A3 5B and A4 5C therefore end a part without starting another, and land here
        // with a position above 0.
        if (!marker) {
            if (pos == 0) {
                check.lines.emplace_back(kNoPartLine);
                return check;
            }
            return refuse(pairText(b0, b1) + at(pos) + " ends " +
                          markerOfPart(check.parts.back().part).listingName + " but starts no part");
        }
        const int part = marker->part;
        if (part == 4)
            return refuse(pairText(b0, b1) + at(pos) + " starts part 4, which the matrix does not take");
        if (run[static_cast<std::size_t>(part)])
            return refuse(pairText(b0, b1) + at(pos) + " repeats " + marker->listingName);
        const PartPlan plan = planPart(image, part, pos, ends);
        // Fails when the part numbered one lower is not the one just walked. With part 3 first,
        // ending at 1000, a part 2 found there would take its data from offset 2 instead of 1002.
        // At offset 0 all ends are still 0, so the test passes and a previous part exists whenever
        // the message needs one.
        if (plan.dataStart != pos + kMarkerSize)
            return refuse(std::string(marker->listingName) + at(pos) + " would be sent from offset " +
                          std::to_string(plan.dataStart) + ": it cannot follow " +
                          markerOfPart(check.parts.back().part).listingName);
        // 65,535 bytes fill 256 blocks; one byte more would need a 257th, whose number does not
        // fit in a byte.
        if (plan.dataLength >= kPartDataLimit)
            return refuse(std::string(marker->listingName) + at(pos) + " has " +
                          std::to_string(plan.dataLength) + " data bytes, " + std::to_string(kPartDataLimit) +
                          " or more");
        check.parts.push_back(plan);
        check.lines.push_back(partLine(plan));
        ends[static_cast<std::size_t>(part)] = plan.end;
        run[static_cast<std::size_t>(part)] = true;
        if (plan.end >= image.length()) break;
        pos = plan.end;
    }
    check.verdict = Verdict::Ready;
    check.time = transferTime(check.parts);
    check.lines.push_back(timeLine(check.time, check.parts.size()));
    return check;
}

std::string tooLargeLine(std::uint64_t size) {
    return "Refused: the file has " + std::to_string(size) + " bytes, more than " +
           std::to_string(kFileCapacity) + "\r\n";
}

FirmwareLoad loadFirmware(ByteView file, std::uint8_t key) {
    FirmwareLoad load;
    // Must come before the check: an empty image reads as zeros, which would count as "no part"
    // and be accepted.
    if (file.empty()) {
        load.check.verdict = Verdict::Refused;
        load.check.lines.push_back(kEmptyLine);
        return load;
    }
    auto image = FirmwareImage::fromFile(file, key);
    if (!image) {
        load.check.verdict = Verdict::Refused;
        load.check.lines.push_back(tooLargeLine(file.size()));
        return load;
    }
    load.check = checkFirmware(*image);
    // An image without any part is kept as well, since only a refusal withholds it. The move comes
    // last because the check reads the image.
    if (load.check.accepted()) load.image = std::move(*image);
    return load;
}

}  // namespace tessaroute::firmware
