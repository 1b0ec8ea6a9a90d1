#pragma once

#include <QSettings>
#include <QString>

#include "page/Settings.h"

namespace tessaroute {

// Settings kept by QSettings: by default in the standard per-user place (on Linux
// ~/.config/Tessaroute/tessaroute.conf, on Windows the registry), or in the INI file given.
class QtSettings : public Settings {
  public:
    QtSettings();
    explicit QtSettings(const QString& iniFile);

    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;

  private:
    QSettings settings_;
};

}  // namespace tessaroute
