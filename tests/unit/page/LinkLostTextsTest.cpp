#include "page/LinkLostTexts.h"

#include <gtest/gtest.h>

namespace tessaroute {
namespace {

// The program says what happened to the link, never that a connect it did not try failed.
TEST(LinkLostTexts, NameTheLinkAndHowItWent) {
    struct Case {
        const char* what;
        LinkMode mode;
        int comPort;
        int tcpCloseError;
        const char* text;
    };
    const Case cases[] = {
        {"the matrix closed the socket", LinkMode::Tcp, 0, 0, "The matrix closed the connection."},
        {"the socket was reset", LinkMode::Tcp, 0, 8, "The connection to the matrix was lost."},
        {"the serial port vanished", LinkMode::Serial, 3, 0, "The serial port COM3 went away."},
        {"the serial port vanished, COM19", LinkMode::Serial, 19, 0, "The serial port COM19 went away."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LinkState state;
        state.mode = c.mode;
        state.comPortNumber = c.comPort;
        state.tcpCloseError = c.tcpCloseError;
        EXPECT_EQ(linkLostText(state), c.text);
    }
}

}  // namespace
}  // namespace tessaroute
