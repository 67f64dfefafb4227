// Synthesises COLOSSUS.DGT, the loop that Colossus plays by DMA, from its score
// (data/colossus/colossus_music.txt): unsigned 8-bit mono, 80h the zero line, no header.
//
// Usage: make_colossus_sample SCORE OUTPUT
//
// The voices are a two-operator FM bell, a pad of detuned band-limited saws through a gentle
// low-pass, a sub bass, a kick, a clap and a shaker. Everything is mixed into a ring as long as
// the loop, so a sound that rings past the end goes on at the start, and the low-pass runs twice
// round the ring so that its state at the seam is the settled one: the loop repeats without a
// click. Only additions, multiplications and divisions of doubles are used (the sine comes from
// a table built by a recurrence), so the same score gives the same bytes everywhere.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kSineSize = 8192;

// sin(2 pi k / kSineSize) for every k, by sin((k + 1) x) = 2 cos x sin(k x) - sin((k - 1) x),
// with cos x from its series.
class SineTable {
public:
    SineTable() : m_table(kSineSize + 1) {
        const double x = kTwoPi / kSineSize;
        double cos_x = 1, term = 1;
        for (int n = 1; n < 10; ++n) {
            term *= -x * x / ((2 * n - 1) * (2 * n));
            cos_x += term;
        }
        m_table[0] = 0;
        m_table[1] = x - x * x * x / 6 + x * x * x * x * x / 120;
        for (int k = 2; k <= kSineSize; ++k) {
            m_table[k] = 2 * cos_x * m_table[k - 1] - m_table[k - 2];
        }
    }
    // The sine of a phase counted in turns, linearly interpolated.
    double Turns(double turns) const {
        double t = turns - static_cast<double>(static_cast<int64_t>(turns));
        if (t < 0) t += 1;
        const double at = t * kSineSize;
        const auto k = static_cast<int>(at);
        const double frac = at - k;
        return m_table[static_cast<size_t>(k)] * (1 - frac) +
               m_table[static_cast<size_t>(k + 1)] * frac;
    }

private:
    std::vector<double> m_table;
};

const SineTable& Sine() {
    static const SineTable table;
    return table;
}

struct Score {
    int samples = 0;
    int rate_hz = 0;
    int steps = 0;
    std::map<std::string, double> level;
    std::map<std::string, std::vector<std::string>> steps_of;  // by voice
};

bool Fail(const std::string& message) {
    std::cerr << "make_colossus_sample: " << message << "\n";
    return false;
}

// "samples N", "rate HZ", "steps N", "level VOICE L", and "VOICE token..." lines (several lines
// of one voice follow one another). A word that starts with '#' starts a comment (sharps stand
// inside note names).
bool ReadScore(const char* path, Score& score) {
    std::ifstream in(path);
    if (!in) return Fail(std::string("cannot read ") + path);
    for (std::string line; std::getline(in, line);) {
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '#' && (i == 0 || line[i - 1] == ' ')) line.resize(i);
        }
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "samples") {
            words >> score.samples;
        } else if (key == "rate") {
            words >> score.rate_hz;
        } else if (key == "steps") {
            words >> score.steps;
        } else if (key == "level") {
            std::string voice;
            double level = 0;
            words >> voice >> level;
            score.level[voice] = level;
        } else {
            for (std::string token; words >> token;) score.steps_of[key].push_back(token);
        }
    }
    if (score.samples <= 0 || score.samples > 65535 || score.rate_hz <= 0 || score.steps <= 0) {
        return Fail("the score needs samples (1 to 65535), rate and steps");
    }
    for (const auto& [voice, tokens] : score.steps_of) {
        if (static_cast<int>(tokens.size()) != score.steps) {
            return Fail(voice + " has " + std::to_string(tokens.size()) + " steps");
        }
        if (!score.level.count(voice)) return Fail(voice + " has no level");
    }
    return true;
}

// A note's frequency: "A4" is 440 Hz, "C#3", "Eb5"; 0 for anything else.
double NoteHz(const std::string& name) {
    static const std::map<char, int> kFromA = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                               {'G', -2}, {'A', 0},  {'B', 2}};
    if (name.size() < 2 || !kFromA.count(name[0])) return 0;
    int semitones = kFromA.at(name[0]);
    size_t at = 1;
    if (name[at] == '#' || name[at] == 'b') semitones += name[at++] == '#' ? 1 : -1;
    if (at + 1 != name.size() || name[at] < '1' || name[at] > '7') return 0;
    semitones += 12 * (name[at] - '4');
    // 2^(1/12) by repeated multiplication from A4.
    constexpr double kSemitone = 1.0594630943592953;
    double hz = 440;
    for (; semitones > 0; --semitones) hz *= kSemitone;
    for (; semitones < 0; ++semitones) hz /= kSemitone;
    return hz;
}

