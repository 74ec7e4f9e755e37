// The date-picture table and the picture names.
#include "almanac/core/datepics.h"

#include <cstdio>

// Row order matters: a date listed twice takes its earlier row, so that
// 29 July, 13 August, 13 September and 13 November keep their first pictures.
const DatePictureRow DatePictureTable[DatePictureRows] = {
    {2, 22, 0},
    {1, 13, 1},
    {1, 28, 2},
    {2, 12, 3},
    {2, 27, 4},
    {3, 14, 5},
    {3, 30, 6},
    {4, 14, 7},
    {4, 29, 8},
    {5, 14, 9},
    {5, 29, 10},
    {6, 14, 11},
    {6, 29, 12},
    {7, 14, 13},
    {7, 29, 14},
    {8, 13, 15},
    {8, 29, 16},
    {9, 13, 17},
    {9, 28, 18},
    {10, 13, 19},
    {10, 28, 20},
    {11, 13, 21},
    {11, 28, 22},
    {12, 13, 23},
    {12, 28, 24},
    {1, 1, 25},
    {8, 17, 27},
    {8, 18, 27},
    {8, 20, 27},
    {8, 21, 27},
    {8, 22, 27},
    {8, 23, 27},
    {8, 24, 27},
    {8, 25, 27},
    {5, 20, 28},
    {7, 29, 28},
    {8, 19, 26},
    {4, 1, 26},
    {4, 23, 26},
    {2, 2, 35},
    {2, 14, 35},
    {3, 1, 35},
    {3, 7, 35},
    {9, 13, 35},
    {11, 13, 35},
    {2, 5, 25},
    {4, 5, 25},
    {6, 11, 25},
    {6, 24, 25},
    {11, 5, 34},
    {10, 17, 33},
    {10, 11, 32},
    {3, 16, 32},
    {3, 17, 32},
    {10, 3, 32},
    {9, 29, 31},
    {3, 24, 31},
    {8, 13, 30},
    {7, 23, 29},
    {7, 25, 36},
    {11, 29, 29},
};

const char* DatePictureName(const CalendarDate& date)
{
    static char name[9];
    int picture = 0;
    for (const DatePictureRow& row : DatePictureTable) {
        if (row.month == date.month && row.day == date.day) {
            picture = row.picture;
            break;
        }
    }
    std::snprintf(name, sizeof name, "KELDO%03u", static_cast<unsigned>(picture));
    return name;
}
