#include "host/common/run_setup.h"

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>

#include "platform/pc/board/keyboard.h"

namespace host {

std::string ExecutableDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

pc::MachineConfig MakeMachineConfig(const ProgramInfo& program, const HostOptions& options) {
    pc::MachineConfig config = options.machine;
    config.program_name = program.name;
    if (config.heap_bytes == 0) config.heap_bytes = program.heap_bytes;
    if (config.data_dir.empty()) config.data_dir = ExecutableDirectory();
#ifdef KIT_DATA_DIR
    // Where the build put the data files, for programs run from elsewhere (tests).
    if (config.data_dir != KIT_DATA_DIR) config.more_data_dirs.emplace_back(KIT_DATA_DIR);
#endif
    // Without --clock the machine starts at the host's time of day, as a PC's clock would, so
    // that clock-seeded randomness (TAPESTRY's stars) differs from run to run; a run that must
    // repeat gives --clock.
    if (!config.clock_seconds) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        config.clock_seconds = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    }
    return config;
}

KeyScript::KeyScript(pc::Machine& machine, const std::vector<KeyAction>& actions)
    : m_machine(machine) {
    for (const KeyAction& action : actions) {
        if (action.when.is_frame) {
            m_frame_actions.push_back(action);
        } else {
            m_machine.Events().Schedule(action.when.time_ns, [this, action] { Perform(action); });
        }
    }
}

void KeyScript::OnFrame(uint64_t frame_number) {
    for (const KeyAction& action : m_frame_actions) {
        if (action.when.frame == frame_number) Perform(action);
    }
}

void KeyScript::Perform(const KeyAction& action) {
    pc::Keyboard& keyboard = m_machine.Keyboard();
    static constexpr pc::KeyCode kShift{0x2a, false};
    static constexpr pc::KeyCode kCtrl{0x1d, false};
    const bool press = action.kind != KeyAction::Kind::kRelease;
    const bool release = action.kind != KeyAction::Kind::kPress;
    if (press) {
        if (action.with_shift) keyboard.Press(kShift);
        if (action.with_ctrl) keyboard.Press(kCtrl);
        if (action.special)
            keyboard.PressSpecial(action.special_key);
        else
            keyboard.Press(action.key);
    }
    if (!release) return;
    auto let_go = [&keyboard, action] {
        if (action.special)
            keyboard.ReleaseSpecial(action.special_key);
        else
            keyboard.Release(action.key);
        if (action.with_ctrl) keyboard.Release(kCtrl);
        if (action.with_shift) keyboard.Release(kShift);
    };
    if (action.kind == KeyAction::Kind::kRelease) {
        let_go();
    } else {
        m_machine.Events().Schedule(m_machine.Now() + kTapHoldNs, let_go);
    }
}

}  // namespace host
