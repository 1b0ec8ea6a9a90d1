#pragma once

#include <array>
#include <cstdint>

#include "matrix/MatrixTimers.h"

namespace tessaroute {

// The planned input of each output, 0-based (0 means input 1); entries are numbered 1..8.
class PresetTable {
  public:
    static constexpr std::uint8_t kInitialEntry = 1;

    PresetTable() { fill(kInitialEntry); }

    std::uint8_t entry(int output) const { return entries_.at(output - 1); }
    void set(int output, std::uint8_t value) { entries_.at(output - 1) = value; }
    void fill(std::uint8_t value) { entries_.fill(value); }
    // Every input to the output of the same number.
    void portToPort();
    // The input number the table plans for `output` (entry + 1).
    int plannedInput(int output) const { return entry(output) + 1; }

  private:
    std::array<std::uint8_t, matrix::kOutputs> entries_{};
};

}  // namespace tessaroute
