#pragma once

#include "names/MatrixNames.h"

namespace tessaroute::testing {

// Names a hall might give its matrix. "all", "IN3" and "03" are names the program accepts that
// spell numbers of other inputs, for the command line to tell apart.
inline MatrixNames hallNames() {
    return {{"", "all", "Laptop", "", "IN3", "", "03", "Lectern PC"}, {"Lectern Screen", "Projector"}};
}

}  // namespace tessaroute::testing
