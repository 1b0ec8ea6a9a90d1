#include "skin/Icons.h"

static void initSkinResources() {
    Q_INIT_RESOURCE(icons);
}

namespace tessaroute::skin {

void initResources() {
    initSkinResources();
}

}  // namespace tessaroute::skin
