#pragma once

// A matrix of the tests' own on loopback TCP port 8000, written from the protocol and kept apart
// from the simulator: it answers the status queries and carries a firmware upgrade of part 2, as
// its script says (the device type it reports, whether it ever reports the part written), and
// keeps every frame it received.

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Bytes.h"
#include "link/CommandFrame.h"

namespace tessaroute::testing {

class ScriptedMatrix {
  public:
    struct Script {
        std::uint8_t deviceType = 1;
        bool reportsWritten = true;
    };

    static constexpr std::size_t kDataFrameSize = 257;

    explicit ScriptedMatrix(Script script) : script_(script) {
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { onBytes(*socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen(const QString& address) { return server_.listen(QHostAddress(address), 8000); }

    // Every frame received, in hex, in order; a data frame as "data <block>".
    const std::vector<std::string>& received() const { return received_; }
    int dataFrames() const { return dataFrames_; }

  private:
    static Bytes frame(std::initializer_list<std::uint8_t> payload) {
        const CommandFrame built = CommandFrame::build(payload);
        return Bytes(built.view().begin(), built.view().end());
    }

    void onBytes(QTcpSocket& socket) {
        const QByteArray bytes = socket.readAll();
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        for (;;) {
            const std::size_t want = dataAfter_ ? kDataFrameSize : CommandFrame::kSize;
            if (pending_.size() < want) return;
            const Bytes piece(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(want));
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(want));
            for (const Bytes& reply : dataAfter_ ? onData() : onFrame(piece))
                socket.write(reinterpret_cast<const char*>(reply.data()), static_cast<qint64>(reply.size()));
        }
    }

    std::vector<Bytes> onFrame(const Bytes& f) {
        received_.push_back(toHex(f));
        if (f[0] != 0xA5 || f[1] != 0x5B) {
            pending_.clear();  // out of step: start again with the next read
            return {};
        }
        const std::uint8_t group = f[2], command = f[3];
        if (group == 0x01) {
            switch (command) {
                case 0x01:
                    return {frame({0x01, 0x01, script_.deviceType, 0x00, 0x00})};
                case 0x02:
                    return {frame({0x01, 0x02, 0x08, 0x00, 0x08})};
                case 0x03:
                    return {frame({0x01, 0x03, 0x01, 0x00, 0x02})};
                default:
                    return {frame({0x01, command, f[4], 0x00, 0x00})};
            }
        }
        if (group == 0x20 && command == 0x02 && f[4] == 0x01) return {frame({0x20, 0x02, 0xAA})};
        if (group == 0x20 && command == 0x02 && (f[4] == 0xAA || f[4] == 0x56)) {
            // A block header: the next 257 bytes are its data.
            dataAfter_ = true;
            block_ = f[10];
            final_ = f[4] == 0x56;
        }
        return {};
    }

    std::vector<Bytes> onData() {
        dataAfter_ = false;
        ++dataFrames_;
        received_.push_back("data " + std::to_string(block_));
        std::vector<Bytes> replies{frame({0x20, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, block_})};
        if (final_ && script_.reportsWritten)
            replies.push_back(frame({0x20, 0x02, 0x00, 0x00, 0xFE, 0x00, 0x01}));
        return replies;
    }

    Script script_;
    QTcpServer server_;
    Bytes pending_;
    bool dataAfter_ = false;
    bool final_ = false;
    std::uint8_t block_ = 0;
    int dataFrames_ = 0;
    std::vector<std::string> received_;
};

}  // namespace tessaroute::testing
