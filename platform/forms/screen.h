#pragma once

namespace platform {

constexpr int PointerDefault = 0;
constexpr int PointerHourglass = 11;
// The arrow with an hourglass: the program works in the background and takes input meanwhile.
constexpr int PointerArrowHourglass = 13;

// The pointer shape over all of the program's windows: 11 hourglass, 0 default.
class Screen {
public:
    static void setMousePointer(int pointer);
    static int MousePointer();
};

} // namespace platform
