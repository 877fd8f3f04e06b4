// Sanitizer builds only: the program's own leak check. A normal quit ends with exit code 0
// with no suppression file given, headless and on an X server, with the tests' drivers and
// with those a user's machine picks; a leak that the program's list does not name still
// fails the exit.
#include "x_server.h"

using namespace host_test;

namespace {

#ifdef GRALBEX_LEAKING_LIBRARY
constexpr const char* leaking_library = GRALBEX_LEAKING_LIBRARY;
#else
constexpr const char* leaking_library = nullptr; // not a sanitizer build
#endif

// Runs the program on the synthetic region files to a normal quit (the loop ends after 30
// passes and the program shuts down), the leak check on and given no suppression file.
run_result quit_normally(const std::string& tag, std::map<std::string, std::string> env) {
    temp_folder dir(tag);
    write_region_files(dir.path / "build/qz");
    env.emplace("ASAN_OPTIONS", "detect_leaks=1");
    env["LSAN_OPTIONS"] = "";
    env["QZ_QUIT_AFTER"] = "30";
    return run_gralbex(dir.path, {"--interp", "--scale", "1"}, env);
}

// SDL's defaults: the GL renderer and the sound drivers the machine has.
const std::map<std::string, std::string> system_drivers = {{"SDL_RENDER_DRIVER", ""},
                                                           {"SDL_AUDIO_DRIVER", ""}};

} // namespace

TEST(HostLeakCheck, NormalQuitPassesAndALeakNotOnTheListFails) {
    if (!leaking_library) GTEST_SKIP() << "not a sanitizer build";
    const std::string preload = leaking_library;
    const struct {
        const char* name;
        std::map<std::string, std::string> env;
        int exit_code;
    } cases[] = {
        {"tests' drivers", {{"QZ_HIDDEN", "1"}}, 0},
        {"system drivers, window", system_drivers, 0},
        // The library leaks a block as it loads; the sanitizer runtime is left first in line.
        {"a leak",
         {{"QZ_HIDDEN", "1"},
          {"LD_PRELOAD", preload},
          {"ASAN_OPTIONS", "detect_leaks=1:verify_asan_link_order=0"}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result r = quit_normally("leak-check", c.env);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.errors;
        EXPECT_EQ(r.errors.find("LeakSanitizer") != std::string::npos, c.exit_code != 0)
            << r.errors;
        if (c.exit_code != 0) {
            EXPECT_NE(r.errors.find("4321 byte(s)"), std::string::npos) << r.errors;
            EXPECT_NE(r.errors.find("gralbex_test_leak"), std::string::npos) << r.errors;
        }
    }
}

using HostLeakCheckX11 = x_server_test;

TEST_F(HostLeakCheckX11, NormalQuitInAWindowPasses) {
    if (!leaking_library) GTEST_SKIP() << "not a sanitizer build";
    std::map<std::string, std::string> env = system_drivers;
    env["SDL_VIDEO_DRIVER"] = "x11";
    env["DISPLAY"] = server->display;
    const run_result r = quit_normally("leak-check-x11", env);
    EXPECT_EQ(r.exit_code, 0) << r.errors;
    EXPECT_EQ(r.errors.find("LeakSanitizer"), std::string::npos) << r.errors;
}
