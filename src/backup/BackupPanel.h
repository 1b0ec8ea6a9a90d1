#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "backup/BackupEngine.h"
#include "backup/MatrixBackup.h"

namespace tessaroute {
class Files;
}

namespace tessaroute::backup {

// The "Backup" window's logic: Backup, Compare and Restore over the engine, with the progress
// lines and the final comparison. A restore first reads the matrix and shows the differences;
// "Apply" restores them, then the matrix is read again and what still differs is shown.
class BackupPanel {
  public:
    static constexpr const char* kCaption = "Backup";
    static constexpr const char* kFilter = "Backup files (*.json)";

    BackupPanel(BackupEngine& engine, Files& files);

    void open();
    void close();
    bool isOpen() const { return open_; }

    void clickBackup();
    void clickCompare();
    void clickRestore();
    // Restores the differences shown after "Restore...".
    void clickApply();
    void setWithNetwork(bool on);

    bool withNetwork() const { return withNetwork_; }
    bool busy() const { return engine_.running(); }
    bool canApply() const { return !busy() && applicable_; }
    // Every line so far: the steps and their outcomes, then the differences.
    const std::vector<std::string>& lines() const { return lines_; }
    // What the last action came to: "matches", "3 differences", "Written to ...", why it failed.
    const std::string& result() const { return result_; }
    int stepsDone() const { return engine_.stepsDone(); }
    int stepsPlanned() const { return engine_.stepsPlanned(); }

    std::function<void()> changed;

  private:
    enum class Action { None, Backup, Compare, Preview, Restore };
    void begin(Action action);
    void finished();
    void showDifferences(const std::vector<Difference>& differences, const char* none);
    bool load(const std::string& path);
    void tell();

    BackupEngine& engine_;
    Files& files_;
    bool open_ = false;
    bool withNetwork_ = false;
    bool applicable_ = false;
    Action action_ = Action::None;
    std::string path_;
    std::optional<MatrixBackup> file_;
    std::vector<std::string> lines_;
    std::string result_;
};

}  // namespace tessaroute::backup
