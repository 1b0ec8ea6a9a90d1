/*
 * Reads the link a user asked for, serial or TCP, and opens it through the page's own controls.
 * Parsing yields either a filled choice or an error text that starts with the given word.
 */
#include "cli/CliLink.h"

#include "discovery/Ipv4Text.h"
#include "general/GeneralPage.h"

namespace tessaroute::cli {

std::variant<std::string, LinkChoice> parseSerialLink(const std::string& text) {
    LinkChoice link;
    link.kind = LinkChoice::Kind::Serial;
    // The prefix counts in any case: "com7" gives port 7, while "COM20" or "COM7x" gets the error
    // below.
    if (lower(text).rfind("com", 0) == 0) {
        if (auto n = parseNumber(text.substr(3), PortProbe::kFirstPort, PortProbe::kLastPort)) {
            link.portNumber = *n;
            return link;
        }
        return text + ": the COM ports are COM1 to COM19";
    }
    if (text.empty() || text.front() != '/') return text + ": give COM1 to COM19 or a device path";
    // A device path is shown as a single COM entry, so it needs some number; devicePath is what
    // tells it from a real COM1.
    link.portNumber = 1;
    link.devicePath = text;
    return link;
}

std::variant<std::string, LinkChoice> parseTcpLink(const std::string& text) {
    if (!isDottedIpv4(text)) return text + ": not a dotted IPv4 address";
    LinkChoice link;
    link.kind = LinkChoice::Kind::Tcp;
    link.address = text;
    return link;
}

bool linkOpen(const LinkChoice& link, const LinkState& state) {
    return link.kind == LinkChoice::Kind::Tcp ? state.linkUp : state.comOpen;
}

void openLinkOn(GeneralPage& page, const LinkChoice& link, const LinkState& state) {
    if (link.kind == LinkChoice::Kind::Tcp) {
        // The button toggles: this click lets the old socket go, the one below connects.
        if (state.socketConnected) page.tcpConnectClicked();
        page.selectTcpMode();
        page.enterMatrixAddress(link.address);
        page.tcpConnectClicked();
    } else {
        page.selectComMode();
        // The port list holds one entry, hence index 0.
        page.selectPort(0);
        if (page.comButtonText() == std::string(GeneralPage::kDisconnectText)) page.comConnectClicked();
        page.comConnectClicked();
    }
}

}  // namespace tessaroute::cli
