#pragma once

#include <array>

#include "names/NamesEditor.h"
#include "skin/ToolWindow.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace tessaroute {

// "Names": a modeless window of sixteen edits over its NamesEditor, made once and then shown and
// hidden as the editor says.
class NamesDialog : public skin::ToolWindow {
    Q_OBJECT
  public:
    static constexpr const char* kCaption = "Names";

    NamesDialog(NamesEditor& logic, QWidget* owner);
    ~NamesDialog() override;

    QLineEdit* inputEdit(int number) const { return inputs_.at(static_cast<std::size_t>(number - 1)); }
    QLineEdit* outputEdit(int number) const { return outputs_.at(static_cast<std::size_t>(number - 1)); }
    QLabel* noticeLabel() const { return notice_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* importButton() const { return import_; }

  private:
    // The window's close box is Cancel.
    void closeBoxPressed() override { logic_.cancel(); }
    void render();

    NamesEditor& logic_;
    std::array<QLineEdit*, MatrixNames::kPorts> inputs_{};
    std::array<QLineEdit*, MatrixNames::kPorts> outputs_{};
    QLabel* notice_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* import_ = nullptr;
};

}  // namespace tessaroute
