// Draws Opaline's picture from its description (data/opaline/picture.txt) into a raw picture:
// 320 x 200 pixels of one palette index each, row by row, then the 768-byte palette block,
// 64768 bytes in all.
//
// The scene, top to bottom: the title band (rows 0 to 35, the title in chrome letters drawn
// with an elliptical pen along the strokes of the description's font), a night sky over a
// striped sun standing on the horizon, inside a dark half disc that carries the dot display as
// 47 spokes of five dots, the checkerboard floor in perspective (rows 113 to 156) in bands of
// entries 248 to 253, and a panel with the strip of dots (rows 175 to 189, x = 90 to 229).
//
// Usage: draw_picture DESCRIPTION OUTPUT.RAW
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Reads a line-based description into named value lists, stroke glyphs and a palette, paints one
// shared Canvas in layers, and saves it with the palette. The order of the calls in main matters,
// because later steps paint over earlier ones: stars need the finished sky, the disc covers that
// sky, and the strip lies on the panel's plate. The arc of dots and the flat strip give the same
// dot the same entry, so a change to one palette entry shows in both. CheckLayout comes last and
// stops the run before the output file is opened.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kColumns = 47;  // of the dot display
constexpr int kDotRows = 5;
constexpr int kTitleRows = 36;
constexpr int kStripTop = 175;
constexpr int kStripLeft = 90;
// The last column, g = 46, starts at 90 + 3 * 46 = 228, so its two pixels end exactly here.
constexpr int kStripRight = 229;
constexpr int kStripPitch = 3;  // a column: two pixels of dot and one of gap (the last: no gap)
constexpr int kDotHeight = 3;

// The dots take entries 1 to 235 (47 columns of 5) and the floor 248 to 253, so the fixed colours
// have to lie in 236 to 247 or be 254. CheckLayout refuses a pixel of entry 0 or 255.
constexpr uint8_t kPanelShadow = 236, kPanelFace = 237, kPanelLight = 238;
constexpr uint8_t kSunOrange = 239, kSunYellow = 240;
constexpr uint8_t kTitleBackground = 241, kTitleShadow = 242, kTitleOutline = 243;
constexpr uint8_t kPaleLine = 246, kStar = 247, kPlate = 254;
constexpr uint8_t kFirstFloor = 248;

// Holds pixel positions as well as positions in pen space. The two have different scales, so they
// must not be mixed in one expression.
struct Point {
    double x, y;
};
Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, double s) { return {a.x * s, a.y * s}; }
double Length(Point a) { return std::hypot(a.x, a.y); }

struct Stroke {
    bool closed = false;
    std::vector<Point> points;
    // Runs parallel to points: element i tells whether corner i is to be rounded, so both vectors
    // have to grow together.
    std::vector<bool> rounded;
};

// Stroke points count from the letter's left edge and from the row title_top, with y growing
// downwards. The width only moves the next letter along; it does not clip the strokes.
struct Glyph {
    double width = 0;
    std::vector<Stroke> strokes;
};

struct Description {
    // Entry e occupies bytes 3e to 3e + 2 as red, green and blue, each 0 to 63. Entries without a
    // `colour` line stay black, which CheckLayout demands of the dot entries.
    std::array<uint8_t, 768> palette{};
    // The values stay text until a drawing step asks for them, since one list may mix words, whole
    // numbers and fractions.
    std::map<std::string, std::vector<std::string>> sets;
    std::map<char, Glyph> glyphs;

    // The count is a minimum, so lists of open length such as the sky stops or the sun cuts come
    // back whole and their readers walk to the end. A missing or short list throws, which main
    // reports.
    const std::vector<std::string>& Values(const std::string& name, size_t count) const {
        const auto it = sets.find(name);
        if (it == sets.end()) throw std::runtime_error("no `set " + name + "`");
        if (it->second.size() < count) throw std::runtime_error("`set " + name + "` is short");
        return it->second;
    }
    double Number(const std::string& name, size_t index = 0) const {
        return std::stod(Values(name, index + 1)[index]);
    }
    int Integer(const std::string& name, size_t index = 0) const {
        return std::stoi(Values(name, index + 1)[index]);
    }
};

