#include "host/sdl/sdl_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// SDL falls back on drivers that show nothing (offscreen, dummy) when no screen answers, and
// its Wayland driver complains on standard error when no compositor runs. Unless the user names
// a driver in SDL_VIDEODRIVER, only drivers that can show a window on a screen that is there are
// tried; false when there is none.
bool ChooseVideoDrivers(std::string& error) {
    if (std::getenv("SDL_VIDEODRIVER")) return true;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        if (name == "wayland" && !std::getenv("WAYLAND_DISPLAY")) continue;
        if (name == "x11" && !std::getenv("DISPLAY")) continue;
        // Commas join the names in SDL's own order of preference, and SDL tries them in turn.
        drivers += (drivers.empty() ? "" : ",") + name;
    }
    if (drivers.empty()) {
        error = "DISPLAY and WAYLAND_DISPLAY are not set";
        return false;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    return true;
}

// True when the renderer's OpenGL rasterises on the processor (Mesa's llvmpipe or softpipe):
// then the processor does the scaling itself, in one pass, into the window's surface.
bool OpenGlIsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    // Comparing six characters also accepts "opengles" and "opengles2"; other renderers are not
    // asked for a GL name.
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1f01;
    // glGetString answers for the current context, which SDL set up when it created this renderer.
    // A failed lookup or a null name counts as hardware.
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos;
}

}  // namespace

SdlDisplay::~SdlDisplay() { Close(); }

void SdlDisplay::Close() {
    ForgetPanelRenderer();
    if (m_converted) SDL_FreeSurface(m_converted);
    m_converted = nullptr;
    if (m_prescaled) SDL_DestroyTexture(m_prescaled);
    if (m_frame) SDL_DestroyTexture(m_frame);
    if (m_renderer) SDL_DestroyRenderer(m_renderer);
    if (m_window) SDL_DestroyWindow(m_window);
    m_prescaled = m_frame = nullptr;
    m_renderer = nullptr;
    m_window = nullptr;
    if (m_video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    m_video_started = false;
}

bool SdlDisplay::Open(const char* title, int scale, bool fullscreen, std::string& error) {
    // The machine paces itself; waiting for the monitor's refresh would slow 70 Hz content.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    if (!ChooseVideoDrivers(error)) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
            error = "DISPLAY and WAYLAND_DISPLAY are not set; " + error;
        }
        return false;
    }
    m_video_started = true;
    // X11 windows have a surface of their own in shared memory; without this hint SDL would put
    // the window's surface into an OpenGL texture, which a software OpenGL draws slowly. Other
    // drivers (Wayland) have no such surface, and SDL makes one as it sees fit.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (scale <= 0) {
        SDL_Rect usable{0, 0, kPictureWidth, kPictureHeight + 40};
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
        scale = DefaultScale(usable.w, usable.h);
    }
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                kPictureWidth * scale, kPictureHeight * scale, flags);
    if (!m_window || !CreateRenderer()) {
        error = SDL_GetError();
        Close();
        return false;
    }
    SDL_SetWindowMinimumSize(m_window, kPictureWidth / 4, kPictureHeight / 4);
    return true;
}

// The GPU scales when the renderer is accelerated and can draw into a texture; otherwise the
// processor does, into the window's surface. A software OpenGL costs far more than the
// processor's one pass for the same picture; the user's own choice of SDL_RENDER_DRIVER stands.
bool SdlDisplay::CreateRenderer() {
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) return UseWindowSurface();
    SDL_RendererInfo info;
    const bool software =
        SDL_GetRendererInfo(m_renderer, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    m_targets = SDL_RenderTargetSupported(m_renderer) == SDL_TRUE;
    if (software || !m_targets ||
        (!std::getenv("SDL_RENDER_DRIVER") && OpenGlIsSoftware(m_renderer))) {
        SDL_DestroyRenderer(m_renderer);
        m_renderer = nullptr;
        return UseWindowSurface();
    }
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderPresent(m_renderer);
    return true;
}

bool SdlDisplay::UseWindowSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    if (!surface) return false;
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(m_window);
    return true;
}

bool SdlDisplay::EnsureFrameTexture(int width, int height) {
    if (m_frame && m_frame_texture_w == width && m_frame_texture_h == height) return true;
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_frame = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    m_frame_texture_w = m_frame ? width : 0;
    m_frame_texture_h = m_frame ? height : 0;
    // Nearest sampling keeps the whole-number repeat free of blending; the smooth step belongs to
    // the prescaled texture.
    if (m_frame) SDL_SetTextureScaleMode(m_frame, SDL_ScaleModeNearest);
    return m_frame != nullptr;
}

bool SdlDisplay::EnsurePrescaled(int width, int height) {
    if (m_prescaled && m_prescaled_w == width && m_prescaled_h == height) return true;
    if (m_prescaled) SDL_DestroyTexture(m_prescaled);
    m_prescaled = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    width, height);
    // The old sizes may stay here, because the null pointer alone makes the next call rebuild.
    if (!m_prescaled) return false;
    SDL_SetTextureScaleMode(m_prescaled, SDL_ScaleModeLinear);
    m_prescaled_w = width;
    m_prescaled_h = height;
    return true;
}

