// On a real X server (Xvfb): the window opens and hot keys typed with xdotool reach the host;
// a first start without a ROM set shows its message box and file chooser, which Ctrl+C and
// SIGTERM end. Skipped when Xvfb or xdotool is missing.
#include "x_server.h"

#include "host/assets.h"
#include "zip_builder.h"

using namespace host_test;

namespace {

// The generous deadline of every wait for the program or the server: a loaded machine may
// take long, and a wait that ends early on its condition costs nothing when things are quick.
constexpr double patience_s = 120;

// Whether the program's standard error (in its working folder) holds the text.
bool said(const fs::path& cwd, const std::string& text) {
    return read_text(cwd / "stderr.txt").find(text) != std::string::npos;
}

using HostX11 = x_server_test;

} // namespace

TEST_F(HostX11, WindowOpensAndHotKeysReachTheHost) {
    temp_folder dir("x11");
    write_region_files(dir.path / "build/qz");

    const std::string x = xdotool(server->display);
    std::string window;
    bool applied = false, shot = false;
    run_result r = run_gralbex(
        dir.path, {"--interp"}, {{"SDL_VIDEO_DRIVER", "x11"}, {"DISPLAY", server->display}}, 0,
        patience_s, [&](pid_t pid) {
            wait_for(
                [&] {
                    window = shell(x + "search --onlyvisible --name '^Gralbex' 2>/dev/null | "
                                       "head -n 1");
                    return !window.empty();
                },
                patience_s);
            if (!window.empty()) {
                shell(x + "windowfocus --sync " + window + " 2>&1");
                // F9's frame timings name the scale: once they say 5x, F5 and F6 were handled
                // and frames drawn after them, one of which F12 then takes.
                shell(x + "key F5 F6 F9");
                applied = wait_for([&] { return said(dir.path, "Gralbex  5x  "); }, patience_s);
                if (applied) {
                    shell(x + "key F12");
                    shot = wait_for([&] { return said(dir.path, "screenshot: build/shot000.png"); },
                                    patience_s);
                }
            }
            kill(pid, SIGTERM);
        });
    ASSERT_FALSE(window.empty()) << "no window titled Gralbex\n" << r.errors;
    EXPECT_TRUE(applied) << "no frame timings at scale 5\n" << r.errors;
    EXPECT_TRUE(shot) << "no screenshot\n" << r.errors;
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

namespace {

// Whether the process has ended: gone, or a zombie that nobody reaps.
bool ended(pid_t pid) {
    const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    const size_t name_end = stat.rfind(')');
    return name_end == std::string::npos || stat.size() < name_end + 3 ||
           stat[name_end + 2] == 'Z' || stat[name_end + 2] == 'X';
}

// The synthetic set as a zip that the game runs from: the counting program in the member
// that holds the top of the program (with the reset entry), and the idle sound program
// (which the set stores with the bytes of each word swapped).
std::vector<uint8_t> runnable_set() {
    const tavrin::regions_t r = counting_regions();
    std::vector<uint8_t> sound = r.sndcpu;
    for (size_t j = 0; j + 1 < sound.size(); j += 2) std::swap(sound[j], sound[j + 1]);
    const uint32_t top = 0xfe0000;
    return ziptest::complete_set(
        false, {{0, top, std::vector<uint8_t>(r.maincpu.begin() + top, r.maincpu.end())},
                {4, 0, sound}});
}

// A first start without a ROM set on the X server: the message box (a window named
// "Gralbex"), then SDL's file chooser, which is zenity. Here zenity is a stand-in first in
// PATH: it answers SDL's question for its version, and as the chooser writes its process
// number to "zenity.pid" and then runs the given shell text.
class first_start {
public:
    first_start(const std::string& tag, const std::string& display, const std::string& chooser)
        : dir(tag), x(xdotool(display)), display(display) {
        const fs::path zenity = dir.path / "bin/zenity";
        fs::create_directories(zenity.parent_path());
        std::ofstream(zenity) << "#!/bin/sh\n"
                                 "[ \"$1\" = --version ] && { echo 3.44.0; exit 0; }\n"
                              << "echo $$ > " << (dir.path / "zenity.pid") << "\n"
                              << chooser << "\n";
        fs::permissions(zenity, fs::perms::owner_all);
    }
    ~first_start() {
        if (chooser_pid > 0 && !ended(chooser_pid)) kill(chooser_pid, SIGKILL);
    }

    // Runs the program; once the game runs, its frame timings come on standard error.
    run_result run(const std::function<void(pid_t)>& while_running) {
        const std::string path = (dir.path / "bin").string() + ":" + std::getenv("PATH");
        return run_gralbex(dir.path, {"--arcade", "--interp", "--scale", "1"},
                           {{"SDL_VIDEO_DRIVER", "x11"},
                            {"DISPLAY", display},
                            {"PATH", path},
                            {"SDL_FILE_DIALOG_DRIVER", "zenity"},
                            {"QZ_DATA", "data"},
                            {"QZ_HIDDEN", "1"},
                            {"QZ_PERF", "1"}},
                           0, patience_s, while_running);
    }
    // The message box's window, once it is on the screen ("" when it does not come).
    std::string box() const {
        std::string window;
        wait_for([&] { return !(window = shown_box()).empty(); }, patience_s);
        return window;
    }
    void press_ok(const std::string& window) const {
        shell(x + "windowfocus --sync " + window + " 2>&1");
        shell(x + "key Return");
    }
    bool box_gone() const {
        return wait_for([&] { return shown_box().empty(); }, patience_s);
    }
    // The chooser's process, once it runs (0 when it does not come).
    pid_t chooser() {
        const fs::path file = dir.path / "zenity.pid";
        wait_for([&] { return std::atoi(read_text(file).c_str()) > 0; }, patience_s);
        chooser_pid = std::atoi(read_text(file).c_str());
        return chooser_pid;
    }

    temp_folder dir;

private:
    // A window named "Gralbex" on the screen, or "". (Its name is a UTF-8 property, which
    // xdotool's name search does not read; its name query does.)
    std::string shown_box() const {
        return shell("for w in $(" + x +
                     "search --maxdepth 1 --onlyvisible --classname '.*' 2>/dev/null); do "
                     "[ \"$(" + x + "getwindowname $w 2>/dev/null)\" = Gralbex ] && echo $w; "
                     "done | head -n 1");
    }

    std::string x; // the xdotool command on the server
    std::string display;
    pid_t chooser_pid = 0;
};

using HostX11Import = x_server_test;

} // namespace

// Ctrl+C (SIGINT) and SIGTERM end the program at once while the message box or the chooser
// waits for the user, as they end any program, and the box or the chooser goes with it.
TEST_F(HostX11Import, InterruptAndTerminateEndTheBoxAndTheChooser) {
    for (int sig : {SIGINT, SIGTERM}) {
        for (bool at_chooser : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (at_chooser ? " at the chooser" : " at the box"));
            first_start start("import-signal", server->display, "exec sleep 600");
            std::string box;
            pid_t chooser = 0;
            run_result r = start.run([&](pid_t pid) {
                box = start.box();
                if (box.empty()) return;
                if (at_chooser) {
                    start.press_ok(box);
                    if ((chooser = start.chooser()) == 0) return;
                }
                kill(pid, sig);
            });
            ASSERT_FALSE(box.empty()) << "no message box\n" << r.errors;
            EXPECT_EQ(r.exit_code, 128 + sig) << r.errors;
            if (at_chooser) {
                ASSERT_NE(chooser, 0) << "no chooser\n" << r.errors;
                EXPECT_TRUE(wait_for([&] { return ended(chooser); }, patience_s));
            } else {
                EXPECT_TRUE(start.box_gone());
            }
        }
    }
}

