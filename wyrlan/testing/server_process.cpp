/*
 * Runs the wyrlan executable as a child process for tests. Start or RunUntilExit creates one
 * temporary directory that holds the database and the log. Launch forks and execs the binary with
 * the stored address, ports and extra arguments, and Reap polls waitpid for its exit code. pid_ is
 * the shared state: it is positive while a child is live and set back to -1 once Reap collects it,
 * and Stop, Kill, Restart and Running all go by it. Free ports are found by binding port 0 and
 * closing the socket, so Start retries when the server cannot bind them.
 */
#include "wyrlan/testing/server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef WYRLAN_BINARY
#error "WYRLAN_BINARY must name the wyrlan executable (set by the talvorne::wyrlan_testing target)"
#endif

namespace wyrlan {
namespace {

using Clock = std::chrono::steady_clock;

// Puts the port in network byte order; false when the address text is not a dotted IPv4 address.
bool MakeAddress(const std::string& address, uint16_t port, sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return inet_pton(AF_INET, address.c_str(), &out.sin_addr) == 1;
}

// A port that is free on `address` right now: bind to port 0, read it back, close.
uint16_t FreePort(const std::string& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in sa;
    uint16_t port = 0;
    if (MakeAddress(address, 0, sa) && bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
        socklen_t len = sizeof sa;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0) port = ntohs(sa.sin_port);
    }
    close(fd);
    // 0 when socket, address or bind fails, which Start treats as failure.
    return port;
}

// True only when a TCP connect succeeds at this moment; the connection is closed at once.
bool Accepts(const std::string& address, uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in sa;
    bool ok = MakeAddress(address, port, sa) &&
              connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    return ok;
}

}  // namespace

ServerProcess::ServerProcess() = default;

// A live child is stopped before its directory is removed. Removal errors are reported through ec,
// so the destructor does not throw.
ServerProcess::~ServerProcess() {
    if (pid_ > 0) Stop();
    if (!dir_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

bool ServerProcess::Start(const std::string& address, std::vector<std::string> extraArgs) {
    // A second start is refused while a child is live. The directory is made only once, so every
    // start of this object uses the same database.
    if (pid_ > 0) return false;
    address_ = address;
    extraArgs_ = std::move(extraArgs);
    if (!MakeDirectory()) return false;
    // Both fixed ports must be nonzero; if either is 0, free ports are picked.
    if (fixedCallPort_ != 0 && fixedEventsPort_ != 0) {
        callPort_ = fixedCallPort_;
        eventsPort_ = fixedEventsPort_;
        return Restart();
    }
    for (int attempt = 0; attempt < 8; ++attempt) {
        callPort_ = FreePort(address_);
        eventsPort_ = FreePort(address_);
        if (callPort_ == 0 || eventsPort_ == 0) return false;
        // Each probe closes its socket before the next one binds, so both can return the same
        // port; such an attempt is skipped but still counts.
        if (callPort_ == eventsPort_) continue;
        if (!Launch()) return false;
        if (WaitUntilListening()) return true;
        // It died (most likely a port was taken in the meantime) or hung: try other ports.
        if (pid_ > 0) Kill();
    }
    return false;
}

bool ServerProcess::MakeDirectory() {
    if (!dir_.empty()) return true;
    // mkdtemp rewrites the trailing XXXXXX in place, hence the mutable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "wyrlan-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    dir_ = pattern;
    dbPath_ = dir_ + "/wyrlan.db";
    return true;
}

int ServerProcess::RunUntilExit(std::vector<std::string> extraArgs, int waitMs) {
    if (pid_ > 0 || !MakeDirectory()) return -1;
    // Defaults the address when no Start came first; ports chosen earlier are reused.
    if (address_.empty()) address_ = "127.0.0.1";
    if (callPort_ == 0) {
        callPort_ = FreePort(address_);
        eventsPort_ = FreePort(address_);
    }
    extraArgs_ = std::move(extraArgs);
    if (!Launch()) return -1;
    int code = Reap(waitMs);
    // A child still running after waitMs is stopped, so pid_ is not left pointing at a live
    // process.
    if (code == -2) Stop();
    return code;
}

std::string ServerProcess::LogText() const {
    // Empty when the log was never captured or the file cannot be opened.
    std::ifstream in(dir_ + "/wyrlan.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ServerProcess::UseFixedPorts(uint16_t callPort, uint16_t eventsPort) {
    fixedCallPort_ = callPort;
    fixedEventsPort_ = eventsPort;
}

bool ServerProcess::Restart() {
    // Needs ports chosen by an earlier Start or RunUntilExit; the ports, directory and arguments
    // stay the same.
    if (pid_ > 0 || callPort_ == 0) return false;
    // The old ports may linger briefly; a server that cannot bind exits, so try a few times.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!Launch()) return false;
        if (WaitUntilListening()) return true;
        if (pid_ > 0) Kill();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

bool ServerProcess::Launch() {
    // Built before fork, and argv points into args, so args must stay alive until execv.
    std::vector<std::string> args = {WYRLAN_BINARY,
                                     "--db", dbPath_,
                                     "--listen", address_,
                                     "--call-port", std::to_string(callPort_),
                                     "--events-port", std::to_string(eventsPort_)};
    args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = dir_ + "/wyrlan.log";

    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only async-signal-safe calls from here on. Close everything the test holds open
        // (client sockets above all) so the server never keeps a test's connection alive.
        if (captureLog_) {
            int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) dup2(log, 2);
        }
        if (fdSoft_ != 0 && fdHard_ != 0) {
            rlimit limit{fdSoft_, fdHard_};
            setrlimit(RLIMIT_NOFILE, &limit);
        }
        // Closes every descriptor from 3 upward; stdin, stdout and the stderr set above stay open.
        syscall(SYS_close_range, 3u, ~0u, 0u);
        execv(argv[0], argv.data());
        // Reached only when execv fails; the parent then sees exit code 127 through Reap.
        _exit(127);
    }
    pid_ = pid;
    return true;
}

bool ServerProcess::WaitUntilListening() {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        // Reap(0) polls once; any result other than -2 means the child is gone.
        if (Reap(0) != -2) return false;  // it exited
        if (Accepts(address_, callPort_) && Accepts(address_, eventsPort_)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int ServerProcess::Reap(int waitMs) {
    if (pid_ <= 0) return -1;
    const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            pid_ = -1;
            // A child ended by a signal gives -1, the same value as "not running".
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        // EINTR falls through and the wait is retried; any other waitpid error forgets the child.
        if (r < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        // With waitMs 0 this returns -2 after a single poll.
        if (Clock::now() >= deadline) return -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ServerProcess::Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int code = Reap(10000);
    // Still up after 10 s: SIGKILL, and the result is -1 however it then ends.
    if (code == -2) {
        kill(pid_, SIGKILL);
        Reap(10000);
        return -1;
    }
    return code;
}

bool ServerProcess::Kill() {
    if (pid_ <= 0) return false;
    kill(pid_, SIGKILL);
    Reap(10000);
    return true;
}

bool ServerProcess::Running() { return Reap(0) == -2; }

}  // namespace wyrlan
