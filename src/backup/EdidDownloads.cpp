#include "backup/EdidDownloads.h"

#include "edid/EdidImage.h"
#include "edid/EdidPage.h"
#include "page/Outcome.h"
#include "page/PageSet.h"
#include "page/Settings.h"
#include "shell/MainWindowLogic.h"

namespace tessaroute::backup {

namespace {

constexpr int kInputs = 8;

std::string hex(ByteView bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::optional<Bytes> fromHex(const std::string& text) {
    if (text.size() % 2 != 0) return std::nullopt;
    Bytes out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int value = 0;
        for (std::size_t j = i; j < i + 2; ++j) {
            const char c = text[j];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= c - '0';
            else if (c >= 'a' && c <= 'f')
                value |= c - 'a' + 10;
            else
                return std::nullopt;
        }
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

}  // namespace

EdidDownloads::EdidDownloads(Settings& settings, std::function<std::string()> matrixKey)
    : settings_(settings), matrixKey_(std::move(matrixKey)) {}

std::string EdidDownloads::key(const std::string& matrixKey, int input) {
    return matrixKey + "/edid" + std::to_string(input);
}

void EdidDownloads::attach(MainWindowLogic& logic, PageSet& pages) {
    logic.addOutcomeObserver([this, &pages](const Outcome& outcome) {
        if (!outcome.done()) return;
        const bool download = outcome.operation == Operation::EdidDownload;
        if (!download && outcome.operation != Operation::EdidSet &&
            outcome.operation != Operation::EdidDefault && outcome.operation != Operation::EdidCopy)
            return;
        const auto* page = pages.find<EdidPage>(PageId::Edid);
        const Bytes bytes = page ? page->acceptedEdid() : Bytes();
        for (int n = 1; n <= kInputs; ++n) {
            if (outcome.target != 0 && outcome.target != n) continue;
            if (download && !bytes.empty())
                remember(n, bytes);
            else
                forget(n);
        }
    });
}

Bytes EdidDownloads::downloadedTo(int input) const {
    const std::string matrix = matrixKey_();
    if (matrix.empty()) return {};
    const auto text = settings_.value(key(matrix, input));
    if (!text) return {};
    auto bytes = fromHex(*text);
    // Kept bytes that no longer pass the file checks are no EDID to restore.
    if (!bytes || !edid::checkEdidFile(*bytes).accepted) return {};
    return *bytes;
}

void EdidDownloads::remember(int input, ByteView bytes) {
    const std::string matrix = matrixKey_();
    if (!matrix.empty()) settings_.setValue(key(matrix, input), hex(bytes));
}

void EdidDownloads::forget(int input) {
    const std::string matrix = matrixKey_();
    if (matrix.empty() || !settings_.value(key(matrix, input))) return;
    settings_.setValue(key(matrix, input), "");
}

}  // namespace tessaroute::backup
