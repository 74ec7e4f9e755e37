// Where the calendar's grid and the picture panel stand in a client area: the one
// set of numbers that painting, hit testing and the tests share.
#pragma once

// --- The calendar's grid ---------------------------------------------------------------
// Numbers are laid out in a cell of character width and row height; a column is
// six characters wide. The day numbers stand right-aligned at the columns'
// right edges, and a click belongs to the column whose number's right edge lies
// within half a column of it.
inline constexpr int GridCharWidth = 7;
inline constexpr int GridRowHeight = 16;
inline constexpr int GridColumnWidth = 6 * GridCharWidth;
inline constexpr int GridColumns = 7;
inline constexpr int GridRows = 6;
inline constexpr int GridNumbersRight = 50; // column 0's right edge
inline constexpr int GridRowsTop = 90;      // row 0's top
// The month's title (left-aligned at column 0's right edge) and the weekday names above the rows.
inline constexpr int GridTitleTop = GridRowsTop - 4 * GridRowHeight;
inline constexpr int GridWeekdaysTop = GridRowsTop - 2 * GridRowHeight;
// The grid's background, filled without an outline.
inline constexpr int GridBackLeft = 20;
inline constexpr int GridBackTop = 20;
inline constexpr int GridBackRight = 315;
inline constexpr int GridBackBottom = 190;

constexpr int GridColumnRight(int column)
{
    return GridNumbersRight + GridColumnWidth * column;
}
constexpr int GridRowTop(int row)
{
    return GridRowsTop + GridRowHeight * row;
}
// Where a column's clicks begin: half a column left of its numbers' right edge.
constexpr int GridColumnLeft(int column)
{
    return GridColumnRight(column) - GridColumnWidth / 2;
}

// The cell under a client point; false off the grid's 7 x 6 cells. The division
// truncates toward zero, as the grid was always hit-tested, so the cells of row 0
// and column 0 reach one step further up and left than the others.
constexpr bool GridCellAt(int x, int y, int* column, int* row)
{
    int c = (x - GridColumnLeft(0)) / GridColumnWidth;
    int r = (y - GridRowsTop) / GridRowHeight;
    if (c < 0 || c >= GridColumns || r < 0 || r >= GridRows)
        return false;
    *column = c;
    *row = r;
    return true;
}

// --- The picture panel ------------------------------------------------------------------
// At the bottom left of the main screen and the calendar: the rectangle from the
// left edge to PanelRight and from PanelHeight above the client's bottom to one
// row below it, with the picture PanelInset pixels in from the left and the bottom.
inline constexpr int PanelRight = 156;
inline constexpr int PanelHeight = 158;
inline constexpr int PanelInset = 2;
