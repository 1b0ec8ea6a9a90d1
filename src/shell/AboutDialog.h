#pragma once

#include <QDialog>

class QPushButton;

namespace tessaroute {

// The About box: program icon, name and version, a second line and the OK button. Opened with
// open(), never exec().
class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent = nullptr);
    QPushButton* okButton() const { return ok_; }

  private:
    QPushButton* ok_;
};

}  // namespace tessaroute
