#pragma once

#include <cstdio>
#include <exception>

#include "cli/CliOutput.h"

namespace tessaroute::cli {

// A program's main: what escapes `run` is said on standard error after the program's name, and
// ends the run with kInternalError.
template <class Run>
int guardedMain(const char* program, Run run) {
    try {
        return run();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: an unexpected error\n", program);
    }
    return kInternalError;
}

}  // namespace tessaroute::cli
