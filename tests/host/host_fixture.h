// Synthetic data folders for the host's tests (region files holding a small V60 program)
// and a runner for the real gralbex executable.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../core/board/board_fixture.h"
#include "host/host_app.h"
#include "host/save_files.h"

namespace host_test {

namespace fs = std::filesystem;
using namespace v60_test;
using board_test::idle_sound_program;
using board_test::program_base;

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

// Makes a folder the working folder, with QZ_HIDDEN set, for as long as it lives (the host
// writes "build/..." into the working folder and finds the menu's assets there).
struct working_in {
    fs::path old_cwd = fs::current_path();
    explicit working_in(const fs::path& folder) {
        fs::current_path(folder);
        setenv("QZ_HIDDEN", "1", 1);
    }
    ~working_in() {
        unsetenv("QZ_HIDDEN");
        fs::current_path(old_cwd);
    }
    working_in(const working_in&) = delete;
    working_in& operator=(const working_in&) = delete;
};

inline void put_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(save_bytes(path.string(), bytes.data(), bytes.size()));
}

// A program image whose reset branch leads to a program that marks the boot as done, then
// counts loop passes into the backup RAM for ever.
inline std::vector<uint8_t> counting_program() {
    std::vector<uint8_t> rom = board_test::program_image();
    assembler p(program_base);
    p.op2(op::MOVW, imm(1, 32), direct(boot_marker_address));
    p.op2(op::MOVW, imm(0, 32), reg(0));
    const int loop = p.bound_label();
    p.op2(op::MOVEAW, disp(0, 1), reg(0)); // R0 += 1
    p.op2(op::MOVW, reg(0), direct(counter_address));
    p.bcc8(cc::R, loop);
    board_test::place(rom, p);
    return rom;
}

// The regions of a synthetic set around the counting program; with an I/O board whose Z80
// idles when io is set.
inline tavrin::regions_t counting_regions(bool io = false) {
    tavrin::regions_t r = board_test::small_regions(counting_program());
    if (io) r.ioboard = {0x18, 0xfe}; // jr $
    return r;
}

// A board around the counting program, with its sound board.
inline std::unique_ptr<tavrin> counting_board(bool io = false) {
    auto board = std::make_unique<tavrin>(counting_regions(io));
    board->create_sound_board();
    return board;
}

// The host in process over a board in a temporary folder.
class host_board_test : public testing::Test {
protected:
    explicit host_board_test(const std::string& tag) : dir(tag) {}

    // Arcade play style: the start-up runs no boot frames.
    void play_arcade_style() { settings.arcade_mode = true; }

    temp_folder dir;
    std::unique_ptr<tavrin> board;
    host_settings settings;
};

// The six required region files of the synthetic set in folder.
inline void write_region_files(const fs::path& folder) {
    const tavrin::regions_t r = counting_regions();
    const std::pair<const char*, const std::vector<uint8_t>*> files[] = {
        {"maincpu.bin", &r.maincpu},   {"copro_tables.bin", &r.copro_tables},
        {"polygons.bin", &r.polygons}, {"sndcpu.bin", &r.sndcpu},
        {"pcm1.bin", &r.pcm1},         {"pcm2.bin", &r.pcm2}};
    for (const auto& [name, bytes] : files) put_file(folder / name, *bytes);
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

// The program placed in folder (a hard link, or a copy across file systems), so that its
// assets search starts from there; returns its path.
inline fs::path place_executable(const fs::path& folder) {
    const fs::path to = folder / "gralbex";
    fs::create_directories(folder);
    std::error_code ec;
    fs::create_hard_link(GRALBEX_EXE, to, ec);
    if (ec) fs::copy_file(GRALBEX_EXE, to, fs::copy_options::overwrite_existing);
    return to;
}

struct run_result {
    int exit_code = -1; // -1: did not end by itself (killed at the time limit)
    std::string errors; // standard error
    std::string output; // standard output
    double seconds = 0;
};

// Deadlines are guards against a hang, sized for the usual builds; a thread-sanitizer build
// runs the program about ten times slower, and a loaded machine slower still.
#if defined(__SANITIZE_THREAD__)
constexpr double deadline_factor = 5;
#else
constexpr double deadline_factor = 1;
#endif

// Waits until the condition holds, at most the given time (times deadline_factor); whether it
// came to hold.
inline bool wait_for(const std::function<bool()>& condition, double seconds) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds * deadline_factor);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// In a child between fork and exec: it gets SIGTERM when the test process ends (a test
// killed at its time limit leaves no program or server behind), and ends at once when that
// has happened already.
inline void end_with_parent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(126);
}

