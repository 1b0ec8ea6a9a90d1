/*
 * Connects the device model to the outside: TCP clients and pseudo-terminals become channels whose
 * bytes pass through onReceived(), and two UDP sockets serve discovery and network configuration.
 * Each channel gathers its own bytes, but they share one device, one clock and one log. Replies
 * leave at once, by timer, or from held_ when releaseHeld() runs. A channel can vanish while a
 * timer or held_ still refers to it, so those keep QPointers and test them. A configuration record
 * that changes the address makes moveAddress() rebuild the listeners.
 */
#include "sim/SimServer.h"

#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <utility>

#include "sim/PtyChannel.h"
#include "sim/SimChannel.h"

Q_LOGGING_CATEGORY(lcSim, "tessaroute.sim", QtInfoMsg)

namespace tessaroute::sim {

namespace {

ByteView viewOf(const QByteArray& bytes) {
    return ByteView(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                    static_cast<std::size_t>(bytes.size()));
}

QHostAddress ipv4Address(const std::array<std::uint8_t, 4>& ip) {
    return QHostAddress(quint32{ip[0]} << 24 | quint32{ip[1]} << 16 | quint32{ip[2]} << 8 | ip[3]);
}

QByteArray toQByteArray(const Bytes& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// Deletes itself once its socket has disconnected. deleteLater() puts that off until the event
// loop runs, so a channel closed from inside onReceived() or a loop over channels_ stays valid
// until that call returns.
class TcpChannel : public SimChannel {
  public:
    TcpChannel(QTcpSocket* socket, QObject* parent) : SimChannel("tcp", parent), socket_(socket) {
        // nextPendingConnection() gives a socket owned by its server; taking it over lets the link
        // outlive the listener, which moveAddress() may delete.
        socket_->setParent(this);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { emit received(socket_->readAll()); });
        connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }
    void send(const QByteArray& bytes) override {
        if (socket_->state() == QAbstractSocket::ConnectedState) socket_->write(bytes);
    }
    // Replies already written still go out, as Qt closes the socket only after its buffer has been
    // sent.
    void closeLink() override { socket_->disconnectFromHost(); }
    bool isConnected() const { return socket_->state() == QAbstractSocket::ConnectedState; }

  private:
    QTcpSocket* socket_;
};

}  // namespace

SimServer::SimServer(MatrixDevice& device, QObject* parent)
    : QObject(parent), device_(device), netConfig_(device) {
    clock_.start();
}

SimServer::~SimServer() {
    // Links first: a pseudo-terminal removes its symlink as it goes.
    for (auto& channel : channels_) delete channel.data();
}

QTcpServer* SimServer::listenOn(const QHostAddress& address, quint16 port) {
    auto* server = new QTcpServer(this);
    // Has to be set before listen(); a negative value leaves Qt's default.
    if (tcpBacklog_ >= 0) server->setListenBacklogSize(tcpBacklog_);
    if (!server->listen(address, port)) {
        error_ = QStringLiteral("cannot listen on %1:%2: %3")
                     .arg(address.toString())
                     .arg(port)
                     .arg(server->errorString());
        delete server;
        return nullptr;
    }
    connect(server, &QTcpServer::newConnection, this, [this, server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            qCDebug(lcSim) << "tcp client" << socket->peerAddress() << socket->peerPort();
            addChannel(new TcpChannel(socket, this));
        }
    });
    return server;
}

bool SimServer::listenTcp(const QHostAddress& address, quint16 port) {
    QTcpServer* server = listenOn(address, port);
    if (server) tcpServers_.append(server);
    return server != nullptr;
}

// While accepting is paused, new connections wait in the system's queue, whose length tcpBacklog_
// can set.
void SimServer::holdTcpAccepts(bool hold) {
    for (QTcpServer* server : tcpServers_) hold ? server->pauseAccepting() : server->resumeAccepting();
}

bool SimServer::addSerial(const QString& linkPath) {
    auto* pty = new PtyChannel(linkPath, this);
    if (!pty->open(&error_)) {
        error_ = QStringLiteral("cannot create %1: %2").arg(linkPath, error_);
        delete pty;
        return false;
    }
    ptys_.append(pty);
    addChannel(pty);
    return true;
}

bool SimServer::listenUdp(quint16 discoveryPort, quint16 configPort) {
    const auto mode = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    discovery_ = new QUdpSocket(this);
    config_ = new QUdpSocket(this);
    if (!discovery_->bind(QHostAddress(QHostAddress::AnyIPv4), discoveryPort, mode) ||
        !config_->bind(QHostAddress(QHostAddress::AnyIPv4), configPort, mode)) {
        error_ = QStringLiteral("cannot bind UDP %1/%2: %3 %4")
                     .arg(discoveryPort)
                     .arg(configPort)
                     .arg(discovery_->errorString(), config_->errorString());
        delete discovery_;
        delete config_;
        // Both sockets exist or neither does; endpoints() tests discovery_ alone before it uses
        // config_ as well.
        discovery_ = config_ = nullptr;
        return false;
    }
    connect(discovery_, &QUdpSocket::readyRead, this, &SimServer::onDiscoveryDatagrams);
    connect(config_, &QUdpSocket::readyRead, this, &SimServer::onConfigDatagrams);
    return true;
}

