#include "host/common/sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "host/common/file_names.h"

namespace host {

namespace {

// A file through its descriptor: writes gathered in a buffer, every partial write continued,
// every failure kept.
class FileSink : public ByteSink {
public:
    explicit FileSink(int fd) : m_fd(fd) { m_pending.reserve(kFileSinkBufferBytes); }
    ~FileSink() override {
        if (m_fd >= 0) {
            Flush();
            ::close(m_fd);
        }
    }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    bool Write(const void* data, size_t bytes) override {
        if (!m_error.empty()) return false;
        const auto* p = static_cast<const char*>(data);
        if (m_pending.size() + bytes > kFileSinkBufferBytes && !Flush()) return false;
        if (bytes >= kFileSinkBufferBytes) {
            if (!WriteAll(p, bytes)) return false;
        } else {
            m_pending.insert(m_pending.end(), p, p + bytes);
        }
        m_pos += static_cast<int64_t>(bytes);
        m_length = std::max(m_length, m_pos);
        return true;
    }
    size_t Read(void* data, size_t bytes) override {
        if (!Flush()) return 0;
        ssize_t got;
        do {
            got = ::read(m_fd, data, bytes);
        } while (got < 0 && errno == EINTR);
        if (got < 0) return Fail(errno), 0;
        m_pos += got;
        return static_cast<size_t>(got);
    }
    bool Seek(int64_t offset, int whence) override {
        if (!Flush()) return false;
        const off_t at = ::lseek(m_fd, static_cast<off_t>(offset), whence);
        if (at < 0) return Fail(errno);
        m_pos = at;
        return true;
    }
    int64_t Tell() const override { return m_pos; }
    int64_t Length() const override { return m_length; }
    bool Flush() override {
        if (!m_error.empty()) return false;
        const bool written = WriteAll(m_pending.data(), m_pending.size());
        m_pending.clear();
        return written;
    }
    bool Close() override {
        if (m_fd >= 0) {
            Flush();
            const int result = ::close(m_fd);
            m_fd = -1;
            if (result != 0 && errno != EINTR) Fail(errno);
        }
        return m_error.empty();
    }
    std::string Error() const override { return m_error; }

private:
    // Writes at the descriptor's position, which is where the held-back bytes begin.
    bool WriteAll(const char* p, size_t bytes) {
        while (bytes > 0) {
            const ssize_t put = ::write(m_fd, p, bytes);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return Fail(put < 0 ? errno : ENOSPC);
            p += put;
            bytes -= static_cast<size_t>(put);
        }
        return true;
    }
    bool Fail(int error) {
        if (m_error.empty()) m_error = std::strerror(error);
        return false;
    }

