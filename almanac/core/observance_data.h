// The observance table as obsgen compiles it from almanac/data: the twelve month
// lists one after the other, each entry a NUL-terminated "DAY;text" string and
// each list closed by an entry whose number reads as 0.
#pragma once

extern const char ObservanceText[];
extern const unsigned short ObservanceListStart[12];
extern const unsigned ObservanceTextSize;
