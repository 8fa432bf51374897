/*
 * Throws unless id, length and flags all fit; nonzero flags rule out extended, remote and error
 * frames.
 */
#include "bus.h"

#include <stdexcept>

namespace qxd7 {

void require_sendable(const Frame& frame) {
    if (frame.id < 1 || frame.id > 127 || frame.flags != 0 || frame.dlc < 1 || frame.dlc > 8) {
        throw std::invalid_argument("须使用 ID 1～127 的经典 CAN 标准数据帧");
    }
}

}  // namespace qxd7
