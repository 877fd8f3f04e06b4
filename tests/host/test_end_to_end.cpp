// The real executable, headless: start-up from region files, the frame loop's pacing, the
// pictures written with QZ_QUIT_AFTER, and the save files written when a quit event ends it.
#include "host_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "host/assets.h"
#include "host/png_writer.h"
#include "zip_builder.h"

using namespace host_test;

namespace {

// A working folder with a synthetic data folder "build/qz" (the default data folder).
struct e2e_folder : temp_folder {
    explicit e2e_folder(const std::string& tag) : temp_folder(tag) { write_region_files(data()); }
    fs::path data() const { return path / "build" / "qz"; }
};

struct picture_size {
    int width = 0, height = 0;
};
picture_size png_size(const fs::path& path) {
    std::vector<uint32_t> pixels;
    picture_size s;
    EXPECT_TRUE(decode_picture(path.string(), pixels, s.width, s.height)) << path;
    return s;
}

// Frames the program ran, from the loop counter it keeps in the saved backup RAM.
double frames_from_nvram(const fs::path& nvram) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(read_whole_file(nvram.string(), bytes));
    EXPECT_EQ(bytes.size(), 65536u);
    if (bytes.size() < 4) return 0;
    return double(le32(bytes, 0)) * loop_cycles / frame_cycles;
}

// Waits until the frame loop runs (its first frame-timing line on standard error), however
// long a loaded machine takes to get there.
void wait_for_the_loop(const fs::path& cwd) {
    EXPECT_TRUE(wait_for(
        [&] { return read_text(cwd / "stderr.txt").find("pictures/s") != std::string::npos; },
        120));
}

} // namespace

