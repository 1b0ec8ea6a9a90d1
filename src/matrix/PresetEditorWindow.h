#pragma once

#include <QWidget>
#include <array>

class QComboBox;
class QLineEdit;

namespace tessaroute {

class MatrixPage;
namespace skin {
class GradientButton;
}

// The preset editor: a frameless application-modal window that follows the page's editor state.
class PresetEditorWindow : public QWidget {
    Q_OBJECT
  public:
    PresetEditorWindow(MatrixPage& page, QWidget* parent);

    // Shows, updates or hides the window as the editor state says.
    void render(QWidget* anchor);

    QLineEdit* nameEdit() const { return name_; }
    QComboBox* outputList(int output) const { return outputs_.at(output - 1); }
    QComboBox* allOutputsList() const { return all_; }
    skin::GradientButton* okButton() const { return ok_; }
    skin::GradientButton* cancelButton() const { return cancel_; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    MatrixPage& page_;
    QLineEdit* name_;
    std::array<QComboBox*, 8> outputs_{};
    QComboBox* all_;
    skin::GradientButton* ok_;
    skin::GradientButton* cancel_;
};

}  // namespace tessaroute
