// The largest backup the format can describe fits a request body, as a restore sends it.
#include <gtest/gtest.h>

#include "backup/MatrixBackup.h"
#include "server/HttpAdapter.h"
#include "unit/edid/EdidTestFiles.h"

namespace tessaroute::testing {
namespace {

TEST(BackupBody, TheLargestBackupFitsTheServersBodyLimit) {
    backup::MatrixBackup largest;
    // Each input a downloaded 256-byte EDID: bytes, summary and what it shows.
    const std::string files[] = {"Samsung-SAM0C01-B537C5DABD44.bin", "Panasonic-MEIA0A7-017F38401275.bin",
                                 "Yamaha-YMH31ED-0349991B16C0.bin", "Pioneer-PIO10C7-50AE61D022D8.bin"};
    for (std::size_t n = 0; n < largest.edids.size(); ++n) {
        const Bytes bytes = edid::readEdidFile(files[n % 4]);
        ASSERT_EQ(bytes.size(), 256u) << files[n % 4];
        largest.edids[n] = backup::InputEdid::user(bytes);
    }
    // Every text at its longest in bytes, with characters JSON escapes.
    std::string name;
    for (std::size_t i = 0; i < MatrixNames::kMaxLength; ++i) name += "\xF0\x9F\x8E\xA5";
    for (std::size_t i = 0; i < largest.names.inputs.size(); ++i) {
        largest.names.inputs[i] = name + std::to_string(i);
        largest.names.outputs[i] = name + std::to_string(i);
    }
    for (backup::Preset& preset : largest.presets) {
        preset.name = std::string(256, '"');
        preset.inputs.fill(8);
    }
    largest.device = std::string(64, '"');
    largest.version = std::string(64, '"');
    largest.network = backup::NetworkRecord{"255.255.255.255", "255.255.255.255", "255.255.255.255",
                                            "0011aabbccdd"};
    const std::string body = R"({"backup":)" + backup::writeBackup(largest) + R"(,"withNetwork":true})";
    EXPECT_LT(body.size(), static_cast<std::size_t>(server::HttpAdapter::kMaxBodyBytes)) << body.size();
}

}  // namespace
}  // namespace tessaroute::testing
