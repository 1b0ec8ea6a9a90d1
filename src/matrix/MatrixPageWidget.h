#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QLabel>

#include "matrix/MatrixPage.h"
#include "names/MatrixNames.h"
#include "names/PortSignal.h"
#include "page/PageWidget.h"
#include "skin/DialogUnits.h"

namespace tessaroute {

class OutputGroup;
class PresetEditorWindow;
class PresetPanel;
namespace skin {
class GradientButton;
}

// The "Matrix" page: eight output groups and, at the right edge, the "Presets" button that opens
// the presets and output configuration and the "Refresh" button that reads the routes again.
class MatrixPageWidget : public PageWidget {
    Q_OBJECT
  public:
    static constexpr int kPageWidth = skin::du(288);
    static constexpr int kPageHeight = skin::du(236);
    static constexpr int kSideColumn = 72;

    explicit MatrixPageWidget(MatrixPage& page, QWidget* parent = nullptr);
    ~MatrixPageWidget() override;

    Page& page() override { return page_; }
    MatrixPage& matrixPage() { return page_; }

    OutputGroup* group(int output) const { return groups_.at(output - 1); }
    skin::GradientButton* presetsButton() const { return presetsButton_; }
    skin::GradientButton* refreshButton() const { return refreshButton_; }
    skin::GradientButton* namesButton() const { return namesButton_; }
    PresetPanel* presetPanel() const { return panel_; }
    PresetEditorWindow* editorWindow() const { return editor_; }
    // The line under the groups that names input 1..8; hidden without a name.
    QLabel* inputNameLine(int input) const { return inputNames_.at(input - 1); }

    QSize sizeHint() const override { return {kPageWidth + kSideColumn, kPageHeight}; }
    // The names of the matrix, shown beside the numbers.
    void setNames(const MatrixNames& names);
    // Where the last port reading comes from (the General page's lines): input or output, 1..8.
    using SignalSource = std::function<PortSignal(bool input, int port)>;
    void setSignalSource(SignalSource source);

  signals:
    // "Names...": the program opens its names dialog.
    void namesRequested();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void render();

    MatrixPage& page_;
    SignalSource signalSource_;
    std::array<OutputGroup*, matrix::kOutputs> groups_{};
    std::array<QLabel*, matrix::kInputs> inputNames_{};
    skin::GradientButton* presetsButton_ = nullptr;
    skin::GradientButton* refreshButton_ = nullptr;
    skin::GradientButton* namesButton_ = nullptr;
    PresetPanel* panel_ = nullptr;
    PresetEditorWindow* editor_ = nullptr;
};

}  // namespace tessaroute
