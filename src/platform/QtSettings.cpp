/*
 * Keeps string settings in QSettings, converting keys and values between std::string and QString
 * on the way in and out.
 */
#include "platform/QtSettings.h"

#include <QStringList>

namespace tessaroute {

QtSettings::QtSettings() : settings_(QStringLiteral("Tessaroute"), QStringLiteral("tessaroute")) {}

QtSettings::QtSettings(const QString& iniFile) : settings_(iniFile, QSettings::IniFormat) {}

std::optional<std::string> QtSettings::value(const std::string& key) const {
    const QVariant stored = settings_.value(QString::fromStdString(key));
    // An absent key gives nullopt, while a key stored with an empty text gives an empty string, so
    // callers can tell the two apart.
    if (!stored.isValid()) return std::nullopt;
    // An INI value edited by hand to "1,2,3" without quotes comes back as a list.
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList().join(QLatin1Char(',')).toStdString();
    return stored.toString().toStdString();
}

void QtSettings::setValue(const std::string& key, const std::string& value) {
    settings_.setValue(QString::fromStdString(key), QString::fromStdString(value));
}

}  // namespace tessaroute
