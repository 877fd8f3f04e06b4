// The host's loop in process over a small board, headless: hot keys, pausing, and the save
// files and settings written at shutdown.
#include "host_fixture.h"

#include <SDL3/SDL.h>

#include <cmath>
#include <optional>
#include <utility>

#include "core/board/io_board.h"
#include "host/host_app.h"
#include "menu_fixture.h"

using namespace host_test;

namespace {

// Each test gets the "loop" board fixture and a working_in member built from dir.path. SDL is
// forced onto its offscreen video, dummy audio and software renderer drivers, whatever the
// caller's environment says.
class HostLoop : public host_board_test {
protected:
    HostLoop() : host_board_test("loop") {}
    working_in work{dir.path};
    static constexpr std::pair<const char*, const char*> sdl_drivers[] = {
        {"SDL_VIDEO_DRIVER", "offscreen"},
        {"SDL_AUDIO_DRIVER", "dummy"},
        {"SDL_RENDER_DRIVER", "software"},
        {"SDL_FRAMEBUFFER_ACCELERATION", "0"}};
    // Each variable's earlier value, or nullopt when it was unset, so TearDown can either restore
    // it or remove it rather than leave an empty string behind.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;

    // SetUp runs before the test body builds and opens host_app, so the driver choices are already
    // in the environment when the host opens SDL.
    void SetUp() override {
        // Headless SDL, whatever the caller's environment says.
        for (const auto& [name, value] : sdl_drivers) {
            const char* old = std::getenv(name);
            saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name, value, 1);
        }
    }
    void TearDown() override {
        // Variables are put back only for the names SetUp recorded. QZ_QUIT_AFTER is set by a
        // test, not recorded, so it is unset outright. The base fixture's TearDown runs last.
        for (const auto& [name, old] : saved) old ? setenv(name, old->c_str(), 1) : unsetenv(name);
        unsetenv("QZ_QUIT_AFTER");
        host_board_test::TearDown();
    }

    // Queues a synthetic key event. Keys pushed before host.run() stay in SDL's queue and are
    // handled during that run in the order pushed.
    static void push_key(SDL_Scancode key) {
        SDL_Event e = menu_events::key(key);
        SDL_PushEvent(&e);
    }
};

} // namespace

TEST_F(HostLoop, HotKeysWrapScaleAndShapeAndPauseStopsFrames) {
    board = counting_board();
    settings.scale = 6;
    settings.picture_shape = 4; // 21:9
    play_arcade_style();
    host_app host(*board, settings, dir.path.string(), true);
    host.prepare_board();
    ASSERT_TRUE(host.open_host());
    // The shape's letterboxed presentation is set from the start; the title waits.
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(host.renderer, &lw, &lh, &mode);
    // 384 high at 21:9 gives 384 x 64/27 = 910.2, kept as 910.
    EXPECT_EQ(lw, 910); // 384 x 64/27
    EXPECT_EQ(lh, 384);
    EXPECT_EQ(mode, SDL_LOGICAL_PRESENTATION_LETTERBOX);
    EXPECT_STREQ(SDL_GetWindowTitle(host.window), "Gralbex");
    // Bounds run() so the test ends on its own; it also means shut_down writes no settings.ini, as
    // checked at the end.
    setenv("QZ_QUIT_AFTER", "3", 1);
    push_key(SDL_SCANCODE_F5); // 6 -> 1
    push_key(SDL_SCANCODE_F6); // 21:9 -> auto
    push_key(SDL_SCANCODE_F3); // reset: a new picture hold after F6 cleared it
    push_key(SDL_SCANCODE_P);  // paused: no frames
    // The P key is queued before run() starts, so with pause handled before any frame the count
    // must not change at all.
    const uint64_t frames_before = board->frame_count;
    host.run();
    EXPECT_EQ(settings.scale, 1);
    EXPECT_EQ(board->render_scale, 1);
    EXPECT_FALSE(board->smoothing);
    EXPECT_EQ(host.current_picture_shape, 0);
    EXPECT_EQ(settings.picture_shape, 0);
    EXPECT_TRUE(host.settings_dirty);
    EXPECT_TRUE(host.paused);
    EXPECT_TRUE(host.hold.holding);
    EXPECT_EQ(board->frame_count, frames_before);
    EXPECT_STREQ(SDL_GetWindowTitle(host.window), "Gralbex  1x  auto");
    SDL_GetRenderLogicalPresentation(host.renderer, &lw, &lh, &mode);
    // The auto shape follows the board's own aspect: the logical width is 384 times board->aspect,
    // rounded.
    EXPECT_EQ(lw, int(std::lround(384 * board->aspect)));
    float w = 0, h = 0;
    ASSERT_NE(host.texture, nullptr);
    SDL_GetTextureSize(host.texture, &w, &h);
    // The texture width must match the board's output width after the scale changed to 1.
    EXPECT_EQ(int(w), board->output.width);
    host.shut_down(); // QZ_QUIT_AFTER: nothing saved
    EXPECT_FALSE(fs::exists(dir.path / "settings.ini"));
    EXPECT_TRUE(fs::exists(dir.path / "build/host_last.png"));
}

