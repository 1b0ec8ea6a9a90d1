/*
 * Declares a window that keeps no backup state of its own: the panel holds it, and render() copies
 * it into the widgets.
 */
#pragma once

#include "backup/BackupPanel.h"
#include "skin/ToolWindow.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tessaroute {

// "Backup": a modeless window over its BackupPanel, made once and then shown and hidden.
class BackupDialog : public skin::ToolWindow {
    Q_OBJECT
  public:
    BackupDialog(backup::BackupPanel& logic, QWidget* owner);
    ~BackupDialog() override;

    // The accessors hand out widgets that stay owned by the window through Qt's parent link;
    // callers must not delete them.
    QPushButton* backupButton() const { return backup_; }
    QPushButton* compareButton() const { return compare_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* applyButton() const { return apply_; }
    QCheckBox* networkBox() const { return network_; }
    QPlainTextEdit* linesView() const { return lines_; }
    QLabel* resultLabel() const { return result_; }
    QProgressBar* progressBar() const { return progress_; }

  private:
    // Takes the same path as the Close button, so the panel learns of the closing and render()
    // does the hiding.
    void closeBoxPressed() override { logic_.close(); }
    void render();

    // Not owned; has to outlive this window.
    backup::BackupPanel& logic_;
    QPushButton* backup_ = nullptr;
    QPushButton* compare_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* apply_ = nullptr;
    QPushButton* close_ = nullptr;
    QCheckBox* network_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QPlainTextEdit* lines_ = nullptr;
    QLabel* result_ = nullptr;
};

}  // namespace tessaroute
