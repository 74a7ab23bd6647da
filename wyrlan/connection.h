// What the server needs of every connection to bound and shut it down.
#pragma once

namespace wyrlan {

class Connection {
public:
    virtual ~Connection() = default;
    // Closes the socket and cancels every timer now; pending handlers end with
    // operation_aborted. Safe to call more than once, and from any handler of any connection.
    virtual void Stop() = 0;
    // True once the connection belongs to a session (logged on, or attached to its session);
    // connections that are not yet are the ones a flood could be made of.
    virtual bool Established() const = 0;
};

}  // namespace wyrlan
