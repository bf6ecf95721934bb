#pragma once
// Where a press in a local page may move its window. The page reports its
// drag area as a list of rectangles in document order; the window shell
// watches the pointer itself and asks this list about each press.
#include <nlohmann/json.hpp>

#include <vector>

#include "base/result.h"

namespace fwh::shell {

// A rectangle of the view in logical pixels, and whether a press there drags.
struct DragArea {
    double x = 0, y = 0, width = 0, height = 0;
    bool drags = false;
};
using DragAreas = std::vector<DragArea>;

// Reads the page's report {"areas": [{"x", "y", "width", "height", "drags"}, ...]}.
Result<DragAreas> parse_drag_areas(const nlohmann::json& arguments);

// Whether a press at (x, y) may move the window: the last area that holds
// the point decides, so a button listed after its bar is a hole in it.
bool drags_at(const DragAreas& areas, double x, double y);

// A press becomes a move once the pointer has travelled this far from it (in
// logical pixels, both axes summed); less stays a click, so a double click
// never moves the window.
inline constexpr double DRAG_THRESHOLD = 4.0;
bool past_drag_threshold(double from_x, double from_y, double x, double y);

}  // namespace fwh::shell
