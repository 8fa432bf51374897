#include "run/transport_choice.h"

#include <stdexcept>

#include "cli/interrupt.h"
#include "qxd7/device_errors.h"
#include "qxd7/trace_bus.h"
#include "qxd7/transport.h"

RecordedTransport chosen_transport(const Connection& connection) {
    if (connection.dry_run) {
        return {"dryrun", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
#if defined(QXD7_HAS_SOCKET_CAN)
    // On Linux an adapter is a network interface; the PCAN-Basic library is
    // used only when named.
    if (connection.dll_path.empty()) {
        return {"socketcan", connection.interface_name, std::nullopt, std::nullopt, std::nullopt};
    }
#endif
    std::optional<std::string> library;
    if (!connection.dll_path.empty()) {
        library = connection.dll_path;
    }
    return {"pcan", std::nullopt, connection.channel, connection.bitrate, library};
}

namespace {

// The transport a connection names, and how a frame trace calls it.
struct Transport {
    std::unique_ptr<qxd7::Bus> bus;
    std::string trace_name;
};

Transport make_transport(const Connection& connection) {
    const std::string kind = chosen_transport(connection).kind;
    if (kind == "dryrun") {
        return {std::make_unique<qxd7::DryRunBus>(), "dryrun"};
    }
#if defined(QXD7_HAS_SOCKET_CAN)
    if (kind == "socketcan") {
        try {
            return {std::make_unique<qxd7::SocketCanBus>(connection.interface_name), connection.interface_name};
        } catch (const qxd7::InterfaceNotFound& error) {
            if (connection.interface_given) {
                throw;
            }
            // A first start with no arguments: say what to do instead.
            throw qxd7::TransportError(std::string(error.what()) +
                                     "；请用 --interface 指定 CAN 接口，或用 --dry-run 预览报文，或用 --dll 指定 PCAN-Basic 库");
        }
    }
#endif
    return {std::make_unique<qxd7::PcanBus>(connection.channel, connection.bitrate, connection.dll_path),
            qxd7::pcan_trace_name(connection.channel)};
}

}  // namespace

OpenedBus::OpenedBus(const Connection& connection, RunRecord& record) : record_(record) {
    if (connection.trace_path) {
        trace_.emplace(*connection.trace_path);
    }
    Transport transport = make_transport(connection);
    transport_ = std::move(transport.bus);
    trace_name_ = transport.trace_name;
    qxd7::Bus* bus = transport_.get();
    if (trace_) {
        traced_ = std::make_unique<qxd7::TraceBus>(*bus, trace_->file(), trace_name_);
        bus = traced_.get();
    }
    bus_ = bus;
    servo_ = std::make_unique<qxd7::Servo>(*bus, connection.id, connection.timeout_ms);
    // A termination may leave the process only seconds (a closed console
    // window): it gives up a wait for a reply. After Ctrl+C the reply still
    // comes, and the read runs to its end.
    servo_->abandoned = termination_requested;
}

OpenedBus::~OpenedBus() {
    servo_.reset();
    traced_.reset();
    transport_.reset();
    if (trace_) {
        trace_->finish(record_);
    }
}
