// Where the layout puts each control, in its parent's coordinates.
// window_test holds the real window to this table; the tests that drive the
// built program from outside click by it.
#pragma once

#include "Program.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

namespace testing_support {

struct Placement {
    const char* control;
    const char* parent;  // "" for the window's client area
    int left, top, width, height;
};

inline constexpr Placement kPlacements[] = {
    {"StatusBar1", "", 0, 647, 699, 19},
    {"PageControl1", "", 0, 0, 699, 608},
    {"TabSheet1", "", 4, 27, 691, 577},
    {"Panel1", "", 0, 606, 699, 41},
    {"GroupBox1", "TabSheet1", 0, 0, 691, 521},
    {"WebBrowser1", "GroupBox1", 2, 14, 687, 505},
    {"GroupBox2", "TabSheet1", 0, 521, 691, 56},
    {"Edit_citylng", "GroupBox2", 107, 23, 96, 20},
    {"Edit_citylat", "GroupBox2", 209, 23, 96, 20},
    {"Button4", "GroupBox2", 311, 20, 113, 25},
    {"Edit_City", "GroupBox2", 447, 22, 121, 20},
    {"Button_Cha", "GroupBox2", 574, 19, 75, 25},
    {"Button_LoadMap", "GroupBox2", 26, 20, 75, 25},
    {"Button2", "Panel1", 502, 10, 75, 25},
    {"Button1", "Panel1", 603, 10, 75, 25},
};

inline const Placement& PlacementOf(std::string_view control)
{
    for (const auto& p : kPlacements)
        if (control == p.control) return p;
    throw std::invalid_argument("no control " + std::string(control) + " in the layout");
}

// The control's top left corner in window coordinates.
inline Point OriginOf(std::string_view control)
{
    Point at{0, 0};
    for (std::string_view name = control; !name.empty();) {
        const Placement& p = PlacementOf(name);
        at.x += p.left;
        at.y += p.top;
        name = p.parent;
    }
    return at;
}

// The control's centre in window coordinates.
inline Point CentreOf(std::string_view control)
{
    const Placement& p = PlacementOf(control);
    const Point origin = OriginOf(control);
    return {origin.x + p.width / 2, origin.y + p.height / 2};
}

}  // namespace testing_support
