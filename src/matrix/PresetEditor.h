#pragma once

#include <array>
#include <string>
#include <utility>

#include "matrix/MatrixTimers.h"

namespace tessaroute {

class PresetTable;

// The preset editor: a name line, one "OutN from" list per output ("In1".."In8", item 0 is "In1")
// and the "All Outputs from" list. A list whose item lies outside its range shows no selection (-1).
class PresetEditor {
  public:
    static constexpr int kNoSelection = -1;
    static constexpr int kSelectInput = 0;  // "All Outputs from": item 0, then "In1".."In8"
    static constexpr int kPortToPort = 9;

    void open(const std::string& name, const PresetTable& table);
    void close() { open_ = false; }
    // A selection confirmed in "All Outputs from".
    void chooseAll(int item);
    void choose(int output, int item);
    // The name line as the operator typed it.
    void setName(std::string name) { name_ = std::move(name); }
    // OK: the lists go into the table (a list without a selection stores FF).
    void store(PresetTable& table) const;

    bool isOpen() const { return open_; }
    const std::string& name() const { return name_; }
    int allOutputsItem() const { return allOutputs_; }
    int item(int output) const { return items_.at(output - 1); }

    static const char* outputLabel(int output);    // "Out1 from".."Out8 from"
    static const char* inputItem(int item);        // "In1".."In8"
    static const char* allOutputsEntry(int item);  // "Select Input", "In1".."In8", "Port to Port"
    static constexpr int kAllOutputsItems = 10;

  private:
    bool open_ = false;
    std::string name_;
    int allOutputs_ = kSelectInput;
    std::array<int, matrix::kOutputs> items_{};
};

}  // namespace tessaroute
