#include "platform/pc/board/memory.h"

#include <algorithm>

namespace pc {

void Memory::Reset() { std::fill(m_ram.begin(), m_ram.end(), uint8_t{0}); }

}  // namespace pc
