// The sound file: a plain PCM WAV whose sizes are those of the samples written (an RF64 past the
// 4 GiB of a WAV's 32-bit sizes, checked on a fake sink that keeps only the header), FLAC by its
// name, a sink that fails reported as a failure, and the file sink's buffered writes.
#include "host/common/sound_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/common/image_io.h"
#include "tests/support/scratch.h"

namespace {

// A seekable byte stream that keeps only its first kKept bytes (where the header is) and its
// length, so that gigabytes of samples cost no memory and no disk. It can be made to fail once
// it holds fail_after bytes, as a full disk does.
class HeaderSink : public host::ByteSink {
public:
    static constexpr int64_t kKept = 4096;

    explicit HeaderSink(std::vector<uint8_t>& header, int64_t& length, int64_t fail_after = -1)
        : m_header(header), m_length(length), m_fail_after(fail_after) {
        m_header.assign(kKept, 0);
        m_length = 0;
    }
    bool Write(const void* data, size_t bytes) override {
        if (m_fail_after >= 0 && m_pos + static_cast<int64_t>(bytes) > m_fail_after) {
            m_error = std::strerror(ENOSPC);
            return false;
        }
        const auto* p = static_cast<const uint8_t*>(data);
        for (int64_t i = 0; i < static_cast<int64_t>(bytes) && m_pos + i < kKept; ++i) {
            m_header[static_cast<size_t>(m_pos + i)] = p[i];
        }
        m_pos += static_cast<int64_t>(bytes);
        m_length = std::max(m_length, m_pos);
        return true;
    }
    size_t Read(void* data, size_t bytes) override {
        const int64_t got = std::clamp<int64_t>(m_length - m_pos, 0, static_cast<int64_t>(bytes));
        auto* out = static_cast<uint8_t*>(data);
        for (int64_t i = 0; i < got; ++i) {
            out[i] = m_pos + i < kKept ? m_header[static_cast<size_t>(m_pos + i)] : 0;
        }
        m_pos += got;
        return static_cast<size_t>(got);
    }
    bool Seek(int64_t offset, int whence) override {
        const int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m_pos : m_length;
        if (base + offset < 0) return false;
        m_pos = base + offset;
        return true;
    }
    int64_t Tell() const override { return m_pos; }
    int64_t Length() const override { return m_length; }
    bool Close() override { return m_error.empty(); }
    std::string Error() const override { return m_error; }

private:
    std::vector<uint8_t>& m_header;
    int64_t& m_length;
    int64_t m_fail_after;
    int64_t m_pos = 0;
    std::string m_error;
};

uint64_t Le(const std::vector<uint8_t>& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<size_t>(i)];
    return value;
}

std::string Tag(const std::vector<uint8_t>& bytes, size_t at) {
    return std::string(reinterpret_cast<const char*>(&bytes[at]), 4);
}

// What a WAV's or an RF64's chunks say, read from the header.
struct WavHeader {
    std::string magic;
    std::vector<std::string> chunks;  // the chunks up to "data", in order
    uint64_t riff_size = 0;           // the 32-bit field; for RF64 the ds64 chunk's 64-bit size
    uint64_t data_size = 0;           // likewise
    uint64_t ds64_samples = 0;
    uint32_t data_field = 0;  // the data chunk's own 32-bit size field
    uint64_t data_offset = 0;
    uint32_t fmt_bytes = 0;
    int format_tag = 0;
    int channels = 0;
    int rate_hz = 0;
    int bits = 0;
};

