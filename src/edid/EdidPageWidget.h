#pragma once

#include <array>

#include "edid/EdidPage.h"
#include "page/PageWidget.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace tessaroute {

// The "EDID" page as the main window hosts it: renders EdidPage and forwards the choices and
// clicks. Creating it puts the value labels back to "Default EDID".
class EdidPageWidget : public PageWidget {
    Q_OBJECT
  public:
    static constexpr int kWidthUnits = 286;
    static constexpr int kHeightUnits = 239;

    explicit EdidPageWidget(EdidPage& page, QWidget* parent = nullptr);
    ~EdidPageWidget() override;

    Page& page() override { return page_; }
    EdidPage& logic() { return page_; }

  private:
    void build();
    void render();

    EdidPage& page_;
    QComboBox* mode_ = nullptr;
    QComboBox* setTarget_ = nullptr;
    QComboBox* copySource_ = nullptr;
    QComboBox* copyTarget_ = nullptr;
    QComboBox* downloadTarget_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLabel* fileView_ = nullptr;
    std::array<QLabel*, edid::kInputs> values_{};
};

}  // namespace tessaroute