void SdlDisplay::Show(const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0 ||
        frame.pixels.size() < static_cast<size_t>(frame.width) * frame.height) {
        return;
    }
    m_aspect_x = frame.aspect_x > 0 ? frame.aspect_x : 4;
    m_aspect_y = frame.aspect_y > 0 ? frame.aspect_y : 3;
    if (!m_visible) {
        m_picture = false;  // drawn when the window is shown again
        return;
    }
    if (m_renderer) {
        if (!UploadFrame(frame)) return;
        DrawOnGpu();
    } else if (!DrawOnProcessor(frame)) {
        m_picture = false;
        return;
    }
    m_picture = true;
    m_wants_refresh = false;
    m_shown_number = frame.number;
    ++m_presented;
}

void SdlDisplay::Refresh(const pc::Frame& frame) {
    m_wants_refresh = false;
    if (!m_visible) return;
    if (m_renderer ? !m_picture || !m_frame : !SurfaceKept()) {
        Show(frame);
        return;
    }
    if (m_renderer) {
        DrawOnGpu();
    } else {
        // The picture is kept; the panel is drawn again over it.
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        SDL_Surface* target = DrawTarget(surface);
        if (m_panel && target) {
            const int panel_w = std::min(m_panel->Width(target->w, target->h), target->w);
            if (panel_w > 0 &&
                DrawPanelOnProcessor(target,
                                     SDL_Rect{target->w - panel_w, 0, panel_w, target->h}) &&
                target != surface) {
                SDL_BlitSurface(target, nullptr, surface, nullptr);
            }
        }
        SDL_UpdateWindowSurface(m_window);
    }
    ++m_presented;
}

// The frame's rows straight into the streaming texture (converted from DAC indices as they go).
bool SdlDisplay::UploadFrame(const pc::Frame& frame) {
    if (!EnsureFrameTexture(frame.width, frame.height)) return false;
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(m_frame, nullptr, &pixels, &pitch_bytes) != 0) return false;
    const size_t row_bytes = static_cast<size_t>(frame.width) * sizeof(uint32_t);
    for (int y = 0; y < frame.height; ++y) {
        auto* dest = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) +
                                                 static_cast<size_t>(y) * pitch_bytes);
        const uint32_t* row = frame.pixels.ColourRow(y, frame.width, dest);
        if (row != dest) std::memcpy(dest, row, row_bytes);
    }
    SDL_UnlockTexture(m_frame);
    return true;
}

void SdlDisplay::DrawOnGpu() {
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    const int panel_w = m_panel ? std::min(m_panel->Width(out_w, out_h), out_w) : 0;
    const PixelRect fit = FitPicture(out_w - panel_w, out_h, m_aspect_x, m_aspect_y);
    if (fit.w > 0 && fit.h > 0 && m_frame) {
        const SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
        const int pre_w = m_frame_texture_w * Prescale(m_frame_texture_w, dest.w);
        const int pre_h = m_frame_texture_h * Prescale(m_frame_texture_h, dest.h);
        const bool exact = pre_w == dest.w && pre_h == dest.h;
        if (!exact && EnsurePrescaled(pre_w, pre_h) &&
            SDL_SetRenderTarget(m_renderer, m_prescaled) == 0) {
            SDL_RenderCopy(m_renderer, m_frame, nullptr, nullptr);
            SDL_SetRenderTarget(m_renderer, nullptr);
            SDL_RenderCopy(m_renderer, m_prescaled, nullptr, &dest);
        } else {
            SDL_RenderCopy(m_renderer, m_frame, nullptr, &dest);
        }
    }
    if (panel_w > 0) m_panel->Draw(m_renderer, SDL_Rect{out_w - panel_w, 0, panel_w, out_h});
    SDL_RenderPresent(m_renderer);
}

// Whether the window's surface still holds the picture drawn into it.
bool SdlDisplay::SurfaceKept() {
    if (!m_picture || m_resized) return false;
    const SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    return surface && surface == m_drawn_surface && surface->w == m_drawn_w &&
           surface->h == m_drawn_h;
}

