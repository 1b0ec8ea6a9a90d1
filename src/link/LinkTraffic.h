#pragma once

#include "link/Bytes.h"
#include "link/LinkState.h"

namespace tessaroute {

enum class TrafficDirection { Sent, Received };

// Sees every write a page makes on the link and every chunk the link brings the page, whatever
// the page then traces or does with it.
class LinkTraffic {
  public:
    virtual ~LinkTraffic() = default;
    virtual void onTraffic(PageId page, TrafficDirection direction, ByteView bytes) = 0;
};

}  // namespace tessaroute
