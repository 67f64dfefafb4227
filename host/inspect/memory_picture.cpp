/*
 * Turns a frame's saved video memory into pictures. LayoutOf derives from the end registers and
 * the timing how the address counter steps through memory and which rows are displayed;
 * MemoryPixels follows that layout, using PlaneOffset to find the four plane bytes behind each
 * counter value. PlanePixels needs no layout and shows one plane in offset order.
 */
#include "host/inspect/memory_picture.h"

#include <algorithm>

namespace host {

namespace {

constexpr uint32_t kPlaneBytes = 0x10000;

int CeilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// The plane offset the display fetches for an address counter value (byte, word or double-word
// addressing, as the CRTC's 17h and 14h select; word mode puts bit 13, or 15, in bit 0).
uint32_t PlaneOffset(uint32_t counter, const VgaRegisters& r) {
    // Double-word addressing is tested first and so wins over the byte mode bit. The mask wraps
    // the offset: counter 0x4001 gives 4.
    if (r.crtc[0x14] & 0x40) return (counter << 2) & 0xffff;
    if (r.crtc[0x17] & 0x40) return counter & 0xffff;
    const uint32_t wrap_bit = (counter >> ((r.crtc[0x17] & 0x20) ? 15 : 13)) & 1;
    // With bit 13 chosen, counter 0x2001 gives 0x4002 | 1 = 0x4003.
    return ((counter << 1) | wrap_bit) & 0xffff;
}

}  // namespace

MemoryLayout LayoutOf(const FrameInspection& frame) {
    const VgaRegisters& r = frame.end;
    MemoryLayout layout;
    // 256 colours: graphics (attribute 10h bit 0) with 8-bit colour (bit 6).
    layout.pixels = (r.attr[0x10] & 0x41) == 0x41;
    if (!layout.pixels) return layout;
    layout.address_shift = static_cast<int>(FieldValue(VgaField::kAddressing, r));
    layout.width = 4 * frame.timing.display_chars;
    layout.row_step = 2 * static_cast<int>(FieldValue(VgaField::kOffset, r));
    // Either value at 0 leaves no rows to draw, and the divisions by row_step below need it
    // nonzero.
    if (layout.row_step == 0 || layout.width == 0) {
        layout.pixels = false;
        return layout;
    }
    // With shift 2 the counter reaches 16,384 values; at 80 a row that makes 205 rows, the last
    // wrapping to offset 0 partway.
    const int span = static_cast<int>(kPlaneBytes >> layout.address_shift);
    layout.rows = CeilDiv(span, layout.row_step);
    layout.lines_per_row = (static_cast<int>(FieldValue(VgaField::kMaxScanLine, r)) + 1) *
                           (FieldValue(VgaField::kDoubleScan, r) ? 2 : 1);
    const int start = frame.display_start + frame.display_byte_panning;
    layout.upper_first_row = (start / layout.row_step) % layout.rows;
    layout.upper_first_x = 4 * (start % layout.row_step);
    layout.split_line = SplitLine(frame);
    const int display = frame.timing.display_lines;
    const int upper_lines = layout.split_line >= 0 ? layout.split_line : display;
    // The preset row scan uses up lines of the first row: 400 lines at 2 per row with a preset of
    // 1 touch 201 rows.
    layout.upper_rows =
        CeilDiv(upper_lines + static_cast<int>(FieldValue(VgaField::kPresetRowScan, r)),
                layout.lines_per_row);
    layout.lower_rows =
        layout.split_line >= 0 ? CeilDiv(display - layout.split_line, layout.lines_per_row) : 0;
    return layout;
}

std::vector<uint8_t> MemoryPixels(const FrameInspection& frame, const MemoryLayout& layout) {
    std::vector<uint8_t> pixels;
    if (!layout.pixels || frame.video_memory.size() < 4 * kPlaneBytes) return pixels;
    pixels.resize(static_cast<size_t>(layout.width) * static_cast<size_t>(layout.rows));
    const int addresses = layout.width / 4;
    uint8_t* out = pixels.data();
    for (int row = 0; row < layout.rows; ++row) {
        for (int a = 0; a < addresses; ++a) {
            const uint32_t counter = static_cast<uint32_t>(row * layout.row_step + a);
            const uint8_t* cell = &frame.video_memory[PlaneOffset(counter, frame.end) * 4];
            std::copy(cell, cell + 4, out);
            out += 4;
        }
    }
    return pixels;
}

std::vector<uint8_t> PlanePixels(const FrameInspection& frame, int plane) {
    std::vector<uint8_t> pixels(kPlaneBytes);
    // Memory that is too short gives 64 KB of zeros here, where MemoryPixels gives an empty
    // vector.
    if (frame.video_memory.size() < 4 * kPlaneBytes) return pixels;
    for (uint32_t offset = 0; offset < kPlaneBytes; ++offset)
        pixels[offset] = frame.Plane(plane, offset);
    return pixels;
}

}  // namespace host
