// Synthetic data folders for the host's tests (region files holding a small V60 program)
// and a runner for the real gralbex executable.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/v60/v60_fixture.h"
#include "save_files.h"

namespace host_test {

namespace fs = std::filesystem;
using namespace v60_test;

constexpr uint32_t program_base = 0xff8000;
// The program counts its loop passes into the first long of the backup RAM.
constexpr uint32_t counter_address = 0x400000;
constexpr uint32_t boot_marker_address = 0x5017f0;
// V60 cycles of one pass of the counting loop (three instructions of 8 cycles).
constexpr int loop_cycles = 24;
constexpr int frame_cycles = 424 * 656;

// A folder under the temporary folder, emptied first and removed at the end.
struct temp_folder {
    fs::path path;
    explicit temp_folder(const std::string& tag) {
        path = fs::temp_directory_path() / ("gralbex-host-" + tag + "-" + std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~temp_folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

inline void put_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(save_bytes(path.string(), bytes.data(), bytes.size()));
}

// A program image whose reset branch leads to a program that marks the boot as done, then
// counts loop passes into the backup RAM for ever.
inline std::vector<uint8_t> counting_program() {
    std::vector<uint8_t> rom(0x1000000, 0xff);
    assembler reset(0xfffff0);
    reset.db(0x7a).dh(uint16_t(program_base - 0xfffff0));  // br program_base
    assembler p(program_base);
    p.op2(op::MOVW, imm(1, 32), direct(boot_marker_address));
    p.op2(op::MOVW, imm(0, 32), reg(0));
    const int loop = p.bound_label();
    p.op2(op::MOVEAW, disp(0, 1), reg(0));  // R0 += 1
    p.op2(op::MOVW, reg(0), direct(counter_address));
    p.bcc8(cc::R, loop);
    for (assembler* a : {&reset, &p}) {
        const std::vector<uint8_t> b = a->finish();
        std::copy(b.begin(), b.end(), rom.begin() + a->org);
    }
    return rom;
}

// Sound program: stack at 0x100000, start at 0x400, a branch to itself.
inline std::vector<uint8_t> idle_sound_program() {
    std::vector<uint8_t> snd(0x1000, 0);
    const uint8_t head[] = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
    std::copy(std::begin(head), std::end(head), snd.begin());
    snd[0x400] = 0x60;
    snd[0x401] = 0xfe;
    return snd;
}

// The six required region files of a synthetic set in folder.
inline void write_region_files(const fs::path& folder) {
    put_file(folder / "maincpu.bin", counting_program());
    put_file(folder / "copro_tables.bin", std::vector<uint8_t>(0x100, 0));
    put_file(folder / "polygons.bin", std::vector<uint8_t>(0x100, 0));
    put_file(folder / "sndcpu.bin", idle_sound_program());
    put_file(folder / "pcm1.bin", std::vector<uint8_t>(0x100, 0));
    put_file(folder / "pcm2.bin", std::vector<uint8_t>(0x100, 0));
}

inline uint32_t le32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
           uint32_t(d[at + 3]) << 24;
}

inline std::string read_text(const fs::path& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct run_result {
    int exit_code = -1;    // -1: did not end by itself (killed at the time limit)
    std::string errors;    // standard error
    double seconds = 0;
};

// Runs gralbex in cwd with the arguments and environment additions (headless SDL drivers
// and a private HOME are always set). When signal_after_s > 0, SIGTERM is sent after that
// many seconds (SDL turns it into a quit event). Killed after timeout_s.
// while_running, when given, is called once the program has started (and may take time).
inline run_result run_gralbex(const fs::path& cwd, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              double signal_after_s = 0, double timeout_s = 60,
                              const std::function<void(pid_t)>& while_running = {}) {
    const fs::path err_path = cwd / "stderr.txt";
    // Leaks inside system libraries (D-Bus under X11) are not the program's.
    const fs::path suppressions = cwd / "lsan.supp";
    if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
        std::fputs("leak:libdbus-1.so\n", f);
        std::fclose(f);
    }
    // Everything the child needs is prepared here: between fork and exec a child of this
    // multi-threaded process may only make plain system calls.
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos)
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    const std::map<std::string, std::string> defaults = {
        {"SDL_VIDEO_DRIVER", "offscreen"},   {"SDL_AUDIO_DRIVER", "dummy"},
        {"SDL_RENDER_DRIVER", "software"},   {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
        {"LSAN_OPTIONS", "suppressions=" + suppressions.string()},
    };
    for (const auto& [k, v] : defaults)
        vars.emplace(k, v);
    vars["HOME"] = cwd.string();
    vars["XDG_DATA_HOME"] = (cwd / "xdg").string();
    for (const auto& [k, v] : env)
        vars[k] = v;
    std::vector<std::string> env_text;
    for (const auto& [k, v] : vars)
        env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& kv : env_text)
        envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::vector<std::string> all = {GRALBEX_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 2);
            close(fd);
        }
        execve(GRALBEX_EXE, argv.data(), envp.data());
        _exit(127);
    }
    if (while_running)
        while_running(pid);
    run_result r;
    bool signalled = false;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!signalled && signal_after_s > 0 && t >= signal_after_s) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        if (t > timeout_s) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.exit_code = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.errors = read_text(err_path);
    return r;
}

}  // namespace host_test
