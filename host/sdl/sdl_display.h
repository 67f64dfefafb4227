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
// A side panel (the inspector) takes the window's right part, and the picture what is left: it
// is drawn after the picture at every frame shown and every refresh, before the window is handed
// over, with the renderer on a GPU, and on the processor with a software renderer made for the
// window's surface (SDL_CreateSoftwareRenderer), so that it needs no OpenGL there.
#pragma once

#include <SDL.h>

#include <string>

#include "host/common/frame_changes.h"
#include "host/common/picture_geometry.h"
#include "host/common/sharp_scaler.h"
#include "platform/pc/frame.h"

namespace host {

// Something the window draws beside the picture, at its right (the inspector): the picture
// takes what is left of the window.
class SidePanel {
public:
    virtual ~SidePanel() = default;
    // The panel's width in output pixels, for an output of that size.
    virtual int Width(int output_w, int output_h) const = 0;
    // Draws the panel into `area` (output pixels) with `renderer`, over black.
    virtual void Draw(SDL_Renderer* renderer, const SDL_Rect& area) = 0;
    // The renderer it drew with is going (or lost its device): the textures the panel made with
    // it go too, and are made anew at the next Draw.
    virtual void ForgetRenderer() = 0;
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
    SDL_Window* Window() const { return m_window; }
    // The panel drawn beside the picture (nullptr: none, the picture has the whole window). The
    // window is shown again with it (Refresh). The display tells the panel before it lets go of
    // the renderer the panel draws with.
    void SetSidePanel(SidePanel* panel);
    // The panel's content changed while no frame comes to show it (the machine held): the window
    // is shown again (Refresh).
    void PanelChanged() {
        if (m_panel) m_wants_refresh = true;
    }
    // The size of what the window shows, in output pixels.
    void OutputSize(int& width, int& height) const;
    bool IsFullscreen() const;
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
    SDL_Surface* DrawTarget(SDL_Surface* surface);
    bool DrawPanelOnProcessor(SDL_Surface* target, const SDL_Rect& area);
    void ForgetPanelRenderer();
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

    SidePanel* m_panel = nullptr;
    // The panel's software renderer on the processor, made for m_panel_target (its size then).
    SDL_Renderer* m_panel_renderer = nullptr;
    const SDL_Surface* m_panel_target = nullptr;
    int m_panel_target_w = 0;
    int m_panel_target_h = 0;
};

}  // namespace host
