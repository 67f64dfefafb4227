// The inspector panel's views of one frame (the tabs beside the picture), drawn with Dear ImGui
// from a FrameInspection: each reads the inspection and draws; none changes anything.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>

#include "host/inspect/frame_inspection.h"

namespace host {

// The 8-bit colour of a 6-bit DAC entry, as the display shows it: (c x 255 + 31) / 63.
uint32_t ShownColour(const std::array<uint8_t, 3>& entry);

// The frame's header and its time budget, above the tabs.
void DrawFrameHeader(const FrameInspection& frame);
void DrawPaletteView(const FrameInspection& frame);
void DrawRegistersView(const FrameInspection& frame);
void DrawScanLinesView(const FrameInspection& frame);
void DrawSoundView(const FrameInspection& frame);

// The video memory's pictures, as textures of the window's renderer, made again when the frame
// changes (or the renderer lost them).
class MemoryView {
public:
    MemoryView() = default;
    ~MemoryView() { Forget(); }
    MemoryView(const MemoryView&) = delete;
    MemoryView& operator=(const MemoryView&) = delete;

    void Draw(SDL_Renderer* renderer, const FrameInspection& frame);
    // The textures are gone (the renderer was reset or is being closed).
    void Forget();

private:
    bool Update(SDL_Renderer* renderer, const FrameInspection& frame);
    SDL_Texture* m_picture = nullptr;  // as the display fetches it
    int m_picture_w = 0;
    int m_picture_h = 0;
    std::array<SDL_Texture*, 4> m_planes{};
    uint64_t m_frame = 0;    // the frame the textures show
    int m_planes_shown = 0;  // 0: the picture as the display fetches it, 1: the planes
};

}  // namespace host
