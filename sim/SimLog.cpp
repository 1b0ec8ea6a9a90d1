/*
 * Writes the traffic log to a file that open() empties first. Until open() succeeds, note() and
 * write() return at once, so callers can log without checking; empty data leaves no line.
 */
#include "sim/SimLog.h"

namespace tessaroute::sim {

bool SimLog::open(const QString& path) {
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
}

void SimLog::note(const QString& text) {
    if (!file_.isOpen()) return;
    file_.write("note " + text.toUtf8() + '\n');
    file_.flush();
}

void SimLog::write(const char* direction, const char* transport, ByteView bytes) {
    if (!file_.isOpen() || bytes.empty()) return;
    const std::string line = std::string(direction) + ' ' + transport + ' ' + toHex(bytes) + '\n';
    file_.write(line.data(), static_cast<qint64>(line.size()));
    file_.flush();
}

}  // namespace tessaroute::sim
