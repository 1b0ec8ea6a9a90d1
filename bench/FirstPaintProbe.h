#pragma once

namespace tessaroute::bench {

// Installed on the application object as soon as it exists (Q_COREAPP_STARTUP_FUNCTION), before
// any window: waits for the first paint of a top-level window, lets that paint reach the display
// server, then prints on stdout
//   first_paint_ms <ms since TESSAROUTE_BENCH_LAUNCH, a wall-clock time in seconds as bash's
//                   $EPOCHREALTIME gives it, taken just before the program was started>
//   window <width>x<height>
// and, TESSAROUTE_BENCH_SETTLE_MS (default 1000) later, the peak resident set and quits:
//   peak_rss_kb <VmHWM>
void installFirstPaintProbe();

}  // namespace tessaroute::bench
