#pragma once

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <deque>

#include "console/TrafficLog.h"
#include "page/Files.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tessaroute::console {

// The traffic console: one modeless window with a tab per page, each line of the log with its
// time, direction column and meaning, sent and received in their own colours.
class TrafficConsoleWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr const char* kTitle = "Traffic console";
    static QColor sentColour() { return QColor(0, 64, 160); }
    static QColor receivedColour() { return QColor(0, 120, 40); }
    // The program's own lines: frames nobody waited for, outcomes.
    static QColor eventColour() { return QColor(150, 80, 0); }
    // New lines reach the views together, at most this long after the first of them: a flood of
    // thousands of lines a second costs one edit of each view per batch, not one per line.
    static constexpr int kBatchMs = 50;

    TrafficConsoleWindow(TrafficLog& log, Files& files, QWidget* parent = nullptr);
    ~TrafficConsoleWindow() override;

    QTabWidget* tabs() const { return tabs_; }
    QPlainTextEdit* view(PageId page) const { return views_[index(page)]; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* pauseButton() const { return pause_; }
    QLabel* statusLabel() const { return status_; }
    bool paused() const;

  private:
    static std::size_t index(PageId page) { return static_cast<std::size_t>(page) - 1; }
    struct Pending {
        TrafficDirection direction;
        QString text;
    };
    void append(PageId page, const TrafficLine& line);
    void showPending();
    void saveClicked();
    void clearClicked();

    TrafficLog& log_;
    Files& files_;
    QTabWidget* tabs_ = nullptr;
    std::array<QPlainTextEdit*, 4> views_{};
    QPushButton* save_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLabel* status_ = nullptr;
    std::array<std::deque<Pending>, 4> pending_;
    QTimer batch_;
};

}  // namespace tessaroute::console