QStringList SimServer::endpoints() const {
    QStringList list;
    for (auto* server : tcpServers_)
        list << QStringLiteral("tcp %1:%2").arg(server->serverAddress().toString()).arg(server->serverPort());
    for (auto* pty : ptys_) list << QStringLiteral("serial %1 -> %2").arg(pty->linkPath(), pty->devicePath());
    if (discovery_)
        list << QStringLiteral("udp 0.0.0.0:%1 and :%2 answering to %3")
                    .arg(discovery_->localPort())
                    .arg(config_->localPort())
                    .arg(broadcastTarget().toString());
    return list;
}

// Tells which port the system chose when listenTcp() was given 0. An index past the end gives 0;
// it must not be negative.
quint16 SimServer::tcpPort(int index) const {
    return index < tcpServers_.size() ? tcpServers_[index]->serverPort() : 0;
}

// A closed TCP channel stays in the list until the event loop deletes it, so its state is checked
// as well as its type.
int SimServer::tcpClientCount() const {
    int count = 0;
    for (const auto& channel : channels_)
        if (auto* tcp = dynamic_cast<TcpChannel*>(channel.data()); tcp && tcp->isConnected()) ++count;
    return count;
}

void SimServer::addChannel(SimChannel* channel) {
    // Clears out entries whose channel has gone, or the list would grow with each reconnection.
    channels_.removeAll(QPointer<SimChannel>());
    channels_.append(channel);
    connect(channel, &SimChannel::received, this,
            [this, channel](const QByteArray& bytes) { onReceived(channel, bytes); });
}

// A read need not match a frame: pieces are taken one at a time until next() gives nothing, and
// each response is acted on before the next piece is taken.
void SimServer::onReceived(SimChannel* channel, const QByteArray& bytes) {
    channel->gatherer.push(viewOf(bytes));
    while (auto piece = channel->gatherer.next()) {
        if (log_) log_->received(channel->transport(), piece->bytes);
        // Bytes that are neither a frame nor a raw block are logged but do not reach the device.
        if (!piece->isFrame && !piece->isRaw) continue;
        const Response response = device_.handle(piece->bytes, clock_.elapsed());
        ++framesHandled_;
        emit frameHandled();
        // Has to be set before next() runs again: the raw block may already sit behind its
        // announcing frame in the same read.
        if (response.rawFollows > 0) channel->gatherer.expectRaw(response.rawFollows);
        if (response.wakeAtMs) {
            // A wake-up at 1500 ms seen at 1200 ms gives a 300 ms timer, and one already past
            // gives 0. poll() and takeLinkClose() run even if the link has gone, so that replies
            // due and the close flag are not left over for another link.
            QPointer<SimChannel> target(channel);
            QTimer::singleShot(std::max<qint64>(0, *response.wakeAtMs - clock_.elapsed()), this,
                               [this, target] {
                                   for (const Bytes& reply : device_.poll(clock_.elapsed()))
                                       if (target) sendReply(target, reply);
                                   if (device_.takeLinkClose() && target) target->closeLink();
                               });
        }
        if (response.closeConnection) {
            channel->closeLink();
            return;  // whatever followed is lost with the link
        }
        for (const Bytes& reply : response.replies) {
            // Holding overrides the delay: releaseHeld() alone decides when these go.
            if (response.held) {
                held_.append({QPointer<SimChannel>(channel), reply});
                continue;
            }
            if (response.delayMs <= 0) {
                sendReply(channel, reply);
                continue;
            }
            // Each reply gets its own timer and a copy of its bytes, because `response` is gone
            // when the timer fires.
            QPointer<SimChannel> target(channel);
            QTimer::singleShot(response.delayMs, this, [this, target, reply] {
                if (target) sendReply(target, reply);
            });
        }
        if (device_.takeLinkClose()) {
            // After the replies just given, which go first on equal delays.
            QPointer<SimChannel> target(channel);
            QTimer::singleShot(std::max(0, response.delayMs), this, [target] {
                if (target) target->closeLink();
            });
            return;
        }
    }
}

void SimServer::sendReply(SimChannel* channel, const Bytes& reply) {
    channel->send(toQByteArray(reply));
    if (log_) log_->sent(channel->transport(), reply);
    // With closeAfter 3 the link ends right after its third counted reply; 0 turns this off. The
    // count belongs to the channel, so a new connection starts from zero.
    const int closeAfter = device_.faults().closeAfter;
    if (closeAfter > 0 && ++channel->repliesSent >= closeAfter) channel->closeLink();
}

