#pragma once

#include <QByteArray>
#include <QObject>

#include "sim/FrameGatherer.h"

namespace tessaroute::sim {

// One link the program reaches the simulated matrix by: a TCP connection or a pseudo-terminal.
// Each has its own gathering, so two clients never mix their bytes.
class SimChannel : public QObject {
    Q_OBJECT
  public:
    SimChannel(const char* transport, QObject* parent) : QObject(parent), transport_(transport) {}

    const char* transport() const { return transport_; }
    virtual void send(const QByteArray& bytes) = 0;
    // Ends the link as the matrix would by going away.
    virtual void closeLink() = 0;

    FrameGatherer gatherer;
    int repliesSent = 0;

  signals:
    void received(const QByteArray& bytes);

  private:
    const char* transport_;
};

}  // namespace tessaroute::sim
