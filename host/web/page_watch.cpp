/*
 * Collects a key script and frame inspections from a running session and hands both to the page's
 * worker. Keys gather as text between StartKeyRecording and StopKeyRecording, which sends the
 * whole script at once. For inspections, FollowPanel switches the inspector, FramePosted notes the
 * number of the frame owed, and SendInspection sends it or drops it. One number holds the debt, so
 * at most one inspection waits at a time.
 */
#include "host/web/page_watch.h"

#include <emscripten.h>

#include "host/inspect/inspection_json.h"
#include "host/inspect/memory_picture.h"

// The worker's side (Module.kitPage in web/machine_worker.js). The bytes are copied out of the
// module's memory during the call.
EM_JS(int, kit_page_inspecting, (), { return Module.kitPage.inspecting() ? 1 : 0; });
EM_JS(void, kit_page_inspection,
      (const char* json, int json_bytes, const uint8_t* memory, int memory_bytes,
       const uint8_t* picture, int picture_bytes),
      {
          Module.kitPage.inspection(HEAPU8.slice(json, json + json_bytes),
                                    HEAPU8.slice(memory, memory + memory_bytes),
                                    HEAPU8.slice(picture, picture + picture_bytes));
      });
EM_JS(void, kit_page_key_script, (const char* file, const char* text, int bytes, double keys),
      { Module.kitPage.keyScript(UTF8ToString(file), HEAPU8.slice(text, text + bytes), keys); });

namespace host::web {

void PageWatch::OnKey(const TimedKey& key) {
    if (!m_recording) return;
    m_script += KeyScriptItem(key) + "\n";
    ++m_script_keys;
}

void PageWatch::StartKeyRecording(const std::string& file) {
    if (m_recording) return;
    // Set before the replay loop below, because OnKey drops keys while this is false.
    m_recording = true;
    m_script_file = file;
    m_script = KeyScriptHeader(m_program, m_options,
                               m_session.Machine().Config().clock_seconds.value_or(0), file);
    m_script_keys = 0;
    for (const TimedKey& key : m_session.KeysSoFar()) OnKey(key);
}

void PageWatch::StopKeyRecording(bool run_ended) {
    if (!m_recording) return;
    m_recording = false;
    m_script += KeyScriptEnd(m_session.Machine().Now(), run_ended);
    kit_page_key_script(m_script_file.c_str(), m_script.data(), static_cast<int>(m_script.size()),
                        static_cast<double>(m_script_keys));
    m_script.clear();
}

void PageWatch::FollowPanel() {
    const bool on = kit_page_inspecting() != 0;
    // Only a change of the panel goes further, so an inspection still owed survives the calls in
    // between.
    if (on == m_inspecting) return;
    m_inspecting = on;
    m_session.SetInspecting(on);
    m_owed = 0;
}

void PageWatch::FramePosted(uint64_t number) {
    if (!m_inspecting) return;
    const Inspector& inspector = m_session.Inspection();
    // A frame that ended before the inspector began watching has no inspection.
    if (inspector.HasFrame() && inspector.Last().number == number) m_owed = number;
    SendInspection(false);
}

void PageWatch::SendInspection(bool now) {
    if (m_owed == 0) return;
    const FrameInspection& frame = m_session.Inspection().Last();
    // The debt is a number, not a copy of the frame: with 7 owed, once Last() has moved on to 8
    // the data of 7 can't be sent.
    if (frame.number != m_owed) {
        m_owed = 0;  // a later frame ended first: the page gets the next frame posted
        return;
    }
    // Returning here keeps m_owed set, so a later call tries again; with now set, the frame goes
    // with the sound it has.
    if (!now && !frame.sound.Complete()) return;
    m_owed = 0;
    const std::string json = InspectionJson(frame, JsonPlanes::kLeftOut);
    // The memory as the display fetches it, in DAC indices (video_memory.picture's layout).
    const std::vector<uint8_t> picture = MemoryPixels(frame, LayoutOf(frame));
    kit_page_inspection(json.data(), static_cast<int>(json.size()), frame.video_memory.data(),
                        static_cast<int>(frame.video_memory.size()), picture.data(),
                        static_cast<int>(picture.size()));
}

// Either step does nothing if no recording runs or nothing is owed.
void PageWatch::Finish() {
    StopKeyRecording(true);
    SendInspection(true);
}

}  // namespace host::web
