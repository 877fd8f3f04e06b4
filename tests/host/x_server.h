// A private X server (Xvfb) for tests that need a real X11 display, and the shell commands
// that drive it (xdotool).
#pragma once

#include <poll.h>

#include <cstdio>
#include <optional>

#include "host_fixture.h"

namespace host_test {

inline bool have_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command, trimmed of its last newline.
inline std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The first line written to fd, read until the writer closes it or the deadline passes.
inline std::string read_line(int fd, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string line;
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd p = {fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) break;
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        line.append(buf, size_t(n));
    }
    return line.substr(0, line.find('\n'));
}

// An Xvfb server for the test's lifetime. The server picks a free display itself and writes
// its number once it accepts clients (-displayfd), so servers that start at the same moment,
// the tests' own or any other, never take the same display, and no guess at readiness is
// needed. It never resets (-noreset): by default it resets whenever its last client leaves,
// as each xdotool query does, and drops a client that connects during the reset, which on a
// loaded machine the program did now and then as it started.
struct xvfb {
    pid_t pid = -1;
    std::string display; // ":N", or "" when no server came up

    xvfb() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const std::string fd = std::to_string(fds[1]);
        const pid_t parent = getpid();
        pid = fork();
        if (pid == 0) {
            end_with_parent(parent);
            fcntl(fds[1], F_SETFD, 0); // the server's end stays open across exec
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // A generous deadline: a loaded machine may take long, and a server that fails
        // closes its end at once.
        const std::string number = pid > 0 ? read_line(fds[0], 120) : "";
        close(fds[0]);
        if (!number.empty() && number.find_first_not_of("0123456789") == std::string::npos)
            display = ':' + number;
        else
            stop();
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~xvfb() { stop(); }
    xvfb(const xvfb&) = delete;
    xvfb& operator=(const xvfb&) = delete;
};

// The xdotool command on the display, ready for its arguments.
inline std::string xdotool(const std::string& display) {
    return "DISPLAY=" + display + " xdotool ";
}

// A test on its own X server; skipped when Xvfb or xdotool is missing.
class x_server_test : public testing::Test {
protected:
    void SetUp() override {
        if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
        server.emplace();
        ASSERT_FALSE(server->display.empty()) << "Xvfb did not start";
    }
    std::optional<xvfb> server;
};

} // namespace host_test
