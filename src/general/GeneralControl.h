#pragma once

namespace tessaroute {

// What the main window asks of the "General" page beyond the page switch.
class GeneralControl {
  public:
    virtual ~GeneralControl() = default;
    // Close COM, run on a serial failure anywhere.
    virtual void closeCom() = 0;
    // The matrix search, also started by the main window after a configuration.
    virtual void search() = 0;
};

}  // namespace tessaroute
