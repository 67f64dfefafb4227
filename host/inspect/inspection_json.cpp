#include "host/inspect/inspection_json.h"

#include <cmath>
#include <cstdio>

#include "host/inspect/memory_picture.h"

namespace host {

namespace {

// Builds the text, one key after another; the commas come by themselves.
class Json {
public:
    void Open(char bracket) {
        Comma();
        m_text += bracket;
        m_first = true;
    }
    void Close(char bracket) {
        m_text += bracket;
        m_first = false;
    }
    void Key(const char* key) {
        Comma();
        String(key);
        m_text += ':';
        m_first = true;  // the value follows without a comma
    }
    void Value(int64_t value) {
        Comma();
        m_text += std::to_string(value);
    }
    void Value(uint64_t value) {
        Comma();
        m_text += std::to_string(value);
    }
    void Value(int value) { Value(static_cast<int64_t>(value)); }
    void Value(uint32_t value) { Value(static_cast<uint64_t>(value)); }
    void Value(bool value) {
        Comma();
        m_text += value ? "true" : "false";
    }
    void Real(double value) {
        Comma();
        if (!std::isfinite(value)) value = 0;
        char text[32];
        std::snprintf(text, sizeof text, "%.3f", value);
        m_text += text;
    }
    void Null() {
        Comma();
        m_text += "null";
    }
    void Text(const std::string& value) {
        Comma();
        String(value);
    }
    void Raw(const std::string& text) {
        Comma();
        m_text += text;
    }
    template <typename T>
    void Field(const char* key, T value) {
        Key(key);
        Value(value);
    }
    void TextField(const char* key, const std::string& value) {
        Key(key);
        Text(value);
    }
    std::string Take() { return std::move(m_text) + "\n"; }

private:
    void Comma() {
        if (!m_first) m_text += ',';
        m_first = false;
    }
    void String(const std::string& value) {
        m_text += '"';
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_text += '\\';
                m_text += c;
            } else if (byte < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                m_text += escaped;
            } else {
                m_text += c;
            }
        }
        m_text += '"';
    }

    std::string m_text;
    bool m_first = true;
};

std::string Base64(const uint8_t* data, size_t size) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        const uint32_t a = data[i];
        const uint32_t b = i + 1 < size ? data[i + 1] : 0;
        const uint32_t c = i + 2 < size ? data[i + 2] : 0;
        const uint32_t bits = a << 16 | b << 8 | c;
        out += kDigits[(bits >> 18) & 63];
        out += kDigits[(bits >> 12) & 63];
        out += i + 1 < size ? kDigits[(bits >> 6) & 63] : '=';
        out += i + 2 < size ? kDigits[bits & 63] : '=';
    }
    return out;
}

void Rgb(Json& json, const std::array<uint8_t, 3>& rgb) {
    json.Open('[');
    for (const uint8_t c : rgb) json.Value(static_cast<int>(c));
    json.Close(']');
}

void WriteFrame(Json& json, const FrameInspection& f) {
    json.Key("frame");
    json.Open('{');
    json.Field("number", f.number);
    json.Field("start_ns", f.start_ns);
    json.Field("end_ns", f.end_ns);
    json.Field("length_ns", f.end_ns - f.start_ns);
    json.Field("width", f.width);
    json.Field("height", f.height);
    json.Field("resyncing", f.resyncing);
    json.Field("whole", f.whole);
    json.Close('}');
    const pc::VgaTiming& t = f.timing;
    json.Key("timing");
    json.Open('{');
    json.Field("dot_clock_hz", t.dot_hz);
    json.Field("character_dots", t.char_dots);
    json.Field("line_characters", t.line_chars);
    json.Field("display_characters", t.display_chars);
    json.Field("total_lines", t.total_lines);
    json.Field("display_lines", t.display_lines);
    json.Field("retrace_start_line", t.retrace_start);
    json.Field("retrace_end_line", t.retrace_end);
    json.Key("line_ns");
    json.Real(static_cast<double>(t.LineDots()) * 1e9 / static_cast<double>(t.dot_hz));
    json.Close('}');
    json.Key("display");
    json.Open('{');
    json.Field("start_address", static_cast<int>(f.display_start));
    json.Field("byte_panning", f.display_byte_panning);
    const int split = SplitLine(f);
    json.Key("split_line");
    if (split >= 0) {
        json.Value(split);
    } else {
        json.Null();
    }
    json.Close('}');
}

