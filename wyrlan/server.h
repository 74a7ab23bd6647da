// The server: the two acceptors, the signal set, the forecourt tick and the list of live
// connections, all on one io_context run by one thread. Shutdown (SIGINT, SIGTERM) closes the
// acceptors, stops every connection and timer, and so lets io_context::run() return.
//
// Each port keeps room for connections that have not logged on yet (limits.h): when that pool is
// full, a new connection pushes out the oldest of them. When the process runs out of descriptors,
// the port pauses accepting for a moment instead of retrying at once.
#pragma once

#include <list>
#include <memory>
#include <string>

#include <asio.hpp>

#include "wyrlan/connection.h"
#include "wyrlan/forecourt.h"
#include "wyrlan/log.h"
#include "wyrlan/options.h"
#include "wyrlan/services.h"
#include "wyrlan/sessions.h"
#include "wyrlan/store/store.h"

namespace wyrlan {

class Server {
public:
    Server(asio::io_context& io, const Options& options);

    // Opens the configuration store (filling a new one with the site the options ask for), binds
    // and listens on both ports and starts accepting; false with a reason in `error` (database
    // cannot be opened, bad address, port in use).
    bool Open(std::string& error);

    // Stops accepting, closes every connection, stops the tick. Idempotent.
    void Shutdown();

private:
    // One listening port and the connections it accepted, in accept order.
    struct Port {
        explicit Port(asio::io_context& io, const char* name) : acceptor(io), retry(io), name(name) {}
        asio::ip::tcp::acceptor acceptor;
        asio::steady_timer retry;  // accepting again after running out of descriptors
        std::list<std::weak_ptr<Connection>> connections;
        const char* name;
        LogLimiter acceptLog;
        LogLimiter admitLog;
    };

    bool OpenStore(std::string& error);
    void PublishChange(int32_t tableId, int32_t rowId);
    template <class C>
    void Accept(Port& port);
    template <class C>
    void Admit(Port& port, asio::ip::tcp::socket socket);
    void Tick();

    const Options& options_;
    Sessions sessions_;
    Forecourt forecourt_;
    std::unique_ptr<store::Store> store_;
    Services services_;
    Port calls_;
    Port events_;
    asio::signal_set signals_;
    asio::steady_timer tick_;
    bool stopped_ = false;
};

}  // namespace wyrlan
