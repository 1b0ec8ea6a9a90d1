/*
 * Declares the upgrade options to a Qt command line parser and later turns the parsed values into
 * fault and timing settings. addFirmwareOptions() has to run before the command line is parsed,
 * applyFirmwareOptions() after it. Both walk one table for the options that take a block number,
 * so an entry added there is declared, range-checked and stored without further code.
 */
#include "sim/FirmwareOptions.h"

namespace tessaroute::sim {

namespace {

// The pointer to member lets one loop store each option's number in its own field.
struct BlockOption {
    const char* name;
    const char* help;
    int FirmwareFaults::*field;
};

constexpr BlockOption kBlockOptions[] = {
    {"fw-lose-ack", "Lose the first acknowledgement of firmware block N.", &FirmwareFaults::loseAck},
    {"fw-silent-ack", "Never acknowledge firmware block N.", &FirmwareFaults::silentAck},
    {"fw-corrupt-ack", "Give the first acknowledgement of firmware block N a wrong checksum.",
     &FirmwareFaults::corruptAck},
    {"fw-standby-at", "Answer the data of firmware block N with the standby notice.",
     &FirmwareFaults::standbyAt},
    {"fw-vanish-at", "Close the link at firmware block N and never answer again.", &FirmwareFaults::vanishAt},
    {"fw-standby-after-header",
     "Answer the header of firmware block N with the standby notice; its data frame is still taken.",
     &FirmwareFaults::standbyAfterHeader},
};

// Both functions use these constants, so the declared name and the one looked up cannot drift
// apart.
const QString kRefusePart = QStringLiteral("fw-refuse-part");
const QString kNeverReturn = QStringLiteral("fw-never-return");
const QString kCloseAtReboot = QStringLiteral("fw-close-at-reboot");
const QString kNeverWritten = QStringLiteral("fw-never-written");
const QString kAtOnce = QStringLiteral("fw-at-once");
const QString kRebootMs = QStringLiteral("fw-reboot-ms");

}  // namespace

void addFirmwareOptions(QCommandLineParser& parser) {
    parser.addOption({kRefusePart,
                      QStringLiteral("Refuse the start of firmware part N (1 or 2; repeatable)."),
                      QStringLiteral("N")});
    for (const auto& o : kBlockOptions)
        parser.addOption({QString::fromLatin1(o.name), QString::fromLatin1(o.help), QStringLiteral("N")});
    parser.addOption({kNeverReturn, QStringLiteral("Never come back after a firmware part is written.")});
    parser.addOption(
        {kCloseAtReboot,
         QStringLiteral("Close the link when a firmware part is written and the matrix reboots.")});
    parser.addOption({kNeverWritten,
                      QStringLiteral("Acknowledge every firmware block, but never report a part written.")});
    parser.addOption({kAtOnce, QStringLiteral("Answer the upgrade without delay and reboot at once.")});
    parser.addOption({kRebootMs, QStringLiteral("Pause of the reboot after a written part (default 2000)."),
                      QStringLiteral("MS")});
}

QString applyFirmwareOptions(const QCommandLineParser& parser, FirmwareModel& model) {
    // Writes *out only when the text is a whole number from low to high, bounds included;
    // otherwise the old value stays.
    auto number = [&parser](const QString& name, int low, int high, int* out) {
        bool ok = false;
        const int n = parser.value(name).toInt(&ok);
        if (!ok || n < low || n > high) return false;
        *out = n;
        return true;
    };
    // With a null text the value is looked up by option name. The repeatable option passes its
    // text itself, since value() gives only the last one.
    auto bad = [&parser](const QString& name, const QString& text) {
        return QStringLiteral("bad value for --%1: %2").arg(name, text.isNull() ? parser.value(name) : text);
    };
    FirmwareFaults& faults = model.faults();
    for (const QString& text : parser.values(kRefusePart)) {
        if (text == QLatin1String("1"))
            faults.refusePart1 = true;
        else if (text == QLatin1String("2"))
            faults.refusePart2 = true;
        else
            return bad(kRefusePart, text);
    }
    for (const auto& o : kBlockOptions) {
        const QString name = QString::fromLatin1(o.name);
        // Block numbers travel in one header byte, hence 0 to 255. An option not given leaves its
        // field alone, and settings stored before a bad value stay applied.
        if (parser.isSet(name) && !number(name, 0, 255, &(faults.*o.field))) return bad(name, {});
    }
    faults.neverReturn = parser.isSet(kNeverReturn);
    faults.closeAtReboot = parser.isSet(kCloseAtReboot);
    faults.neverWritten = parser.isSet(kNeverWritten);
    // Goes before the reboot option, so an explicit pause wins: with --fw-reboot-ms 500, atOnce()
    // sets rebootMs to 0 and the next step makes it 500.
    if (parser.isSet(kAtOnce)) model.timing() = FirmwareTiming::atOnce();
    if (parser.isSet(kRebootMs) && !number(kRebootMs, 0, 600'000, &model.timing().rebootMs))
        return bad(kRebootMs, {});
    return {};
}

}  // namespace tessaroute::sim
