#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/region_files.h"
#include "host/save_files.h"
#include "zip_builder.h"

namespace fs = std::filesystem;

namespace {

struct data_folder {
    fs::path path;
    data_folder() {
        path = fs::temp_directory_path() /
               ("gralbex-regions-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~data_folder() { fs::remove_all(path); }
    void put(const std::string& name, std::vector<uint8_t> bytes) const {
        fs::create_directories((path / name).parent_path());
        ASSERT_TRUE(save_bytes((path / name).string(), bytes.data(), bytes.size()));
    }
};

const char* required[] = {"maincpu.bin", "copro_tables.bin", "polygons.bin",
                          "sndcpu.bin",  "pcm1.bin",         "pcm2.bin"};

} // namespace

TEST(RegionFiles, RequiredAndOptionalFiles) {
    data_folder d;
    for (int i = 0; i < 6; ++i) d.put(required[i], std::vector<uint8_t>(size_t(i + 1), uint8_t(i)));
    tavrin::regions_t r = load_region_files(d.path.string());
    EXPECT_EQ(r.maincpu.size(), 1u);
    EXPECT_EQ(r.pcm2, std::vector<uint8_t>(6, 5));
    EXPECT_TRUE(r.tgp_program.empty());
    EXPECT_TRUE(r.ioboard.empty());
    d.put("ioboard.bin", {1, 2, 3});
    EXPECT_EQ(load_region_files(d.path.string()).ioboard, (std::vector<uint8_t>{1, 2, 3}));
}

TEST(RegionFilesDeathTest, MissingRequiredFileEndsWithCode1) {
    data_folder d;
    for (int i = 0; i < 6; ++i)
        if (i != 3) d.put(required[i], {0});
    const std::string folder = d.path.string();
    EXPECT_EXIT(load_region_files(folder), testing::ExitedWithCode(1),
                "missing " + folder +
                    "/sndcpu.bin \\(give every region file, or remove them and put your qz.zip in "
                    "the \"roms\" folder instead\\)");
}

TEST(ImportRomset, CompleteSetInRomsFolderNeedsNoDialog) {
    data_folder d;
    d.put("roms/qz.zip", ziptest::complete_set(true));
    tavrin::regions_t r;
    ASSERT_TRUE(import_romset(d.path.string(), r));
    EXPECT_EQ(r.maincpu.size(), 0x2000000u);
    EXPECT_EQ(r.copro_tables.size(), 0x40000u);
    EXPECT_EQ(r.polygons.size(), 0x1000000u);
    EXPECT_EQ(r.sndcpu.size(), 0xC0000u);
    EXPECT_EQ(r.pcm1.size(), 0x400000u);
    EXPECT_TRUE(r.tgp_program.empty());
    EXPECT_EQ(r.ioboard.size(), 68u);
}

TEST(ImportRomset, NoDisplayExplainsInsteadOfEndingSilently) {
    data_folder d;
    d.put("roms/partial.zip", ziptest::build({{"x.bin", {1, 2, 3}}}));
    const char* old_driver = std::getenv("SDL_VIDEO_DRIVER");
    const std::string kept = old_driver ? old_driver : "";
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    tavrin::regions_t r;
    bool no_display = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(import_romset(d.path.string(), r, &no_display));
    std::string err = testing::internal::GetCapturedStderr();
    SDL_Quit();
    old_driver ? setenv("SDL_VIDEO_DRIVER", kept.c_str(), 1) : unsetenv("SDL_VIDEO_DRIVER");
    EXPECT_TRUE(no_display);
    EXPECT_NE(err.find("qz.zip"), std::string::npos);
    EXPECT_NE(err.find("QZ_DATA"), std::string::npos);
}

TEST(ImportRomset, DialogCallbackCollectsPathsAndTellsCancelFromFailure) {
    const char* list[] = {"/a/qz.zip", "/b/tavrinio.zip", nullptr};
    dialog_state chosen;
    std::thread([&] { collect_dialog_paths(&chosen, list, 0); }).join();
    EXPECT_TRUE(chosen.done);
    EXPECT_FALSE(chosen.failed);
    EXPECT_EQ(chosen.paths, (std::vector<std::string>{"/a/qz.zip", "/b/tavrinio.zip"}));

    const char* none[] = {nullptr};
    dialog_state cancelled;
    collect_dialog_paths(&cancelled, none, 0);
    EXPECT_TRUE(cancelled.done);
    EXPECT_FALSE(cancelled.failed);
    EXPECT_TRUE(cancelled.paths.empty());

    dialog_state failed;
    collect_dialog_paths(&failed, nullptr, -1);
    EXPECT_TRUE(failed.done);
    EXPECT_TRUE(failed.failed);
}

TEST(ImportRomset, CopiesChosenZipsIntoRomsFolder) {
    data_folder d;
    auto game = ziptest::complete_set(false);
    d.put("picked/my-game.zip", game);
    d.put("picked/tavrinio.zip", {9, 9});
    d.put("other/io-set.zip", ziptest::build({{"z80.bin", {1}}}));
    const std::string roms = (d.path / "roms").string();
    copy_chosen_zips(
        {(d.path / "picked/my-game.zip").string(), (d.path / "other/io-set.zip").string()}, roms);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(roms + "/qz.zip", bytes));
    EXPECT_EQ(bytes, game);
    EXPECT_TRUE(fs::exists(roms + "/tavrinio.zip"));
    EXPECT_TRUE(fs::exists(roms + "/io-set.zip"));

    // Choosing the copy that already lies in the roms folder leaves it intact.
    copy_chosen_zips({roms + "/qz.zip"}, roms);
    ASSERT_TRUE(read_whole_file(roms + "/qz.zip", bytes));
    EXPECT_EQ(bytes, game);
}
