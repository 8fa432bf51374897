#include "run/transport_choice.h"

#include <stdexcept>

#include "cli/interrupt.h"
#include "qxd7/device_errors.h"
#include "qxd7/trace_bus.h"
#include "qxd7/transport.h"
#include "support/record_path.h"
#include "support/text_file.h"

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
        trace_given_ = *connection.trace_path;
        if (qxd7::has_placeholder(trace_given_)) {
            const std::string name = trace_given_.substr(trace_given_.find_last_of("/\\") + 1);
            trace_temporary_ = qxd7::text_file::temporary_beside(qxd7::fixed_folder(trace_given_) + "/" + name);
            trace_file_.emplace(trace_temporary_, trace_given_);
        } else {
            trace_file_.emplace(trace_given_);
        }
    }
    Transport transport = make_transport(connection);
    transport_ = std::move(transport.bus);
    qxd7::Bus* bus = transport_.get();
    if (trace_file_) {
        traced_ = std::make_unique<qxd7::TraceBus>(*bus, *trace_file_, transport.trace_name);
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
    if (!trace_file_) {
        return;
    }
    trace_file_->close();
    const bool written = trace_file_->written();
    trace_file_.reset();
    std::string path = trace_given_;
    if (!trace_temporary_.empty()) {
        if (!written) {
            qxd7::text_file::remove(trace_temporary_);
            return;
        }
        const std::string resolved = qxd7::resolved_record_path(trace_given_, record_.unit_sn, record_.start);
        std::optional<std::string> renamed;
        if (!qxd7::text_file::make_folders_above(resolved)) {
            renamed = qxd7::text_file::rename_numbered(trace_temporary_, resolved);
        }
        path = renamed ? *renamed : trace_temporary_;
    }
    if (written) {
        record_.add_file("trace", path, trace_given_);
    }
}
