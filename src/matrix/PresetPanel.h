#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QTableWidget;

namespace tessaroute {

class MatrixPage;
namespace skin {
class GradientButton;
}

// The presets list, "Edit", "Set" and the output configuration, in a frameless application-modal
// window opened from the page's "Presets" button.
class PresetPanel : public QWidget {
    Q_OBJECT
  public:
    PresetPanel(MatrixPage& page, QWidget* parent);

    void render();
    void openOver(QWidget* anchor);

    QTableWidget* list() const { return list_; }
    QComboBox* selectOutput() const { return selectOutput_; }
    skin::GradientButton* editButton() const { return edit_; }
    skin::GradientButton* setButton() const { return set_; }
    skin::GradientButton* outputButton(int n) const { return outputButtons_.at(n - 1); }
    skin::GradientButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    MatrixPage& page_;
    QTableWidget* list_;
    QComboBox* selectOutput_;
    skin::GradientButton* edit_;
    skin::GradientButton* set_;
    skin::GradientButton* close_;
    std::array<skin::GradientButton*, 8> outputButtons_{};
};

}  // namespace tessaroute