void WriteRegisters(Json& json, const FrameInspection& f) {
    json.Key("units");
    json.Open('[');
    for (const VgaUnit unit : ShownUnits()) {
        json.Open('{');
        json.TextField("key", UnitKey(unit));
        json.TextField("title", UnitTitle(unit));
        json.Close('}');
    }
    json.Close(']');
    json.Key("fields");
    json.Open('{');
    for (const FieldInfo& field : AllFields()) {
        json.Key(field.key);
        json.Open('{');
        json.TextField("name", field.name);
        json.Field("value", FieldValue(field.field, f.end));
        json.Field("at_start", FieldValue(field.field, f.start));
        json.Field("changed", static_cast<bool>(f.field_changed[static_cast<size_t>(field.field)]));
        json.Close('}');
    }
    json.Close('}');
    json.Key("registers");
    json.Open('[');
    const auto registers = AllRegisters();
    for (size_t slot = 0; slot < registers.size(); ++slot) {
        const RegisterInfo& info = registers[slot];
        json.Open('{');
        json.TextField("unit", UnitKey(info.unit));
        json.Field("index", static_cast<int>(info.index));
        json.TextField("name", info.name);
        json.Field("value", static_cast<int>(f.end.Get(info.unit, info.index)));
        json.Field("at_start", static_cast<int>(f.start.Get(info.unit, info.index)));
        json.Field("writes", f.register_writes.empty() ? 0u : f.register_writes[slot]);
        json.Field("changed", !f.register_changed.empty() && f.register_changed[slot]);
        json.Close('}');
    }
    json.Close(']');
}

void WritePalette(Json& json, const FrameInspection& f) {
    json.Key("palette");
    json.Open('{');
    json.Field("pel_mask", static_cast<int>(f.end.pel_mask));
    json.Key("entries");
    json.Open('[');
    for (const auto& entry : f.palette_end) Rgb(json, entry);
    json.Close(']');
    json.Key("at_start");
    json.Open('[');
    for (const auto& entry : f.palette_start) Rgb(json, entry);
    json.Close(']');
    json.Key("written");
    json.Open('[');
    for (int i = 0; i < 256; ++i) {
        if (f.palette_writes[static_cast<size_t>(i)] > 0) json.Value(i);
    }
    json.Close(']');
    json.Key("writes_per_entry");
    json.Open('[');
    for (const uint16_t count : f.palette_writes) json.Value(static_cast<int>(count));
    json.Close(']');
    json.Key("changed");
    json.Open('[');
    for (int i = 0; i < 256; ++i) {
        if (f.palette_changed[static_cast<size_t>(i)]) json.Value(i);
    }
    json.Close(']');
    json.Close('}');
}

void WriteWrites(Json& json, const FrameInspection& f) {
    json.Key("writes");
    json.Open('[');
    for (const InspectedWrite& w : f.writes) {
        json.Open('{');
        json.Field("time_ns", w.time_ns);
        json.Field("line", w.line);
        if (w.kind == InspectedWrite::Kind::kPalette) {
            json.TextField("kind", "palette");
            json.Field("entry", static_cast<int>(w.index));
            json.Key("rgb");
            Rgb(json, w.rgb);
        } else {
            json.TextField("kind", "register");
            json.TextField("unit", UnitKey(w.unit));
            json.Field("index", static_cast<int>(w.index));
            json.TextField("name", RegisterName(w.unit, w.index));
            json.Field("value", static_cast<int>(w.value));
        }
        json.Field("changed", w.changed);
        json.Close('}');
    }
    json.Close(']');
    json.Field("writes_left_out", f.writes_left_out);
}