// Reads `x,y` with an optional star for a rounded corner: `10,2.5*` gives the point (10, 2.5) and
// sets rounded to true.
Point ParsePoint(const std::string& text, bool& rounded) {
    std::string t = text;
    rounded = !t.empty() && t.back() == '*';
    if (rounded) t.pop_back();
    const size_t comma = t.find(',');
    if (comma == std::string::npos) throw std::runtime_error("a point needs x,y: " + text);
    return {std::stod(t.substr(0, comma)), std::stod(t.substr(comma + 1))};
}

Description Parse(std::istream& in) {
    Description d;
    std::string line;
    int number = 0;
    // Points at the glyph being filled, or is null between glyphs. It stays valid while other
    // glyphs are added, because a std::map does not move its elements.
    Glyph* glyph = nullptr;
    while (std::getline(in, line)) {
        ++number;
        // A hash starts a comment anywhere in a line, so it can be neither a value nor the name of
        // a glyph.
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string keyword;
        if (!(words >> keyword)) continue;
        try {
            if (keyword == "colour") {
                // The -1 exposes missing numbers: `colour 5 10 20` leaves b at -1, and the range
                // check below refuses it.
                int entry = -1, r = -1, g = -1, b = -1;
                words >> entry >> r >> g >> b;
                for (const int c : {r, g, b}) {
                    if (c < 0 || c > 63) throw std::runtime_error("a colour runs from 0 to 63");
                }
                if (entry < 0 || entry > 255) throw std::runtime_error("an entry is 0 to 255");
                const auto e = static_cast<size_t>(entry) * 3;
                d.palette[e] = static_cast<uint8_t>(r);
                d.palette[e + 1] = static_cast<uint8_t>(g);
                d.palette[e + 2] = static_cast<uint8_t>(b);
            } else if (keyword == "set") {
                std::string name, value;
                words >> name;
                auto& values = d.sets[name];
                // A later `set` of the same name replaces the earlier list instead of adding to
                // it.
                values.clear();
                while (words >> value) values.push_back(value);
            } else if (keyword == "glyph") {
                std::string character;
                double width = 0;
                words >> character >> width;
                // A missing width leaves the 0 from above, so this test catches it together with a
                // width that is not positive.
                if (character.size() != 1 || width <= 0) throw std::runtime_error("glyph C WIDTH");
                glyph = &d.glyphs[character[0]];
                glyph->width = width;
            } else if (keyword == "path" || keyword == "loop") {
                if (glyph == nullptr) throw std::runtime_error("a stroke outside a glyph");
                Stroke stroke;
                stroke.closed = keyword == "loop";
                std::string point;
                while (words >> point) {
                    bool rounded = false;
                    stroke.points.push_back(ParsePoint(point, rounded));
                    stroke.rounded.push_back(rounded);
                }
                if (stroke.points.size() < 2) throw std::runtime_error("a stroke needs 2 points");
                glyph->strokes.push_back(stroke);
            } else if (keyword == "end") {
                glyph = nullptr;
            } else {
                throw std::runtime_error("unknown keyword " + keyword);
            }
        } catch (const std::exception& e) {
            // Adds the line number to whatever failed in the line, including the exceptions
            // std::stod throws for a malformed coordinate.
            throw std::runtime_error("line " + std::to_string(number) + ": " + e.what());
        }
    }
    return d;
}

