// PNG files for the host's screenshots, and reading back the files the host writes (for tests
// and tools).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/frame.h"

namespace host {

// Writes the frame as an 8-bit RGB PNG at its own resolution. Every write and the close are
// checked: false with a message when the file is not whole (a partial regular file is removed).
bool WritePng(const std::string& path, const pc::Frame& frame, std::string& error);
// Reads an RGB or RGBA PNG into a frame.
bool ReadPng(const std::string& path, pc::Frame& frame, std::string& error);
// Reads a 16-bit mono sound file that the host wrote (WAV, RF64 or FLAC).
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate_hz,
             std::string& error);

}  // namespace host