TEST(HostEndToEnd, QuitAfterWritesBothPicturesAndSavesNothing) {
    e2e_folder dir("quit-after");
    // Menu keys are fed from pass 30 on, every 6 passes, empty items skipped: F12 twice
    // (passes 30 and 36) takes two screenshots; the third key would come after the end.
    run_result r = run_gralbex(
        dir.path, {},
        {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "40"}, {"QZ_MENU_KEYS", ",F12,F12,F12"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    // The board's picture at the default scale 4 in the window's shape (1366 x 768 fits
    // 83 native columns on each side).
    picture_size last = png_size(dir.path / "build/host_last.png");
    EXPECT_EQ(last.width, 4 * (496 + 2 * 83));
    EXPECT_EQ(last.height, 4 * 384);
    picture_size window = png_size(dir.path / "build/host_window.png");
    EXPECT_EQ(window.width, 1366);
    EXPECT_EQ(window.height, 768);
    EXPECT_FALSE(fs::exists(dir.data() / "nvram.sav"));
    EXPECT_FALSE(fs::exists(dir.data() / "eeprom.sav"));
    EXPECT_FALSE(fs::exists(dir.data() / "settings.ini"));
    EXPECT_TRUE(fs::exists(dir.path / "build/shot000.png"));
    EXPECT_TRUE(fs::exists(dir.path / "build/shot001.png"));
    EXPECT_FALSE(fs::exists(dir.path / "build/shot002.png"));
    // Hidden passes are paced to at most 120 per second.
    EXPECT_GT(r.seconds, 40 / 120.0);
}

TEST(HostEndToEnd, QuitAfterZeroWritesTheLastPictureBeforeAnyPass) {
    e2e_folder dir("quit-zero");
    run_result r =
        run_gralbex(dir.path, {"--scale", "2"}, {{"QZ_HIDDEN", ""}, {"QZ_QUIT_AFTER", "0"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(fs::exists(dir.path / "build/host_last.png"));
    EXPECT_FALSE(fs::exists(dir.path / "build/host_window.png"));
}

// A run ended by a quit event saves the backup RAM and the EEPROM; the game ran at the
// board's rate, paced by the (dummy) audio device or, without audio, by the clock.
TEST(HostEndToEnd, QuitEventSavesFilesAndFramesRunAtTheBoardRate) {
    struct pacing_case {
        const char* name;
        const char* audio_driver;
        bool expect_no_audio;
    };
    const pacing_case cases[] = {{"audio", "dummy", false}, {"clock", "disk", true}};
    for (const pacing_case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e_folder dir(std::string("quit-event-") + c.name);
        // The quit event is sent once the loop has run (its first frame-timing line after
        // 120 passes), so a slow start-up cannot meet the signal before SDL handles it.
        run_result r = run_gralbex(
            dir.path, {"--interp"},
            {{"QZ_HIDDEN", "1"},
             {"QZ_PERF", "1"},
             {"SDL_AUDIO_DRIVER", c.audio_driver},
             // the disk driver cannot open this file: no audio stream
             {"SDL_AUDIO_DISK_OUTPUT_FILE", "/nonexistent/gralbex/sound.raw"}},
            0, 120, [&](pid_t pid) {
                wait_for_the_loop(dir.path);
                std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // a while of play
                kill(pid, SIGTERM);
            });
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors.find("no audio") != std::string::npos, c.expect_no_audio) << r.errors;
        const double frames = frames_from_nvram(dir.data() / "nvram.sav");
        std::vector<uint8_t> eeprom;
        ASSERT_TRUE(read_whole_file((dir.data() / "eeprom.sav").string(), eeprom));
        EXPECT_EQ(eeprom.size(), 128u);
        EXPECT_FALSE(fs::exists(dir.data() / "settings.ini")); // nothing changed
        // Paced to 57.52 frames per second: never more over the run (how many fewer depends
        // on the start-up and the machine's speed, which the benchmarks measure).
        EXPECT_LT(frames, 57.52 * r.seconds * 1.05 + 2);
        EXPECT_GE(frames, 1.0);
        RecordProperty(std::string("frames_") + c.name, int(frames));
    }
}

TEST(HostEndToEnd, MissingRegionFileEndsWithItsMessage) {
    e2e_folder dir("missing");
    fs::remove(dir.data() / "pcm2.bin");
    run_result r = run_gralbex(dir.path, {}, {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "1"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.errors.find("missing build/qz/pcm2.bin (give every region file, or remove them and "
                            "put your qz.zip in "
                            "the \"roms\" folder instead)"),
              std::string::npos)
        << r.errors;
}

// Without region files the ROM set is imported from QZ_DATA's "roms" folder (trailing
// slashes dropped) and the game loop starts; no region files are written. (The synthetic
// set holds no runnable program: arcade play style and no pass keep the V60 from running.)
TEST(HostEndToEnd, ImportedRomSetStartsTheGameLoop) {
    temp_folder dir("import");
    put_file(dir.path / "data/roms/qz.zip", ziptest::complete_set(false));
    run_result r =
        run_gralbex(dir.path, {"--arcade", "no-such-folder"},
                    {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "0"}, {"QZ_DATA", "data///"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(fs::exists(dir.path / "build/host_last.png"));
    EXPECT_FALSE(fs::exists(dir.path / "data/maincpu.bin"));
    EXPECT_FALSE(fs::exists(dir.path / "xdg")); // the preference folder is not made
}

// A folder named on the command line that holds no region files is used for nothing, and a
// line says so: where the ROM set is looked for instead, and how to have the zip in that
// folder's "roms" used. Following it (QZ_DATA naming the folder too) starts the game from
// there without the line.
TEST(HostEndToEnd, NamedFolderWithoutRegionFilesSaysWhereTheSetIsLookedFor) {
    temp_folder dir("named-unused");
    put_file(dir.path / "games/gralbex/roms/qz.zip", ziptest::complete_set(false));
    const std::string pref = (dir.path / "xdg/Gralbex Zideva").string();
    const std::string line =
        "gralbex: games/gralbex/ holds no region files (\"maincpu.bin\"); the ROM set is looked "
        "for in " +
        pref +
        "/roms instead (to have it looked for in games/gralbex/roms, set "
        "QZ_DATA=games/gralbex)\n";
    run_result unused = run_gralbex(dir.path, {"--arcade", "games/gralbex/"},
                                    {{"QZ_HIDDEN", "1"}, {"SDL_VIDEO_DRIVER", "dummy"}});
    EXPECT_EQ(unused.exit_code, 1) << unused.errors; // nothing in the preference folder
    EXPECT_EQ(unused.errors.find(line), 0u) << unused.errors;
    EXPECT_TRUE(fs::is_directory(pref + "/roms"));

    run_result used =
        run_gralbex(dir.path, {"--arcade", "games/gralbex/"},
                    {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "0"}, {"QZ_DATA", "games/gralbex"}});
    ASSERT_EQ(used.exit_code, 0) << used.errors;
    EXPECT_EQ(used.errors.find("holds no region files"), std::string::npos) << used.errors;
    EXPECT_TRUE(fs::exists(dir.path / "build/host_last.png"));
}

// No ROM set and no way to ask for one: the program says what it needs and ends with 1. The
// "roms" folder that it names is made, ready for the zip.
TEST(HostEndToEnd, MissingRomSetWithoutDisplayExplainsAndFails) {
    temp_folder dir("no-set");
    run_result r = run_gralbex(
        dir.path, {}, {{"QZ_HIDDEN", "1"}, {"QZ_DATA", "data"}, {"SDL_VIDEO_DRIVER", "dummy"}});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.errors.find("QZ_DATA"), std::string::npos) << r.errors;
    EXPECT_NE(r.errors.find("data/roms"), std::string::npos) << r.errors;
    EXPECT_TRUE(fs::is_directory(dir.path / "data/roms"));
}

// "--help" and "--version" print on standard output and end at once, whatever else is
// given, after the lines about arguments of no use: no ROM set is looked for (here there is
// none, and no display to ask for one).
TEST(HostEndToEnd, HelpAndVersionEndAtOnce) {
    temp_folder dir("help");
    const std::map<std::string, std::string> env = {
        {"QZ_HIDDEN", "1"}, {"QZ_DATA", "data"}, {"SDL_VIDEO_DRIVER", "dummy"}};
    run_result help = run_gralbex(dir.path, {"--scale", "2", "--help", "--foo"}, env);
    EXPECT_EQ(help.exit_code, 0) << help.errors;
    EXPECT_EQ(help.output.find("Usage: gralbex [options] [data-folder]\n"), 0u) << help.output;
    for (const char* option : {"--scale N", "--interp", "--arcade", "--aspect SHAPE",
                               "--fullscreen", "--window", "--help", "--version", "data-folder"})
        EXPECT_NE(help.output.find("\n  " + std::string(option) + " "), std::string::npos)
            << option;
    // The arguments of no use are still named.
    EXPECT_EQ(help.errors, "gralbex: unknown option --foo ignored (--help lists the options)\n");

    run_result version = run_gralbex(dir.path, {"--bogus", "--version", "x"}, env);
    EXPECT_EQ(version.exit_code, 0) << version.errors;
    const std::string number = version.output.substr(0, version.output.size() - 1).substr(8);
    EXPECT_EQ(version.output, "gralbex " + number + "\n");
    EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << number; // major.minor.patch
    EXPECT_EQ(number.find_first_not_of("0123456789."), std::string::npos) << number;
    EXPECT_EQ(version.errors, "gralbex: unknown option --bogus ignored (--help lists the options)\n"
                              "gralbex: x is not a folder; ignored as the data folder\n");
    EXPECT_FALSE(fs::exists(dir.path / "data")); // the import never began
}

// Arguments of no use as given are named on standard error, one line each, and the program
// goes on as without them: the data folder named before them is still the one used.
TEST(HostEndToEnd, UnknownOptionsAndNoFolderAreNamed) {
    temp_folder dir("warnings");
    write_region_files(dir.path / "qz");
    run_result r = run_gralbex(
        dir.path, {"qz", "-x", "--arcade", "--foo", "no-such-folder", "--aspect", "5:4", "--scale"},
        {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "0"}, {"SDL_VIDEO_DRIVER", "dummy"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_TRUE(fs::exists(dir.path / "build/host_last.png"));
    EXPECT_EQ(r.errors.find("gralbex: unknown option -x ignored (--help lists the options)\n"
                            "gralbex: unknown option --foo ignored (--help lists the options)\n"
                            "gralbex: no-such-folder is not a folder; ignored as the data folder\n"
                            "gralbex: --aspect 5:4 is not a picture shape (auto, 4:3, 16:10, 16:9 "
                            "or 21:9); the picture shape setting is kept\n"
                            "gralbex: --scale needs a value; ignored (--help lists the options)\n"),
              0u)
        << r.errors;
}

// With the menu in the build and its document in "assets": Escape opens it and its Quit row
// ends the loop before the quit-after count (so the last picture is never written).
TEST(HostEndToEnd, MenuOpensOnEscapeAndQuitEndsTheLoop) {
    e2e_folder dir("menu");
    std::error_code ec;
    fs::create_directory_symlink(fs::path(GRALBEX_SOURCE_DIR) / "assets", dir.path / "assets", ec);
    run_result r = run_gralbex(dir.path, {"--interp", "--scale", "1"},
                               {{"QZ_HIDDEN", "1"},
                                {"QZ_QUIT_AFTER", "200"},
                                {"QZ_MENU_KEYS", "esc,down,down,down,down,down,enter"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    if (r.errors.find("menu: couldn't load assets/ui") != std::string::npos)
        GTEST_SKIP() << "no menu in this build";
    EXPECT_FALSE(fs::exists(dir.path / "build/host_last.png"));
    EXPECT_FALSE(fs::exists(dir.data() / "nvram.sav")); // QZ_QUIT_AFTER: nothing saved
}

// With a code map in the assets folder beside the program the game's functions are
// compiled to native code (the map names the program's entry; the reset entry comes on its
// own) and the game runs on them; without one the interpreter runs it.
TEST(HostEndToEnd, NativeCodeFromTheAssetsCodeMap) {
    for (bool with_map : {true, false}) {
        SCOPED_TRACE(with_map ? "code map" : "no code map");
        e2e_folder dir(with_map ? "code-map" : "no-code-map");
        const fs::path exe = place_executable(dir.path / "bin");
        fs::create_directories(dir.path / "bin/assets");
        std::error_code ec;
        fs::create_directory_symlink(fs::path(GRALBEX_SOURCE_DIR) / "assets/ui",
                                     dir.path / "bin/assets/ui", ec);
        if (with_map)
            put_file(dir.path / "bin/assets/qz_map.txt",
                     {'e', 'n', 't', 'r', 'y', ' ', 'f', 'f', '8', '0', '0', '0', '\n'});
        run_result r =
            run_gralbex(dir.path, {"--scale", "1"}, {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "10"}},
                        0, 60, {}, exe.string());
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors.find(" KB of native code in ") != std::string::npos, with_map)
            << r.errors;
        EXPECT_EQ(
            r.errors.find("couldn't recompile the game (no assets/qz_map.txt?): running it on "
                          "the interpreter") != std::string::npos,
            !with_map)
            << r.errors;
    }
}

// A folder or FIFO where a file is expected never crashes or blocks the start-up: in place of
// "maincpu.bin" the region files count as absent (the set is imported), in place of another
// required region file it is missing, in place of an optional one it is left out, and a
// folder named like a zip in "roms" is skipped.
TEST(HostEndToEnd, FoldersAndFifosWhereFilesBelong) {
    const struct {
        const char* name;
        const char* path; // below the working folder
        bool fifo;
        int exit_code;
        const char* said; // expected on standard error, or ""
    } cases[] = {
        {"maincpu folder", "build/qz/maincpu.bin", false, 0, ""},
        {"maincpu FIFO", "build/qz/maincpu.bin", true, 0, ""},
        {"pcm1 folder", "build/qz/pcm1.bin", false, 1, "missing build/qz/pcm1.bin"},
        {"pcm1 FIFO", "build/qz/pcm1.bin", true, 1, "missing build/qz/pcm1.bin"},
        {"ioboard FIFO", "build/qz/ioboard.bin", true, 0, ""},
        {"ioboard folder", "build/qz/ioboard.bin", false, 0, ""},
        {"zip folder", "data/roms/big.zip", false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        e2e_folder dir(std::string("non-file-") + std::to_string(&c - cases));
        put_file(dir.path / "data/roms/qz.zip", ziptest::complete_set(false));
        put_file(dir.path / "data/roms/a.zip", ziptest::build({}));
        fs::remove(dir.path / c.path);
        fs::create_directories(fs::path(dir.path / c.path).parent_path());
        if (c.fifo)
            ASSERT_EQ(mkfifo((dir.path / c.path).c_str(), 0600), 0);
        else
            fs::create_directories(dir.path / c.path);
        // The imported set holds no runnable program: arcade style and no pass.
        run_result r =
            run_gralbex(dir.path, {"--arcade"},
                        {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "0"}, {"QZ_DATA", "data"}});
        EXPECT_EQ(r.exit_code, c.exit_code) << r.errors;
        EXPECT_NE(r.errors.find(c.said), std::string::npos) << r.errors;
    }
}

// SIGHUP (the terminal closed, the session ended) ends the program like SIGTERM and SIGINT:
// the loop stops and the save files are written.
TEST(HostEndToEnd, HangupTerminateAndInterruptSaveTheFiles) {
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        e2e_folder dir(std::string("signal-") + std::to_string(sig));
        run_result r = run_gralbex(dir.path, {"--interp"}, {{"QZ_HIDDEN", "1"}, {"QZ_PERF", "1"}},
                                   0, 90, [&](pid_t pid) {
                                       wait_for_the_loop(dir.path);
                                       kill(pid, sig);
                                   });
        EXPECT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_GE(frames_from_nvram(dir.data() / "nvram.sav"), 1.0);
        EXPECT_TRUE(fs::exists(dir.data() / "eeprom.sav"));
    }
}

// The save files are written while playing, so a kill during play (or a crash) loses at
// most the last few seconds: after SIGKILL the backup RAM file is whole and holds the
// game's progress.
TEST(HostEndToEnd, SavesWrittenDuringPlaySurviveAKill) {
    e2e_folder dir("kill");
    const fs::path nvram = dir.data() / "nvram.sav";
    bool saved = false;
    run_result r = run_gralbex(dir.path, {"--interp"}, {{"QZ_HIDDEN", "1"}, {"QZ_PERF", "1"}}, 0,
                               90, [&](pid_t pid) {
                                   wait_for_the_loop(dir.path);
                                   saved = wait_for([&] { return fs::exists(nvram); }, 30);
                                   kill(pid, SIGKILL);
                               });
    EXPECT_EQ(r.exit_code, 128 + SIGKILL);
    ASSERT_TRUE(saved) << r.errors;
    EXPECT_GE(frames_from_nvram(nvram), 1.0);
}

namespace {

bool fonts_set_up() {
    return fs::exists(fs::path(GRALBEX_SOURCE_DIR) / "assets/fonts/BarlowCondensed-Medium.ttf");
}

} // namespace

// The program finds the repository's assets (the menu) whatever the working folder and
// wherever its build folder lies: here the build's own and a copy in a folder of its own,
// with no assets around it.
TEST(HostEndToEnd, AssetsAreFoundFromAnyWorkingFolder) {
    if (!fonts_set_up()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
    for (bool moved : {false, true}) {
        SCOPED_TRACE(moved ? "program elsewhere" : "program in its build folder");
        e2e_folder dir(moved ? "any-folder-moved" : "any-folder"); // holds no assets
        const std::string exe =
            moved ? place_executable(dir.path / "elsewhere/build/deep").string() : GRALBEX_EXE;
        run_result r = run_gralbex(dir.path, {"--interp", "--scale", "1"},
                                   {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "3"}}, 0, 60, {}, exe);
        ASSERT_EQ(r.exit_code, 0) << r.errors;
        EXPECT_EQ(r.errors.find("menu: couldn't load"), std::string::npos) << r.errors;
    }
}

// "cmake --install" puts the program where it finds the assets installed with it: the menu,
// and a picture added there is loaded from there.
TEST(HostEndToEnd, InstalledProgramFindsItsInstalledAssets) {
    if (!fonts_set_up()) GTEST_SKIP() << "fonts not set up (scripts/setup.sh)";
    e2e_folder dir("installed");
    const fs::path prefix = dir.path / "prefix";
    const std::string install = std::string("'") + GRALBEX_CMAKE + "' --install '" +
                                GRALBEX_BUILD_DIR + "' --prefix '" + prefix.string() + "' >'" +
                                (dir.path / "install.txt").string() + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << read_text(dir.path / "install.txt");
    const fs::path assets = prefix / "bin" / installed_assets_folder;
    ASSERT_TRUE(fs::exists(assets / "ui/menu.rml"));
    fs::create_directories(assets / "backgrounds");
    std::vector<uint32_t> pixels(4 * 3, 0x00abcdef);
    ASSERT_TRUE(write_png((assets / "backgrounds/select.png").string(), pixels.data(), 4, 3));
    run_result r = run_gralbex(dir.path, {"--interp", "--scale", "1"},
                               {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "3"}}, 0, 60, {},
                               (prefix / "bin/gralbex").string());
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.errors.find("menu: couldn't load"), std::string::npos) << r.errors;
    EXPECT_NE(
        r.errors.find("background: " + (assets / "backgrounds/select.png").string() + " (4x3)"),
        std::string::npos)
        << r.errors;
}

// The import's folder: with QZ_DATA set the preference folder is not even created; without
// it (and without a "roms" folder beside the program) the preference folder is used, and
// without a display the reason the set there was refused reaches standard error along with
// what to do.
TEST(HostEndToEnd, ImportFolderAndReasonsWithoutADisplay) {
    const std::vector<uint8_t> incomplete = ziptest::build({{"readme.txt", {'x'}}});
    const struct {
        const char* name;
        bool qz_data;
        std::vector<uint8_t> zip;
        const char* reason;
    } cases[] = {
        {"QZ_DATA, not a zip", true, {1, 2, 3}, "Couldn't read data/roms/qz.zip as a zip file."},
        {"QZ_DATA, incomplete", true, incomplete, "This isn't a complete Gralbex set"},
        {"preference folder", false, incomplete, "This isn't a complete Gralbex set"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_folder dir(std::string("import-reason-") + std::to_string(&c - cases));
        const fs::path pref = dir.path / "xdg/Gralbex Zideva";
        const fs::path roms = c.qz_data ? dir.path / "data/roms" : pref / "roms";
        put_file(roms / "qz.zip", c.zip);
        std::map<std::string, std::string> env = {{"QZ_HIDDEN", "1"},
                                                  {"SDL_VIDEO_DRIVER", "dummy"}};
        if (c.qz_data) env["QZ_DATA"] = "data";
        run_result r = run_gralbex(dir.path, {}, env);
        EXPECT_EQ(r.exit_code, 1) << r.errors;
        EXPECT_NE(r.errors.find(c.reason), std::string::npos) << r.errors;
        EXPECT_NE(r.errors.find("QZ_DATA"), std::string::npos) << r.errors;
        EXPECT_EQ(fs::exists(pref), !c.qz_data);
    }
}
