// The window's inspector (Alt+I): beside the picture, what the frame on the screen did, drawn
// with Dear ImGui from the run's inspector (host/inspect): the palette with the entries the
// frame wrote, the video registers with the values in force and those it changed, its scan
// lines with the writes that landed on each, the split and the retrace, the video memory as
// the display fetches it and plane by plane, the sound of the frame with its sources, and the
// frame's time budget. The panel only reads the inspection; the machine never knows it is
// there. A build without Dear ImGui has no panel and says so (Available()).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "host/inspect/inspector.h"
#include "host/sdl/sdl_display.h"

namespace host {

class InspectorPanel final : public SidePanel {
public:
    // Whether this build has the inspector's panel (Dear ImGui was found).
    static bool Available();

    InspectorPanel(SdlDisplay& display, const Inspector& inspector);
    ~InspectorPanel() override;
    InspectorPanel(const InspectorPanel&) = delete;
    InspectorPanel& operator=(const InspectorPanel&) = delete;

    // Shows the panel beside the picture (the window grows by its width where the desktop has
    // room); false with the reason when it cannot.
    bool Open(std::string& error);
    // Takes the panel away again (the window shrinks back).
    void Close();
    bool IsOpen() const;
    // A window event: the mouse's movements, buttons and wheel go to the panel; true when the
    // event was over the panel (and is the panel's alone). Keys never go to the panel.
    bool OnEvent(const SDL_Event& event);
    int Width(int output_w, int output_h) const override;
    void Draw(SDL_Renderer* renderer, const SDL_Rect& area) override;
    void ForgetRenderer() override;

private:
    struct State;
    SdlDisplay& m_display;
    const Inspector& m_inspector;
    std::unique_ptr<State> m_state;  // while open
};

}  // namespace host
