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
// then the processor does the scaling itself, in one pass, and the software renderer only copies.
bool OpenGlIsSoftware(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1f01;
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string ? get_string(kGlRenderer) : nullptr;
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    return text.find("llvmpipe") != std::string::npos || text.find("softpipe") != std::string::npos;
}

}  // namespace

SdlDisplay::~SdlDisplay() { Close(); }

void SdlDisplay::Close() {
    if (m_scaled) SDL_DestroyTexture(m_scaled);
    m_scaled = nullptr;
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
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    SDL_RenderPresent(m_renderer);
    return true;
}

bool SdlDisplay::CreateRenderer() {
    m_renderer = SDL_CreateRenderer(m_window, -1, 0);
    if (!m_renderer) return false;
    // A software OpenGL costs far more than SDL's software renderer for the same picture; the
    // user's own choice of SDL_RENDER_DRIVER stands.
    if (!std::getenv("SDL_RENDER_DRIVER") && OpenGlIsSoftware(m_renderer)) {
        SDL_DestroyRenderer(m_renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_renderer = SDL_CreateRenderer(m_window, -1, SDL_RENDERER_SOFTWARE);
        if (!m_renderer) return false;
    }
    SDL_RendererInfo info;
    m_processor_scaling =
        SDL_GetRendererInfo(m_renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    m_targets = SDL_RenderTargetSupported(m_renderer) == SDL_TRUE;
    if (!m_targets) m_processor_scaling = true;
    return true;
}

bool SdlDisplay::EnsureScaled(int width, int height) {
    if (m_scaled && m_scaled_w == width && m_scaled_h == height) return true;
    if (m_scaled) SDL_DestroyTexture(m_scaled);
    m_scaled = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    m_scaled_w = m_scaled ? width : 0;
    m_scaled_h = m_scaled ? height : 0;
    return m_scaled != nullptr;
}

bool SdlDisplay::EnsureFrameTexture(int width, int height) {
    if (m_frame && m_frame_texture_w == width && m_frame_texture_h == height) return true;
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_frame = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                width, height);
    m_frame_texture_w = m_frame ? width : 0;
    m_frame_texture_h = m_frame ? height : 0;
    if (m_frame) SDL_SetTextureScaleMode(m_frame, SDL_ScaleModeNearest);
    return m_frame != nullptr;
}

bool SdlDisplay::EnsurePrescaled(int width, int height) {
    if (m_prescaled && m_prescaled_w == width && m_prescaled_h == height) return true;
    if (m_prescaled) SDL_DestroyTexture(m_prescaled);
    m_prescaled = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    width, height);
    if (!m_prescaled) return false;
    SDL_SetTextureScaleMode(m_prescaled, SDL_ScaleModeLinear);
    m_prescaled_w = width;
    m_prescaled_h = height;
    return true;
}

void SdlDisplay::TakeFrame(const pc::Frame& frame) {
    if (frame.width <= 0 || frame.height <= 0) return;
    if (m_processor_scaling) {
        m_pixels = frame.pixels;
    } else {
        if (!EnsureFrameTexture(frame.width, frame.height)) return;
        SDL_UpdateTexture(m_frame, nullptr, frame.pixels.data(), frame.width * 4);
    }
    m_frame_w = frame.width;
    m_frame_h = frame.height;
    m_taken_number = frame.number;
    m_aspect_x = frame.aspect_x > 0 ? frame.aspect_x : 4;
    m_aspect_y = frame.aspect_y > 0 ? frame.aspect_y : 3;
}

void SdlDisplay::Present() {
    if (!m_visible) return;
    int out_w = 0;
    int out_h = 0;
    SDL_GetRendererOutputSize(m_renderer, &out_w, &out_h);
    SDL_SetRenderTarget(m_renderer, nullptr);
    SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 255);
    SDL_RenderClear(m_renderer);
    const int panel_w = m_panel ? std::min(m_panel->Width(out_w, out_h), out_w) : 0;
    const PixelRect fit = FitPicture(out_w - panel_w, out_h, m_aspect_x, m_aspect_y);
    const SDL_Rect dest{fit.x, fit.y, fit.w, fit.h};
    if (fit.w > 0 && fit.h > 0) {
        if (m_processor_scaling)
            DrawOnProcessor(dest);
        else
            DrawOnGpu(dest);
    }
    if (panel_w > 0) m_panel->Draw(m_renderer, SDL_Rect{out_w - panel_w, 0, panel_w, out_h});
    SDL_RenderPresent(m_renderer);
    ++m_presented;
    m_shown_number = m_taken_number;
}

void SdlDisplay::DrawOnGpu(const SDL_Rect& dest) {
    if (!m_frame) return;
    const int pre_w = m_frame_texture_w * Prescale(m_frame_texture_w, dest.w);
    const int pre_h = m_frame_texture_h * Prescale(m_frame_texture_h, dest.h);
    const bool exact = pre_w == dest.w && pre_h == dest.h;
    if (!exact && m_targets && EnsurePrescaled(pre_w, pre_h) &&
        SDL_SetRenderTarget(m_renderer, m_prescaled) == 0) {
        SDL_RenderCopy(m_renderer, m_frame, nullptr, nullptr);
        SDL_SetRenderTarget(m_renderer, nullptr);
        SDL_RenderCopy(m_renderer, m_prescaled, nullptr, &dest);
    } else {
        SDL_RenderCopy(m_renderer, m_frame, nullptr, &dest);
    }
}

void SdlDisplay::DrawOnProcessor(const SDL_Rect& dest) {
    if (m_pixels.empty() || !EnsureScaled(dest.w, dest.h)) return;
    if (!m_scaler.PreparedFor(m_frame_w, m_frame_h, dest.w, dest.h)) {
        m_scaler.Prepare(m_frame_w, m_frame_h, dest.w, dest.h);
    }
    void* pixels = nullptr;
    int pitch_bytes = 0;
    if (SDL_LockTexture(m_scaled, nullptr, &pixels, &pitch_bytes) != 0) return;
    m_scaler.Scale(m_pixels.data(), static_cast<uint32_t*>(pixels), pitch_bytes / 4);
    SDL_UnlockTexture(m_scaled);
    SDL_RenderCopy(m_renderer, m_scaled, nullptr, &dest);
}

bool SdlDisplay::IsFullscreen() const {
    return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlDisplay::ToggleFullscreen() {
    const bool full = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(m_window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Present();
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
            Present();
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
            Present();
            break;
        default:
            break;
    }
}

void SdlDisplay::OnDeviceReset() {
    if (m_scaled) SDL_DestroyTexture(m_scaled);
    m_scaled = nullptr;
    m_scaled_w = m_scaled_h = 0;
    if (m_prescaled) SDL_DestroyTexture(m_prescaled);
    if (m_frame) SDL_DestroyTexture(m_frame);
    m_prescaled = m_frame = nullptr;
    m_frame_texture_w = m_frame_texture_h = m_prescaled_w = m_prescaled_h = 0;
}

}  // namespace host
