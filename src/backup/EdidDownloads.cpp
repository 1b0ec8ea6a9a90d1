/*
 * Keeps, per matrix and input, the EDID bytes last downloaded, with their file name and time, as
 * text in the settings. Outcomes of the pages drive it: attach() sorts each finished one into
 * remembering or forgetting for the inputs it targets. Nothing is cached here, so each lookup asks
 * for the current matrix key, reads the settings and checks the bytes again. A change that is
 * stored is announced to the listeners.
 */
#include "backup/EdidDownloads.h"

#include "edid/EdidDecoder.h"
#include "edid/EdidImage.h"
#include "edid/EdidPage.h"
#include "edid/EdidTable.h"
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

// Accepts just what hex() writes: pairs of lower-case digits. "4f" becomes 4, then 4 * 16 + 15 =
// 79; an odd length or any other character, capitals included, refuses the whole text.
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

std::string fileKey(const std::string& key) {
    return key + stored::kEdidDownloadParts[1];
}
std::string dateKey(const std::string& key) {
    return key + stored::kEdidDownloadParts[2];
}

// Cuts at the last separator of either style, so "edids/tv.bin" and "edids\tv.bin" both give
// "tv.bin"; a path without a folder is kept whole.
std::string fileName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

EdidDownloads::EdidDownloads(Settings& settings, std::function<std::string()> matrixKey,
                             std::function<std::string()> now)
    : settings_(settings), matrixKey_(std::move(matrixKey)), now_(std::move(now)) {}

std::string EdidDownloads::key(const std::string& matrixKey, int input) {
    return stored::edidDownloadKey(matrixKey, input);
}

void EdidDownloads::attach(MainWindowLogic& logic, PageSet& pages) {
    logic.addOutcomeObserver([this, &pages](const Outcome& outcome) {
        // An operation that did not complete says nothing certain about the input, so the record
        // stays.
        if (!outcome.done()) return;
        const auto* page = pages.find<EdidPage>(PageId::Edid);
        const bool download = outcome.operation == Operation::EdidDownload;
        // The matrix's own word: an input read as anything but a download has lost it.
        if (outcome.operation == Operation::EdidStatus) {
            // Target 0 stands for all eight inputs, any other number for that input alone. Without
            // a page there are no labels to judge by, and nothing is forgotten.
            for (int n = 1; page && n <= kInputs; ++n)
                if ((outcome.target == 0 || outcome.target == n) && page->inputLabel(n) != edid::kUserDefine)
                    forget(n);
            return;
        }
        if (!download && outcome.operation != Operation::EdidSet &&
            outcome.operation != Operation::EdidDefault && outcome.operation != Operation::EdidCopy)
            return;
        // Without a page this stays empty, so the test on bytes below also guards the use of
        // page->acceptedPath().
        const Bytes bytes = page ? page->acceptedEdid() : Bytes();
        for (int n = 1; n <= kInputs; ++n) {
            if (outcome.target != 0 && outcome.target != n) continue;
            // A confirmed download whose bytes are not at hand still replaced what the input held,
            // so the old record is dropped instead of kept.
            if (download && !bytes.empty())
                remember(n, bytes, page->acceptedPath());
            else
                forget(n);
        }
    });
}

Bytes EdidDownloads::downloadedTo(int input) const {
    auto download = lastDownload(input);
    return download ? std::move(download->bytes) : Bytes();
}

std::optional<EdidDownload> EdidDownloads::lastDownload(int input) const {
    const std::string matrix = matrixKey_();
    // Without a matrix key there is no place to look; the same test in remember() and forget()
    // keeps records from being filed under no matrix.
    if (matrix.empty()) return std::nullopt;
    const std::string at = key(matrix, input);
    const auto text = settings_.value(at);
    if (!text) return std::nullopt;
    auto bytes = fromHex(*text);
    // Kept bytes that no longer pass the file checks are no EDID to restore.
    if (!bytes || !edid::checkEdidFile(*bytes).accepted) return std::nullopt;
    // File and time are optional extras: when either is missing, the bytes are still returned.
    return EdidDownload{.bytes = std::move(*bytes),
                        .file = settings_.value(fileKey(at)).value_or(""),
                        .when = settings_.value(dateKey(at)).value_or("")};
}

// Writes all three entries before tell(), so a listener that looks the download up sees bytes,
// name and time that belong together.
void EdidDownloads::remember(int input, ByteView bytes, const std::string& path) {
    const std::string matrix = matrixKey_();
    if (matrix.empty()) return;
    const std::string at = key(matrix, input);
    settings_.setValue(at, hex(bytes));
    settings_.setValue(fileKey(at), fileName(path));
    settings_.setValue(dateKey(at), now_ ? now_() : std::string());
    tell();
}

void EdidDownloads::forget(int input) {
    const std::string matrix = matrixKey_();
    const std::string at = key(matrix, input);
    // Leaving early when nothing is kept means that repeated status reads neither write settings
    // nor wake the listeners.
    if (matrix.empty() || settings_.value(at).value_or("").empty()) return;
    for (const std::string& k : {at, fileKey(at), dateKey(at)}) settings_.setValue(k, "");
    tell();
}

void EdidDownloads::tell() {
    // A listener must not call onChange() from here: adding to the vector could move it while it
    // is being walked.
    for (const auto& listener : listeners_) listener();
}

// A summary S with file f.bin and time T reads "S (f.bin, T)"; with the time alone "S (T)", and
// with neither just "S".
std::string describeDownload(const EdidDownload& download) {
    std::string text = edid::decodeEdid(download.bytes).summary();
    std::string where = download.file;
    if (!download.when.empty()) where += (where.empty() ? "" : ", ") + download.when;
    if (!where.empty()) text += " (" + where + ")";
    return text;
}

}  // namespace tessaroute::backup
