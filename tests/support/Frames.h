#pragma once

// Frames as the tests write and compare them: built from a payload, or as the hex text that traces,
// fakes and the simulator's log use; and the name of a link mode for parameterised tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "link/Bytes.h"
#include "link/CommandFrame.h"
#include "link/LinkState.h"

namespace tessaroute::testing {

inline CommandFrame frameOf(std::initializer_list<std::uint8_t> payload) {
    return CommandFrame::build(payload);
}

inline std::string hexOf(ByteView bytes) {
    return toHex(bytes);
}
inline std::string hexOf(const CommandFrame& frame) {
    return toHex(frame.view());
}
inline std::string hexOf(std::initializer_list<std::uint8_t> payload) {
    return toHex(frameOf(payload).view());
}

inline std::string linkName(const ::testing::TestParamInfo<LinkMode>& info) {
    return info.param == LinkMode::Tcp ? "Tcp" : "Serial";
}

}  // namespace tessaroute::testing
