// Changes the length of the machine's sound without changing its pitch, so that the sound of a
// machine running at 1/8 to 8 times its speed keeps pace with the picture. It is the SoundTouch
// library's tempo change (overlapping pieces of the sound, each placed where it matches its
// neighbour best), in builds that have the library; elsewhere Available() is false and the host
// mutes the sound away from speed 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/pc/time.h"

namespace host {

class TimeStretch {
public:
    // Whether this build has a time stretcher.
    static bool Available();

    explicit TimeStretch(int rate_hz);
    ~TimeStretch();
    TimeStretch(const TimeStretch&) = delete;
    TimeStretch& operator=(const TimeStretch&) = delete;

    // Machine time per wall time: 0.125 to 8. The change is smooth within a stream.
    void SetTempo(double tempo);
    // Forgets the sound taken in and not yet handed out (the stream was broken).
    void Clear();
    // Takes count samples in and appends to out what is ready.
    void Process(const int16_t* samples, size_t count, std::vector<int16_t>& out);
    // Hands out what it still holds (the stream ends), appending it to out.
    void Flush(std::vector<int16_t>& out);
    // The longest piece of sound it hands out at once at the current tempo.
    pc::TimeNs BurstNs() const;

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    int m_rate_hz;
};

}  // namespace host
