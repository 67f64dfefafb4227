// PNG and WAV files for the host's outputs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pc/frame.h"

namespace host {

// Writes the frame as an 8-bit RGB PNG at its own resolution; false with a message on failure.
bool WritePng(const std::string& path, const pc::Frame& frame, std::string& error);
// Reads an RGB or RGBA PNG into a frame (for tests and tools).
bool ReadPng(const std::string& path, pc::Frame& frame, std::string& error);
// Writes 16-bit mono PCM.
bool WriteWav(const std::string& path, const std::vector<int16_t>& samples, int rate_hz,
              std::string& error);
bool ReadWav(const std::string& path, std::vector<int16_t>& samples, int& rate_hz,
             std::string& error);

}  // namespace host