void WriteMemory(Json& json, const FrameInspection& f, JsonPlanes planes) {
    json.Key("video_memory");
    json.Open('{');
    if (planes == JsonPlanes::kBase64) {
        json.TextField("encoding", "base64");
        json.Key("planes");
        json.Open('[');
        std::vector<uint8_t> plane(0x10000);
        for (int p = 0; p < 4; ++p) {
            if (f.video_memory.size() >= 4 * plane.size()) {
                for (size_t offset = 0; offset < plane.size(); ++offset)
                    plane[offset] = f.Plane(p, static_cast<uint32_t>(offset));
            }
            json.Text(Base64(plane.data(), plane.size()));
        }
        json.Close(']');
    }
    const MemoryLayout layout = LayoutOf(f);
    json.Key("picture");
    if (!layout.pixels) {
        json.Null();
    } else {
        json.Open('{');
        json.Field("width", layout.width);
        json.Field("rows", layout.rows);
        json.Field("row_step", layout.row_step);
        json.Field("address_shift", layout.address_shift);
        json.Field("lines_per_row", layout.lines_per_row);
        json.Field("upper_first_row", layout.upper_first_row);
        json.Field("upper_first_x", layout.upper_first_x);
        json.Field("upper_rows", layout.upper_rows);
        json.Field("lower_rows", layout.lower_rows);
        json.Close('}');
    }
    json.Close('}');
}

void WriteSound(Json& json, const FrameInspection& f) {
    const FrameSound& s = f.sound;
    json.Key("sound");
    json.Open('{');
    json.Field("rate_hz", FrameSound::kRateHz);
    json.Field("first_sample", s.first_sample);
    json.Field("end_sample", s.end_sample);
    json.Field("complete", s.Complete());
    json.Key("samples");
    json.Open('[');
    for (const int16_t sample : s.samples) json.Value(static_cast<int>(sample));
    json.Close(']');
    json.TextField("sources", SoundSources(s));
    json.Field("speaker_changes", s.speaker_changes);
    json.Field("dac_changes", s.dac_changes);
    json.Key("timer");
    json.Open('{');
    const auto channel = [&json](const char* key, int mode, uint32_t divisor) {
        json.Key(key);
        json.Open('{');
        json.Field("mode", mode);
        json.Field("divisor", divisor);
        json.Key("rate_hz");
        json.Real(divisor > 0 ? static_cast<double>(pc::kPitInputHz) / divisor : 0.0);
        json.Close('}');
    };
    channel("channel_0", s.timer0_mode, s.timer0_divisor);
    channel("channel_2", s.timer2_mode, s.timer2_divisor);
    json.Field("port_61h", static_cast<int>(s.port61));
    json.Close('}');
    json.Key("sound_blaster");
    if (!s.sound_blaster) {
        json.Null();
    } else {
        json.Open('{');
        json.Field("speaker_on", s.dsp_speaker_on);
        json.Field("dac_byte", static_cast<int>(s.dac_byte));
        json.Field("time_constant", static_cast<int>(s.time_constant));
        json.Field("rate_hz", s.dma_rate_hz);
        json.Field("dma_active", s.dma_active);
        json.Field("dma_paused", s.dma_paused);
        json.Field("dma_stalled", s.dma_stalled);
        json.Field("dma_bytes_left", s.dma_bytes_left);
        json.Close('}');
    }
    json.Key("dma_channel_1");
    json.Open('{');
    json.Field("address", s.dma_address);
    json.Field("count", static_cast<int>(s.dma_count));
    json.Field("masked", s.dma_masked);
    json.Field("mode", static_cast<int>(s.dma_mode));
    json.Close('}');
    json.Key("interrupts");
    json.Open('{');
    json.Key("frame");
    json.Open('[');
    for (const uint32_t count : s.interrupts) json.Value(count);
    json.Close(']');
    json.Key("per_second");
    json.Open('[');
    for (const double rate : s.interrupts_per_second) json.Real(rate);
    json.Close(']');
    json.Close('}');
    json.Close('}');
}

void WriteBudget(Json& json, const FrameInspection& f) {
    const FrameBudget& b = f.budget;
    json.Key("budget");
    json.Open('{');
    json.Field("length_ns", b.length_ns);
    json.Field("work_ns", b.work_ns);
    json.Field("waited", b.waited);
    json.Field("longest_work_ns", b.longest_work_ns);
    json.Field("longest_length_ns", b.longest_length_ns);
    json.Close('}');
}

}  // namespace

std::string InspectionJson(const FrameInspection& frame, JsonPlanes planes) {
    Json json;
    json.Open('{');
    json.TextField("format", "zephyria inspection");
    json.Field("version", 1);
    json.TextField("program", frame.program);
    WriteFrame(json, frame);
    WriteRegisters(json, frame);
    WritePalette(json, frame);
    WriteWrites(json, frame);
    WriteMemory(json, frame, planes);
    WriteSound(json, frame);
    WriteBudget(json, frame);
    json.Close('}');
    return json.Take();
}

}  // namespace host
