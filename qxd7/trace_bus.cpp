#include "trace_bus.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace qxd7 {

TextFile open_trace_file(const std::string& path) {
    return TextFile(path, TextFile::Mode::append, "无法写入报文记录文件：" + path);
}

std::string pcan_trace_name(int channel) {
    char name[24];
    std::snprintf(name, sizeof name, "pcan0x%x", static_cast<unsigned>(channel));
    return name;
}

TraceBus::TraceBus(Bus& inner, TextFile& file, std::string interface_name, Clock clock)
    : inner_(inner), file_(file), interface_name_(std::move(interface_name)), clock_(std::move(clock)) {}

void TraceBus::send(const Frame& frame) {
    require_sendable(frame);
    log(frame);
    inner_.send(frame);
}

bool TraceBus::receive(Frame& frame, int timeout_ms) {
    if (!inner_.receive(frame, timeout_ms)) {
        return false;
    }
    log(frame);
    return true;
}

void TraceBus::log(const Frame& frame) {
    latest_ = std::max(latest_, clock_());
    file_.write(candump_line(latest_, interface_name_, to_candump(frame)) + "\n");
}

}  // namespace qxd7
