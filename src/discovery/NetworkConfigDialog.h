#pragma once

#include <QPoint>
#include <QWidget>
#include <array>
#include <map>

#include "discovery/NetworkConfig.h"
#include "skin/WindowDrag.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace tessaroute {

namespace skin {
class GradientButton;
class IconButton;
}  // namespace skin

// The " TCP  Configuration" dialog (dialog 187): a captionless, modeless window, dragged by its
// surface, made once and then shown and hidden as its NetworkConfig says.
class NetworkConfigDialog : public QWidget {
    Q_OBJECT
  public:
    using Group = NetConfigEdits::Group;

    static constexpr int kWidthUnits = 188;
    // The mask and gateway rows push the MAC row and the buttons down by this much.
    static constexpr int kExtraRowsUnits = 62;
    static constexpr int kHeightUnits = 167 + kExtraRowsUnits;
    static constexpr const char* kCaption = " TCP  Configuration";

    NetworkConfigDialog(NetworkConfig& logic, QWidget* owner);
    ~NetworkConfigDialog() override;

    QLineEdit* edit(Group group, int index) const;
    QRadioButton* autoIpButton() const { return autoIp_; }
    QRadioButton* staticIpButton() const { return staticIp_; }
    skin::GradientButton* okButton() const { return ok_; }
    skin::GradientButton* cancelButton() const { return cancel_; }
    skin::IconButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void build();
    void addEditRow(Group group, int labelY, const QString& label);
    void render();
    void place();

    NetworkConfig& logic_;
    QWidget* owner_;
    QGroupBox* group_ = nullptr;
    QRadioButton* autoIp_ = nullptr;
    QRadioButton* staticIp_ = nullptr;
    std::map<Group, std::vector<QLineEdit*>> edits_;
    std::map<Group, QLabel*> rowLabels_;
    // Each row's refusal, on the line of its name, until the next "OK".
    std::map<Group, QLabel*> refusals_;
    skin::GradientButton* ok_ = nullptr;
    skin::GradientButton* cancel_ = nullptr;
    skin::IconButton* close_ = nullptr;
    bool placed_ = false;
    skin::WindowDrag drag_{*this};
};

}  // namespace tessaroute
