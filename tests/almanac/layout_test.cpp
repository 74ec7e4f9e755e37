// The calendar grid's hit testing: which cell a client point falls in, and that
// every painted number lies in its own cell.
#include "almanac/core/layout.h"

#include <gtest/gtest.h>

namespace {

TEST(Layout, PointsFallInTheCellsAsTheGridWasAlwaysHitTested)
{
    const struct {
        int x, y;
        bool inside;
        int column, row;
    } cases[] = {
        {GridColumnLeft(0), GridRowTop(0), true, 0, 0},
        {GridColumnLeft(1) - 1, GridRowTop(1) - 1, true, 0, 0},
        {GridColumnLeft(1), GridRowTop(1), true, 1, 1},
        {GridColumnLeft(6) + GridColumnWidth - 1, GridRowTop(5) + GridRowHeight - 1, true, 6, 5},
        {GridColumnLeft(7), GridRowTop(0), false, 0, 0},
        {GridColumnLeft(0), GridRowTop(6), false, 0, 0},
        // Division truncates toward zero: row 0 and column 0 take one step more above and to the left.
        {8, 75, true, 0, 0},
        {8, 74, false, 0, 0},
        {GridColumnLeft(0) - GridColumnWidth + 1, GridRowTop(0), true, 0, 0},
        {GridColumnLeft(0) - GridColumnWidth, GridRowTop(0), false, 0, 0},
    };
    for (const auto& c : cases) {
        int column = -1, row = -1;
        ASSERT_EQ(GridCellAt(c.x, c.y, &column, &row), c.inside) << c.x << ", " << c.y;
        if (c.inside) {
            EXPECT_EQ(column, c.column) << c.x << ", " << c.y;
            EXPECT_EQ(row, c.row) << c.x << ", " << c.y;
        }
    }
}

TEST(Layout, EveryNumberIsPaintedInsideTheCellThatAClickOnItPicks)
{
    for (int row = 0; row < GridRows; ++row) {
        for (int column = 0; column < GridColumns; ++column) {
            // Numbers stand right-aligned: one up to 20 pixels wide lies wholly in its cell.
            for (int x : {GridColumnRight(column) - 20, GridColumnRight(column) - 1}) {
                for (int y : {GridRowTop(row), GridRowTop(row) + GridRowHeight - 1}) {
                    int c = -1, r = -1;
                    ASSERT_TRUE(GridCellAt(x, y, &c, &r)) << x << ", " << y;
                    EXPECT_EQ(c, column);
                    EXPECT_EQ(r, row);
                }
            }
        }
    }
}

} // namespace
