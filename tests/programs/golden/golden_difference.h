// The first difference between a golden run and the same run of a reference build: the first
// bus event, sound sample and picture moment that differ, with what each build gave.
//
// A run writes what it hashes (every bus event it hashes, every sample, the picture of each
// moment) as a stream of records when KIT_GOLDEN_STREAM names a file (or a FIFO); a failing row
// with KIT_GOLDEN_REFERENCE naming a reference build's golden_outputs_tests runs that row there
// into a FIFO and compares its own run with it as both go, keeping nothing but the first
// difference of each kind.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc/machine.h"

namespace golden {

// One record of the stream: 'B' a bus event, 'S' a block of samples, 'P' a moment's picture.
struct Record {
    char type = 0;
    pc::BusEvent event;
    std::vector<int16_t> samples;
    uint64_t frame = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

inline void WriteEvent(std::FILE* out, const pc::BusEvent& e) {
    std::fputc('B', out);
    std::fwrite(&e.time_ns, sizeof e.time_ns, 1, out);
    std::fwrite(&e.kind, sizeof e.kind, 1, out);
    std::fwrite(&e.width, sizeof e.width, 1, out);
    std::fwrite(&e.address, sizeof e.address, 1, out);
    std::fwrite(&e.value, sizeof e.value, 1, out);
}

inline void WriteSamples(std::FILE* out, const int16_t* samples, size_t count) {
    const auto n = static_cast<uint32_t>(count);
    std::fputc('S', out);
    std::fwrite(&n, sizeof n, 1, out);
    std::fwrite(samples, sizeof(int16_t), count, out);
}

inline void WritePicture(std::FILE* out, uint64_t frame, int32_t width, int32_t height,
                         const std::vector<uint8_t>& rgb) {
    std::fputc('P', out);
    std::fwrite(&frame, sizeof frame, 1, out);
    std::fwrite(&width, sizeof width, 1, out);
    std::fwrite(&height, sizeof height, 1, out);
    std::fwrite(rgb.data(), 1, rgb.size(), out);
}

// The next record, or none at the stream's end.
inline std::optional<Record> ReadRecord(std::FILE* in) {
    Record r;
    const int type = std::fgetc(in);
    if (type == EOF) return std::nullopt;
    r.type = static_cast<char>(type);
    bool ok = true;
    if (r.type == 'B') {
        pc::BusEvent& e = r.event;
        ok = std::fread(&e.time_ns, sizeof e.time_ns, 1, in) == 1 &&
             std::fread(&e.kind, sizeof e.kind, 1, in) == 1 &&
             std::fread(&e.width, sizeof e.width, 1, in) == 1 &&
             std::fread(&e.address, sizeof e.address, 1, in) == 1 &&
             std::fread(&e.value, sizeof e.value, 1, in) == 1;
    } else if (r.type == 'S') {
        uint32_t n = 0;
        ok = std::fread(&n, sizeof n, 1, in) == 1;
        r.samples.resize(n);
        ok = ok && std::fread(r.samples.data(), sizeof(int16_t), n, in) == n;
    } else if (r.type == 'P') {
        ok = std::fread(&r.frame, sizeof r.frame, 1, in) == 1 &&
             std::fread(&r.width, sizeof r.width, 1, in) == 1 &&
             std::fread(&r.height, sizeof r.height, 1, in) == 1 && r.width >= 0 && r.height >= 0;
        r.rgb.resize(static_cast<size_t>(r.width) * static_cast<size_t>(r.height) * 3);
        ok = ok && std::fread(r.rgb.data(), 1, r.rgb.size(), in) == r.rgb.size();
    } else {
        ok = false;
    }
    if (!ok) return std::nullopt;
    return r;
}

inline const char* KindName(pc::BusEvent::Kind kind) {
    switch (kind) {
        case pc::BusEvent::Kind::kPortRead:
            return "port read";
        case pc::BusEvent::Kind::kPortWrite:
            return "port write";
        case pc::BusEvent::Kind::kMemRead:
            return "memory read";
        case pc::BusEvent::Kind::kMemWrite:
            return "memory write";
        case pc::BusEvent::Kind::kInterrupt:
            return "interrupt";
    }
    return "?";
}

inline std::string Describe(const pc::BusEvent& e) {
    char text[120];
    std::snprintf(text, sizeof text, "%s at %" PRId64 " ns, %d bits, address %xh, value %xh",
                  KindName(e.kind), e.time_ns, e.width, e.address, e.value);
    return text;
}

// Compares a run with the reference's stream as the run goes: each kind of output is taken from
// the stream in its own order, and each kind's comparison stops at its first difference.
class Comparison {
public:
    explicit Comparison(std::FILE* reference) : m_reference(reference) {}