// The backup RAM and both kinds of EEPROM file go back to where they were read from; a
// settings.ini that cannot be written keeps the change pending.
TEST_F(HostLoop, SaveFilesRoundTripAndFailedSettingsStayPending) {
    // Runs twice. With an I/O board the EEPROM image is board->io->eeprom and its file is
    // eeprom_93c46.sav; with built-in I/O it is the 128 bytes at io_window + 256 and the file is
    // eeprom.sav.
    for (bool io : {false, true}) {
        SCOPED_TRACE(io ? "I/O board" : "built-in I/O");
        board = counting_board(io);
        const fs::path eeprom_file = dir.path / (io ? "eeprom_93c46.sav" : "eeprom.sav");
        std::vector<uint8_t> eeprom(128);
        // Bytes 0x80..0xff, distinct at every position, so any shifted or misplaced byte makes the
        // comparison fail.
        for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = uint8_t(0x80 + i);
        put_file(eeprom_file, eeprom);
        put_file(dir.path / "nvram.sav", {}); // empty: the backup RAM keeps 0xff
        play_arcade_style();
        host_app host(*board, settings, dir.path.string(), true);
        host.prepare_board();
        const uint8_t* image =
            io ? reinterpret_cast<const uint8_t*>(board->io->eeprom) : board->io_window + 256;
        EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), image));
        EXPECT_EQ(board->backup_ram[0], 0xff);

        // One byte in each store changes after loading, so the files can only match if shut_down
        // writes the current memory back.
        board->backup_ram[7] = 0x42;
        const_cast<uint8_t*>(image)[3] = 0x24;
        host.settings_dirty = true;
        // A folder that doesn't exist makes the settings write fail; the save files must still be
        // written, and settings_dirty must stay true.
        host.settings_path = (dir.path / "missing-folder/settings.ini").string();
        testing::internal::CaptureStderr();
        host.shut_down();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't write"), std::string::npos);
        EXPECT_TRUE(host.settings_dirty);

        std::vector<uint8_t> nvram, saved_eeprom;
        ASSERT_TRUE(read_whole_file((dir.path / "nvram.sav").string(), nvram));
        // The backup RAM is written at its full 65536 bytes even though the file read in was
        // empty.
        EXPECT_EQ(nvram.size(), 65536u);
        EXPECT_EQ(nvram[7], 0x42);
        ASSERT_TRUE(read_whole_file(eeprom_file.string(), saved_eeprom));
        eeprom[3] = 0x24;
        EXPECT_EQ(saved_eeprom, eeprom);
        // Removed so the second pass does not find the first pass's file beside its own.
        fs::remove(eeprom_file);
    }
}
