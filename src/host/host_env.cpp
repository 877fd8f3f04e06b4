#include "host/host_env.h"

#include <SDL3/SDL.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

bool env_set(const char* name) { return std::getenv(name) != nullptr; }

int leading_int(const char* text) {
    return int(std::clamp<long long>(std::strtoll(text, nullptr, 10), INT_MIN, INT_MAX));
}

int env_int(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v ? leading_int(v) : fallback;
}

std::vector<std::string> split_key_list(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at <= text.size()) {
        size_t comma = text.find(',', at);
        if (comma == std::string::npos) comma = text.size();
        if (comma > at) out.push_back(text.substr(at, comma - at));
        at = comma + 1;
    }
    return out;
}

int menu_key_scancode(const std::string& name) {
    static const struct {
        const char* name;
        int scancode;
    } shortcuts[] = {{"esc", SDL_SCANCODE_ESCAPE},  {"up", SDL_SCANCODE_UP},
                     {"down", SDL_SCANCODE_DOWN},   {"left", SDL_SCANCODE_LEFT},
                     {"right", SDL_SCANCODE_RIGHT}, {"enter", SDL_SCANCODE_RETURN}};
    for (const auto& s : shortcuts)
        if (name == s.name) return s.scancode;
    return int(SDL_GetScancodeFromName(name.c_str()));
}

namespace {

// What follows runs in a signal handler: system calls and plain memory work only.

// Kills the processes a /proc "children" file lists (numbers separated by blanks). SIGKILL,
// because SDL starts its dialogs from threads that block the other signals, and a process
// started there keeps them blocked.
void end_listed_processes(int folder, const char* file) {
    const int fd = openat(folder, file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char text[256];
    pid_t pid = 0;
    for (ssize_t n; (n = read(fd, text, sizeof text)) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            if (text[i] >= '0' && text[i] <= '9') {
                pid = pid * 10 + (text[i] - '0');
                continue;
            }
            if (pid > 0) kill(pid, SIGKILL);
            pid = 0;
        }
    if (pid > 0) kill(pid, SIGKILL);
    close(fd);
}

// Ends the program's child processes: each thread lists those it started in
// /proc/self/task/<thread>/children.
void end_child_processes() {
    const int tasks = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0) return;
    alignas(dirent64) char entries[2048];
    for (ssize_t n; (n = getdents64(tasks, entries, sizeof entries)) > 0;)
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(entries + at);
            at += e->d_reclen;
            if (e->d_name[0] == '.') continue;
            const size_t length = std::strlen(e->d_name);
            char file[sizeof e->d_name + sizeof "/children"];
            std::memcpy(file, e->d_name, length);
            std::memcpy(file + length, "/children", sizeof "/children");
            end_listed_processes(tasks, file);
        }
    close(tasks);
}

void end_program(int sig) {
    end_child_processes();
    raise(sig); // SA_RESETHAND has put the default action back: it ends the program
}

} // namespace

signals_end_program::signals_end_program() {
    struct sigaction sa {};
    sa.sa_handler = end_program;
    sigemptyset(&sa.sa_mask);
    for (int sig : ending_signals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = SA_RESETHAND;
    for (size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &sa, &before[i]);
}

signals_end_program::~signals_end_program() {
    for (size_t i = 0; i < std::size(ending_signals); ++i)
        sigaction(ending_signals[i], &before[i], nullptr);
}