    void Event(const pc::BusEvent& got) {
        const uint64_t index = m_events++;
        if (!m_bus.empty()) return;
        const Record* want = Next('B', m_want_events);
        if (!want) {
            m_bus = "bus event " + std::to_string(index) + ": the reference has ended; got " +
                    Describe(got);
            return;
        }
        if (!(want->event == got)) {
            m_bus = "bus event " + std::to_string(index) + ": expected " + Describe(want->event) +
                    ", got " + Describe(got);
        }
        m_want_events.pop_front();
    }

    void Samples(const int16_t* samples, size_t count) {
        for (size_t i = 0; i < count && m_sound.empty(); ++i) {
            const uint64_t index = m_samples++;
            while (m_want_samples.empty()) {
                const Record* block = Next('S', m_sample_blocks);
                if (!block) {
                    m_sound = "sample " + std::to_string(index) + ": the reference has ended";
                    return;
                }
                m_want_samples.insert(m_want_samples.end(), block->samples.begin(),
                                      block->samples.end());
                m_sample_blocks.pop_front();
            }
            const int16_t want = m_want_samples.front();
            m_want_samples.pop_front();
            if (want != samples[i]) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "sample %" PRIu64 " (at %.6f s of 48 kHz): expected %d, got %d",
                              index, static_cast<double>(index) / 48'000.0, want, samples[i]);
                m_sound = text;
            }
        }
    }

    void Picture(uint64_t frame, int width, int height, const std::vector<uint8_t>& rgb) {
        if (!m_picture.empty()) return;
        const Record* want = Next('P', m_pictures);
        if (!want) {
            m_picture = "frame " + std::to_string(frame) + ": the reference has no picture";
            return;
        }
        char text[200];
        if (want->frame != frame || want->width != width || want->height != height) {
            std::snprintf(text, sizeof text,
                          "moment %zu: expected frame %" PRIu64 " of %d x %d, got frame %" PRIu64
                          " of %d x %d",
                          m_moment, want->frame, want->width, want->height, frame, width, height);
            m_picture = text;
        }
        for (size_t i = 0; m_picture.empty() && i < rgb.size(); i += 3) {
            if (want->rgb[i] != rgb[i] || want->rgb[i + 1] != rgb[i + 1] ||
                want->rgb[i + 2] != rgb[i + 2]) {
                const size_t pixel = i / 3;
                std::snprintf(text, sizeof text,
                              "moment %zu (frame %" PRIu64
                              "): pixel (%zu, %zu): expected RGB "
                              "%02x%02x%02x, got %02x%02x%02x",
                              m_moment, frame, pixel % static_cast<size_t>(width),
                              pixel / static_cast<size_t>(width), want->rgb[i], want->rgb[i + 1],
                              want->rgb[i + 2], rgb[i], rgb[i + 1], rgb[i + 2]);
                m_picture = text;
            }
        }
        m_pictures.pop_front();
        ++m_moment;
    }

    // The first difference of each kind, or "the same" where there is none.
    std::string Report() const {
        const auto line = [](const std::string& what, const std::string& text) {
            return what + (text.empty() ? "the same as the reference" : text) + "\n";
        };
        return line("bus: ", m_bus) + line("sound: ", m_sound) + line("pictures: ", m_picture);
    }

private:
    // The front record of that type, read on from the stream (keeping the other kinds' records
    // for their own comparisons) as far as needed; null at the stream's end.
    const Record* Next(char type, std::deque<Record>& queue) {
        while (queue.empty()) {
            std::optional<Record> r = ReadRecord(m_reference);
            if (!r) return nullptr;
            if (r->type == type) {
                queue.push_back(std::move(*r));
            } else if (r->type == 'B' && m_bus.empty()) {
                m_want_events.push_back(std::move(*r));
            } else if (r->type == 'S' && m_sound.empty()) {
                m_sample_blocks.push_back(std::move(*r));
            } else if (r->type == 'P' && m_picture.empty()) {
                m_pictures.push_back(std::move(*r));
            }
        }
        return &queue.front();
    }

    std::FILE* m_reference;
    std::deque<Record> m_want_events;
    std::deque<Record> m_sample_blocks;
    std::deque<Record> m_pictures;
    std::deque<int16_t> m_want_samples;
    uint64_t m_events = 0;
    uint64_t m_samples = 0;
    size_t m_moment = 0;
    std::string m_bus;
    std::string m_sound;
    std::string m_picture;
};

}  // namespace golden
