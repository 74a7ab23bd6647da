/*
 * Runs the server on one io_context. Open opens the store, and through it the forecourt, then
 * binds both ports, then starts the signal wait, one accept loop per port and the forecourt tick.
 * Each accept loop re-arms itself after every completion and passes sockets to Admit, which
 * enforces the per-port pools. Store changes fan out to subscribed sessions and the forecourt.
 * Shutdown sets stopped_, which pending handlers check, and cancels or closes everything that
 * keeps run() busy.
 */
#include "wyrlan/server.h"

#include <cerrno>
#include <csignal>

#include "quendril/include/quendril.h"
#include "quendril/wire/message.h"
#include "wyrlan/call_connection.h"
#include "wyrlan/events_connection.h"
#include "wyrlan/handler_api.h"
#include "wyrlan/limits.h"
#include "wyrlan/log.h"
#include "wyrlan/store/site.h"

namespace wyrlan {
namespace {

bool Listen(asio::ip::tcp::acceptor& a, const asio::ip::tcp::endpoint& ep, std::string& error) {
    asio::error_code ec;
    a.open(ep.protocol(), ec);
    // reuse_address lets a restarted server bind the port again while connections from its last
    // run linger in TIME_WAIT.
    if (!ec) a.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) a.bind(ep, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + ep.address().to_string() + ":" + std::to_string(ep.port()) + ": " + ec.message();
        return false;
    }
    return true;
}

// How long a port stops accepting after the process ran out of descriptors.
constexpr std::chrono::milliseconds kAcceptPause{100};

bool OutOfDescriptors(const asio::error_code& ec) {
    const int e = ec.value();
    // Only these errors mean a resource ran out; any other accept error is logged and accepting
    // resumes at once.
    return ec.category() == asio::system_category() && (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM);
}

}  // namespace

Server::Server(asio::io_context& io, const Options& options)
    : options_(options),
      sessions_(options.maxSessions),
      forecourt_(io, options, sessions_),
      services_{io, options, sessions_, forecourt_, nullptr, ToUtf16(options.hashKey)},
      calls_(io, "calls"),
      events_(io, "events"),
      signals_(io, SIGINT, SIGTERM),
      tick_(io) {}

bool Server::OpenStore(std::string& error) {
    store::StoreOptions storeOptions;
    storeOptions.acceptJournalLoss = options_.acceptJournalLoss;
    storeOptions.report = [this](const std::string& line) {
        LogError("database %s: %s", options_.db.c_str(), line.c_str());
    };
    store_ = store::Store::Open(options_.db, &error, storeOptions);
    if (!store_) {
        error = "database " + options_.db + ": " + error;
        return false;
    }
    // Only a file this run created is filled: an existing one, even empty, is someone's site.
    const bool fill = options_.demoSite || !options_.generateSite.empty();
    if (fill && store_->Created() && store_->IsEmpty()) {
        const bool demo = options_.demoSite;
        int32_t r = demo ? store::FillDemoSite(*store_) : store::FillLargeSite(*store_);
        if (r != 0) {
            error = std::string("filling the ") + (demo ? "demo" : "large") + " site failed with " + std::to_string(r);
            return false;
        }
        LogInfo("database %s: filled with the %s site", options_.db.c_str(), demo ? "demo" : "large");
    } else {
        LogInfo("database %s%s", options_.db.c_str(), fill ? " (not created by this run: kept as it is)" : "");
    }
    // Each change the store reports is published as a DBTriggerEvent first, then passed to the
    // forecourt model.
    store_->SetChangeCallback([this](int32_t tableId, int32_t rowId) {
        PublishChange(tableId, rowId);
        forecourt_.StoreChanged(tableId, rowId);
    });
    services_.store = store_.get();
    return forecourt_.Open(*store_, error);
}

// DBTriggerEvent: [TableID, RowID], to the sessions whose mask asks for kind 10.
void Server::PublishChange(int32_t tableId, int32_t rowId) {
    constexpr int16_t kDBTriggerEvent = 10;
    Frame frame = MakeEvent(kDBTriggerEvent, 2, [&](wire::ValueWriter& w) {
        w.Put(tableId);
        w.Put(rowId);
    });
    if (frame) sessions_.Publish(kDBTriggerEvent, frame);
}

bool Server::Open(std::string& error) {
    if (!OpenStore(error)) return false;
    asio::error_code ec;
    asio::ip::address address = asio::ip::make_address(options_.listen, ec);
    if (ec) {
        error = "bad --listen address '" + options_.listen + "'";
        return false;
    }
    if (!Listen(calls_.acceptor, {address, options_.callPort}, error)) return false;
    if (!Listen(events_.acceptor, {address, options_.eventsPort}, error)) return false;
    LogInfo("listening on %s, calls port %u, events port %u, at most %d sessions", options_.listen.c_str(),
            options_.callPort, options_.eventsPort, options_.maxSessions);

    // A single wait: the handler does not re-arm it, and Shutdown's cancel ends it if no signal
    // came.
    signals_.async_wait([this](const asio::error_code& e, int signo) {
        if (e) return;
        LogInfo("signal %d: shutting down", signo);
        Shutdown();
    });
    Accept<CallConnection>(calls_);
    Accept<EventsConnection>(events_);
    Tick();
    return true;
}