class Ring {
public:
    explicit Ring(int length) : m_samples(static_cast<size_t>(length), 0.0) {}
    void Add(int64_t at, double value) {
        const auto n = static_cast<int64_t>(m_samples.size());
        m_samples[static_cast<size_t>(((at % n) + n) % n)] += value;
    }
    std::vector<double>& Samples() { return m_samples; }

private:
    std::vector<double> m_samples;
};

// The factor per sample of a decay to 1/e over tau_s seconds (a first-order approximation,
// fine for the long decays used here).
double Decay(double tau_s, int rate_hz) { return 1.0 - 1.0 / (tau_s * rate_hz); }

// Soft onset over the first 4 ms, so that no note starts with a click.
double Onset(int i, int rate_hz) {
    const int ramp = rate_hz / 250;
    return i < ramp ? static_cast<double>(i) / ramp : 1.0;
}

// A bell: a carrier with a modulator at 3.5 times its frequency, the index falling from 2.4.
void Bell(Ring& ring, int64_t start, double hz, double level, int rate_hz) {
    double amp = 1, index = 2.4;
    const double amp_decay = Decay(0.45, rate_hz), index_decay = Decay(0.12, rate_hz);
    for (int i = 0; i < rate_hz; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        const double modulator = Sine().Turns(3.5 * hz * t);
        ring.Add(start + i, level * amp * Onset(i, rate_hz) *
                                Sine().Turns(hz * t + index * modulator / kTwoPi));
        amp *= amp_decay;
        index *= index_decay;
    }
}

// A pad note: two saws a few cents apart, each the sum of its harmonics below 3 kHz, swelling
// in over 120 ms and fading out over 250 ms after its length.
void Pad(Ring& ring, int64_t start, int length, double hz, double level, int rate_hz) {
    const int total = length + rate_hz / 4;
    for (int i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        double value = 0;
        for (const double detune : {0.997, 1.003}) {
            for (int h = 1; h * hz * detune < 3000.0; ++h) {
                value += Sine().Turns(h * hz * detune * t) / h;
            }
        }
        double envelope = t < 0.12 ? t / 0.12 : 1.0;
        if (i >= length) envelope *= 1.0 - static_cast<double>(i - length) / (total - length);
        ring.Add(start + i, level * envelope * value);
    }
}

// A sub bass: a sine with a little of its second harmonic, short release.
void Bass(Ring& ring, int64_t start, int length, double hz, double level, int rate_hz) {
    const int total = length + rate_hz / 40;
    for (int i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) / rate_hz;
        double envelope = Onset(i, rate_hz);
        if (i >= length) envelope *= 1.0 - static_cast<double>(i - length) / (total - length);
        ring.Add(start + i,
                 level * envelope * (Sine().Turns(hz * t) + 0.25 * Sine().Turns(2 * hz * t)));
    }
}

// A kick: the pitch sweeps from 150 Hz down to 50 Hz while the sound decays.
void Kick(Ring& ring, int64_t start, double level, int rate_hz) {
    double hz = 150, phase = 0, amp = 1;
    const double amp_decay = Decay(0.09, rate_hz);
    for (int i = 0; i < rate_hz / 3; ++i) {
        ring.Add(start + i, level * amp * Onset(i, rate_hz) * Sine().Turns(phase));
        phase += hz / rate_hz;
        hz = 50 + (hz - 50) * Decay(0.03, rate_hz);
        amp *= amp_decay;
    }
}

class Noise {
public:
    double Next() {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return static_cast<double>(m_state) / 2147483648.0 - 1.0;
    }

private:
    uint32_t m_state = 0x2545f491u;
};