// The 4 x 4 ordered-dither threshold of a pixel, in (0, 1).
double Dither(int x, int y) {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    // The half step keeps the thresholds between 0.5 / 16 = 0.03125 and 15.5 / 16 = 0.96875. In a
    // test `Dither < t`, t = 0 therefore passes for no pixel and t = 1 for all of them. The result
    // depends on the position alone, so drawing a pixel again gives the same choice.
    return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

class Canvas {
public:
    // Nothing checks the position: x has to be 0 to 319 and y 0 to 199. With x = 320 the index
    // would be that of the next row's first pixel.
    uint8_t& At(int x, int y) { return m_pixels[static_cast<size_t>(y * kWidth + x)]; }
    const std::array<uint8_t, kWidth * kHeight>& Pixels() const { return m_pixels; }

private:
    // Starts as entry 0, which no part of the picture may use, so a pixel that no step painted
    // makes CheckLayout fail.
    std::array<uint8_t, kWidth * kHeight> m_pixels{};
};

// ---- the title ----------------------------------------------------------------------------

// A stroke as a polyline in pen space (x and y divided by the pen's half sizes, so the pen is
// a unit circle there), its rounded corners replaced by quadratic curves.
std::vector<Point> PenPolyline(const Stroke& stroke, Point pen, double corner) {
    std::vector<Point> p;
    for (const Point q : stroke.points) p.push_back({q.x / pen.x, q.y / pen.y});
    const size_t n = p.size();
    std::vector<Point> out;
    for (size_t i = 0; i < n; ++i) {
        // The two ends of an open stroke have only one neighbour, so a rounding mark on them has
        // no effect.
        const bool inner = stroke.closed || (i > 0 && i + 1 < n);
        if (!stroke.rounded[i] || !inner) {
            out.push_back(p[i]);
            continue;
        }
        const Point v = p[i];
        // Adding n before the remainder keeps the unsigned index from wrapping at i = 0; in a
        // loop, corner 0 then has the last point before it.
        const Point prev = p[(i + n - 1) % n];
        const Point next = p[(i + 1) % n];
        // The curve takes at most half of each side, so the curves of two neighbouring rounded
        // corners can meet in the middle but not overlap. The corner size is in pen units, like
        // the points here.
        const double cut_a = std::min(corner, Length(prev - v) / 2);
        const double cut_b = std::min(corner, Length(next - v) / 2);
        const Point a = v + (prev - v) * (cut_a / Length(prev - v));
        const Point b = v + (next - v) * (cut_b / Length(next - v));
        // Seventeen points of a quadratic Bezier curve from a to b with the corner v as control
        // point. It leaves a and reaches b along the old sides, so no kink shows where the curve
        // joins them.
        for (int k = 0; k <= 16; ++k) {
            const double t = k / 16.0;
            out.push_back(a * ((1 - t) * (1 - t)) + v * (2 * (1 - t) * t) + b * (t * t));
        }
    }
    // Repeats the first output point, which is the start of the curve if the first corner is
    // rounded, so that consecutive pairs also cover the closing side.
    if (stroke.closed) out.push_back(out.front());
    return out;
}

// Projects p onto the line through a and b and holds the foot within the segment. For a = (0, 0),
// b = (4, 0) and p = (6, 0), t is cut from 1.5 to 1 and the distance is 2. This clamping gives the
// strokes round ends.
double SegmentDistance(Point p, Point a, Point b) {
    const Point ab = b - a;
    const double length2 = ab.x * ab.x + ab.y * ab.y;
    // Two points coincide where neighbouring curves each take half of a side; the distance is then
    // simply that to a.
    const double t =
        length2 == 0 ? 0
                     : std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / length2, 0.0, 1.0);
    return Length(p - (a + ab * t));
}

