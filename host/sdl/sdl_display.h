// The window: the emulated display's latest frame drawn as a 4:3 picture, letterboxed, with
// sharp scaling. A frame is first repeated a whole number of times on each axis (nearest
// neighbour), then smoothly shrunk by less than one source pixel to the window's rectangle, so
// every pixel edge blends across at most one window pixel and circles stay round in every mode.
// On a GPU the renderer does both steps; where rendering happens on the processor anyway (SDL's
// software renderer, or an OpenGL that is itself software), the host does them in one pass
// (SharpScaler) and the renderer only copies the result.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
#include "platform/pc/frame.h"

namespace host {

// Something the window draws beside the picture, at its right (the inspector): the picture
// takes what is left of the window.
class SidePanel {
public:
    virtual ~SidePanel() = default;
    // The panel's width in the renderer's pixels, for an output of that size.
    virtual int Width(int output_w, int output_h) const = 0;
    // Draws the panel into `area` (renderer pixels) before the window is shown.
    virtual void Draw(SDL_Renderer* renderer, const SDL_Rect& area) = 0;
};

class SdlDisplay {
public:
    SdlDisplay() = default;
    ~SdlDisplay();
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    // Starts the video subsystem and opens the window (scale 0: the largest that fits the
    // desktop). False with the reason when there is no display; nothing stays set up then.
    bool Open(const char* title, int scale, bool fullscreen, std::string& error);

    // Takes a finished frame into the window's texture; it shows at the next Present.
    void TakeFrame(const pc::Frame& frame);
    // Draws the latest frame (again) and shows it. Nothing is drawn while the window is hidden.
    void Present();
    void ToggleFullscreen();
    void SetTitle(const std::string& title);
    void OnWindowEvent(const SDL_WindowEvent& event);
    // The renderer lost its textures (SDL_RENDER_DEVICE_RESET): they are made anew with the
    // next frame taken.
    void OnDeviceReset();
    uint32_t WindowId() const { return m_window ? SDL_GetWindowID(m_window) : 0; }
    SDL_Window* Window() const { return m_window; }
    SDL_Renderer* Renderer() const { return m_renderer; }
    // The panel drawn beside the picture (nullptr: none, the picture has the whole window).
    void SetSidePanel(SidePanel* panel) { m_panel = panel; }
    bool IsFullscreen() const;
    uint64_t PresentedFrames() const { return m_presented; }
    // The number of the frame the window shows (0 before the first).
    uint64_t ShownFrame() const { return m_shown_number; }

private:
    bool CreateRenderer();
    bool EnsureFrameTexture(int width, int height);
    bool EnsurePrescaled(int width, int height);
    bool EnsureScaled(int width, int height);
    void DrawOnGpu(const SDL_Rect& dest);
    void DrawOnProcessor(const SDL_Rect& dest);
    void Close();

    SDL_Window* m_window = nullptr;
    SDL_Renderer* m_renderer = nullptr;
    SDL_Texture* m_frame = nullptr;      // the frame at its scan-line resolution
    SDL_Texture* m_prescaled = nullptr;  // the frame repeated a whole number of times
    SDL_Texture* m_scaled = nullptr;     // the picture at the window's size (processor scaling)
    bool m_processor_scaling = false;
    SharpScaler m_scaler;
    std::vector<uint32_t> m_pixels;  // the latest frame (processor scaling)
    int m_scaled_w = 0;
    int m_scaled_h = 0;
    int m_frame_w = 0;  // the latest frame
    int m_frame_h = 0;
    int m_frame_texture_w = 0;
    int m_frame_texture_h = 0;
    int m_aspect_x = 4;
    int m_aspect_y = 3;
    int m_prescaled_w = 0;
    int m_prescaled_h = 0;
    bool m_targets = false;  // the renderer can draw into a texture
    bool m_visible = true;
    bool m_video_started = false;
    uint64_t m_presented = 0;
    uint64_t m_taken_number = 0;  // the latest frame's number
    uint64_t m_shown_number = 0;
    SidePanel* m_panel = nullptr;
};

}  // namespace host
