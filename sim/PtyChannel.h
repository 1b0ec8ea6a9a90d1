#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QString>

#include "sim/SimChannel.h"

namespace tessaroute::sim {

// A pseudo-terminal whose slave is linked at a path of the port directory (e.g. DIR/COM3). The
// simulator keeps a slave descriptor of its own, so the program closing its end never leaves the
// master reading EIO.
class PtyChannel : public SimChannel {
    Q_OBJECT
  public:
    PtyChannel(QString linkPath, QObject* parent);
    ~PtyChannel() override;

    bool open(QString* error);
    QString linkPath() const { return linkPath_; }
    QString devicePath() const { return devicePath_; }

    void send(const QByteArray& bytes) override;
    // The device vanishes (the program's port sees a hang-up) and comes back as a fresh one.
    void closeLink() override;

  private:
    void closeDevice();
    void onReadable();
    void onWritable();

    QString linkPath_;
    QString devicePath_;
    int master_ = -1;
    int slave_ = -1;
    QPointer<QSocketNotifier> readNotifier_;
    QPointer<QSocketNotifier> writeNotifier_;
    QByteArray pending_;
};

}  // namespace tessaroute::sim
