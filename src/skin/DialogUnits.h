#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tessaroute::skin {

// The program's windows are laid out in dialog units; one unit is two pixels.
inline constexpr int kPixelsPerUnit = 2;

constexpr int du(int units) {
    return units * kPixelsPerUnit;
}
constexpr QPoint duPoint(int x, int y) {
    return {du(x), du(y)};
}
constexpr QSize duSize(int w, int h) {
    return {du(w), du(h)};
}
constexpr QRect duRect(int x, int y, int w, int h) {
    return {du(x), du(y), du(w), du(h)};
}

}  // namespace tessaroute::skin