// Works in two passes: the first finds the pixels under the pen, the second colours them. The
// outline and the shadow look at other pixels' coverage, so the whole mask has to exist before a
// colour is chosen.
void DrawTitle(const Description& d, Canvas& canvas) {
    const std::string title = d.Values("title", 1)[0];
    const int top = d.Integer("title_top");
    const int height = d.Integer("title_height");
    const double gap = d.Number("letter_gap");
    const Point pen{d.Number("pen", 0), d.Number("pen", 1)};
    const double corner = d.Number("corner");

    double total = 0;
    for (const char c : title) {
        const auto it = d.glyphs.find(c);
        if (it == d.glyphs.end()) throw std::runtime_error(std::string("no glyph for ") + c);
        total += it->second.width;
    }
    total += gap * static_cast<double>(title.size() - 1);
    // A whole starting column keeps the glyphs' alignment to the pixel grid. A total of 301 leaves
    // 9.5 columns on each side, and the title starts at 9.
    const double left = std::floor((kWidth - total) / 2);

    // Which pixels the letters cover, and the polylines of every stroke placed on the band.
    std::vector<std::vector<Point>> lines;
    double x = left;
    for (const char c : title) {
        const Glyph& glyph = d.glyphs.at(c);
        for (const Stroke& stroke : glyph.strokes) {
            // Moves a copy, since the glyph belongs to the description and serves again when its
            // letter recurs in the title.
            Stroke placed = stroke;
            for (Point& q : placed.points) q = {q.x + x, q.y + top};
            lines.push_back(PenPolyline(placed, pen, corner));
        }
        x += glyph.width + gap;
    }
    std::vector<bool> letter(static_cast<size_t>(kWidth * kTitleRows), false);
    // Positions outside the band count as not covered, so the neighbour and shadow tests below
    // need no border cases of their own.
    auto covered = [&](int px, int py) {
        return px >= 0 && px < kWidth && py >= 0 && py < kTitleRows &&
               letter[static_cast<size_t>(py * kWidth + px)];
    };
    for (int py = 0; py < kTitleRows; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            // Measures from the pixel's centre, scaled like the polylines.
            const Point p{(px + 0.5) / pen.x, (py + 0.5) / pen.y};
            double best = 1e9;
            for (const auto& polyline : lines) {
                for (size_t i = 0; i + 1 < polyline.size(); ++i) {
                    best = std::min(best, SegmentDistance(p, polyline[i], polyline[i + 1]));
                }
            }
            // The pen has radius 1 in this space, so a distance of at most 1 to the nearest
            // segment means that the ellipse touches the pixel's centre.
            letter[static_cast<size_t>(py * kWidth + px)] = best <= 1.0;
        }
    }

    const auto& chrome = d.Values("chrome", 2);
    const int shadow_x = d.Integer("shadow", 0), shadow_y = d.Integer("shadow", 1);
    const int band_line = d.Integer("band_line");
    for (int py = 0; py < kTitleRows; ++py) {
        for (int px = 0; px < kWidth; ++px) {
            uint8_t colour = py == band_line ? kPaleLine : kTitleBackground;
            if (covered(px, py)) {
                const int row = py - top;
                // The chrome list holds pairs of a starting row and an entry. The last pair whose
                // row has been reached wins, so the rows have to ascend: with `0 A 9 B`, row 8 of
                // the letter takes A and row 9 takes B.
                for (size_t i = 0; i + 1 < chrome.size(); i += 2) {
                    if (row >= std::stoi(chrome[i]))
                        colour = static_cast<uint8_t>(std::stoi(chrome[i + 1]));
                }
                if (row >= height) colour = kPaleLine;
            } else {
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    // A pixel beside a letter, diagonals included, becomes outline. This is tested
                    // before the shadow, so the outline stays unbroken where both would fall.
                    for (int dx = -1; dx <= 1; ++dx) edge = edge || covered(px + dx, py + dy);
                }
                if (edge) {
                    colour = kTitleOutline;
                } else if (covered(px - shadow_x, py - shadow_y)) {
                    // Looks back from the shadow to the letter: with a shadow of 2, 2, pixel (50,
                    // 20) is shaded if (48, 18) is covered.
                    colour = kTitleShadow;
                }
            }
            canvas.At(px, py) = colour;
        }
    }
}

// ---- the sky, the sun and the half disc ---------------------------------------------------

uint8_t SkyAt(const Description& d, int x, int y) {
    // Pairs of a row and an entry with the rows ascending, as the loop stops at the first stop
    // below y. Rows above the first stop take its entry, rows past the last stop keep the last
    // one.
    const auto& stops = d.Values("sky", 4);
    uint8_t colour = static_cast<uint8_t>(std::stoi(stops[1]));
    for (size_t i = 0; i + 3 < stops.size(); i += 2) {
        const double y0 = std::stod(stops[i]), y1 = std::stod(stops[i + 2]);
        if (y < y0) break;
        const auto c0 = static_cast<uint8_t>(std::stoi(stops[i + 1]));
        const auto c1 = static_cast<uint8_t>(std::stoi(stops[i + 3]));
        // The share of the way from one stop to the next. Between stops at rows 40 and 60, row 50
        // gives 10.5 / 20 = 0.525, so about half of its pixels take the lower stop's entry.
        const double t = (y + 0.5 - y0) / (y1 - y0);
        colour = t >= 1 ? c1 : (Dither(x, y) < t ? c1 : c0);
    }
    return colour;
}

