#include "platform/pc/firmware/files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace pc {

namespace fs = std::filesystem;

namespace {

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// One path component inside dir: the exact name if it exists, else the entry whose name matches
// ignoring case (the first in byte order when several do, so that every run finds the same).
std::string FindComponent(const fs::path& dir, const std::string& name) {
    std::error_code ec;
    if (fs::exists(dir / name, ec)) return name;
    std::string best;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (SameNameIgnoringCase(candidate, name) && (best.empty() || candidate < best)) {
            best = candidate;
        }
    }
    return best;
}

}  // namespace

Files::~Files() {
    for (auto& f : m_files)
        if (f.file) std::fclose(f.file);
}

void Files::Reset(std::string current_dir, std::string data_dir) {
    for (auto& f : m_files)
        if (f.file) std::fclose(f.file);
    m_files.clear();
    m_current_dir = current_dir.empty() ? "." : std::move(current_dir);
    m_data_dirs.clear();
    AddDataDirectory(std::move(data_dir));
    m_error = 0;
}

void Files::AddDataDirectory(std::string dir) {
    if (!dir.empty()) m_data_dirs.push_back(std::move(dir));
}

std::string Files::ResolveIn(const std::string& directory, std::string_view dos_name) const {
    std::string name(dos_name);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/') return {};
    fs::path path = name.front() == '/' ? fs::path("/") : fs::path(directory);
    size_t start = name.front() == '/' ? 1 : 0;
    while (start <= name.size()) {
        const size_t slash = name.find('/', start);
        const std::string component =
            name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!component.empty()) {
            const std::string found = FindComponent(path, component);
            if (found.empty()) return {};
            path /= found;
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return {};
    return path.string();
}

std::string Files::Resolve(std::string_view dos_name) const {
    std::string found = ResolveIn(m_current_dir, dos_name);
    const bool plain_name = dos_name.find_first_of("/\\:") == std::string_view::npos;
    if (!plain_name) return found;
    for (size_t i = 0; found.empty() && i < m_data_dirs.size(); ++i) {
        found = ResolveIn(m_data_dirs[i], dos_name);
    }
    return found;
}

int Files::Open(std::string_view dos_name) {
    if (m_error) return -1;
    const std::string path = Resolve(dos_name);
    if (path.empty()) {
        m_error = platform::kErrorFileNotFound;
        return -1;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        m_error = platform::kErrorAccessDenied;
        return -1;
    }
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    OpenFile entry{file, ec ? 0u : static_cast<uint32_t>(std::min<uintmax_t>(size, 0xffffffffu))};
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (!m_files[i].file) {
            m_files[i] = entry;
            return static_cast<int>(i);
        }
    }
    m_files.push_back(entry);
    return static_cast<int>(m_files.size() - 1);
}

Files::OpenFile* Files::Get(int handle) {
    if (handle < 0 || static_cast<size_t>(handle) >= m_files.size() || !m_files[handle].file) {
        return nullptr;
    }
    return &m_files[handle];
}

uint32_t Files::Size(int handle) {
    if (m_error) return 0;
    OpenFile* f = Get(handle);
    if (!f) {
        m_error = platform::kErrorFileNotOpen;
        return 0;
    }
    return f->size;
}

uint32_t Files::Read(int handle, uint8_t* dst, uint32_t count, bool exact) {
    if (m_error) return 0;
    OpenFile* f = Get(handle);
    if (!f) {
        m_error = platform::kErrorFileNotOpen;
        return 0;
    }
    const size_t got = std::fread(dst, 1, count, f->file);
    if (std::ferror(f->file)) {
        m_error = platform::kErrorAccessDenied;
    } else if (got < count && exact) {
        m_error = platform::kErrorReadPastEnd;
    }
    return static_cast<uint32_t>(got);
}

void Files::Close(int handle) {
    OpenFile* f = Get(handle);
    if (m_error) {
        // The runtime skips the close while an error is pending; the host file is let go all
        // the same, so that nothing leaks.
        if (f) {
            std::fclose(f->file);
            f->file = nullptr;
        }
        return;
    }
    if (!f) {
        m_error = platform::kErrorFileNotOpen;
        return;
    }
    std::fclose(f->file);
    f->file = nullptr;
}

int Files::TakeError() {
    const int error = m_error;
    m_error = 0;
    return error;
}

}  // namespace pc
