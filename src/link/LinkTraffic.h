#pragma once

#include "link/Bytes.h"
#include "link/LinkState.h"

namespace tessaroute {

// Event: a line of the program's own about the link (a frame nobody waited for, an outcome).
enum class TrafficDirection { Sent, Received, Event };

// Sees every write a page makes on the link and every chunk the link brings the page, whatever
// the page then traces or does with it.
class LinkTraffic {
  public:
    virtual ~LinkTraffic() = default;
    virtual void onTraffic(PageId page, TrafficDirection direction, ByteView bytes) = 0;
    // The page received `frame` while no step of its waited for it: it did nothing with it.
    virtual void onUnexpected(PageId page, ByteView frame) {
        (void)page;
        (void)frame;
    }
};

}  // namespace tessaroute