// The shared geometry of the sun, the plate and the stars. Dividing the horizontal distance by
// aspect turns columns into rows, so a radius r reaches r rows up and r * aspect columns sideways.
struct Disc {
    double centre_x, horizon, aspect;
    // Polar position of a pixel's centre: radius in rows, angle from the right foot.
    void Polar(int x, int y, double& r, double& angle) const {
        const double u = (x + 0.5 - centre_x) / aspect;
        const double v = horizon - (y + 0.5);
        r = std::hypot(u, v);
        angle = std::atan2(v, u);
    }
};

void DrawSky(const Description& d, Canvas& canvas) {
    const int horizon = d.Integer("horizon");
    for (int y = kTitleRows; y < horizon; ++y) {
        for (int x = 0; x < kWidth; ++x) canvas.At(x, y) = SkyAt(d, x, y);
    }
}

// The positions follow from the seed in the description, so the same input gives the same sky.
// Changing the order or number of the draws moves the stars.
void DrawStars(const Description& d, Canvas& canvas, const Disc& disc) {
    const int count = d.Integer("stars", 0);
    uint32_t seed = static_cast<uint32_t>(d.Integer("stars", 1));
    const int first = d.Integer("star_rows", 0), last = d.Integer("star_rows", 1);
    // The margin of 4 beyond the plate's outer edge leaves room for the arms of a bright star.
    const double clear = d.Number("plate", 1) + 4;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // Uses the upper half of the state, because the low bits of a generator modulo a power of
        // two repeat after short periods.
        return (seed >> 16) % range;
    };
    std::vector<std::pair<int, int>> placed;
    // The limit on tries ends the loop when the sky has no room for the wanted number; fewer stars
    // are then drawn.
    for (int tries = 0; static_cast<int>(placed.size()) < count && tries < 10000; ++tries) {
        // Gives columns 2 to 317, so the arms at x - 1 and x + 1 stay inside the picture.
        const int x = 2 + static_cast<int>(next(kWidth - 4));
        const int y = first + static_cast<int>(next(static_cast<uint32_t>(last - first + 1)));
        double r = 0, angle = 0;
        disc.Polar(x, y, r, angle);
        if (r < clear) continue;
        bool near = false;
        for (const auto& [px, py] : placed)
            near = near || (std::abs(px - x) < 12 && std::abs(py - y) < 6);
        if (near) continue;
        placed.emplace_back(x, y);
        canvas.At(x, y) = kStar;
        // Every fourth star is a bright one, with a pale cross around it.
        if (placed.size() % 4 == 0 && y > kTitleRows + 1) {
            canvas.At(x - 1, y) = canvas.At(x + 1, y) = kPaleLine;
            canvas.At(x, y - 1) = canvas.At(x, y + 1) = kPaleLine;
        }
    }
}

