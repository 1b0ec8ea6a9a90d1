#pragma once

// The simulated matrix's device model behind a fake serial port or a fake socket, on the virtual
// clock: each write the page makes is one frame or one data frame, and the replies come back after
// the model's delays (at least 1 ms, as over a real link, never inside the write). A reply still on
// its way when the port is closed or opened again (the adapter purges its input on open), or when
// the socket is replaced by a new connect, never arrives.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "link/VirtualClock.h"
#include "sim/MatrixDevice.h"
#include "support/Fakes.h"

namespace tessaroute::testing {

class VirtualMatrix {
  public:
    VirtualMatrix(VirtualClock& clock, FakeSerialPort& port)
        : VirtualMatrix(
              clock, [&port](const Bytes& b) { port.receive(b); }, [] {},
              [&port] { return port.isOpen() ? port.openCalls : -1; }) {
        port.onWrite = [this](ByteView bytes) { received(bytes); };
        detach_ = [&port] { port.onWrite = nullptr; };
    }
    VirtualMatrix(VirtualClock& clock, FakeTcpLink& tcp)
        : VirtualMatrix(
              clock,
              [&tcp](const Bytes& b) {
                  if (tcp.connected) tcp.receive(b);
              },
              [&tcp] { tcp.peerCloses(); },
              [&tcp] { return tcp.connected ? static_cast<int>(tcp.connects.size()) : -1; }) {
        tcp.onSend = [this](ByteView bytes) { received(bytes); };
        detach_ = [&tcp] { tcp.onSend = nullptr; };
    }
    ~VirtualMatrix() { detach_(); }
    VirtualMatrix(const VirtualMatrix&) = delete;
    VirtualMatrix& operator=(const VirtualMatrix&) = delete;

    sim::MatrixDevice device;
    // From the first write it holds for, everything sent is lost (that write too).
    std::function<bool(ByteView)> loseFrom;
    bool losing = false;
    std::int64_t lostAt = -1;
    // Requests it holds for are answered twice, the copy 1 ms after the answer (a doubled reply).
    std::function<bool(ByteView)> answerTwice;

  private:
    using Deliver = std::function<void(const Bytes&)>;
    // Which open port or connection a reply travels on; -1 while there is none.
    using Channel = std::function<int()>;
    VirtualMatrix(VirtualClock& clock, Deliver deliver, std::function<void()> close, Channel channel)
        : clock_(clock),
          deliver_(std::move(deliver)),
          close_(std::move(close)),
          channel_(std::move(channel)),
          timers_(clock.create()) {
        device.firmware().timing() = sim::FirmwareTiming::atOnce();
        timers_->setHandler([this](int id) { due(id); });
    }

    void received(ByteView bytes) {
        if (!losing && loseFrom && loseFrom(bytes)) {
            losing = true;
            lostAt = clock_.now();
        }
        if (losing) return;
        const sim::Response response = device.handle(bytes, clock_.now());
        const bool twice = answerTwice && answerTwice(bytes);
        for (const Bytes& reply : response.replies) {
            later(Item{reply, false, false, channel_()}, response.delayMs);
            if (twice) later(Item{reply, false, false, channel_()}, std::max(1, response.delayMs) + 1);
        }
        if (response.wakeAtMs)
            later(Item{{}, true, false, channel_()}, static_cast<int>(*response.wakeAtMs - clock_.now()));
        if (device.takeLinkClose()) later(Item{{}, false, true, channel_()}, response.delayMs);
    }

    struct Item {
        Bytes reply;
        bool poll;
        bool close;
        int channel;
    };
    void later(Item item, int delayMs) {
        const int id = nextId_++;
        items_[id] = std::move(item);
        timers_->start(id, std::max(1, delayMs));
    }
    void due(int id) {
        timers_->stop(id);
        const auto it = items_.find(id);
        if (it == items_.end()) return;
        const Item item = std::move(it->second);
        items_.erase(it);
        if (item.close) {
            close_();
        } else if (item.poll) {
            for (const Bytes& reply : device.poll(clock_.now()))
                later(Item{reply, false, false, channel_()}, 0);
            if (device.takeLinkClose()) later(Item{{}, false, true, channel_()}, 0);
        } else if (!losing && item.channel == channel_()) {
            deliver_(item.reply);
        }
    }

    VirtualClock& clock_;
    Deliver deliver_;
    std::function<void()> close_;
    Channel channel_;
    std::function<void()> detach_ = [] {};
    std::unique_ptr<Timers> timers_;
    std::map<int, Item> items_;
    int nextId_ = 1;
};

}  // namespace tessaroute::testing