WavHeader ParseHeader(const std::vector<uint8_t>& bytes) {
    WavHeader h;
    h.magic = Tag(bytes, 0);
    h.riff_size = Le(bytes, 4, 4);
    EXPECT_EQ(Tag(bytes, 8), "WAVE");
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string tag = Tag(bytes, at);
        const auto size = static_cast<uint32_t>(Le(bytes, at + 4, 4));
        h.chunks.push_back(tag);
        if (tag == "ds64") {
            h.riff_size = Le(bytes, at + 8, 8);
            h.data_size = Le(bytes, at + 16, 8);
            h.ds64_samples = Le(bytes, at + 24, 8);
        } else if (tag == "fmt ") {
            h.fmt_bytes = size;
            h.format_tag = static_cast<int>(Le(bytes, at + 8, 2));
            h.channels = static_cast<int>(Le(bytes, at + 10, 2));
            h.rate_hz = static_cast<int>(Le(bytes, at + 12, 4));
            h.bits = static_cast<int>(Le(bytes, at + 22, 2));
        } else if (tag == "data") {
            h.data_field = size;
            if (h.magic == "RIFF") h.data_size = size;
            h.data_offset = at + 8;
            return h;
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in the header";
    return h;
}

// Writes count samples (a ramp) through the writer into a HeaderSink.
bool WriteSamples(uint64_t count, std::vector<uint8_t>& header, int64_t& length, std::string& error,
                  int64_t fail_after = -1) {
    host::SoundFileWriter writer;
    if (!writer.Open(std::make_unique<HeaderSink>(header, length, fail_after),
                     host::SoundFormat::kWav, 48'000, "run.wav", error)) {
        return false;
    }
    std::vector<int16_t> block(1 << 16);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i * 37);
    bool ok = true;
    for (uint64_t left = count; left > 0 && ok;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        ok = writer.Write(block.data(), n);
        left -= n;
    }
    EXPECT_EQ(writer.Samples() == count, ok);
    return writer.Close(error) && ok;
}

// Past what 32-bit sizes hold (12.4 hours at 48 kHz), the file is an RF64 whose 64-bit sizes
// are exact; the 32-bit fields say "see ds64" (FFFFFFFFh) instead of a wrapped size. The room of
// the plain WAV's JUNK chunk has become the ds64 chunk; the format is still plain PCM.
TEST(SoundFile, PastFourGibibytesTheWavBecomesAnRf64WithExactSizes) {
    const uint64_t samples = (uint64_t{1} << 31) + 12'345;  // 4 GiB + 24690 bytes of data
    std::vector<uint8_t> header;
    int64_t length = 0;
    std::string error;
    ASSERT_TRUE(WriteSamples(samples, header, length, error)) << error;
    const WavHeader h = ParseHeader(header);
    EXPECT_EQ(h.magic, "RF64");
    EXPECT_EQ(h.chunks, (std::vector<std::string>{"ds64", "fmt ", "data"}));
    EXPECT_EQ(h.format_tag, 1);
    EXPECT_EQ(h.fmt_bytes, 16u);
    EXPECT_EQ(Le(header, 4, 4), 0xffffffffu);
    EXPECT_EQ(h.data_field, 0xffffffffu);
    EXPECT_EQ(h.data_size, samples * 2);
    EXPECT_EQ(h.ds64_samples, samples);
    EXPECT_EQ(h.riff_size, static_cast<uint64_t>(length) - 8);
    EXPECT_EQ(h.data_offset + h.data_size, static_cast<uint64_t>(length));
    EXPECT_EQ(h.channels, 1);
    EXPECT_EQ(h.rate_hz, 48'000);
    EXPECT_EQ(h.bits, 16);
}

// Below that (and at the last sample that still fits), the plain WAV that every reader takes:
// PCM (format tag 1) in a 16-byte format chunk, and beside it only the JUNK chunk that every
// reader skips.
TEST(SoundFile, AShortRunIsAPlainWavWhoseSizesAreItsSamples) {
    const uint64_t last_plain = (0xffffffffu - 72) / 2;  // the RIFF size 72 + data at FFFFFFFFh
    for (const uint64_t samples :
         {uint64_t{0}, uint64_t{1}, uint64_t{48'000 * 3 + 7}, last_plain}) {
        std::vector<uint8_t> header;
        int64_t length = 0;
        std::string error;
        ASSERT_TRUE(WriteSamples(samples, header, length, error)) << error;
        const WavHeader h = ParseHeader(header);
        EXPECT_EQ(h.magic, "RIFF") << samples;
        EXPECT_EQ(h.chunks, (std::vector<std::string>{"JUNK", "fmt ", "data"}));
        EXPECT_EQ(h.format_tag, 1);
        EXPECT_EQ(h.fmt_bytes, 16u);
        EXPECT_EQ(h.channels, 1);
        EXPECT_EQ(h.bits, 16);
        EXPECT_EQ(h.riff_size, static_cast<uint64_t>(length) - 8) << samples;
        EXPECT_EQ(h.data_size, samples * 2) << samples;
        EXPECT_EQ(h.data_offset + h.data_size + (h.data_size & 1), static_cast<uint64_t>(length));
        EXPECT_EQ(h.rate_hz, 48'000);
    }
}

// A sink that fills up: the write that failed says so with the file's name and the reason, and
// the close does not call the file whole.
TEST(SoundFile, ASinkThatFillsUpIsAFailureWithItsReason) {
    std::vector<uint8_t> header;
    int64_t length = 0;
    std::string error;
    EXPECT_FALSE(WriteSamples(1'000'000, header, length, error, 100'000));
    EXPECT_EQ(error, std::string("cannot write run.wav: ") + std::strerror(ENOSPC));
}

// On disk, by name: .wav and .flac give the same samples back; other names have no format.
TEST(SoundFile, TheFormatIsChosenByTheName) {
    EXPECT_EQ(host::SoundFormatForName("a.wav"), host::SoundFormat::kWav);
    EXPECT_EQ(host::SoundFormatForName("dir.x/A.WAV"), host::SoundFormat::kWav);
    EXPECT_EQ(host::SoundFormatForName("a.Flac"), host::SoundFormat::kFlac);
    for (const char* name : {"", "a", "a.wav.mp3", "wav", "a.fla"}) {
        EXPECT_FALSE(host::SoundFormatForName(name).has_value()) << name;
    }
    const test_support::ScratchDir dir;
    std::vector<int16_t> samples(10'007);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
    }
    for (const char* name : {"s.wav", "s.flac"}) {
        const std::string path = (dir / name).string();
        std::string error;
        host::SoundFileWriter writer;
        const auto format = host::SoundFormatForName(path);
        ASSERT_TRUE(format.has_value());
        ASSERT_TRUE(writer.Open(host::OpenFileSink(path, error), *format, 48'000, path, error))
            << error;
        ASSERT_TRUE(writer.Write(samples.data(), 5000));
        ASSERT_TRUE(writer.Write(samples.data() + 5000, samples.size() - 5000));
        ASSERT_TRUE(writer.Close(error)) << error;
        char magic[5] = {};
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fread(magic, 1, 4, file), 4u);
        std::fclose(file);
        EXPECT_STREQ(magic, *format == host::SoundFormat::kFlac ? "fLaC" : "RIFF") << name;
        std::vector<int16_t> back;
        int rate_hz = 0;
        ASSERT_TRUE(host::ReadWav(path, back, rate_hz, error)) << error;
        EXPECT_EQ(rate_hz, 48'000) << name;
        EXPECT_TRUE(back == samples) << name;
    }
}

// The file sink holds writes back and passes them on in large pieces: whatever the sizes of the
// writes (small ones that fill the buffer, ones that cross its end, ones larger than it), seeks
// back over held-back bytes and reads of them, the file ends with the bytes in their places, and
// Tell and Length count what was written.
TEST(SoundFile, TheFileSinkKeepsEveryByteInItsPlace) {
    const test_support::ScratchDir dir;
    const std::string path = (dir / "sink.bin").string();
    std::string error;
    std::unique_ptr<host::ByteSink> sink = host::OpenFileSink(path, error);
    ASSERT_NE(sink, nullptr) << error;
    std::vector<uint8_t> expected;
    uint32_t next = 1;
    auto write = [&](size_t bytes) {
        std::vector<uint8_t> data(bytes);
        for (uint8_t& b : data) b = static_cast<uint8_t>(next++ * 131 >> 3);
        const auto at = static_cast<size_t>(sink->Tell());
        if (expected.size() < at + bytes) expected.resize(at + bytes);
        std::copy(data.begin(), data.end(), expected.begin() + static_cast<std::ptrdiff_t>(at));
        ASSERT_TRUE(sink->Write(data.data(), bytes));
    };
    constexpr size_t kBuffer = host::kFileSinkBufferBytes;
    for (const size_t bytes : {size_t{44}, size_t{960}, kBuffer - 1000, size_t{3000}, kBuffer,
                               kBuffer * 3 + 5, size_t{7}, kBuffer - 7, size_t{1}}) {
        write(bytes);
        EXPECT_EQ(sink->Tell(), static_cast<int64_t>(expected.size()));
        EXPECT_EQ(sink->Length(), static_cast<int64_t>(expected.size()));
    }
    // Back into bytes written long ago, then a read of the bytes that follow the rewrite.
    ASSERT_TRUE(sink->Seek(4, SEEK_SET));
    write(8);
    uint8_t back[16] = {};
    ASSERT_EQ(sink->Read(back, sizeof back), sizeof back);
    EXPECT_TRUE(std::equal(back, back + sizeof back, expected.begin() + 12));
    EXPECT_EQ(sink->Tell(), 28);
    // Past the end from the end; a small write held back there, then the length asked for.
    ASSERT_TRUE(sink->Seek(0, SEEK_END));
    EXPECT_EQ(sink->Tell(), static_cast<int64_t>(expected.size()));
    write(100);
    EXPECT_EQ(sink->Length(), static_cast<int64_t>(expected.size()));
    ASSERT_TRUE(sink->Close()) << sink->Error();
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> on_disk((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
    EXPECT_TRUE(on_disk == expected)
        << on_disk.size() << " bytes, " << expected.size() << " written";
    std::filesystem::remove(path);
}

}  // namespace
