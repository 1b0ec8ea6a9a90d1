#pragma once

// What the page fuzzers share: the fuzz input read as a stream of choices, and one page on the
// link rig: a serial link on an open COM3 or a connected TCP link to 127.0.0.1.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "support/Fakes.h"

namespace tessaroute::testing {

class FuzzInput {
  public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    ByteView take(std::size_t n) {
        n = std::min(n, size_ - at_);
        const ByteView out(data_ + at_, n);
        at_ += n;
        return out;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// The page is built as the main window builds it: with the link already open, so it takes its
// port at creation.
template <class P>
struct FuzzPageRig : LinkRig {
    FuzzPageRig(bool overTcp, PageId id) : LinkRig(overTcp ? LinkMode::Tcp : LinkMode::Serial, true, id) {
        page = std::make_unique<P>(services(), serial, *timers, files);
        bindTcp(*page);
    }
    // A new connection whatever the link state says, as after the peer closed the last one.
    void connect() {
        page->link().connectTcp(page.get());
        tcp.completeConnect(0);
    }

    FakeFiles files;
    std::unique_ptr<P> page;
};

}  // namespace tessaroute::testing
