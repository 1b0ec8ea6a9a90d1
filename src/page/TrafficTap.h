#pragma once

#include <memory>

#include "link/LinkTraffic.h"
#include "link/SerialPort.h"
#include "link/TcpLink.h"

namespace tessaroute {

// A page's serial port that shows its traffic to a LinkTraffic on the way through.
class TappedSerialPort : public SerialPort {
  public:
    TappedSerialPort(std::unique_ptr<SerialPort> port, LinkTraffic& traffic, PageId page);

    bool open(int portNumber, const SerialSettings& settings) override {
        return port_->open(portNumber, settings);
    }
    void write(ByteView bytes) override;
    void shutDown() override { port_->shutDown(); }
    bool isOpen() const override { return port_->isOpen(); }
    int portNumber() const override { return port_->portNumber(); }
    std::string failureText() const override { return port_->failureText(); }

  private:
    std::unique_ptr<SerialPort> port_;
    LinkTraffic& traffic_;
    PageId page_;
};

// The shared socket as one page uses it, showing that page's traffic to a LinkTraffic.
class TappedTcpLink : public TcpLink {
  public:
    TappedTcpLink(TcpLink& link, LinkTraffic& traffic, PageId page)
        : link_(link), traffic_(traffic), page_(page) {}

    void connectFor(TcpClient* client, const std::string& address, std::uint16_t port) override {
        link_.connectFor(client, address, port);
    }
    void disconnect() override { link_.disconnect(); }
    void send(ByteView bytes) override;
    Bytes read(std::size_t maxBytes = kReadSize) override;
    TcpClient* client() const override { return link_.client(); }
    std::string failureText() const override { return link_.failureText(); }

  private:
    TcpLink& link_;
    LinkTraffic& traffic_;
    PageId page_;
};

}  // namespace tessaroute
