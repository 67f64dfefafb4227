// A scripted Sound Blaster DSP for the kit's port-level tests: it answers a reset (1 then 0 at
// B + 6) from a chosen attempt on, shows bit 7 of the read-buffer status from a chosen read after
// the reset, offers a chosen data byte, and can stay busy for a number of status reads after
// each byte written to B + 0Ch. Its answers depend on the number of reads, so it keeps the
// port bus's default: a declared wait reads it one by one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc/machine.h"

namespace kit_test {

class FakeDsp : public pc::PortHandler {
public:
    struct Script {
        int answer_from_reset = 1;  // the first reset (1-based) that the DSP answers
        int status_read = 1;        // the read of B + 0Eh after a reset that first shows bit 7
        uint8_t data = 0xaa;        // the byte offered at B + 0Ah after an answered reset
        int busy_reads = 0;         // reads of B + 0Ch that show busy after each byte written
    };

    FakeDsp(pc::Machine& machine, uint16_t base, Script script)
        : m_base(base),
          m_script(script),
          m_range(machine.Ports().Register(base, static_cast<uint16_t>(base + 0xf), this)) {}

    uint8_t ReadPort(uint16_t port) override {
        switch (port - m_base) {
            case 0xa:
                return m_answering ? m_script.data : 0xff;
            case 0xc:
                if (m_busy_left > 0) {
                    --m_busy_left;
                    return 0xff;
                }
                return 0x7f;
            case 0xe:
                ++m_status_reads;
                return m_answering && m_status_reads >= m_script.status_read ? 0xff : 0x7f;
            default:
                return 0xff;
        }
    }

    void WritePort(uint16_t port, uint8_t value) override {
        if (port - m_base == 6) {
            if (value == 0 && m_reset_high) {
                ++m_resets;
                m_status_reads = 0;
                m_answering = m_resets >= m_script.answer_from_reset;
            }
            m_reset_high = value == 1;
        } else if (port - m_base == 0xc) {
            m_written.push_back(value);
            m_busy_left = m_busy_once >= 0 ? m_busy_once : m_script.busy_reads;
            m_busy_once = -1;
        }
    }

    int Resets() const { return m_resets; }
    const std::vector<uint8_t>& Written() const { return m_written; }
    void SetBusyReads(int reads) { m_script.busy_reads = reads; }
    // After the next byte written only, show busy for reads status reads.
    void BusyOnceAfterNextWrite(int reads) { m_busy_once = reads; }

private:
    uint16_t m_base;
    Script m_script;
    pc::PortRange m_range;
    bool m_reset_high = false;
    bool m_answering = false;
    int m_resets = 0;
    int m_status_reads = 0;
    int m_busy_left = 0;
    int m_busy_once = -1;
    std::vector<uint8_t> m_written;
};

// A machine without the emulated card, so that a fake DSP can take its ports.
inline pc::MachineConfig NoCardConfig() {
    pc::MachineConfig config;
    config.sound_blaster = false;
    config.clock_seconds = 0;
    return config;
}

}  // namespace kit_test
