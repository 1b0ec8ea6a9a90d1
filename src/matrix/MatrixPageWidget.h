#pragma once

#include <array>
#include <memory>

#include "matrix/MatrixPage.h"
#include "page/PageWidget.h"

namespace tessaroute {

class OutputGroup;
class PresetEditorWindow;
class PresetPanel;
namespace skin {
class GradientButton;
}

// The "Matrix" page: eight output groups and, at the right edge, the "Presets" button that opens
// the presets and output configuration.
class MatrixPageWidget : public PageWidget {
    Q_OBJECT
  public:
    static constexpr int kPageWidth = 576;  // 288 x 236 dialog units at 2 pixels each
    static constexpr int kPageHeight = 472;
    static constexpr int kSideColumn = 72;

    explicit MatrixPageWidget(MatrixPage& page, QWidget* parent = nullptr);
    ~MatrixPageWidget() override;

    Page& page() override { return page_; }
    MatrixPage& matrixPage() { return page_; }

    OutputGroup* group(int output) const { return groups_.at(output - 1); }
    skin::GradientButton* presetsButton() const { return presetsButton_; }
    PresetPanel* presetPanel() const { return panel_; }
    PresetEditorWindow* editorWindow() const { return editor_; }

    QSize sizeHint() const override { return {kPageWidth + kSideColumn, kPageHeight}; }

  protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void render();
    void swallowDialogKeys(QWidget* root);

    MatrixPage& page_;
    std::array<OutputGroup*, matrix::kOutputs> groups_{};
    skin::GradientButton* presetsButton_ = nullptr;
    PresetPanel* panel_ = nullptr;
    PresetEditorWindow* editor_ = nullptr;
};

}  // namespace tessaroute
