#pragma once

#include <functional>
#include <string>

#include "names/MatrixNames.h"

namespace tessaroute {

class Files;
class NamesBook;

// What the names dialog decides: the edits start from the book, OK stores them (or names the
// field at fault and keeps the dialog open), Cancel drops them. Export and import go through the
// file choosers, which answer later.
class NamesEditor {
  public:
    NamesEditor(NamesBook& book, Files& files);

    void open();
    bool isOpen() const { return open_; }
    const MatrixNames& edits() const { return edits_; }
    void setInput(int number, std::string name);
    void setOutput(int number, std::string name);
    // The refusal of the last OK or import, empty when none.
    const std::string& notice() const { return notice_; }

    void ok();
    void cancel();
    void exportFile();
    void importFile();

    // The view refreshes from edits(), notice() and isOpen().
    std::function<void()> changed;

  private:
    void tell();

    NamesBook& book_;
    Files& files_;
    MatrixNames edits_;
    std::string notice_;
    bool open_ = false;
};

}  // namespace tessaroute
