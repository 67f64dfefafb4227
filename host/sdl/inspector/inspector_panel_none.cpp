// The inspector's panel in a build without Dear ImGui: there is none, and Alt+I says so.
#include "host/sdl/inspector/inspector_panel.h"

namespace host {

struct InspectorPanel::State {};

bool InspectorPanel::Available() { return false; }

InspectorPanel::InspectorPanel(SdlDisplay& display, const Inspector& inspector)
    : m_display(display), m_inspector(inspector) {}

InspectorPanel::~InspectorPanel() = default;

bool InspectorPanel::Open(std::string& error) {
    error =
        "the inspector is not available in this build (Dear ImGui, the package libimgui-dev, "
        "was not found when it was built)";
    return false;
}

void InspectorPanel::Close() {}
bool InspectorPanel::IsOpen() const { return false; }
bool InspectorPanel::OnEvent(const SDL_Event&) { return false; }
void InspectorPanel::ForgetRenderer() {}
int InspectorPanel::Width(int, int) const { return 0; }
void InspectorPanel::Draw(SDL_Renderer*, const SDL_Rect&) {}

}  // namespace host
