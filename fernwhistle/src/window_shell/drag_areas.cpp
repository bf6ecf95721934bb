#include "window_shell/drag_areas.h"

#include <cmath>

namespace fwh::shell {

namespace {

// A page lists a few dozen areas; a report beyond this is not a title bar.
constexpr std::size_t MOST_AREAS = 4096;

bool finite_number(const nlohmann::json& value) { return value.is_number() && std::isfinite(value.get<double>()); }

}  // namespace

Result<DragAreas> parse_drag_areas(const nlohmann::json& arguments) {
    if (!arguments.is_object() || !arguments.contains("areas") || !arguments["areas"].is_array())
        return fail("invalid args `areas`: expected a list of areas");
    const auto& list = arguments["areas"];
    if (list.size() > MOST_AREAS) return fail("invalid args `areas`: too many areas");
    DragAreas areas;
    areas.reserve(list.size());
    for (const auto& item : list) {
        if (!item.is_object()) return fail("invalid args `areas`: an area is not an object");
        for (const char* key : {"x", "y", "width", "height"})
            if (!item.contains(key) || !finite_number(item[key]))
                return fail(std::string("invalid args `areas`: an area's `") + key + "` is not a number");
        if (!item.contains("drags") || !item["drags"].is_boolean())
            return fail("invalid args `areas`: an area's `drags` is not true or false");
        areas.push_back(DragArea{item["x"].get<double>(), item["y"].get<double>(), item["width"].get<double>(),
                                 item["height"].get<double>(), item["drags"].get<bool>()});
    }
    return areas;
}

bool drags_at(const DragAreas& areas, double x, double y) {
    for (auto area = areas.rbegin(); area != areas.rend(); ++area) {
        // Edges as the page's hit test has them: the left and top belong to
        // the rectangle, the right and bottom to its neighbour.
        if (x >= area->x && x < area->x + area->width && y >= area->y && y < area->y + area->height) return area->drags;
    }
    return false;
}

bool past_drag_threshold(double from_x, double from_y, double x, double y) {
    return std::abs(x - from_x) + std::abs(y - from_y) >= DRAG_THRESHOLD;
}

}  // namespace fwh::shell
