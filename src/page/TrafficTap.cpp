/*
 * Both wrappers report bytes to the traffic observer and pass them on unchanged: sent bytes before
 * they go to the wrapped link, received bytes before the page gets them.
 */
#include "page/TrafficTap.h"

namespace tessaroute {

TappedSerialPort::TappedSerialPort(std::unique_ptr<SerialPort> port, LinkTraffic& traffic, PageId page)
    : port_(std::move(port)), traffic_(traffic), page_(page) {
    // This takes the wrapped port's byte handler, so received bytes reach this object's own
    // handler only through deliverByte, after being reported one at a time.
    port_->setByteHandler([this](std::uint8_t byte, int portNumber) {
        traffic_.onTraffic(page_, TrafficDirection::Received, ByteView(&byte, 1));
        deliverByte(byte, portNumber);
    });
}

void TappedSerialPort::write(ByteView bytes) {
    // A closed port sends nothing, so there is nothing to show.
    if (port_->isOpen()) traffic_.onTraffic(page_, TrafficDirection::Sent, bytes);
    port_->write(bytes);
}

void TappedTcpLink::send(ByteView bytes) {
    traffic_.onTraffic(page_, TrafficDirection::Sent, bytes);
    link_.send(bytes);
}

Bytes TappedTcpLink::read(std::size_t maxBytes) {
    Bytes bytes = link_.read(maxBytes);
    if (!bytes.empty()) traffic_.onTraffic(page_, TrafficDirection::Received, bytes);
    return bytes;
}

}  // namespace tessaroute