// The child's environment as "name=value" texts: this process's, with headless SDL drivers
// (unless set), a private HOME in cwd, and then env on top.
inline std::vector<std::string> child_environment(const fs::path& cwd,
                                                  const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    const std::map<std::string, std::string> defaults = {
        {"SDL_VIDEO_DRIVER", "offscreen"},
        {"SDL_AUDIO_DRIVER", "dummy"},
        {"SDL_RENDER_DRIVER", "software"},
        {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
    };
    for (const auto& [k, v] : defaults) vars.emplace(k, v);
    vars["HOME"] = cwd.string();
    vars["XDG_DATA_HOME"] = (cwd / "xdg").string();
    for (const auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> text;
    for (const auto& [k, v] : vars) text.push_back(k + "=" + v);
    return text;
}

// Pointers to the texts for exec, ending in a null pointer.
inline std::vector<char*> exec_list(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

// Waits for the child to end and gives its exit code (128 + the signal that ended it); sends
// it SIGTERM at signal_at when given, and kills it at kill_at (-1).
inline int wait_child(pid_t pid, std::optional<std::chrono::steady_clock::time_point> signal_at,
                      std::chrono::steady_clock::time_point kill_at) {
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        const auto now = std::chrono::steady_clock::now();
        if (signal_at && now >= *signal_at) {
            kill(pid, SIGTERM);
            signal_at.reset();
        }
        if (now > kill_at) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs gralbex in cwd with the arguments and environment additions (headless SDL drivers
// and a private HOME are always set). When signal_after_s > 0, SIGTERM is sent after that
// many seconds (SDL turns it into a quit event). while_running, when given, is called once
// the program has started, and waits for what the test waits for, each wait with its own
// deadline; the program is killed when it has not ended timeout_s (times deadline_factor)
// after that (after the start when there is none), a guard against a hang and no measure of
// speed.
// exe is the program to run (a copy placed elsewhere by place_executable).
inline run_result run_gralbex(const fs::path& cwd, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env,
                              double signal_after_s = 0, double timeout_s = 120,
                              const std::function<void(pid_t)>& while_running = {},
                              const std::string& exe = GRALBEX_EXE) {
    const fs::path err_path = cwd / "stderr.txt", out_path = cwd / "stdout.txt";
    // Everything the child needs is prepared here: between fork and exec a child of this
    // multi-threaded process may only make plain system calls.
    std::vector<std::string> env_text = child_environment(cwd, env);
    const std::vector<char*> envp = exec_list(env_text);
    std::vector<std::string> all = {exe};
    all.insert(all.end(), args.begin(), args.end());
    const std::vector<char*> argv = exec_list(all);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        end_with_parent(parent);
        if (chdir(cwd.c_str()) != 0) _exit(126);
        for (const auto& [path, to] : {std::pair{err_path.c_str(), 2}, {out_path.c_str(), 1}}) {
            const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, to);
                close(fd);
            }
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (while_running) while_running(pid);
    const auto after = [](clock::time_point from, double s) {
        return from + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(s));
    };
    run_result r;
    r.exit_code = wait_child(
        pid, signal_after_s > 0 ? std::optional(after(start, signal_after_s)) : std::nullopt,
        after(clock::now(), timeout_s * deadline_factor));
    r.seconds = std::chrono::duration<double>(clock::now() - start).count();
    r.errors = read_text(err_path);
    r.output = read_text(out_path);
    return r;
}

} // namespace host_test