    int m_fd;
    int64_t m_pos = 0;     // where the next byte goes, the held-back ones counted
    int64_t m_length = 0;  // likewise
    std::vector<char> m_pending;
    std::string m_error;
};

// libsndfile's view of a ByteSink.
ByteSink& SinkOf(void* user) { return *static_cast<ByteSink*>(user); }

sf_count_t SinkLength(void* user) { return SinkOf(user).Length(); }
sf_count_t SinkSeek(sf_count_t offset, int whence, void* user) {
    ByteSink& sink = SinkOf(user);
    return sink.Seek(offset, whence) ? sink.Tell() : -1;
}
sf_count_t SinkRead(void* data, sf_count_t bytes, void* user) {
    return static_cast<sf_count_t>(SinkOf(user).Read(data, static_cast<size_t>(bytes)));
}
sf_count_t SinkWrite(const void* data, sf_count_t bytes, void* user) {
    return SinkOf(user).Write(data, static_cast<size_t>(bytes)) ? bytes : 0;
}
sf_count_t SinkTell(void* user) { return SinkOf(user).Tell(); }

}  // namespace

std::optional<SoundFormat> SoundFormatForName(const std::string& path) {
    if (NameEndsWith(path, ".wav")) return SoundFormat::kWav;
    if (NameEndsWith(path, ".flac")) return SoundFormat::kFlac;
    return std::nullopt;
}

std::unique_ptr<ByteSink> OpenFileSink(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileSink>(fd);
}

SoundFileWriter::~SoundFileWriter() {
    if (m_file) sf_close(m_file);
}

bool SoundFileWriter::Open(std::unique_ptr<ByteSink> sink, SoundFormat format, int rate_hz,
                           const std::string& name, std::string& error) {
    m_sink = std::move(sink);
    m_name = name;
    SF_INFO info{};
    info.samplerate = rate_hz;
    info.channels = 1;
    // A WAV is begun as RF64 and written as a plain WAV at the close when its sizes fit in 32
    // bits, as RF64 when they do not: a long run never gets a header whose sizes wrapped.
    info.format = format == SoundFormat::kFlac ? (SF_FORMAT_FLAC | SF_FORMAT_PCM_16)
                                               : (SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
    SF_VIRTUAL_IO io = {SinkLength, SinkSeek, SinkRead, SinkWrite, SinkTell};
    m_file = sf_open_virtual(&io, SFM_WRITE, &info, m_sink.get());
    if (!m_file) {
        const std::string reason = m_sink->Error();
        error = "cannot write " + name + ": " + (reason.empty() ? sf_strerror(nullptr) : reason);
        return false;
    }
    if (format == SoundFormat::kWav) sf_command(m_file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    // The header is on its way to the file now: a file that takes nothing fails here, before
    // any sound is made.
    if (!m_sink->Flush()) {
        error = "cannot write " + name + ": " + m_sink->Error();
        sf_close(m_file);
        m_file = nullptr;
        return false;
    }
    return true;
}

bool SoundFileWriter::Write(const int16_t* samples, size_t count) {
    if (!m_file || m_failed) return false;
    const sf_count_t put = sf_write_short(m_file, samples, static_cast<sf_count_t>(count));
    if (put > 0) m_samples += static_cast<uint64_t>(put);
    if (put != static_cast<sf_count_t>(count) || !m_sink->Error().empty()) {
        const std::string reason = m_sink->Error();
        Fail(reason.empty() ? sf_strerror(m_file) : reason);
        return false;
    }
    return true;
}

bool SoundFileWriter::Close(std::string& error) {
    if (m_file) {
        // The close writes the header's final sizes (and a FLAC's last frame).
        const int result = sf_close(m_file);
        m_file = nullptr;
        if (result != 0 && !m_failed) Fail(sf_error_number(result));
        if (!m_failed && m_samples == 0) MendEmptyWav();
    }
    if (m_sink) {
        const bool closed = m_sink->Close();
        if (!closed && !m_failed) Fail(m_sink->Error());
        m_sink.reset();
    }
    if (m_failed) error = m_error;
    return !m_failed;
}

// libsndfile leaves the RIFF size of a WAV without any sample 8 bytes short of the file; it is
// put right here (a run of no time at all, --frames 0, writes such a file).
void SoundFileWriter::MendEmptyWav() {
    char magic[4] = {};
    if (!m_sink->Seek(0, SEEK_SET) || m_sink->Read(magic, 4) != 4) return;
    if (std::memcmp(magic, "RIFF", 4) != 0) return;
    const auto riff_size = static_cast<uint32_t>(m_sink->Length() - 8);
    const uint8_t field[4] = {static_cast<uint8_t>(riff_size), static_cast<uint8_t>(riff_size >> 8),
                              static_cast<uint8_t>(riff_size >> 16),
                              static_cast<uint8_t>(riff_size >> 24)};
    if (!m_sink->Seek(4, SEEK_SET) || !m_sink->Write(field, 4)) Fail(m_sink->Error());
}

void SoundFileWriter::Fail(const std::string& reason) {
    if (m_failed) return;
    m_failed = true;
    m_error = "cannot write " + m_name + ": " + reason;
}

}  // namespace host
