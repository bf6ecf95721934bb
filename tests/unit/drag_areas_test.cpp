// The page's drag area as the window shell reads it: where a press may move
// the window, and when a press becomes a move.
#include <gtest/gtest.h>

#include "window_shell/drag_areas.h"

namespace {

using namespace fwh::shell;
using nlohmann::json;

// A title bar 1280 x 36 with a button at its right end and, inside the
// button, a marked badge that drags again.
const DragAreas TITLE_BAR = {
    {0, 0, 1280, 36, true},
    {1142, 0, 46, 36, false},
    {1150, 10, 10, 10, true},
};

// Areas are half-open: the left and top edges are inside, the right and bottom edges outside. So x
// = 1142 is in the button, while 1188 = 1142 + 46 is past it and falls back to the bar. Among the
// areas that hold a point the later one wins, which is why the badge at 1150 to 1160 drags inside
// the non-dragging button.
TEST(DragAreas, TheLastAreaThatHoldsThePointDecides) {
    struct Case {
        double x, y;
        bool drags;
        const char* where;
    };
    const Case cases[] = {
        {300, 18, true, "the bar"},
        {0, 0, true, "the bar's top left corner"},
        {1160, 18, false, "the button"},
        {1142, 0, false, "the button's left edge belongs to it"},
        {1188, 18, true, "the button's right edge belongs to the bar"},
        {1155, 15, true, "a marked badge inside the button"},
        {1279.5, 35.5, true, "the bar's last pixel"},
        {1280, 18, false, "just right of the bar"},
        {300, 36, false, "just below the bar"},
        {-1, 18, false, "left of everything"},
    };
    for (const auto& c : cases) EXPECT_EQ(drags_at(TITLE_BAR, c.x, c.y), c.drags) << c.where;
    EXPECT_FALSE(drags_at({}, 10, 10)) << "a page that reported no area";
}

TEST(DragAreas, ReadsThePagesReport) {
    auto areas = parse_drag_areas(json::parse(R"({"areas": [
        {"x": 0, "y": 0, "width": 1280, "height": 36, "drags": true},
        {"x": 1142.5, "y": 0, "width": 46, "height": 36, "drags": false}]})"));
    // The result converts to true on success; otherwise it carries an error with a message.
    ASSERT_TRUE(areas) << areas.error().message;
    ASSERT_EQ(areas->size(), 2u);
    // Coordinates are read as doubles, so a fractional position like 1142.5 is kept.
    EXPECT_EQ((*areas)[1].x, 1142.5);
    EXPECT_FALSE((*areas)[1].drags);
    EXPECT_TRUE(drags_at(*areas, 10, 10));

    // An empty list is a valid report, unlike a missing or wrongly typed areas key.
    auto empty = parse_drag_areas(json::parse(R"({"areas": []})"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(DragAreas, RefusesAMalformedReportWhole) {
    const char* reports[] = {
        R"({})",
        R"({"areas": {}})",
        R"({"areas": [1]})",
        R"({"areas": [{"x": 0, "y": 0, "width": 10, "drags": true}]})",
        R"({"areas": [{"x": "0", "y": 0, "width": 10, "height": 10, "drags": true}]})",
        R"({"areas": [{"x": 0, "y": 0, "width": 10, "height": 10, "drags": 1}]})",
        R"({"areas": [{"x": 0, "y": 0, "width": 10, "height": 10, "drags": true}, null]})",
    };
    // One bad entry refuses the whole report instead of being dropped. A missing height, a string
    // coordinate, a number where a bool belongs and a trailing null each do this.
    for (const char* report : reports) EXPECT_FALSE(parse_drag_areas(json::parse(report))) << report;

    json endless = {{"areas", json::array()}};
    const json area = {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}, {"drags", true}};
    // 5000 well-formed areas are more than parse_drag_areas accepts, so a report is refused by its
    // count even when each entry is valid.
    for (int i = 0; i < 5000; ++i) endless["areas"].push_back(area);
    EXPECT_FALSE(parse_drag_areas(endless)) << "a report far beyond any page's";
}

// Three units along one axis is still a click and four is a move. Yet 2 on each axis is a move and
// 1.5 on each is not, so the offsets on the two axes add up to the distance that is compared.
TEST(DragAreas, APressBecomesAMoveOncePastTheThreshold) {
    EXPECT_FALSE(past_drag_threshold(100, 100, 100, 100));
    EXPECT_FALSE(past_drag_threshold(100, 100, 103, 100)) << "a click that wobbles";
    EXPECT_FALSE(past_drag_threshold(100, 100, 101.5, 98.5));
    EXPECT_TRUE(past_drag_threshold(100, 100, 104, 100));
    EXPECT_TRUE(past_drag_threshold(100, 100, 98, 102)) << "both axes count";
    EXPECT_TRUE(past_drag_threshold(100, 100, 100, 94));
}

}  // namespace
