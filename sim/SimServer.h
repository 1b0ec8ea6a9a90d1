#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/BroadcastTarget.h"
#include "sim/MatrixDevice.h"
#include "sim/NetConfigModel.h"
#include "sim/SimLog.h"

class QTcpServer;
class QUdpSocket;

namespace tessaroute::sim {

class SimChannel;
class PtyChannel;

using tessaroute::broadcastTarget;

// Serves one simulated matrix on TCP, pseudo-terminals and UDP, all sharing the device's state.
class SimServer : public QObject {
    Q_OBJECT
  public:
    static constexpr quint16 kDiscoveryPort = 30600;
    static constexpr quint16 kConfigPort = 30601;

    explicit SimServer(MatrixDevice& device, QObject* parent = nullptr);
    ~SimServer() override;

    void setLog(SimLog* log) { log_ = log; }
    // Port 0 picks a free port; tcpEndpoints() tells which.
    bool listenTcp(const QHostAddress& address, quint16 port);
    // A matrix behind a slow network, for the next listenTcp: connections wait in a kernel queue
    // of `backlog` (0 holds one) while accepting is held; a connect finding the queue full
    // completes only after the hold ends, on the client's retried SYN about a second later.
    void setTcpBacklog(int backlog) { tcpBacklog_ = backlog; }
    void holdTcpAccepts(bool hold);
    bool addSerial(const QString& linkPath);
    bool listenUdp(quint16 discoveryPort = kDiscoveryPort, quint16 configPort = kConfigPort);

    // "127.0.0.1:8000", "/tmp/x/COM3 -> /dev/pts/4", "udp 0.0.0.0:30600" ...
    QStringList endpoints() const;
    quint16 tcpPort(int index = 0) const;
    QString errorString() const { return error_; }
    int tcpClientCount() const;
    NetConfigModel& netConfig() { return netConfig_; }
    // Frames the device has handled on every link, answered or not.
    int framesHandled() const { return framesHandled_; }

    // A standby notice on every open link, unasked.
    void sendStandbyNotice();
    // Sends the replies a hold fault kept back, in order, on links still there.
    void releaseHeld();
    int heldCount() const { return static_cast<int>(held_.size()); }

  signals:
    // After each frame the device has handled (tests wait on it).
    void frameHandled();

  private:
    void addChannel(SimChannel* channel);
    void onReceived(SimChannel* channel, const QByteArray& bytes);
    void sendReply(SimChannel* channel, const Bytes& reply);
    void onDiscoveryDatagrams();
    void onConfigDatagrams();
    QTcpServer* listenOn(const QHostAddress& address, quint16 port);
    // After a configuration that gave the matrix a new address: the TCP listeners on the old one and
    // the discovery answers move there, all or none; false when the address cannot be bound.
    bool moveAddress(const QHostAddress& from, const QHostAddress& to);
    void note(const QString& text);

    MatrixDevice& device_;
    NetConfigModel netConfig_;
    QElapsedTimer clock_;  // the device model's time
    SimLog* log_ = nullptr;
    int framesHandled_ = 0;
    int tcpBacklog_ = -1;
    QString error_;
    QList<QTcpServer*> tcpServers_;
    QList<PtyChannel*> ptys_;
    QList<QPointer<SimChannel>> channels_;
    QList<QPair<QPointer<SimChannel>, Bytes>> held_;
    QUdpSocket* discovery_ = nullptr;
    QUdpSocket* config_ = nullptr;
    QUdpSocket* answerFrom_ = nullptr;  // bound to the moved address, which its answers come from
};

}  // namespace tessaroute::sim
