// Start-up without SDL: the data folder choice, the render settings handed to the board,
// the save files read into it, the fallback to the interpreter and the game's preparation.
#include "host_fixture.h"

#include "host/host_app.h"

using namespace host_test;

TEST(StartUp, DataFolderChoice) {
    temp_folder dir("data-choice");
    const std::string base = dir.path.string() + "/";
    EXPECT_EQ(initial_data_folder(""), "build/qz");
    EXPECT_EQ(initial_data_folder(base), "build/qz");
    put_file(dir.path / "data/maincpu.bin", {0});
    EXPECT_EQ(initial_data_folder(base), base + "data");

    // The import's folder: QZ_DATA, the executable's folder with "roms", the preference
    // path, the working folder; trailing slashes removed. The preference path is asked for
    // only when it is used (SDL creates the folder when asked).
    int asked = 0;
    auto pref = [&asked] {
        ++asked;
        return std::string("/pref/");
    };
    EXPECT_EQ(import_data_folder("/x/qz///", base, pref), "/x/qz");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(import_data_folder(nullptr, base, pref), "/pref");
    EXPECT_EQ(asked, 1);
    fs::create_directories(dir.path / "roms");
    EXPECT_EQ(import_data_folder(nullptr, base, pref), dir.path.string());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(import_data_folder(nullptr, "", [] { return std::string(); }), ".");
}

namespace {

// A board around the counting program, with the save files of a data folder.
struct StartUpBoard : host_board_test {
    StartUpBoard() : host_board_test("startup") {}
};

} // namespace

TEST_F(StartUpBoard, RenderSettingsFromScaleAntialiasingAndShape) {
    const struct {
        int scale, antialiasing, shape;
        int render_scale;
        float aspect;
    } cases[] = {
        {5, 3, 0, 10, 1.7777778f}, // "auto" starts at 16:9 whatever the window
        {6, 3, 1, 12, 1.3333334f},
        {1, 1, 4, 1, 2.3703704f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " aa " << c.antialiasing);
        board = counting_board();
        settings.scale = c.scale;
        settings.antialiasing = c.antialiasing;
        settings.picture_shape = c.shape;
        play_arcade_style();
        host_app host(*board, settings, dir.path.string(), true);
        host.prepare_board();
        EXPECT_EQ(board->render_scale, c.render_scale);
        EXPECT_FLOAT_EQ(board->aspect, c.aspect);
        EXPECT_EQ(host.current_picture_shape, c.shape);
    }
}

TEST_F(StartUpBoard, SaveFilesAreReadIntoTheBoard) {
    board = counting_board();
    std::vector<uint8_t> nvram(70000, 0x5a); // longer than the backup RAM
    nvram[65535] = 0x11;
    put_file(dir.path / "nvram.sav", nvram);
    std::vector<uint8_t> eeprom(128);
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = uint8_t(i);
    put_file(dir.path / "eeprom.sav", eeprom);
    play_arcade_style();
    host_app host(*board, settings, dir.path.string(), true);
    host.prepare_board();
    EXPECT_EQ(host.eeprom_path, dir.path.string() + "/eeprom.sav"); // no I/O board
    EXPECT_EQ(board->backup_ram[0], 0x5a);
    EXPECT_EQ(board->backup_ram[65535], 0x11);
    EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), board->io_window + 256));
}

TEST_F(StartUpBoard, WithoutNativeCodeTheInterpreterRunsTheGame) {
    board = counting_board();
    testing::internal::CaptureStderr();
    host_app host(*board, settings, dir.path.string(), false);
    host.prepare_board();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("couldn't recompile the game (no assets/qz_map.txt?): running it on the "
                        "interpreter\n"),
              std::string::npos);
    EXPECT_TRUE(host.interpreter_only);
    EXPECT_FALSE(board->execute_hook);
    EXPECT_EQ(board->v60.m_cycles_ptr, &board->v60.m_cycles);
    // PC play style: the boot ran silently and the picture hold started.
    EXPECT_TRUE(board->boot_done());
    EXPECT_TRUE(board->render_enabled);
    EXPECT_TRUE(board->samples.empty());
    EXPECT_GT(board->frame_count, 0u);
    EXPECT_TRUE(host.hold.holding);
    EXPECT_EQ(host.hold.hold_frames, 1);
}

TEST_F(StartUpBoard, ArcadeStyleRunsNoBootFrames) {
    board = counting_board();
    play_arcade_style();
    host_app host(*board, settings, dir.path.string(), true);
    host.prepare_board();
    EXPECT_EQ(board->frame_count, 0u);
    EXPECT_FALSE(board->boot_done());
    EXPECT_TRUE(host.hold.holding);
}
