#pragma once

#include <QLabel>
#include <QWidget>
#include <array>

#include "firmware/FirmwareMerger.h"

class QLineEdit;

namespace tessaroute {

class FirmwarePage;
namespace skin {
class GradientButton;
class IconButton;
}  // namespace skin

// The "Merge FW" panel in a window of its own, modeless: four image slots with their path and
// version boxes, and "Merge". Its report lines go to the page's "Messages".
class FirmwareMergeWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::size_t kSlots = FirmwareMerger::kSlots;

    FirmwareMergeWindow(FirmwarePage& page, QWidget* parent);

    void render();

    QLineEdit* pathBox(std::size_t slot) const { return paths_.at(slot); }
    QLineEdit* versionBox(std::size_t slot, int box) const {
        return versions_.at(slot).at(static_cast<std::size_t>(box));
    }
    skin::IconButton* openButton(std::size_t slot) const { return opens_.at(slot); }
    skin::GradientButton* mergeButton() const { return merge_; }
    QLabel* refusalLine() const { return refusal_; }

  private:
    FirmwarePage& page_;
    std::array<QLineEdit*, kSlots> paths_{};
    std::array<std::array<QLineEdit*, 2>, kSlots> versions_{};
    std::array<skin::IconButton*, kSlots> opens_{};
    skin::GradientButton* merge_ = nullptr;
    QLabel* refusal_ = nullptr;
};

}  // namespace tessaroute
