// The JSON of a frame's inspection: plain JSON that a strict reader takes, with the layout
// docs/running.md gives: the frame, its timing and display, every field and register by name,
// the palette, the writes in order, the planes of video memory in base64, the sound and the
// budget.
#include "host/inspect/inspection_json.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/host/inspect/json_reader.h"

namespace {

using json_test::Value;

// Base64 (RFC 4648) read back.
std::vector<uint8_t> FromBase64(const std::string& text) {
    static const std::string kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int have = 0;
    for (const char c : text) {
        // Padding ends the text. Fewer than eight bits are waiting here, so they make no byte and
        // are dropped.
        if (c == '=') break;
        const size_t digit = kDigits.find(c);
        EXPECT_NE(digit, std::string::npos) << c;
        bits = bits << 6 | static_cast<uint32_t>(digit);
        have += 6;
        if (have >= 8) {
            have -= 8;
            bytes.push_back(static_cast<uint8_t>(bits >> have));
        }
    }
    return bytes;
}

// A frame filled in by hand, with no machine behind it, so that the tests can hold the JSON
// against known numbers.
host::FrameInspection SmallFrame() {
    host::FrameInspection f;
    f.program = "say \"hi\"\\";
    f.number = 42;
    f.start_ns = 1'000;
    f.end_ns = 14'269'123;
    f.width = 320;
    f.height = 400;
    // Both lists get their full size before line-by-line filling starts, since RegisterSlot's
    // result is used below as an index into them.
    f.register_writes.assign(host::AllRegisters().size(), 0);
    f.register_changed.assign(host::AllRegisters().size(), false);
    for (host::VgaRegisters* r : {&f.start, &f.end}) {
        r->crtc[0x18] = 0xff;  // line compare 3FFh: no split
        r->crtc[0x07] = 0x10;
        r->crtc[0x09] = 0x40;
    }
    // The start address goes into the end state only: high byte 12h and low byte 34h make the
    // 1234h that the test expects of the field.
    f.end.crtc[0x0c] = 0x12;
    f.end.crtc[0x0d] = 0x34;
    // The count is 3 although the list of writes below holds this register once, so a count taken
    // from that list would give 1 and fail the test.
    f.register_writes[static_cast<size_t>(host::RegisterSlot(host::VgaUnit::kCrtc, 0x0d))] = 3;
    f.palette_end[9] = {63, 0, 31};
    f.palette_writes[9] = 1;
    f.palette_changed[9] = true;
    host::InspectedWrite w;
    w.kind = host::InspectedWrite::Kind::kRegister;
    w.unit = host::VgaUnit::kCrtc;
    w.index = 0x0d;
    w.value = 0x34;
    w.changed = true;
    w.time_ns = 2'000;
    w.line = 413;
    f.writes.push_back(w);
    // The same object serves for the second write: it keeps the time, line and changed mark of the
    // first, and only the kind, index and colour are new.
    w.kind = host::InspectedWrite::Kind::kPalette;
    w.index = 9;
    w.rgb = {63, 0, 31};
    f.writes.push_back(w);
    // Four planes of 64 KB. The filling gives 0, 7, 14, 21, 29 for the first five bytes, cut to
    // eight bits further on, so that neighbouring bytes differ and a shifted or lost byte shows.
    f.video_memory.assign(4 * 0x10000, 0);
    for (size_t i = 0; i < f.video_memory.size(); ++i)
        f.video_memory[i] = static_cast<uint8_t>(i * 7 + i / 4);
    // The samples include both ends of the 16-bit range, to show that neither the sign nor the
    // size is lost in the text.
    f.sound.samples = {0, -32768, 32767, 5};
    f.sound.first_sample = 1;
    // The end is one past the last sample: 5 - 1 is the four samples given, which is why the test
    // expects the sound to be complete.
    f.sound.end_sample = 5;
    f.sound.interrupts[0] = 157;
    f.budget.length_ns = f.end_ns - f.start_ns;
    f.budget.work_ns = 1'500'000;
    f.budget.waited = true;
    return f;
}

// Looking up a missing member or item throws, so a part that is absent fails the test even where
// nothing asserts its presence.
TEST(InspectionJson, AStrictReaderTakesItAndFindsEachPart) {
    const host::FrameInspection f = SmallFrame();
    Value doc;
    ASSERT_NO_THROW(doc = json_test::Read(host::InspectionJson(f)));
    EXPECT_EQ(doc["format"].text, "zephyria inspection");
    EXPECT_EQ(doc["version"].Int(), 1);
    EXPECT_EQ(doc["program"].text, f.program) << "quotes and backslashes escaped";
    EXPECT_EQ(doc["frame"]["number"].Int(), 42);
    EXPECT_EQ(doc["frame"]["length_ns"].Int(), f.end_ns - f.start_ns);
    EXPECT_EQ(doc["fields"]["start_address"]["value"].Int(), 0x1234);
    EXPECT_EQ(doc["fields"]["start_address"]["name"].text, "start address");
    // The units in the order the registers list them, each with its title.
    ASSERT_EQ(doc["units"].items.size(), host::ShownUnits().size());
    // Ties the two lists together: the first unit's key is the word that the first register
    // carries as its unit.
    EXPECT_EQ(doc["units"][0]["key"].text, doc["registers"][0]["unit"].text);
    EXPECT_EQ(doc["units"][2]["title"].text, "CRTC");
    EXPECT_TRUE(doc["display"]["split_line"].IsNull());
    // Every register, by unit, index and name.
    ASSERT_EQ(doc["registers"].items.size(), host::AllRegisters().size());
    // Without this flag the loop would pass in silence if no register matched.
    bool found = false;
    for (const Value& r : doc["registers"].items) {
        if (r["unit"].text == "crtc" && r["index"].Int() == 0x0d) {
            found = true;
            EXPECT_EQ(r["name"].text, "Start Address Low");
            EXPECT_EQ(r["value"].Int(), 0x34);
            EXPECT_EQ(r["writes"].Int(), 3);
        }
    }
    EXPECT_TRUE(found);
    ASSERT_EQ(doc["palette"]["entries"].items.size(), 256u);
    EXPECT_EQ(doc["palette"]["entries"][9][0].Int(), 63);
    EXPECT_EQ(doc["palette"]["entries"][9][2].Int(), 31);
    ASSERT_EQ(doc["palette"]["writes_per_entry"].items.size(), 256u);
    EXPECT_EQ(doc["palette"]["writes_per_entry"][9].Int(), f.palette_writes[9]);
    // This list holds the indexes of changed entries, unlike writes_per_entry, which has a number
    // for each of the 256; one changed entry makes a list of one.
    ASSERT_EQ(doc["palette"]["changed"].items.size(), 1u);
    EXPECT_EQ(doc["palette"]["changed"][0].Int(), 9);
    ASSERT_EQ(doc["writes"].items.size(), 2u);
    EXPECT_EQ(doc["writes"][0]["name"].text, "Start Address Low");
    EXPECT_EQ(doc["writes"][0]["line"].Int(), 413);
    EXPECT_EQ(doc["writes"][1]["kind"].text, "palette");
    EXPECT_EQ(doc["writes"][1]["rgb"][1].Int(), 0);
    // The planes, each its 64 KB.
    ASSERT_EQ(doc["video_memory"]["planes"].items.size(), 4u);
    for (int p = 0; p < 4; ++p) {
        const auto bytes = FromBase64(doc["video_memory"]["planes"][static_cast<size_t>(p)].text);
        // 65536 is 3 * 21845 + 1, so each plane's text ends in a group with a single byte and
        // padding. The size is asserted first because the offsets below run up to the last byte,
        // FFFFh.
        ASSERT_EQ(bytes.size(), 0x10000u);
        for (uint32_t offset : {0u, 1u, 0x1234u, 0xffffu})
            EXPECT_EQ(bytes[offset], f.Plane(p, offset)) << p << " " << offset;
    }
    EXPECT_TRUE(doc["video_memory"]["picture"].IsNull()) << "not a 256-colour mode";
    ASSERT_EQ(doc["sound"]["samples"].items.size(), 4u);
    EXPECT_EQ(doc["sound"]["samples"][1].Int(), -32768);
    EXPECT_TRUE(doc["sound"]["complete"].boolean);
    EXPECT_TRUE(doc["sound"]["sound_blaster"].IsNull());
    EXPECT_EQ(doc["sound"]["interrupts"]["frame"][0].Int(), 157);
    EXPECT_EQ(doc["budget"]["work_ns"].Int(), 1'500'000);
}

// The web page's worker hands the planes over as bytes: the text leaves them out, and is the same
// otherwise.
TEST(InspectionJson, WithoutThePlanesTheRestIsTheSame) {
    const host::FrameInspection f = SmallFrame();
    Value with_planes = json_test::Read(host::InspectionJson(f));
    Value without;
    ASSERT_NO_THROW(without = json_test::Read(host::InspectionJson(f, host::JsonPlanes::kLeftOut)));
    EXPECT_FALSE(without["video_memory"].Has("planes"));
    EXPECT_FALSE(without["video_memory"].Has("encoding"));
    // The two members are taken out of the full document, and what remains must equal the other
    // one. The erasing goes through members because Value's own lookup gives only const access.
    with_planes.members["video_memory"].members.erase("planes");
    with_planes.members["video_memory"].members.erase("encoding");
    EXPECT_TRUE(with_planes == without);
}

// The reader refuses what is not plain JSON, so that its taking a file means something.
TEST(InspectionJson, TheReaderRefusesWhatIsNotPlainJson) {
    // Each text breaks one rule, such as a comma before the closing brace, a missing comma, a
    // leading zero, a point without digits, a raw control character or a key given twice.
    for (const char* bad : {"{\"a\":1,}", "[1 2]", "{'a':1}", "[01]", "[1.]", "{\"a\":1}x",
                            "[\"\x01\"]", "[nan]", "{\"a\":1,\"a\":2}"}) {
        EXPECT_THROW(json_test::Read(bad), std::runtime_error) << bad;
    }
    // The other side of the check: spaces around the value, a negative number with fraction and
    // exponent, and an escape must pass, so that refusing everything would not do.
    EXPECT_NO_THROW(json_test::Read(" {\"a\": [1, -2.5e3, true, false, null, \"\\u0041\"]} "));
}

}  // namespace