// Paints only the sun and the ring of the plate. The space between them and everything outside the
// ring keep the sky and stars drawn before.
void DrawDisc(const Description& d, Canvas& canvas, const Disc& disc) {
    const double sun = d.Number("sun_radius");
    const double split = d.Number("sun_split", 0), blend = d.Number("sun_split", 1);
    const auto& cuts = d.Values("sun_cuts", 2);
    const double plate_in = d.Number("plate", 0), plate_out = d.Number("plate", 1);
    const double rim = d.Number("rim");
    const double dot_r0 = d.Number("dot_rows", 0), dot_step = d.Number("dot_rows", 1);
    const double dot_share = d.Number("dot_size", 0), dot_depth = d.Number("dot_size", 1);
    const int horizon = d.Integer("horizon");
    // The half circle is divided evenly among the 47 dot columns.
    const double spoke = std::numbers::pi / kColumns;

    for (int y = kTitleRows; y < horizon; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            double r = 0, angle = 0;
            disc.Polar(x, y, r, angle);
            const double height = disc.horizon - (y + 0.5);  // rows above the horizon
            if (r < sun) {
                const double s = 1 - height / sun;  // 0 at the top, 1 at the foot
                // Blends the two sun colours around split. With a split of 0.5 and a blend of 0.2,
                // t is 0 at s = 0.4, 0.5 at s = 0.5 and 1 at s = 0.6; the dither turns it into a
                // mix of pixels.
                const double t = std::clamp((s - split) / blend + 0.5, 0.0, 1.0);
                uint8_t colour = Dither(x, y) < t ? kSunOrange : kSunYellow;
                // Stripes of sky across the lower part, thicker towards the horizon.
                const int above = horizon - 1 - y;  // 0 for the row just above the horizon
                for (size_t k = 0; k + 1 < cuts.size(); k += 2) {
                    const int first = std::stoi(cuts[k]);
                    // Each cut is its top row above the horizon and its thickness: `10 3` opens
                    // the rows 10, 9 and 8.
                    if (above <= first && above > first - std::stoi(cuts[k + 1])) {
                        // SkyAt repeats exactly what DrawSky put here, so the stripes join the sky
                        // around the sun without a seam.
                        colour = SkyAt(d, x, y);
                    }
                }
                canvas.At(x, y) = colour;
            } else if (r >= plate_in && r < plate_out) {
                uint8_t colour = kPlate;
                if (r < plate_in + rim || r >= plate_out - rim) colour = kPaleLine;
                const double q = (std::numbers::pi - angle) / spoke;  // 0 at the left foot
                // The angle runs from the right, so it is reversed to number the columns from the
                // left, as on the strip. The clamp holds a q of exactly 47 in column 46.
                const int g = std::clamp(static_cast<int>(std::floor(q)), 0, kColumns - 1);
                // The middle of a spoke is at q - g = 0.5. A share of 0.6 makes the dot fill the
                // central 60 percent of the spoke's angle and leaves plate on both sides.
                const bool in_spoke = std::abs(q - g - 0.5) < dot_share / 2;
                for (int i = 0; i < kDotRows && in_spoke; ++i) {
                    if (std::abs(r - (dot_r0 - i * dot_step)) < dot_depth / 2) {
                        // Dot row 0 is the outermost and corresponds to the strip's top row.
                        // Column g has entries 5g + 1 to 5g + 5, so the last dot, g = 46 and i =
                        // 4, is 235. DrawPanel has to use the same formula.
                        colour = static_cast<uint8_t>(5 * g + 1 + i);
                    }
                }
                canvas.At(x, y) = colour;
            }
        }
    }
}

// ---- the floor and the panel --------------------------------------------------------------

void DrawFloor(const Description& d, Canvas& canvas) {
    const int first = d.Integer("floor_rows", 0), last = d.Integer("floor_rows", 1);
    // The vanishing line lies above the first floor row, which keeps the divisor rows positive.
    const double vanish_y = first - d.Number("vanish");
    const double foot = last + 0.5 - vanish_y;
    // Depth goes as 1 / d, d the rows below the vanishing line: a band is a step of depth, a
    // square a step of the lateral position divided by d.
    const double band = d.Number("band_foot") / (foot * foot);
    const double square = d.Number("square_foot") / foot;
    for (int y = first; y <= last; ++y) {
        const double rows = y + 0.5 - vanish_y;
        // Counted towards the viewer, so that the colour moving from entry e to e + 1 each
        // frame moves the floor towards the viewer.
        const auto k = static_cast<int>(std::floor((1 / foot - 1 / rows) / band));
        for (int x = 0; x < kWidth; ++x) {
            const auto c =
                static_cast<int>(std::floor((x + 0.5 - kWidth / 2.0) / rows / square + 0.5));
            // Neighbouring squares differ by 3, half of the cycle of six, which makes the
            // checkerboard. The second remainder brings negative sums into 0 to 5: a sum of -1
            // gives 5 and thus entry 253.
            const int j = ((k + 3 * c) % 6 + 6) % 6;
            canvas.At(x, y) = static_cast<uint8_t>(kFirstFloor + j);
        }
    }
}

