// Dear ImGui's draw lists drawn through an SDL_Renderer, with SDL_RenderGeometryRaw: the window's
// own renderer, whichever it is (SDL's software renderer, OpenGL on a GPU or on Mesa's
// llvmpipe). Debian's Dear ImGui library holds the SDL2 platform back end and OpenGL renderer
// back ends, but no renderer for an SDL_Renderer; this is that renderer.
#pragma once

#include <SDL.h>
#include <imgui.h>

namespace host {

class ImGuiSdlRenderer {
public:
    ImGuiSdlRenderer() = default;
    ~ImGuiSdlRenderer() { DestroyFontTexture(); }
    ImGuiSdlRenderer(const ImGuiSdlRenderer&) = delete;
    ImGuiSdlRenderer& operator=(const ImGuiSdlRenderer&) = delete;

    // Makes the font atlas's texture for the current ImGui context; false when the renderer
    // cannot make it.
    bool CreateFontTexture(SDL_Renderer* renderer);
    void DestroyFontTexture();
    // Draws what ImGui::Render made; the renderer's clip rectangle and scale are as they were
    // afterwards.
    void Render(SDL_Renderer* renderer, const ImDrawData* data);

private:
    SDL_Texture* m_font = nullptr;
};

}  // namespace host
