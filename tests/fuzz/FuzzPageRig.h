#pragma once

// What the page fuzzers share: the fuzz input read as a stream of choices, and one page on the
// test fakes over a serial link on an open COM3 or a connected TCP link to 127.0.0.1.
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
struct FuzzPageRig : PageRig {
    FuzzPageRig(bool tcpMode, PageId id) {
        state.activePage = id;
        if (tcpMode) {
            state.mode = LinkMode::Tcp;
            state.matrixAddress = "127.0.0.1";
            state.linkUp = true;
        } else {
            state.comOpen = true;
            state.comPortNumber = 3;
        }
        page = std::make_unique<P>(services(), serial, *timers, files);
        if (tcpMode) connect();
    }
    void connect() {
        page->link().connectTcp(page.get());
        tcp.completeConnect(0);
    }
    void receive(ByteView bytes) {
        if (state.tcp())
            tcp.receive(bytes);
        else
            serial.receive(bytes);
    }

    FakeFiles files;
    std::unique_ptr<P> page;
};

}  // namespace tessaroute::testing
