// The assets folder search and the replacement pictures handed to the board.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "core/board/tavrin.h"
#include "host/assets.h"
#include "host/png_writer.h"

namespace fs = std::filesystem;

namespace {

struct folder {
    fs::path path;
    explicit folder(const std::string& tag)
        : path(fs::temp_directory_path() /
               ("gralbex-host-assets-" + tag + "-" + std::to_string(getpid()))) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~folder() { fs::remove_all(path); }
};

// The working folder for as long as it lives.
struct working_folder {
    fs::path old = fs::current_path();
    explicit working_folder(const fs::path& p) { fs::current_path(p); }
    ~working_folder() { fs::current_path(old); }
};

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::fclose(std::fopen(p.c_str(), "wb"));
}

void write_solid_png(const fs::path& p, int w, int h, uint32_t colour) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), colour);
    ASSERT_TRUE(write_png(p.string(), px.data(), w, h));
}

void write_solid_jpg(const fs::path& p, int w, int h) {
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0x80);
    ASSERT_TRUE(stbi_write_jpg(p.c_str(), w, h, 3, rgb.data(), 90));
}

// A board that records the pictures it is given and refuses the key "refused".
struct recording_board {
    struct picture {
        int w, h;
        uint32_t first;
    };
    std::map<std::string, picture> stages, screens;
    static std::vector<std::string> stage_names() { return {"beach", "refused", "none_here"}; }
    static std::vector<std::string> screen_names() { return {"title", "select"}; }
    bool set_stage_picture(const std::string& k, std::vector<uint32_t>&& p, int w, int h) {
        EXPECT_EQ(p.size(), size_t(w) * size_t(h));
        stages[k] = {w, h, p.empty() ? 0 : p[0]};
        return k != "refused";
    }
    bool set_screen_picture(const std::string& k, std::vector<uint32_t>&& p, int w, int h) {
        screens[k] = {w, h, p.empty() ? 0 : p[0]};
        return true;
    }
};

} // namespace

// Each folder, once it holds the menu, takes over from those after it in the search.
TEST(Assets, FolderSearchOrder) {
    folder base("search");
    const std::string b = base.path.string() + "/prefix/bin/";
    const std::string source = base.path.string() + "/source/assets";
    fs::create_directories(b);
    fs::create_directories(base.path / "work");
    const working_folder work(base.path / "work");
    const struct {
        std::string holds_menu, found;
    } steps[] = {
        {"", "assets"},              // none holds the menu: "assets" anyway
        {"prefix/assets", "assets"}, // not beside the executable
        {"source/assets", source},   // the source tree the program was built from
        {"work/assets", "assets"},   // the working folder
        {"prefix/bin/" + std::string(installed_assets_folder), b + installed_assets_folder},
        {"prefix/bin/../../assets", b + "../../assets"},
        {"prefix/bin/assets", b + "assets"},
    };
    for (const auto& step : steps) {
        if (!step.holds_menu.empty()) touch(base.path / step.holds_menu / "ui/menu.rml");
        EXPECT_EQ(find_assets_folder(b, source), step.found) << step.holds_menu;
    }
}

TEST(Assets, BackgroundsPreferPngAndReachTheBoard) {
    folder dir("backgrounds");
    write_solid_png(dir.path / "stage_beach.png", 8, 4, 0x00123456);
    write_solid_jpg(dir.path / "stage_beach.jpg", 16, 16);
    write_solid_jpg(dir.path / "stage_refused.jpeg", 5, 3);
    std::fclose(std::fopen((dir.path / "title.png").c_str(), "wb")); // does not decode
    write_solid_jpg(dir.path / "title.jpg", 6, 2);
    write_solid_png(dir.path / "stage_select.png", 2, 2, 0); // a screen key with a stage prefix

    recording_board board;
    testing::internal::CaptureStderr();
    load_backgrounds(board, dir.path.string());
    const std::string said = testing::internal::GetCapturedStderr();

    ASSERT_EQ(board.stages.size(), 2u);
    EXPECT_EQ(board.stages["beach"].w, 8);
    EXPECT_EQ(board.stages["beach"].first, 0x00123456u);
    EXPECT_EQ(board.stages["refused"].w, 5);
    ASSERT_EQ(board.screens.size(), 1u);
    EXPECT_EQ(board.screens["title"].w, 6);
    EXPECT_NE(said.find("background: " + (dir.path / "stage_beach.png").string() + " (8x4)"),
              std::string::npos);
    EXPECT_EQ(said.find("stage_refused"), std::string::npos); // refused pictures are not reported
}

TEST(Assets, OversizedPictureIsRefusedWithAMessage) {
    folder dir("oversized");
    write_solid_png(dir.path / "big.png", 40, 3, 0xffffff);
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(decode_picture((dir.path / "big.png").string(), px, w, h, 32));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("40x3"), std::string::npos);
    EXPECT_TRUE(decode_picture((dir.path / "big.png").string(), px, w, h, 40));
    EXPECT_EQ(px.size(), 120u);
}

// A FIFO or folder where a picture or the menu document belongs is passed over at once (a
// FIFO would otherwise block the start-up), and the next choice is taken.
TEST(Assets, FifosAndFoldersArePassedOver) {
    folder dir("fifos");
    ASSERT_EQ(mkfifo((dir.path / "stage_beach.png").c_str(), 0600), 0);
    write_solid_jpg(dir.path / "stage_beach.jpg", 4, 4);
    fs::create_directories(dir.path / "title.png");
    recording_board board;
    load_backgrounds(board, dir.path.string());
    EXPECT_EQ(board.stages["beach"].w, 4);
    EXPECT_TRUE(board.screens.empty());

    const std::string b = dir.path.string() + "/bin/deep/";
    fs::create_directories(b + "assets/ui");
    ASSERT_EQ(mkfifo((b + "assets/ui/menu.rml").c_str(), 0600), 0);
    touch(dir.path / "bin/deep/../../assets/ui/menu.rml");
    EXPECT_EQ(find_assets_folder(b), b + "../../assets");
}

TEST(Assets, TheBoardTakesScreenPicturesAndRefusesStagesItsRomLacks) {
    folder dir("board");
    write_solid_png(dir.path / "select.png", 4, 3, 0x00abcdef);
    write_solid_png(dir.path / "stage_night_city.png", 4, 3, 0);
    tavrin::regions_t regions;
    regions.sndcpu.assign(0x1000, 0);
    tavrin board(std::move(regions)); // a program image without sky-art records
    testing::internal::CaptureStderr();
    load_backgrounds(board, dir.path.string());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(board.screens.size(), 1u);
    EXPECT_EQ(board.screens[0].key, "select");
    EXPECT_EQ(board.screens[0].pixels[0], 0x00abcdefu);
    EXPECT_TRUE(board.stages.empty());
    EXPECT_NE(said.find("select.png (4x3)"), std::string::npos);
    EXPECT_EQ(said.find("stage_night_city"), std::string::npos);
}
