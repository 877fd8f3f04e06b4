// The window on a real X server (Xvfb): it opens, and hot keys typed with xdotool reach the
// host. Skipped when Xvfb or xdotool is missing.
#include "host_fixture.h"

#include <cstdio>

#include "host/assets.h"

using namespace host_test;

namespace {

bool have_tool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a shell command, trimmed of its last newline.
std::string shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// An Xvfb server on a free display for the test's lifetime.
struct xvfb {
    pid_t pid = -1;
    std::string display;
    xvfb() {
        for (int n = 90 + getpid() % 50; n < 200 && display.empty(); ++n) {
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (fs::exists(lock)) continue;
            pid = fork();
            if (pid == 0) {
                int devnull = open("/dev/null", O_WRONLY);
                dup2(devnull, 1);
                dup2(devnull, 2);
                const std::string d = ':' + std::to_string(n);
                execlp("Xvfb", "Xvfb", d.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            // Ready when the server answers a client, not merely when its socket exists (a
            // busy machine may take seconds); a server that exits (display taken) is passed.
            const std::string d = ':' + std::to_string(n);
            for (int i = 0; i < 200 && display.empty() && running(); ++i) {
                if (!shell("DISPLAY=" + d + " xdotool getdisplaygeometry 2>/dev/null").empty())
                    display = d;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (display.empty()) stop();
        }
    }
    bool running() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) != 0) pid = -1; // exited, reaped
        return pid > 0;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~xvfb() { stop(); }
};

} // namespace

TEST(HostX11, WindowOpensAndHotKeysReachTheHost) {
    if (!have_tool("Xvfb") || !have_tool("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    xvfb server;
    if (server.display.empty()) GTEST_SKIP() << "no free X display";
    temp_folder dir("x11");
    write_region_files(dir.path / "build/qz");

    const std::string x = "DISPLAY=" + server.display + " xdotool ";
    std::string window;
    run_result r = run_gralbex(
        dir.path, {"--interp"}, {{"SDL_VIDEO_DRIVER", "x11"}, {"DISPLAY", server.display}}, 0, 60,
        [&](pid_t pid) {
            for (int i = 0; i < 500 && window.empty(); ++i) {
                window = shell(x + "search --name '^Gralbex' 2>/dev/null | head -n 1");
                if (window.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (window.empty()) {
                kill(pid, SIGTERM);
                return;
            }
            shell(x + "windowfocus --sync " + window + " 2>&1");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (const char* key : {"F5", "F6", "F9", "F12"}) {
                shell(x + "key " + key);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            kill(pid, SIGTERM);
        });
    ASSERT_FALSE(window.empty()) << "no window titled Gralbex\n" << r.errors;
    ASSERT_EQ(r.exit_code, 0) << r.errors;

    // F12: a screenshot at output size in "build".
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(decode_picture((dir.path / "build/shot000.png").string(), pixels, w, h))
        << r.errors;
    EXPECT_EQ(w, 5 * 496); // scale 5, 4:3
    EXPECT_EQ(h, 5 * 384);
    // F5 (scale 4 to 5), F6 (auto to 4:3) and F9 (frame timings on) changed the settings,
    // which the quit event's shutdown wrote.
    const std::string ini = read_text(dir.path / "build/qz/settings.ini");
    EXPECT_NE(ini.find("scale = 5\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("picture_shape = 1\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("frame_timings = 1\n"), std::string::npos) << ini;
    EXPECT_TRUE(fs::exists(dir.path / "build/qz/nvram.sav"));
}
