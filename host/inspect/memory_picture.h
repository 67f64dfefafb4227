// Video memory as the display fetches it, laid out as one tall picture of all the memory its
// addressing reaches: rows of the displayed width, one after another as the address counter
// steps by the row's offset, through the whole 64 KB of plane offsets, so that the rows outside
// the visible window (TAPESTRY's ring of 728 rows, Colossus' rows left below the strip) are
// there to see. The rows the frame shows are marked: the upper window from the start address
// down to the split, and the lower window from address 0 after it.
//
// In the 256-colour modes each byte is a pixel: four pixels per address, planes 0 to 3 left to
// right (mode Y's unchained planes and mode 13h's chain-4 alike). Other modes (text) have no
// such picture; their planes are shown one by one (PlanePicture).
#pragma once

#include <cstdint>
#include <vector>

#include "host/inspect/frame_inspection.h"

namespace host {

struct MemoryLayout {
    bool pixels = false;      // a 256-colour mode: the memory is a picture
    int width = 0;            // pixels of a row
    int rows = 0;             // the rows that the address counter's reach holds
    int row_step = 0;         // address counter values from one row to the next (2 x Offset)
    int address_shift = 0;    // plane offset = counter << shift (0 byte, 1 word, 2 double word)
    int lines_per_row = 1;    // scan lines that show one row
    int upper_first_row = 0;  // the row of the start address
    int upper_first_x = 0;    // and the pixel in it where the display starts
    int upper_rows = 0;       // rows the upper window shows (a part of the last counts)
    int lower_rows = 0;       // rows the lower window shows from row 0 (0: no split)
    int split_line = -1;      // the scan line where the lower window starts (SplitLine)
};

MemoryLayout LayoutOf(const FrameInspection& frame);
// The picture's DAC indices, layout.width x layout.rows, row by row (empty without pixels).
std::vector<uint8_t> MemoryPixels(const FrameInspection& frame, const MemoryLayout& layout);
// One plane's 64 KB as 256 x 256 bytes (DAC indices), offset 0 at the top left.
std::vector<uint8_t> PlanePixels(const FrameInspection& frame, int plane);

}  // namespace host
