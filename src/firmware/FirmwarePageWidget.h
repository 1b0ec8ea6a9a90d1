#pragma once

#include <QPointer>

#include "firmware/FirmwareMergeWindow.h"
#include "firmware/FirmwarePage.h"
#include "page/PageWidget.h"
#include "skin/DialogUnits.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;

namespace tessaroute {

namespace skin {
class GradientButton;
class IconButton;
}  // namespace skin

// The "FW Upgrade" page: the firmware file with its scramble key, progress and "Upgrade", the
// "Messages" box, the device line, and "Merge FW..." that opens the merge panel in its own window.
class FirmwarePageWidget : public PageWidget {
    Q_OBJECT
  public:
    static constexpr int kWidthUnits = 328;
    static constexpr int kHeightUnits = 241;

    explicit FirmwarePageWidget(FirmwarePage& page, QWidget* parent = nullptr);
    ~FirmwarePageWidget() override;

    Page& page() override { return page_; }
    FirmwarePage& logic() { return page_; }

    QLineEdit* pathEdit() const { return path_; }
    skin::IconButton* openButton() const { return open_; }
    QLineEdit* keyEdit() const { return key_; }
    QLabel* keyRefusalLine() const { return keyRefusal_; }
    QProgressBar* progressBar() const { return progress_; }
    skin::GradientButton* upgradeButton() const { return upgrade_; }
    QPlainTextEdit* messagesBox() const { return messages_; }
    skin::GradientButton* clearButton() const { return clear_; }
    skin::GradientButton* mergeButton() const { return merge_; }
    QLabel* deviceLine() const { return device_; }
    // Made the first time "Merge FW..." is pressed.
    FirmwareMergeWindow* mergeWindow() const { return mergeWindow_; }

  private:
    void build();
    void render();
    void insertMessage(const std::string& text);
    void openMergeWindow();

    FirmwarePage& page_;
    QLineEdit* path_ = nullptr;
    skin::IconButton* open_ = nullptr;
    QLineEdit* key_ = nullptr;
    QLabel* keyRefusal_ = nullptr;
    QProgressBar* progress_ = nullptr;
    skin::GradientButton* upgrade_ = nullptr;
    QPlainTextEdit* messages_ = nullptr;
    skin::GradientButton* clear_ = nullptr;
    skin::GradientButton* merge_ = nullptr;
    QLabel* device_ = nullptr;
    QPointer<FirmwareMergeWindow> mergeWindow_;
};

}  // namespace tessaroute
