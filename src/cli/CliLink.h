#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cli/CliCommandLine.h"
#include "link/LinkState.h"
#include "link/SerialPort.h"

namespace tessaroute {
class GeneralPage;
}

namespace tessaroute::cli {

// The one link a command-line run or a server's matrix holds, as both drive the pages.

// The serial link's one COM entry, as the port list would show it.
class OnePortProbe : public PortProbe {
  public:
    explicit OnePortProbe(PortInfo port) : port_(std::move(port)) {}
    std::vector<PortInfo> presentPorts() override { return {port_}; }

  private:
    PortInfo port_;
};

// COM1..COM19 or an absolute device path; why not, naming the text, when it is neither.
std::variant<std::string, LinkChoice> parseSerialLink(const std::string& text);
// A dotted IPv4 address; why not, naming the text.
std::variant<std::string, LinkChoice> parseTcpLink(const std::string& text);

bool linkOpen(const LinkChoice& link, const LinkState& state);

// As the operator opens the link on the "General" page: the mode, the address or the one port,
// then the connect button. A half-open socket or a port still held is let go first.
void openLinkOn(GeneralPage& page, const LinkChoice& link, const LinkState& state);

}  // namespace tessaroute::cli