void SimServer::releaseHeld() {
    const auto held = std::exchange(held_, {});
    // A slow matrix's backlog goes in one write per link, as a device flushing its queue does: on a
    // pseudo-terminal separate writes could reach the program one read apart.
    QList<QPointer<SimChannel>> order;
    // Links come in the order of their first held reply: A1, B1, A2 gives A then B, and A receives
    // A1 and A2 together. Replies for links that have gone are dropped.
    for (const auto& entry : held)
        if (entry.first && !order.contains(entry.first)) order.append(entry.first);
    for (const QPointer<SimChannel>& channel : order) {
        QByteArray together;
        int replies = 0;
        for (const auto& [to, reply] : held) {
            if (to != channel) continue;
            together += toQByteArray(reply);
            if (log_) log_->sent(channel->transport(), reply);
            ++replies;
        }
        channel->send(together);
        channel->repliesSent += replies;
        // Checked once after the joint write, so with closeAfter 2 and three held replies all
        // three are sent before the link closes.
        const int closeAfter = device_.faults().closeAfter;
        if (closeAfter > 0 && channel->repliesSent >= closeAfter) channel->closeLink();
    }
}

void SimServer::sendStandbyNotice() {
    const Bytes notice = MatrixDevice::standbyNotice();
    for (const auto& channel : channels_)
        if (channel) sendReply(channel, notice);
}

void SimServer::onDiscoveryDatagrams() {
    while (discovery_->hasPendingDatagrams()) {
        const QByteArray data = discovery_->receiveDatagram().data();
        if (log_) log_->received("udp", viewOf(data));
        // Our own answers and other matrices' come back here too; only a request is answered.
        if (auto answer = device_.discoveryAnswer(viewOf(data))) {
            // After a move the answer must come from the new address, to which answerFrom_ is
            // bound; until then discovery_ sends it. The target port is the discovery port in both
            // cases.
            QUdpSocket* from = answerFrom_ ? answerFrom_ : discovery_;
            from->writeDatagram(toQByteArray(*answer), broadcastTarget(), discovery_->localPort());
            if (log_) log_->sent("udp", *answer);
        }
    }
}

void SimServer::onConfigDatagrams() {
    while (config_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = config_->receiveDatagram();
        qCDebug(lcSim) << "network configuration record of" << datagram.data().size() << "bytes from"
                       << datagram.senderAddress();
        if (log_) log_->received("udp", viewOf(datagram.data()));
        auto& ip = device_.state().ip;
        // A copy, since `ip` refers to the state that handle() overwrites; a failed move puts this
        // value back.
        const auto before = ip;
        // The matrix's address may just have changed: the answer goes out as a broadcast.
        const std::vector<Bytes> answers = netConfig_.handle(viewOf(datagram.data()));
        if (ip != before && !moveAddress(ipv4Address(before), ipv4Address(ip))) ip = before;
        for (const Bytes& answer : answers) {
            config_->writeDatagram(toQByteArray(answer), broadcastTarget(), config_->localPort());
            if (log_) log_->sent("udp", answer);
        }
    }
}

// Moves the TCP listeners all or nothing. The new sockets are opened while the old listeners keep
// running, and these are replaced only when nothing has failed; otherwise the new ones are
// deleted. Binding answerFrom also tests that `to` can be used on this host.
bool SimServer::moveAddress(const QHostAddress& from, const QHostAddress& to) {
    auto* answerFrom = new QUdpSocket(this);
    QList<QTcpServer*> moved;
    QString failure;
    // A record is outside input: listening on every interface or on a group address is not a move.
    const quint32 word = to.toIPv4Address();
    if (word == 0 || to.isBroadcast() || to.isMulticast())
        failure = QStringLiteral("not the address of one host");
    else if (!answerFrom->bind(to, 0))
        failure = answerFrom->errorString();
    for (QTcpServer* server : tcpServers_) {
        if (!failure.isEmpty()) break;
        // A listener on any address serves the new one already.
        if (server->serverAddress() != from) {
            // The null keeps `moved` in step with tcpServers_: a listener on the old address
            // followed by one on any address gives {new, null}, and only the first is replaced.
            moved.append(nullptr);
            continue;
        }
        QTcpServer* next = listenOn(to, server->serverPort());
        if (!next) failure = error_;
        moved.append(next);
    }
    if (!failure.isEmpty()) {
        delete answerFrom;
        qDeleteAll(moved);
        note(QStringLiteral("configured to %1, which cannot be bound here (%2): staying at %3")
                 .arg(to.toString(), failure, from.toString()));
        return false;
    }
    delete answerFrom_;
    answerFrom_ = answerFrom;
    for (qsizetype i = 0; i < moved.size(); ++i) {
        if (!moved[i]) continue;
        // Clients connected to the old address keep their link; new ones come to the new address.
        delete tcpServers_[i];
        tcpServers_[i] = moved[i];
    }
    note(QStringLiteral("now at %1: %2").arg(to.toString(), endpoints().join(QStringLiteral("; "))));
    return true;
}

void SimServer::note(const QString& text) {
    qCInfo(lcSim).noquote() << text;
    if (log_) log_->note(text);
}

}  // namespace tessaroute::sim
