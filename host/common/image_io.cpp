#include "host/common/image_io.h"

#include <fcntl.h>
#include <png.h>
#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>

#include "host/common/file_names.h"

namespace host {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A write that failed leaves no partial picture behind, where the path is a regular file.
bool FailWrite(const std::string& path, const std::string& reason, std::string& error) {
    error = "cannot write " + path + ": " + reason;
    RemoveIfRegular(path);
    return false;
}

}  // namespace

bool WritePng(const std::string& path, const pc::Frame& frame, std::string& error) {
    const int fd = OpenOutput(path, O_WRONLY | O_TRUNC, error);
    if (fd < 0) return false;
    File file(::fdopen(fd, "wb"));
    if (!file) {
        ::close(fd);
        return FailWrite(path, std::strerror(errno), error);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        file.reset();
        return FailWrite(path, "libpng could not start", error);
    }
    std::vector<uint8_t> row(static_cast<size_t>(frame.width) * 3);
    // libpng's writes go through the stream; a short write ends here through its error jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        const int saved = errno;
        file.reset();
        return FailWrite(path, saved != 0 ? std::strerror(saved) : "libpng failed", error);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                 static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const uint32_t p = frame.At(x, y);
            row[3 * x] = static_cast<uint8_t>(p >> 16);
            row[3 * x + 1] = static_cast<uint8_t>(p >> 8);
            row[3 * x + 2] = static_cast<uint8_t>(p);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // What the stream still buffers reaches the file only now: the flush and the close are
    // where a full disk shows.
    errno = 0;
    if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
        const int saved = errno;
        file.reset();
        return FailWrite(path, saved != 0 ? std::strerror(saved) : "write error", error);
    }
    if (std::fclose(file.release()) != 0) return FailWrite(path, std::strerror(errno), error);
    return true;
}

bool ReadPng(const std::string& path, pc::Frame& frame, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = "cannot read " + path;
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "cannot decode " + path;
        return false;
    }
    frame.width = static_cast<int>(image.width);
    frame.height = static_cast<int>(image.height);
    const std::span<uint32_t> pixels =
        frame.pixels.BeginRgb(static_cast<size_t>(frame.width) * frame.height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] =
            uint32_t{buffer[3 * i]} << 16 | uint32_t{buffer[3 * i + 1]} << 8 | buffer[3 * i + 2];
    }
    return true;
}

bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate_hz,
             std::string& error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        error = "cannot read " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    const bool pcm16 = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
    if (info.channels != 1 || !pcm16) {
        sf_close(file);
        error = path + " is not 16-bit mono PCM";
        return false;
    }
    rate_hz = info.samplerate;
    samples.resize(static_cast<size_t>(info.frames));
    const sf_count_t got = sf_read_short(file, samples.data(), info.frames);
    sf_close(file);
    if (got != info.frames) {
        error = path + " ends before its header's length";
        return false;
    }
    return true;
}

}  // namespace host