// A clap: three quick bursts of band-passed noise, then a short tail.
void Clap(Ring& ring, Noise& noise, int64_t start, double level, int rate_hz) {
    double low = 0, previous = 0, amp = 1;
    const double amp_decay = Decay(0.06, rate_hz);
    const int burst = rate_hz / 100;
    for (int i = 0; i < rate_hz / 4; ++i) {
        const double n = noise.Next();
        low += 0.35 * (n - low);
        const double band = low - previous;
        previous = low;
        const double bursts = i < 3 * burst ? (i % burst < burst / 2 ? 1.0 : 0.3) : amp;
        ring.Add(start + i, level * bursts * Onset(i, rate_hz) * band * 3);
        if (i >= 3 * burst) amp *= amp_decay;
    }
}

// A shaker: the high part of the noise with a fast decay.
void Shaker(Ring& ring, Noise& noise, int64_t start, double level, int rate_hz) {
    double amp = 1, previous = 0;
    const double amp_decay = Decay(0.02, rate_hz);
    for (int i = 0; i < rate_hz / 12; ++i) {
        const double n = noise.Next();
        ring.Add(start + i, level * amp * Onset(i, rate_hz) * (n - previous));
        previous = n;
        amp *= amp_decay;
    }
}

int64_t StepSample(const Score& score, int step) {
    return (int64_t{step} * score.samples + score.steps / 2) / score.steps;
}

std::vector<std::string> SplitChord(const std::string& token) {
    std::vector<std::string> notes;
    std::istringstream parts(token);
    for (std::string note; std::getline(parts, note, '+');) notes.push_back(note);
    return notes;
}

bool Render(const Score& score, Ring& tonal, Ring& drums) {
    Noise noise;
    for (const auto& [voice, tokens] : score.steps_of) {
        const double level = score.level.at(voice);
        const bool held = voice == "pad" || voice == "bass";
        const bool hit = voice == "kick" || voice == "clap" || voice == "shaker";
        if (!held && !hit && voice != "bell") return Fail("unknown voice " + voice);
        for (int step = 0; step < score.steps; ++step) {
            const std::string& token = tokens[static_cast<size_t>(step)];
            if (token == "." || token == "-") continue;
            const int64_t start = StepSample(score, step);
            if (hit) {
                if (token != "x") return Fail(voice + ": a hit is x");
                if (voice == "kick") Kick(drums, start, level, score.rate_hz);
                if (voice == "clap") Clap(drums, noise, start, level, score.rate_hz);
                if (voice == "shaker") Shaker(drums, noise, start, level, score.rate_hz);
                continue;
            }
            int end = step + 1;
            while (end < score.steps && tokens[static_cast<size_t>(end)] == "-") ++end;
            const auto length = static_cast<int>(StepSample(score, end) - start);
            for (const std::string& note : SplitChord(token)) {
                const double hz = NoteHz(note);
                if (hz == 0) return Fail(voice + ": not a note: " + note);
                if (voice == "bell") Bell(tonal, start, hz, level, score.rate_hz);
                if (voice == "pad") Pad(tonal, start, length, hz, level, score.rate_hz);
                if (voice == "bass") Bass(drums, start, length, hz, level, score.rate_hz);
            }
        }
    }
    return true;
}

// A one-pole low-pass at about 2.2 kHz over the ring, twice round so that the state at the
// seam is the one the loop itself leaves.
void SmoothRing(std::vector<double>& ring, int rate_hz) {
    const double a = kTwoPi * 2200.0 / rate_hz / (1.0 + kTwoPi * 2200.0 / rate_hz);
    double state = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (double& x : ring) {
            state += a * (x - state);
            if (pass == 1) x = state;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_colossus_sample SCORE OUTPUT\n";
        return 2;
    }
    Score score;
    if (!ReadScore(argv[1], score)) return 1;
    Ring tonal(score.samples), drums(score.samples);
    if (!Render(score, tonal, drums)) return 1;
    SmoothRing(tonal.Samples(), score.rate_hz);

    std::vector<double> mix(static_cast<size_t>(score.samples));
    double peak = 0;
    for (size_t i = 0; i < mix.size(); ++i) {
        mix[i] = tonal.Samples()[i] + drums.Samples()[i];
        peak = std::max(peak, mix[i] < 0 ? -mix[i] : mix[i]);
    }
    if (peak == 0) {
        Fail("the score is silent");
        return 1;
    }
    // The loudest point 116 units from the zero line: bytes from 12 to 244.
    std::vector<char> bytes;
    for (const double v : mix) {
        const auto byte = static_cast<uint8_t>(static_cast<int>(128.5 + v * 116.0 / peak));
        bytes.push_back(static_cast<char>(byte));
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "make_colossus_sample: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
