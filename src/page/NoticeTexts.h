#pragma once

namespace tessaroute::notice {

// The one-line notices the pages and the main window show, and how long they stay.
inline constexpr const char* kOpenComFailed = "Open COM failed!";
inline constexpr const char* kConnectFailed = "Connect to Matrix failed!";
inline constexpr const char* kTimeOut = "Time out!";
inline constexpr const char* kStandby = "Matrix is in standby mode!";
inline constexpr const char* kPleaseWait = "Please wait...";
inline constexpr const char* kSearchFailed = "Search failed";
inline constexpr const char* kInvalidAddress = "Invalid IP address!";

inline constexpr int kNoticeMs = 1500;
inline constexpr int kStandbyNoticeMs = 2500;

}  // namespace tessaroute::notice
