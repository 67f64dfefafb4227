// Writes bytes as the body of a C++ array initializer, sixteen to a line.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

inline void WriteByteTable(std::ostream& out, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) out << "   ";
        char hex[8];
        std::snprintf(hex, sizeof hex, " 0x%02x,", bytes[i]);
        out << hex;
        if (i % 16 == 15 || i + 1 == bytes.size()) out << "\n";
    }
}
