#include "host/sdl/inspector/imgui_sdl_renderer.h"

#include <cmath>

namespace host {

bool ImGuiSdlRenderer::CreateFontTexture(SDL_Renderer* renderer) {
    DestroyFontTexture();
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // ImGui's RGBA bytes in memory order, which SDL names ABGR8888 on a little-endian machine.
    m_font = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, width,
                               height);
    if (!m_font) return false;
    SDL_UpdateTexture(m_font, nullptr, pixels, width * 4);
    SDL_SetTextureBlendMode(m_font, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(m_font, SDL_ScaleModeLinear);
    io.Fonts->SetTexID(static_cast<ImTextureID>(m_font));
    return true;
}

void ImGuiSdlRenderer::DestroyFontTexture() {
    if (!m_font) return;
    SDL_DestroyTexture(m_font);
    m_font = nullptr;
    if (ImGui::GetCurrentContext()) ImGui::GetIO().Fonts->SetTexID(nullptr);
}

void ImGuiSdlRenderer::Render(SDL_Renderer* renderer, const ImDrawData* data) {
    if (!data || data->CmdListsCount == 0) return;
    const ImVec2 scale = data->FramebufferScale;
    if (scale.x <= 0 || scale.y <= 0) return;
    float old_x = 1;
    float old_y = 1;
    SDL_RenderGetScale(renderer, &old_x, &old_y);
    SDL_RenderSetScale(renderer, scale.x, scale.y);
    // The clip rectangles are in ImGui's coordinates, which the scale maps to the output.
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        const ImDrawVert* vertices = list->VtxBuffer.Data;
        const ImDrawIdx* indices = list->IdxBuffer.Data;
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            const float x0 = cmd.ClipRect.x - data->DisplayPos.x;
            const float y0 = cmd.ClipRect.y - data->DisplayPos.y;
            const float x1 = cmd.ClipRect.z - data->DisplayPos.x;
            const float y1 = cmd.ClipRect.w - data->DisplayPos.y;
            if (x1 <= x0 || y1 <= y0) continue;
            const SDL_Rect clip{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                                static_cast<int>(std::ceil(x1 - x0)),
                                static_cast<int>(std::ceil(y1 - y0))};
            SDL_RenderSetClipRect(renderer, &clip);
            const ImDrawVert* first = vertices + cmd.VtxOffset;
            constexpr int kStride = sizeof(ImDrawVert);
            SDL_RenderGeometryRaw(
                renderer, static_cast<SDL_Texture*>(cmd.GetTexID()), &first->pos.x, kStride,
                reinterpret_cast<const SDL_Color*>(&first->col), kStride, &first->uv.x, kStride,
                list->VtxBuffer.Size - static_cast<int>(cmd.VtxOffset), indices + cmd.IdxOffset,
                static_cast<int>(cmd.ElemCount), sizeof(ImDrawIdx));
        }
    }
    SDL_RenderSetClipRect(renderer, nullptr);
    SDL_RenderSetScale(renderer, old_x, old_y);
}

}  // namespace host
