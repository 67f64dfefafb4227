// The window: the emulated display's latest frame drawn as a 4:3 picture, letterboxed, with
// sharp scaling. A frame is first repeated a whole number of times on each axis (nearest
// neighbour), then smoothly shrunk by less than one source pixel to the window's rectangle, so
// every pixel edge blends across at most one window pixel and circles stay round in every mode.
//
// On a GPU the renderer does both steps: the frame goes into a texture, is drawn repeated into a
// render target, and that is drawn with linear filtering into the window. Where rendering
// happens on the processor anyway (no accelerated renderer, or an OpenGL that is itself
// software), the host does both in one pass (SharpScaler) straight from the frame's pixels into
// the window's own surface, which SDL hands to the window system: only the pixels that show what
// changed since the frame before are drawn and handed over (FrameChanges).
//
// A picture is drawn when a new frame is shown (Show). A window event (an expose, a new size,
// the window shown again) asks for the window to be shown again (WantsRefresh, Refresh): the
// picture it holds is shown again as it is, and drawn anew only where the window lost it.
// Something else drawn in the window goes after the picture, before it is handed over: with the
// renderer, or on the processor with a software renderer made for the window's surface.
#pragma once

#include <SDL.h>

#include <string>

#include "host/common/frame_changes.h"
#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
#include "platform/pc/frame.h"

namespace host {

class SdlDisplay {
public:
    SdlDisplay() = default;
    ~SdlDisplay();
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Starts the video subsystem and opens the window (scale 0: the largest that fits the
    // desktop). False with the reason when there is no display; nothing stays set up then.
    bool Open(const char* title, int scale, bool fullscreen, std::string& error);

    // Draws `frame` in the window and shows it. Nothing is drawn while the window is hidden.
    void Show(const pc::Frame& frame);
    // Whether a window event asked for the window to be shown again (Refresh).
    bool WantsRefresh() const { return m_wants_refresh; }
    // Shows the window's picture again. Where the window lost it (a new size, a lost device, a
    // frame that came while it was hidden), it is drawn again from `frame`, which is the frame
    // shown last or a newer one.
    void Refresh(const pc::Frame& frame);
    void ToggleFullscreen();
    void SetTitle(const std::string& title);
    void OnWindowEvent(const SDL_WindowEvent& event);
    // The renderer lost its textures (SDL_RENDER_DEVICE_RESET): they are made anew when the
    // picture is drawn again.
    void OnDeviceReset();
    uint32_t WindowId() const { return m_window ? SDL_GetWindowID(m_window) : 0; }
    uint64_t PresentedFrames() const { return m_presented; }
    // The number of the frame the window shows (0 before the first).
    uint64_t ShownFrame() const { return m_shown_number; }

private:
    bool CreateRenderer();
    bool UseWindowSurface();
    bool EnsureFrameTexture(int width, int height);
    bool EnsurePrescaled(int width, int height);
    bool UploadFrame(const pc::Frame& frame);
    void DrawOnGpu();
    bool DrawOnProcessor(const pc::Frame& frame);
    bool SurfaceKept();
    void Close();

    SDL_Window* m_window = nullptr;
    bool m_video_started = false;
    bool m_visible = true;
    bool m_wants_refresh = false;
    bool m_picture = false;  // the window (or its textures) holds the picture of m_shown_number
    int m_aspect_x = 4;
    int m_aspect_y = 3;
    uint64_t m_presented = 0;
    uint64_t m_shown_number = 0;

    // Scaling on the GPU: the renderer, the frame at its scan-line resolution and the frame
    // repeated a whole number of times.
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_frame = nullptr;
    SDL_Texture* m_prescaled = nullptr;
    int m_frame_texture_w = 0;
    int m_frame_texture_h = 0;
    int m_prescaled_w = 0;
    int m_prescaled_h = 0;
    bool m_targets = false;  // the renderer can draw into a texture

    // Scaling on the processor, into the window's surface (or, where the window's pixels are not
    // 0x00RRGGBB, into m_converted, which SDL then converts into it).
    SharpScaler m_scaler;
    FrameChanges m_changes;  // the rows of a frame that differ from those the surface shows
    SDL_Surface* m_converted = nullptr;
    const SDL_Surface* m_drawn_surface = nullptr;  // the surface the picture was drawn into
    int m_drawn_w = 0;
    int m_drawn_h = 0;
    PixelRect m_drawn_fit;
    bool m_resized = false;  // the window's size changed since the picture was drawn
};

}  // namespace host
