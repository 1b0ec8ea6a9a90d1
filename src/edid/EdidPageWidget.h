#pragma once

#include <array>
#include <functional>
#include <string>

#include "edid/EdidPage.h"
#include "names/MatrixNames.h"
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

    // The names of the matrix, shown in the status list and the target lists.
    void setNames(const MatrixNames& names);
    // What was last downloaded from here to input 1..8, one line; empty when nothing. Said beside
    // a "User define" label; `showDownloads()` again when it changes.
    using DownloadNote = std::function<std::string(int input)>;
    void setDownloadNote(DownloadNote note);
    void showDownloads();

  protected:
    // The matrix the link reaches changes only while another page is shown (an address, a port, a
    // search): shown again, the page looks its downloads up anew.
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void render();
    void showNames();

    EdidPage& page_;
    QComboBox* mode_ = nullptr;
    QComboBox* setTarget_ = nullptr;
    QComboBox* copySource_ = nullptr;
    QComboBox* copyTarget_ = nullptr;
    QComboBox* downloadTarget_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLabel* fileView_ = nullptr;
    std::array<QLabel*, edid::kInputs> values_{};
    // Each input's name, whole, under its status line.
    std::array<QLabel*, edid::kInputs> nameLines_{};
    MatrixNames names_;
    DownloadNote downloadNote_;
};

}  // namespace tessaroute
