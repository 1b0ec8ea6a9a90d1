#pragma once

#include <QFile>
#include <QString>

#include "link/Bytes.h"

namespace tessaroute::sim {

// The traffic log: one line per frame or raw block, "rx tcp A5 5B ...", flushed at once so that a
// test or an operator can follow it while the simulator runs. What the simulator itself did, such
// as moving to a new address, is a line "note ...".
class SimLog {
  public:
    bool open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    QString errorString() const { return file_.errorString(); }
    void received(const char* transport, ByteView bytes) { write("rx", transport, bytes); }
    void sent(const char* transport, ByteView bytes) { write("tx", transport, bytes); }
    void note(const QString& text);

  private:
    void write(const char* direction, const char* transport, ByteView bytes);
    QFile file_;
};

}  // namespace tessaroute::sim
