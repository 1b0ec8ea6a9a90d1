#pragma once

#include <QCommandLineParser>
#include <QString>

#include "sim/FirmwareModel.h"

namespace tessaroute::sim {

// The simulator's firmware-upgrade options: faults and timing of the upgrade model.
void addFirmwareOptions(QCommandLineParser& parser);
// Applies them; the text of the first bad value, or an empty string.
QString applyFirmwareOptions(const QCommandLineParser& parser, FirmwareModel& model);

}  // namespace tessaroute::sim