void DrawPanel(const Description& d, Canvas& canvas) {
    const int top = d.Integer("panel_top");
    for (int y = top; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            canvas.At(x, y) =
                y == top ? kPanelLight : (y == kHeight - 1 ? kPanelShadow : kPanelFace);
        }
    }
    const int left = d.Integer("bezel", 0), btop = d.Integer("bezel", 1);
    const int right = d.Integer("bezel", 2), bottom = d.Integer("bezel", 3);
    for (int y = btop; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
            uint8_t colour = kPlate;
            if (y == btop || x == left) colour = kPanelShadow;
            // Comes after the shadow test, so the light edge wins at the top right and bottom left
            // corners.
            if (y == bottom || x == right) colour = kPanelLight;
            canvas.At(x, y) = colour;
        }
    }
    for (const int rx : {d.Integer("rivets", 0), d.Integer("rivets", 2)}) {
        for (const int ry : {d.Integer("rivets", 1), d.Integer("rivets", 3)}) {
            canvas.At(rx, ry) = kPanelLight;
            canvas.At(rx + 1, ry) = kPanelLight;
            canvas.At(rx, ry + 1) = kPanelLight;
            canvas.At(rx + 1, ry + 1) = kPanelShadow;
        }
    }
    // Grille slots on both sides of the strip: a dark groove over a light edge.
    const auto& slots = d.Values("slots", 4);
    const int slot_width = std::stoi(slots[0]);
    for (size_t i = 1; i < slots.size(); ++i) {
        const int y = std::stoi(slots[i]);
        // Twenty columns stay free between the bezel and the slots on either side. With the
        // bezel's left edge at 80 and a width of 30, the left groove covers columns 30 to 59.
        for (const int x0 : {left - 20 - slot_width, right + 21}) {
            for (int x = x0; x < x0 + slot_width; ++x) {
                canvas.At(x, y) = kPanelShadow;
                canvas.At(x + 1, y + 1) = kPanelLight;
            }
        }
    }
    // The strip: column g is two pixels of dot at x = 90 + 3g, then a pixel of the plate.
    for (int g = 0; g < kColumns; ++g) {
        const int x0 = kStripLeft + kStripPitch * g;
        for (int i = 0; i < kDotRows; ++i) {
            for (int y = kStripTop + kDotHeight * i; y < kStripTop + kDotHeight * (i + 1); ++y) {
                for (int x = x0; x < x0 + 2 && x <= kStripRight; ++x) {
                    canvas.At(x, y) = static_cast<uint8_t>(5 * g + 1 + i);
                }
            }
        }
    }
}

// ---- checks of the colour layout the program relies on ------------------------------------

void CheckLayout(const Description& d, Canvas& canvas) {
    const int floor_first = d.Integer("floor_rows", 0), floor_last = d.Integer("floor_rows", 1);
    std::array<int, 256> used{};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t c = canvas.At(x, y);
            ++used[c];
            const bool floor_row = y >= floor_first && y <= floor_last;
            const bool display = c >= 1 && c <= 235;
            const bool floor = c >= 248 && c <= 253;
            bool ok = floor_row ? floor : !floor;
            if (y < kTitleRows) ok = ok && c >= 241 && c <= 247;
            if (!display && !floor) ok = ok && ((c >= 236 && c <= 247) || c == 254);
            if (!ok) {
                throw std::runtime_error("entry " + std::to_string(c) + " at (" +
                                         std::to_string(x) + ", " + std::to_string(y) +
                                         ") breaks the layout");
            }
        }
    }
    // Each dot must appear somewhere and start black, so that an unlit display is what the stored
    // palette shows.
    for (int e = 1; e <= 235; ++e) {
        if (used[static_cast<size_t>(e)] == 0)
            throw std::runtime_error("dot entry unused: " + std::to_string(e));
        for (int k = 0; k < 3; ++k) {
            if (d.palette[static_cast<size_t>(e * 3 + k)] != 0)
                throw std::runtime_error("dot entries are black");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: draw_picture DESCRIPTION OUTPUT.RAW\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "draw_picture: cannot read " << argv[1] << "\n";
        return 1;
    }
    try {
        const Description d = Parse(in);
        Canvas canvas;
        // The disc and the drawing steps read the same `horizon`, so the sun stands on the row
        // where the sky ends.
        const Disc disc{d.Number("disc_centre"), d.Number("horizon"), d.Number("aspect")};
        DrawTitle(d, canvas);
        DrawSky(d, canvas);
        DrawStars(d, canvas, disc);
        DrawDisc(d, canvas, disc);
        DrawFloor(d, canvas);
        DrawPanel(d, canvas);
        CheckLayout(d, canvas);
        // Binary mode keeps bytes of value 10 from being expanded on systems that translate line
        // ends.
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(canvas.Pixels().data()), kWidth * kHeight);
        out.write(reinterpret_cast<const char*>(d.palette.data()), 768);
        if (!out) {
            std::cerr << "draw_picture: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "draw_picture: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}
