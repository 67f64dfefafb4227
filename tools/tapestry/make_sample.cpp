// Synthesises TAPESTRY.DGT, the music loop of TAPESTRY, from its score
// (data/tapestry/tapestry_music.txt): unsigned 8-bit mono, 80h the zero line, no header.
//
// Usage: make_sample SCORE OUTPUT
//
// The synthesis uses only additions, multiplications and divisions of doubles (no library
// functions), so the same score gives the same bytes on every machine. Every sound is mixed into
// a circular buffer: a note that rings past the end of the loop continues at its start, so the
// loop has no seam. Every note starts with a short ramp, so no onset clicks.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kAttackSamples = 12;

struct Score {
    int length = 0;
    int rate_hz = 0;
    int steps = 0;
    std::map<std::string, double> volume;
    std::map<std::string, std::vector<std::string>> tokens;  // by voice
};

bool Fail(const std::string& message) {
    std::cerr << "make_sample: " << message << "\n";
    return false;
}

bool ReadScore(const char* path, Score& score) {
    std::ifstream in(path);
    if (!in) return Fail(std::string("cannot read ") + path);
    std::string line;
    while (std::getline(in, line)) {
        if (const auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        if (key == "length") {
            words >> score.length;
        } else if (key == "rate") {
            words >> score.rate_hz;
        } else if (key == "steps") {
            words >> score.steps;
        } else if (key == "volume") {
            std::string voice;
            double v = 0;
            words >> voice >> v;
            score.volume[voice] = v;
        } else {
            for (std::string token; words >> token;) score.tokens[key].push_back(token);
        }
    }
    if (score.length <= 0 || score.length >= 65536 || score.rate_hz <= 0 || score.steps <= 0) {
        return Fail("the score needs length (1 to 65535), rate and steps");
    }
    for (const auto& [voice, list] : score.tokens) {
        if (static_cast<int>(list.size()) != score.steps) {
            return Fail("voice " + voice + " has " + std::to_string(list.size()) + " steps");
        }
        if (!score.volume.count(voice)) return Fail("voice " + voice + " has no volume");
    }
    return true;
}

// Sine of a phase in turns (any real), by a Taylor series on the reduced argument.
double SineTurns(double turns) {
    double t = turns - static_cast<double>(static_cast<int64_t>(turns));
    if (t < 0) t += 1.0;
    double x = 2.0 * kPi * t;
    if (x > kPi) x -= 2.0 * kPi;  // -pi .. pi
    if (x > kPi / 2) x = kPi - x;
    if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// Frequency of a note name such as "A4", "F#3" or "Bb2"; 0 when the name is not a note.
double NoteHz(const std::string& name) {
    static const std::array<double, 12> kRatio = {// 2^(k/12), k semitones above A
                                                  1.0,
                                                  1.0594630943592953,
                                                  1.122462048309373,
                                                  1.189207115002721,
                                                  1.2599210498948732,
                                                  1.3348398541700344,
                                                  1.4142135623730951,
                                                  1.4983070768766815,
                                                  1.5874010519681994,
                                                  1.681792830507429,
                                                  1.7817974362806785,
                                                  1.8877486253633868};
    static const std::map<char, int> kLetter = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4},
                                                {'G', -2}, {'A', 0},  {'B', 2}};
    if (name.size() < 2 || !kLetter.count(name[0])) return 0;
    int semitones = kLetter.at(name[0]);
    size_t at = 1;
    if (name[at] == '#') {
        ++semitones;
        ++at;
    } else if (name[at] == 'b') {
        --semitones;
        ++at;
    }
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '8') return 0;
    semitones += 12 * (name[at] - '4');
    double hz = 440.0;
    while (semitones < 0) {
        semitones += 12;
        hz /= 2;
    }
    while (semitones >= 12) {
        semitones -= 12;
        hz *= 2;
    }
    return hz * kRatio[static_cast<size_t>(semitones)];
}

class Mixer {
public:
    explicit Mixer(int length) : m_buffer(static_cast<size_t>(length), 0.0) {}
    void Add(int64_t position, double value) {
        const auto n = static_cast<int64_t>(m_buffer.size());
        m_buffer[static_cast<size_t>(((position % n) + n) % n)] += value;
    }
    const std::vector<double>& Buffer() const { return m_buffer; }

private:
    std::vector<double> m_buffer;
};

double Ramp(int i) {
    return i < kAttackSamples ? static_cast<double>(i + 1) / kAttackSamples : 1.0;
}

// A 16-bit Galois LFSR: the noise of the drums, the same every run.
class Noise {
public:
    double Next() {
        m_state = static_cast<uint16_t>((m_state >> 1) ^ ((m_state & 1u) ? 0xb400u : 0u));
        return static_cast<double>(m_state) / 32768.0 - 1.0;
    }

private:
    uint16_t m_state = 0xace1;
};

