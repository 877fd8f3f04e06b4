// Standard error written while a function runs, for tests of log lines. It
// sends standard error to a temporary file for good, so it is meant for child
// processes (death-test style) that end after the check.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <unistd.h>

inline std::string stderr_of(const std::function<void()>& fn) {
    std::fflush(stderr);
    char path[] = "/tmp/board_log_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || !std::freopen(path, "w", stderr)) std::_Exit(3);
    close(fd);
    fn();
    std::fflush(stderr);
    std::string text;
    if (FILE* f = std::fopen(path, "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    std::remove(path);
    return text;
}