// Cancel in the chooser (zenity prints nothing and exits with 1) ends the program with exit
// code 0. A chosen set is copied into the roms folder and the game starts, and then SIGTERM
// ends it as always: the save files are written and the exit code is 0.
TEST_F(HostX11Import, CancelEndsTheProgramAndAChosenSetStartsTheGame) {
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "choose");
        // The chooser runs in the program's working folder, the test's folder.
        first_start start("import-answer", server->display,
                          cancel ? "exit 1" : "echo \"$PWD/picked/game.zip\"");
        put_file(start.dir.path / "picked/game.zip", runnable_set());
        std::string box;
        bool game_ran = false;
        run_result r = start.run([&](pid_t pid) {
            if ((box = start.box()).empty()) return;
            start.press_ok(box);
            if (cancel) return;
            game_ran = wait_for([&] { return said(start.dir.path, "pictures/s"); }, patience_s);
            kill(pid, SIGTERM);
        });
        ASSERT_FALSE(box.empty()) << "no message box\n" << r.errors;
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors.find("This isn't a complete"), std::string::npos) << r.errors;
        EXPECT_EQ(fs::exists(start.dir.path / "data/roms/qz.zip"), !cancel);
        EXPECT_EQ(game_ran, !cancel) << r.errors;
        EXPECT_EQ(fs::exists(start.dir.path / "data/nvram.sav"), !cancel);
    }
}
