#include "host/sdl/inspector/inspector_panel.h"

#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>

#include "host/sdl/inspector/imgui_sdl_renderer.h"
#include "host/sdl/inspector/inspector_views.h"

namespace host {

namespace {

// The panel's text is Dear ImGui's own font of 13 pixels, drawn whole times larger in a tall
// window (a bitmap font blurs at other sizes): once up to 1439 pixels of height, twice to 2159.
int FontScaleFor(int output_h) { return std::max(1, output_h / 720); }

// The panel's width in the renderer's pixels: kPanelWidth at the font's scale, never so wide
// that the picture has less than kMinPictureWidth.
constexpr int kPanelWidth = 440;
constexpr int kMinPictureWidth = 160;

int PanelWidthFor(int output_h) { return kPanelWidth * FontScaleFor(output_h); }

bool IsMouseEvent(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
}

}  // namespace

struct InspectorPanel::State {
    ImGuiContext* context = nullptr;
    bool platform_ready = false;
    ImGuiSdlRenderer renderer;
    MemoryView memory;
    int added_width = 0;   // window pixels the window grew by when the panel opened
    float panel_left = 0;  // where the panel starts, in window pixels (its last Draw)
    // The pointer where the window's last mouse event put it (window pixels; -1: none yet).
    // The panel takes it from the events, which come in order with the clicks, rather than
    // from the pointer's state at the moment it is drawn.
    ImVec2 pointer{-1, -1};
    bool pointer_inside = false;
};

bool InspectorPanel::Available() { return true; }

InspectorPanel::InspectorPanel(SdlDisplay& display, const Inspector& inspector)
    : m_display(display), m_inspector(inspector) {}

InspectorPanel::~InspectorPanel() { Close(); }

bool InspectorPanel::IsOpen() const { return m_state != nullptr; }

bool InspectorPanel::Open(std::string& error) {
    if (m_state) return true;
    SDL_Window* window = m_display.Window();
    if (!window) {
        error = "there is no window";
        return false;
    }
    auto state = std::make_unique<State>();
    state->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(state->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of the panel is written to a file
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    // The font's texture is made with the renderer at the first Draw.
    state->platform_ready = ImGui_ImplSDL2_InitForSDLRenderer(window);
    if (!state->platform_ready) {
        error = std::string("Dear ImGui could not start: ") + SDL_GetError();
        ImGui::DestroyContext(state->context);
        return false;
    }
    // The window grows by the panel's width, as far as the desktop has room, unless it fills
    // the screen already.
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(window, &w, &h);
    int out_w = 0;
    int out_h = 0;
    m_display.OutputSize(out_w, out_h);
    const uint32_t flags = SDL_GetWindowFlags(window);
    if (!m_display.IsFullscreen() && (flags & SDL_WINDOW_MAXIMIZED) == 0 && out_h > 0) {
        const int panel = PanelWidthFor(out_h) * h / out_h;
        SDL_Rect usable{0, 0, w + panel, h};
        SDL_GetDisplayUsableBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &usable);
        const int grown = std::min(w + panel, std::max(usable.w, w));
        state->added_width = grown - w;
        if (state->added_width > 0) {
            // Moved left as far as it takes to keep the grown window on the desktop.
            int x = 0;
            int y = 0;
            SDL_GetWindowPosition(window, &x, &y);
            if (x + grown > usable.x + usable.w) {
                SDL_SetWindowPosition(window, std::max(usable.x, usable.x + usable.w - grown), y);
            }
            SDL_SetWindowSize(window, grown, h);
        }
    }
    m_state = std::move(state);
    m_display.SetSidePanel(this);
    return true;
}

void InspectorPanel::Close() {
    if (!m_state) return;
    // The display lets go of the panel's textures (ForgetRenderer) first.
    m_display.SetSidePanel(nullptr);
    ImGui::SetCurrentContext(m_state->context);
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(m_state->context);
    SDL_Window* window = m_display.Window();
    if (m_state->added_width > 0 && window && !m_display.IsFullscreen()) {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(window, &w, &h);
        SDL_SetWindowSize(window, std::max(w - m_state->added_width, kMinPictureWidth), h);
    }
    m_state.reset();
}

bool InspectorPanel::OnEvent(const SDL_Event& event) {
    if (!m_state) return false;
    const bool mouse = IsMouseEvent(event);
    if (!mouse && event.type != SDL_WINDOWEVENT) return false;
    ImGui::SetCurrentContext(m_state->context);
    ImGui_ImplSDL2_ProcessEvent(&event);
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE)
        m_state->pointer_inside = false;
    if (!mouse) return false;
    if (event.type == SDL_MOUSEMOTION) {
        m_state->pointer =
            ImVec2(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y));
    } else if (event.type != SDL_MOUSEWHEEL) {
        m_state->pointer =
            ImVec2(static_cast<float>(event.button.x), static_cast<float>(event.button.y));
    }
    m_state->pointer_inside = true;
    return m_state->pointer.x >= m_state->panel_left;
}

void InspectorPanel::ForgetRenderer() {
    if (!m_state) return;
    ImGui::SetCurrentContext(m_state->context);
    m_state->memory.Forget();
    m_state->renderer.DestroyFontTexture();
}

int InspectorPanel::Width(int output_w, int output_h) const {
    if (!m_state) return 0;
    return std::max(std::min(PanelWidthFor(output_h), output_w - kMinPictureWidth), 0);
}

void InspectorPanel::Draw(SDL_Renderer* renderer, const SDL_Rect& area) {
    if (!m_state) return;
    ImGui::SetCurrentContext(m_state->context);
    if (!ImGui::GetIO().Fonts->TexID && !m_state->renderer.CreateFontTexture(renderer)) return;
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (m_state->pointer_inside) io.MousePos = m_state->pointer;
    io.FontGlobalScale = static_cast<float>(FontScaleFor(area.h));
    ImGui::NewFrame();
    const ImVec2 scale = io.DisplayFramebufferScale;
    const float sx = scale.x > 0 ? scale.x : 1;
    const float sy = scale.y > 0 ? scale.y : 1;
    m_state->panel_left = static_cast<float>(area.x) / sx;
    ImGui::SetNextWindowPos(ImVec2(m_state->panel_left, static_cast<float>(area.y) / sy));
    ImGui::SetNextWindowSize(
        ImVec2(static_cast<float>(area.w) / sx, static_cast<float>(area.h) / sy));
    constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                        ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings |
                                        ImGuiWindowFlags_NoBringToFrontOnFocus;
    if (ImGui::Begin("Inspector", nullptr, kFlags)) {
        if (!m_inspector.HasFrame()) {
            ImGui::TextUnformatted("The inspector shows the next frame the machine finishes.");
        } else {
            const FrameInspection& frame = m_inspector.Last();
            DrawFrameHeader(frame);
            if (ImGui::BeginTabBar("views")) {
                if (ImGui::BeginTabItem("Palette")) {
                    DrawPaletteView(frame);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Registers")) {
                    DrawRegistersView(frame);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Scan lines")) {
                    DrawScanLinesView(frame);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Memory")) {
                    m_state->memory.Draw(renderer, frame);
                    ImGui::EndTabItem();
                }
                if (ImGui::BeginTabItem("Sound")) {
                    DrawSoundView(frame);
                    ImGui::EndTabItem();
                }
                ImGui::EndTabBar();
            }
        }
    }
    ImGui::End();
    ImGui::Render();
    m_state->renderer.Render(renderer, ImGui::GetDrawData());
}

}  // namespace host
