#pragma once

#include <QHostAddress>
#include <QtGlobal>

namespace tessaroute {

// Where the search and the network configuration broadcast: TESSAROUTE_BROADCAST, or
// 255.255.255.255 when unset or not an IPv4 address. Header-only so the simulated matrix uses the
// same rule without linking the program's adapters.
inline QHostAddress broadcastTarget() {
    const QHostAddress configured(qEnvironmentVariable("TESSAROUTE_BROADCAST"));
    if (!configured.isNull() && configured.protocol() == QAbstractSocket::IPv4Protocol) return configured;
    return QHostAddress(QHostAddress::Broadcast);
}

}  // namespace tessaroute