// Draws the frame into the window's surface and hands that to the window system. While the
// surface holds the frame before, at the same place and size, only the rows that changed are
// drawn and handed over.
// Where the picture is drawn on the processor: the window's surface, or where its pixels are not
// 0x00RRGGBB, m_converted, which SDL then converts into it (nullptr when neither can be had).
SDL_Surface* SdlDisplay::DrawTarget(SDL_Surface* surface) {
    if (!surface || surface->format->format == SDL_PIXELFORMAT_RGB888) return surface;
    if (!m_converted || m_converted->w != surface->w || m_converted->h != surface->h) {
        if (m_converted) SDL_FreeSurface(m_converted);
        m_converted =
            SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    return m_converted;
}

bool SdlDisplay::DrawOnProcessor(const pc::Frame& frame) {
    SDL_Surface* surface = SDL_GetWindowSurface(m_window);
    SDL_Surface* target = DrawTarget(surface);
    if (!target) return false;
    const int panel_w = m_panel ? std::min(m_panel->Width(target->w, target->h), target->w) : 0;
    const int picture_w = target->w - panel_w;
    const PixelRect fit = FitPicture(picture_w, target->h, m_aspect_x, m_aspect_y);
    const bool kept = SurfaceKept() && fit == m_drawn_fit &&
                      m_scaler.PreparedFor(frame.width, frame.height, fit.w, fit.h);
    if (!kept) {
        m_changes.Forget();
        ForgetPanelRenderer();  // made for the surface as it was
        // Black bars around the picture.
        const SDL_Rect bars[4] = {
            {0, 0, picture_w, fit.y},
            {0, fit.y + fit.h, picture_w, target->h - fit.y - fit.h},
            {0, fit.y, fit.x, fit.h},
            {fit.x + fit.w, fit.y, picture_w - fit.x - fit.w, fit.h},
        };
        SDL_FillRects(target, bars, 4, 0);
        if (fit.w > 0 && fit.h > 0) m_scaler.Prepare(frame.width, frame.height, fit.w, fit.h);
    }
    m_changes.Note(frame);
    PixelRect drawn;
    if (fit.w > 0 && fit.h > 0) {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
        const int pitch = target->pitch / static_cast<int>(sizeof(uint32_t));
        uint32_t* at =
            static_cast<uint32_t*>(target->pixels) + static_cast<size_t>(fit.y) * pitch + fit.x;
        drawn = m_scaler.Scale(frame, at, pitch, m_changes.Changed().data());
        if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    }
    SDL_Rect changed[2];
    int rects = 0;
    if (drawn.w > 0 && drawn.h > 0)
        changed[rects++] = SDL_Rect{fit.x + drawn.x, fit.y + drawn.y, drawn.w, drawn.h};
    const SDL_Rect panel{picture_w, 0, panel_w, target->h};
    if (panel_w > 0 && DrawPanelOnProcessor(target, panel)) changed[rects++] = panel;
    if (target != surface && SDL_BlitSurface(target, nullptr, surface, nullptr) != 0) return false;
    if (!kept) {
        SDL_UpdateWindowSurface(m_window);
    } else if (rects > 0) {
        SDL_UpdateWindowSurfaceRects(m_window, changed, rects);
    }
    m_drawn_surface = surface;
    m_drawn_w = surface->w;
    m_drawn_h = surface->h;
    m_drawn_fit = fit;
    m_resized = false;
    return true;
}

// Draws the panel into `area` of the target with a software renderer made for it, over black.
bool SdlDisplay::DrawPanelOnProcessor(SDL_Surface* target, const SDL_Rect& area) {
    if (m_panel_renderer && (m_panel_target != target || m_panel_target_w != target->w ||
                             m_panel_target_h != target->h)) {
        ForgetPanelRenderer();
    }
    if (!m_panel_renderer) {
        m_panel_renderer = SDL_CreateSoftwareRenderer(target);
        if (!m_panel_renderer) return false;
        m_panel_target = target;
        m_panel_target_w = target->w;
        m_panel_target_h = target->h;
    }
    SDL_FillRect(target, &area, 0);
    m_panel->Draw(m_panel_renderer, area);
    SDL_RenderFlush(m_panel_renderer);
    return true;
}

void SdlDisplay::ForgetPanelRenderer() {
    if (!m_panel_renderer) return;
    if (m_panel) m_panel->ForgetRenderer();
    SDL_DestroyRenderer(m_panel_renderer);
    m_panel_renderer = nullptr;
    m_panel_target = nullptr;
}

void SdlDisplay::SetSidePanel(SidePanel* panel) {
    if (panel == m_panel) return;
    if (m_panel) {
        ForgetPanelRenderer();
        m_panel->ForgetRenderer();  // the GPU's renderer stays, the panel's textures go
    }
    m_panel = panel;
    // The picture takes another part of the window: drawn anew.
    m_resized = true;
    m_picture = false;
    m_wants_refresh = true;
}

void SdlDisplay::OutputSize(int& width, int& height) const {
    width = height = 0;
    if (m_renderer) {
        SDL_GetRendererOutputSize(m_renderer, &width, &height);
    } else if (m_window) {
        SDL_GetWindowSize(m_window, &width, &height);
    }
}

bool SdlDisplay::IsFullscreen() const {
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlDisplay::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    m_wants_refresh = true;
}

void SdlDisplay::SetTitle(const std::string& title) {
    if (m_window) SDL_SetWindowTitle(m_window, title.c_str());
}

void SdlDisplay::OnWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
            m_visible = false;
            break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
            m_visible = true;
            m_wants_refresh = true;
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            m_resized = true;
            m_wants_refresh = true;
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            m_wants_refresh = true;
            break;
        default:
            break;
    }
}

void SdlDisplay::OnDeviceReset() {
    if (m_prescaled) SDL_DestroyTexture(m_prescaled);
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_prescaled = m_frame = nullptr;
    m_frame_texture_w = m_frame_texture_h = m_prescaled_w = m_prescaled_h = 0;
    if (m_panel) m_panel->ForgetRenderer();
    m_picture = false;
    m_wants_refresh = true;
}

}  // namespace host