template <class C>
void Server::Accept(Port& port) {
    port.acceptor.async_accept([this, &port](const asio::error_code& ec, asio::ip::tcp::socket socket) {
        // operation_aborted comes when Shutdown closes the acceptor; stopped_ also catches a
        // completion queued before the close. Either way no new accept starts, which lets run()
        // return.
        if (stopped_ || ec == asio::error::operation_aborted) return;
        if (ec && OutOfDescriptors(ec)) {
            // The connection stays in the listen queue; taking it again at once would only spin.
            LogErrorLimited(port.acceptLog, "%s port: accept: %s; pausing accepts", port.name, ec.message().c_str());
            port.retry.expires_after(kAcceptPause);
            port.retry.async_wait([this, &port](const asio::error_code& e) {
                if (!e && !stopped_) Accept<C>(port);
            });
            return;
        }
        // Other failures lose only that connection; the next accept starts below, just as after a
        // success.
        if (ec) {
            LogErrorLimited(port.acceptLog, "%s port: accept: %s", port.name, ec.message().c_str());
        } else {
            Admit<C>(port, std::move(socket));
        }
        Accept<C>(port);
    });
}

template <class C>
void Server::Admit(Port& port, asio::ip::tcp::socket socket) {
    // Forget the connections that are gone; find the oldest of those not logged on yet.
    size_t pending = 0;
    // oldestPending stays end() when nothing is pending. It is used below only when pending
    // reaches kMaxPendingPerPort, which needs at least one pending entry.
    auto oldestPending = port.connections.end();
    for (auto it = port.connections.begin(); it != port.connections.end();) {
        std::shared_ptr<Connection> c = it->lock();
        if (!c) {
            it = port.connections.erase(it);
            continue;
        }
        if (!c->Established()) {
            // The list is in accept order, so the first pending entry met is the oldest.
            if (pending++ == 0) oldestPending = it;
        }
        ++it;
    }
    // With 32 pending, the oldest is stopped and dropped before the new socket is added, so the
    // pool holds 32 again, counting the newcomer.
    if (pending >= kMaxPendingPerPort) {
        LogErrorLimited(port.admitLog, "%s port: %zu connections have not logged on; closing the oldest", port.name,
                        pending);
        if (auto c = oldestPending->lock()) c->Stop();
        port.connections.erase(oldestPending);
    }
    // With the default 64 sessions this is 64 + 32 + 8 = 104 tracked connections per port, counted
    // after the pruning and eviction above.
    const size_t maxConnections = static_cast<size_t>(options_.maxSessions) + kMaxPendingPerPort + kClosingPerPort;
    if (port.connections.size() >= maxConnections) {
        LogErrorLimited(port.admitLog, "%s port: refusing a connection: %zu open", port.name, port.connections.size());
        auto close = wire::EncodeClose(QUENDRIL_TOO_MANY_SESSIONS);
        asio::error_code e;
        socket.non_blocking(true, e);
        // One non-blocking write tries to send the close message without waiting on the client.
        // Sent or not, the socket is then closed, and errors are ignored.
        socket.write_some(asio::buffer(close), e);
        socket.close(e);
        return;
    }
    auto c = std::make_shared<C>(std::move(socket), services_);
    // The list holds only a weak_ptr and never keeps a connection alive; the entry is erased at a
    // later Admit once the connection is gone.
    port.connections.push_back(c);
    c->Start();
}

void Server::Tick() {
    tick_.expires_after(kForecourtTick);
    tick_.async_wait([this](const asio::error_code& ec) {
        if (ec || stopped_) return;
        // The timer is re-armed only after this work, so a slow tick delays the next one.
        forecourt_.Tick(std::chrono::steady_clock::now());
        // The writes of the last tick go from the store's journal into its file.
        if (store_) store_->Flush();
        Tick();
    });
}

void Server::Shutdown() {
    if (stopped_) return;
    stopped_ = true;
    asio::error_code ec;
    signals_.cancel(ec);
    tick_.cancel();
    // Sessions are disconnected first, with reason 0, so their connections get that close reason
    // before the ports stop them all.
    sessions_.DisconnectAll(0);
    for (Port* port : {&calls_, &events_}) {
        port->acceptor.close(ec);
        port->retry.cancel();
        for (auto& w : port->connections) {
            if (auto c = w.lock()) c->Stop();
        }
        port->connections.clear();
    }
}

}  // namespace wyrlan
