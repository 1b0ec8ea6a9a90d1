#include "sim/MatrixDevice.h"

#include <algorithm>
#include <charconv>

#include "link/Protocol.h"

namespace tessaroute::sim {

namespace {

using namespace protocol;

constexpr std::uint8_t kOn = 0x00;
constexpr std::size_t kAnswerMarker = 18;

bool isPort(std::uint8_t n) {
    return n >= 1 && n <= MatrixDevice::kPorts;
}

// Reply layout of the status, setting and route answers: value 1 at byte 4, value 2 at byte 6.
CommandFrame reply(std::uint8_t group, std::uint8_t command, std::uint8_t byte4, std::uint8_t byte6) {
    return CommandFrame::build({group, command, byte4, 0x00, byte6});
}

std::optional<int> parseHexByte(std::string_view text) {
    if (text.empty() || text.size() > 2) return std::nullopt;
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<FaultKey> FaultKey::parse(const std::string& text) {
    if (text == "*") return FaultKey{};
    std::vector<int> parts;
    std::string_view rest(text);
    while (true) {
        const auto colon = rest.find(':');
        auto value = parseHexByte(rest.substr(0, colon));
        if (!value) return std::nullopt;
        parts.push_back(*value);
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    return FaultKey{parts[0], parts[1], parts.size() == 3 ? parts[2] : -1};
}

bool FaultKey::matches(const CommandFrame& frame) const {
    return (group < 0 || frame[2] == group) && (command < 0 || frame[3] == command) &&
           (param < 0 || frame[4] == param);
}

std::string FaultKey::text() const {
    if (group < 0) return "*";
    Bytes parts{static_cast<std::uint8_t>(group), static_cast<std::uint8_t>(command)};
    if (param >= 0) parts.push_back(static_cast<std::uint8_t>(param));
    std::string hex = toHex(parts);
    std::replace(hex.begin(), hex.end(), ' ', ':');
    return hex;
}

void MatrixDevice::clearFaults() {
    faults_.clear();
    firstDropped_.clear();
    firstCorrupted_.clear();
    firmware_.faults() = {};
}

Bytes MatrixDevice::standbyNotice() {
    const auto frame = CommandFrame::build({kStandby, kStandby});
    return Bytes(frame.view().begin(), frame.view().end());
}

std::optional<Bytes> MatrixDevice::discoveryAnswer(ByteView datagram) const {
    if (datagram.size() != 1 || datagram[0] != kDiscoveryRequest) return std::nullopt;
    Bytes answer(kDiscoveryAnswerSize, 0x00);
    std::copy(state_.mac.begin(), state_.mac.end(), answer.begin());
    std::copy(state_.ip.begin(), state_.ip.end(), answer.begin() + 6);
    answer[kAnswerMarker] = 0x77;
    answer[kAnswerMarker + 1] = 0x88;
    return answer;
}

Faults MatrixDevice::faultsFor(const CommandFrame& frame, FirstKeys& first) const {
    Faults merged;
    int delaySpecificity = -1;
    int dropSpecificity = -1;
    int corruptSpecificity = -1;
    for (const auto& [key, f] : faults_) {
        if (!key.matches(frame)) continue;
        const int specificity = (key.group >= 0) + (key.param >= 0);
        merged.silent |= f.silent;
        merged.corrupt |= f.corrupt;
        merged.corruptSigned |= f.corruptSigned;
        merged.standby |= f.standby;
        merged.close |= f.close;
        merged.hold |= f.hold;
        merged.lossChance = std::max(merged.lossChance, f.lossChance);
        merged.corruptChance = std::max(merged.corruptChance, f.corruptChance);
        if (f.delayMs > 0 && specificity > delaySpecificity) {
            merged.delayMs = f.delayMs;
            delaySpecificity = specificity;
        }
        if (f.dropFirst && specificity > dropSpecificity) {
            merged.dropFirst = true;
            first.drop = &key;
            dropSpecificity = specificity;
        }
        if (f.corruptFirst && specificity > corruptSpecificity) {
            merged.corruptFirst = true;
            first.corrupt = &key;
            corruptSpecificity = specificity;
        }
    }
    return merged;
}

std::optional<CommandFrame> MatrixDevice::answer(const CommandFrame& request) {
    if (EdidModel::handles(request)) return edid_.answer(request, state_.outputConnected);
    const std::uint8_t p1 = request[4];
    switch (request.group()) {
        case kStatusGroup:
            switch (request.command()) {
                case kDeviceTypeQuery:
                    return reply(kStatusGroup, kDeviceTypeQuery, state_.typeCode, 0x00);
                case kSizeQuery:
                    return reply(kStatusGroup, kSizeQuery, state_.sizeInputs, state_.sizeOutputs);
                case kVersionQuery:
                    return reply(kStatusGroup, kVersionQuery, state_.versionMajor, state_.versionMinor);
                case kInputConnectionQuery:
                    if (!isPort(p1)) return std::nullopt;
                    return reply(kStatusGroup, kInputConnectionQuery, p1,
                                 state_.inputConnected[p1 - 1] ? kOn : kOff);
                case kOutputConnectionQuery:
                    if (!isPort(p1)) return std::nullopt;
                    return reply(kStatusGroup, kOutputConnectionQuery, p1,
                                 state_.outputConnected[p1 - 1] ? kOn : kOff);
                case kIrSettingQuery:
                    return reply(kStatusGroup, kIrSettingQuery, 0x00, state_.irOn ? kOn : kOff);
                case kBeepSettingQuery:
                    return reply(kStatusGroup, kBeepSettingQuery, 0x00, state_.beepOn ? kOn : kOff);
                default:
                    return std::nullopt;
            }
        case kRouteGroup:
            if (request.command() == kRouteSet) {
                const std::uint8_t input = p1;
                const std::uint8_t output = request[6];
                if (!isPort(input) || !isPort(output)) return std::nullopt;
                state_.routes[output - 1] = input;
                return reply(kRouteGroup, kRouteSet, 0x00, output);
            }
            if (request.command() == kRouteQuery) {
                if (!isPort(p1)) return std::nullopt;
                return reply(kRouteGroup, kRouteQuery, p1, state_.routes[p1 - 1]);
            }
            return std::nullopt;
        case kIrGroup:
        case kBeepGroup: {
            if (request.command() != kSwitchSet || (p1 != kEnable && p1 != kDisable)) return std::nullopt;
            bool& setting = request.group() == kIrGroup ? state_.irOn : state_.beepOn;
            setting = p1 == kEnable;
            return reply(request.group(), kSwitchSet, p1, kDone);
        }
        default:
            return std::nullopt;
    }
}

Response MatrixDevice::handle(ByteView bytes) {
    return handle(bytes, now_);
}

Response MatrixDevice::handle(ByteView bytes, std::int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    Response response;
    if (!firmware_.awake(now_)) return response;
    if (bytes.size() == protocol::kEdidDataBlockSize) return handleBlock(bytes);
    if (bytes.size() == FirmwareModel::kDataFrameSize && firmware_.expectsData()) {
        auto data = firmware_.receiveData(bytes, now_);
        return {std::move(data.replies), data.delayMs, data.closeConnection, 0, data.wakeAtMs, data.held};
    }
    if (bytes.size() != CommandFrame::kSize || !CommandFrame::hasHeader(bytes)) return response;
    if (CommandFrame::checksum(bytes.first(12)) != bytes[12]) return response;
    firmware_.dropExpectedData();
    CommandFrame::Array array{};
    std::copy(bytes.begin(), bytes.end(), array.begin());
    const CommandFrame request(array);

    FirstKeys first;
    const Faults f = faultsFor(request, first);
    if (f.close) {
        response.closeConnection = true;
        return response;
    }
    // The data block follows an announce whatever the matrix makes of it.
    response.rawFollows = EdidModel::blockAfter(bytes);
    std::vector<Bytes> out;
    if (state_.standby || f.standby) {
        out.push_back(standbyNotice());
    } else if (auto upgrade = firmware_.handle(request)) {
        out = std::move(upgrade->replies);
        response.delayMs = upgrade->delayMs;
        response.rawFollows = upgrade->rawFollows;
    } else if (auto frame = answer(request)) {
        out.emplace_back(frame->view().begin(), frame->view().end());
    } else {
        return response;  // commands the matrix does not know go unanswered
    }
    if (f.silent || out.empty()) return response;
    if (f.dropFirst && first.drop && !firstDropped_[*first.drop]) {
        firstDropped_[*first.drop] = true;
        return response;
    }
    if (chance(f.lossChance)) return response;
    bool corrupt = f.corrupt || chance(f.corruptChance);
    if (f.corruptFirst && first.corrupt && !firstCorrupted_[*first.corrupt]) {
        firstCorrupted_[*first.corrupt] = true;
        corrupt = true;
    }
    for (Bytes& reply : out) {
        if (corrupt) reply = corruptChecksum(std::move(reply));
        if (f.corruptSigned) reply = corruptSignedSum(std::move(reply));
        response.replies.push_back(std::move(reply));
    }
    response.delayMs = std::max(response.delayMs, f.delayMs);
    response.held = f.hold;
    return response;
}

bool MatrixDevice::chance(double p) {
    // No draw without a chance fault, so setting one up never shifts another run's sequence.
    return p > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < p;
}

Response MatrixDevice::handleBlock(ByteView block) {
    Response response;
    if (state_.standby || edid_.downloadFaults().standby) {
        edid_.cancelDownload();
        response.replies.push_back(standbyNotice());
    } else if (auto frame = edid_.takeBlock(block)) {
        response.replies.emplace_back(frame->view().begin(), frame->view().end());
    }
    return response;
}

std::vector<Bytes> MatrixDevice::poll(std::int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    return firmware_.poll(now_);
}

Bytes corruptChecksum(Bytes frame) {
    if (frame.size() == CommandFrame::kSize) frame[12] = static_cast<std::uint8_t>(frame[12] + 1);
    return frame;
}

Bytes corruptSignedSum(Bytes frame) {
    if (frame.size() != CommandFrame::kSize) return frame;
    // Bytes 7 to 11 are read by no reply; large values there push the signed sum past one byte.
    for (std::uint8_t filler : {std::uint8_t{0x7F}, std::uint8_t{0x80}}) {
        std::fill(frame.begin() + 7, frame.begin() + 12, filler);
        frame[12] = CommandFrame::checksum(ByteView(frame.data(), 12));
        if (CommandFrame::signedSum(frame) != 0) return frame;
    }
    return frame;
}

}  // namespace tessaroute::sim