// Bass: a triangle with a little of its octave, gently decaying while held, then released.
void Bass(Mixer& mix, int64_t start, int held, double hz, double volume, int rate_hz) {
    const int total = held + rate_hz / 20;
    double env = 1.0;
    for (int i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) * hz / rate_hz;
        const double phase = t - static_cast<double>(static_cast<int64_t>(t));
        const double tri = phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
        const double value = 0.8 * tri + 0.2 * SineTurns(2 * t);
        env *= i < held ? 0.99995 : 0.9985;
        mix.Add(start + i, volume * env * Ramp(i) * value);
    }
}

// Lead: a soft pulse wave (a sine with its third harmonic), plucked: it decays from the onset.
void Lead(Mixer& mix, int64_t start, int held, double hz, double volume, int rate_hz) {
    const int total = held + rate_hz / 10;
    double env = 1.0;
    for (int i = 0; i < total; ++i) {
        const double t = static_cast<double>(i) * hz / rate_hz;
        const double value = SineTurns(t) + 0.3 * SineTurns(3 * t) + 0.15 * SineTurns(2 * t);
        env *= i < held ? 0.99985 : 0.9992;
        mix.Add(start + i, volume * env * Ramp(i) * value);
    }
}

// Kick: a sine that falls from 160 Hz to 45 Hz with a fast decay.
void Kick(Mixer& mix, int64_t start, double volume, int rate_hz) {
    double hz = 160.0;
    double phase = 0.0;
    double env = 1.0;
    for (int i = 0; i < rate_hz / 4; ++i) {
        mix.Add(start + i, volume * env * Ramp(i) * SineTurns(phase));
        phase += hz / rate_hz;
        hz = 45.0 + (hz - 45.0) * 0.9993;
        env *= 0.99965;
    }
}

// Snare: noise over a short 190 Hz body.
void Snare(Mixer& mix, Noise& noise, int64_t start, double volume, int rate_hz) {
    double env = 1.0;
    for (int i = 0; i < rate_hz / 5; ++i) {
        const double body = 0.5 * SineTurns(static_cast<double>(i) * 190.0 / rate_hz);
        mix.Add(start + i, volume * env * Ramp(i) * (noise.Next() + body));
        env *= 0.99935;
    }
}

// Hi-hat: differenced noise (its high part) with a very fast decay.
void Hat(Mixer& mix, Noise& noise, int64_t start, double volume, int rate_hz) {
    double env = 1.0;
    double last = 0.0;
    for (int i = 0; i < rate_hz / 20; ++i) {
        const double n = noise.Next();
        mix.Add(start + i, volume * env * Ramp(i) * (n - last));
        last = n;
        env *= 0.9975;
    }
}

int64_t StepStart(const Score& score, int step) {
    return (int64_t{step} * score.length + score.steps / 2) / score.steps;
}

bool Render(const Score& score, Mixer& mix) {
    Noise noise;
    for (const auto& [voice, list] : score.tokens) {
        const double volume = score.volume.at(voice);
        const bool melodic = voice == "bass" || voice == "lead";
        if (!melodic && voice != "kick" && voice != "snare" && voice != "hat") {
            return Fail("unknown voice " + voice);
        }
        for (int step = 0; step < score.steps; ++step) {
            const std::string& token = list[static_cast<size_t>(step)];
            if (token == "." || token == "-") continue;
            const int64_t start = StepStart(score, step);
            if (!melodic) {
                if (token != "x") return Fail(voice + ": a drum step is x, - or .");
                if (voice == "kick") Kick(mix, start, volume, score.rate_hz);
                if (voice == "snare") Snare(mix, noise, start, volume, score.rate_hz);
                if (voice == "hat") Hat(mix, noise, start, volume, score.rate_hz);
                continue;
            }
            const double hz = NoteHz(token);
            if (hz == 0) return Fail(voice + ": not a note: " + token);
            int end = step + 1;
            while (end < score.steps && list[static_cast<size_t>(end)] == "-") ++end;
            const auto held = static_cast<int>(StepStart(score, end) - start);
            if (voice == "bass")
                Bass(mix, start, held, hz, volume, score.rate_hz);
            else
                Lead(mix, start, held, hz, volume, score.rate_hz);
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_sample SCORE OUTPUT\n";
        return 2;
    }
    Score score;
    if (!ReadScore(argv[1], score)) return 1;
    Mixer mix(score.length);
    if (!Render(score, mix)) return 1;

    // Scale the loudest point to 118 units from the zero line: bytes from 10 to 246.
    double peak = 0;
    for (const double v : mix.Buffer()) peak = std::max(peak, v < 0 ? -v : v);
    if (peak == 0) {
        Fail("the score is silent");
        return 1;
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(mix.Buffer().size());
    for (const double v : mix.Buffer()) {
        const double scaled = 128.0 + v * 118.0 / peak;
        bytes.push_back(static_cast<uint8_t>(static_cast<int>(scaled + 0.5)));
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::cerr << "make_sample: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
