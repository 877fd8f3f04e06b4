// The assets folder search, the replacement pictures handed to the board, and the decoding
// of picture files: PNG and JPEG by their content, everything else refused with a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "core/board/tavrin.h"
#include "host/assets.h"
#include "host/png_writer.h"
#include "picture_files.h"

namespace fs = std::filesystem;
using namespace picture_files;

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
    ASSERT_TRUE(put_file(p, jpeg_file(w, h, jpeg_kind::colour, bytes(size_t(w) * h * 3, 0x80))));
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

// A FIFO where the menu document belongs is passed over at once (it would otherwise block the
// start-up), and the next folder is taken.
TEST(Assets, FifosAndFoldersArePassedOver) {
    folder dir("fifos");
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

namespace {

struct decoded {
    bool ok = false;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    std::string said; // standard error
};

decoded decode_file(const fs::path& p) {
    decoded d;
    testing::internal::CaptureStderr();
    d.ok = decode_picture(p.string(), d.pixels, d.w, d.h);
    d.said = testing::internal::GetCapturedStderr();
    return d;
}

// The message that refuses the file at p for the reason why.
std::string refusal(const fs::path& p, const std::string& why) {
    return "background: " + p.string() + " " + why + ": not used\n";
}

// Whether d was refused with one message that gives a reason starting with why.
bool refused_for(const decoded& d, const fs::path& p, const std::string& why) {
    return !d.ok && d.said.starts_with("background: " + p.string() + " " + why) &&
           d.said.ends_with(": not used\n") && d.said.find('\n') == d.said.size() - 1;
}

const fs::path fixtures = fs::path(GRALBEX_SOURCE_DIR) / "tests/host/data/pictures";

bytes text_bytes(const std::string& s) { return bytes(s.begin(), s.end()); }

// An 8 x 8 JPEG; its dimensions sit at bytes at + 0..3 of the start-of-frame segment.
bytes small_jpeg(size_t& size_at) {
    const bytes jpg = jpeg_file(8, 8, jpeg_kind::colour, bytes(8 * 8 * 3, 0x40));
    for (size_t i = 2; i + 9 < jpg.size(); ++i)
        if (jpg[i] == 0xff && jpg[i + 1] == 0xc0) size_at = i + 5;
    return jpg;
}

void set_be16(bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

} // namespace

// Where a picture belongs, anything that is no regular file is refused at once with one line
// naming it, as a broken picture is (a FIFO must not block the start-up), and the key's next
// name is tried.
TEST(PictureFiles, NamesThatAreNoRegularFilesAreRefusedWithAMessage) {
    folder dir("no-files");
    const fs::path p = dir.path;
    ASSERT_EQ(mkfifo((p / "stage_beach.png").c_str(), 0600), 0);
    write_solid_jpg(p / "stage_beach.jpg", 4, 4);
    fs::create_directories(p / "title.png");
    fs::create_symlink("/dev/zero", p / "title.jpg");
    fs::create_symlink("/dev/null", p / "title.jpeg");
    fs::create_symlink("stage_refused.jpg", p / "stage_refused.png");
    fs::create_symlink("stage_refused.png", p / "stage_refused.jpg");
    fs::create_symlink("missing.png", p / "select.png");
    write_solid_png(p / "select.jpg", 3, 2, 0x00445566);

    recording_board board;
    testing::internal::CaptureStderr();
    load_backgrounds(board, p.string());
    const std::string said = testing::internal::GetCapturedStderr();

    EXPECT_EQ(board.stages.size(), 1u);
    EXPECT_EQ(board.stages["beach"].w, 4);
    EXPECT_EQ(board.screens.size(), 1u);
    EXPECT_EQ(board.screens["select"].w, 3);
    const struct {
        const char* name;
        const char* why;
    } refused[] = {
        {"stage_beach.png", "is a FIFO"},
        {"title.png", "is a folder"},
        {"title.jpg", "is a device"},
        {"title.jpeg", "is a device"},
        {"stage_refused.png", "is a loop of symbolic links"},
        {"stage_refused.jpg", "is a loop of symbolic links"},
        {"select.png", "is a link to nothing"},
    };
    for (const auto& r : refused)
        EXPECT_NE(said.find(refusal(p / r.name, r.why)), std::string::npos) << r.name << "\n"
                                                                              << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), int(std::size(refused)) + 2) << said;
}

// The two files that overran stb_image's buffers (a 16-bit PGM named .png; a JPEG whose
// Huffman counts add up to more than 256) are refused with a message naming them, and the
// next name of the key is tried.
TEST(PictureFiles, FilesThatOverranTheOldDecoderAreRefusedWithAMessage) {
    const fs::path pgm = fixtures / "pgm_16bit_named_png.png";
    const fs::path huffman = fixtures / "jpeg_huffman_counts_over_256.jpg";
    EXPECT_EQ(decode_file(pgm).said, refusal(pgm, "is neither a PNG nor a JPEG picture"));
    const decoded j = decode_file(huffman);
    EXPECT_TRUE(refused_for(j, huffman, "is a JPEG picture that does not decode (")) << j.said;

    folder dir("overran");
    fs::copy_file(pgm, dir.path / "title.png");
    write_solid_jpg(dir.path / "title.jpg", 6, 2);
    fs::copy_file(huffman, dir.path / "stage_beach.png");
    write_solid_png(dir.path / "stage_beach.jpeg", 3, 1, 0x00010203); // named as a JPEG
    recording_board board;
    testing::internal::CaptureStderr();
    load_backgrounds(board, dir.path.string());
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(board.screens["title"].w, 6);
    EXPECT_EQ(board.stages["beach"].w, 3);
    EXPECT_EQ(board.stages["beach"].first, 0x00010203u);
    EXPECT_NE(said.find(refusal(dir.path / "title.png", "is neither a PNG nor a JPEG picture")),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("background: " + (dir.path / "stage_beach.png").string() + " is a JPEG"),
              std::string::npos)
        << said;
}

// Only the content decides the format: every other format stb_image knew is refused
// whatever the file is called, and so is a file too short to tell.
TEST(PictureFiles, OtherFormatsAreRefusedWhateverTheirName) {
    const struct {
        const char* format;
        bytes data;
    } cases[] = {
        {"8-bit PGM", text_bytes("P5\n2 1\n255\n\x01\x02")},
        {"PPM", text_bytes("P6\n1 1\n255\n\x01\x02\x03")},
        {"GIF", {'G', 'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff, 0xff, 0,   0,
                 0,   0x2c, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0,    0x3b}},
        {"BMP", {'B', 'M', 58, 0, 0, 0, 0, 0, 0,  0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                 0,   0,   1,  0, 0, 0, 1, 0, 24, 0, 0,  0, 0, 0, 4,  0, 0, 0, 0, 0,
                 0,   0,   0,  0, 0, 0, 0, 0, 0,  0, 0,  0, 0, 0, 1,  2, 3, 0}},
        {"TGA", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 1, 2, 3}},
        {"PSD header", text_bytes("8BPS\x00\x01")},
        {"empty file", {}},
        {"a PNG signature cut short", {0x89, 'P', 'N', 'G'}},
    };
    folder dir("formats");
    for (const auto& c : cases) {
        const fs::path p = dir.path / "title.png";
        ASSERT_TRUE(put_file(p, c.data));
        const decoded d = decode_file(p);
        EXPECT_FALSE(d.ok) << c.format;
        EXPECT_EQ(d.said, refusal(p, "is neither a PNG nor a JPEG picture")) << c.format;
    }
}

TEST(PictureFiles, PngOfEveryKindDecodesToItsPixels) {
    // An interlaced 2 x 2 picture holds pass 1 (pixel 0,0), pass 6 (1,0) and pass 7 (row 1).
    const bytes interlaced = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    const struct {
        const char* kind;
        png_layout layout;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {"8-bit RGB",
         {2, 1, 8, rgb, false, {}, {}, unfiltered({{1, 2, 3, 250, 251, 252}})},
         {0x010203, 0xfafbfc}},
        {"8-bit RGBA: alpha dropped",
         {2, 1, 8, rgba, false, {}, {}, unfiltered({{10, 20, 30, 0, 40, 50, 60, 255}})},
         {0x0a141e, 0x28323c}},
        {"8-bit palette with transparency",
         {2, 1, 8, palette, false, {255, 0, 0, 0, 0, 255}, {0}, unfiltered({{1, 0}})},
         {0x0000ff, 0xff0000}},
        {"1-bit palette",
         {3, 1, 1, palette, false, {9, 9, 9, 200, 100, 50}, {}, unfiltered({{0xa0}})},
         {0xc86432, 0x090909, 0xc86432}},
        {"8-bit grey",
         {3, 1, 8, grey, false, {}, {}, unfiltered({{0, 128, 255}})},
         {0x000000, 0x808080, 0xffffff}},
        {"2-bit grey",
         {3, 1, 2, grey, false, {}, {}, unfiltered({{0x1b}})},
         {0x000000, 0x555555, 0xaaaaaa}},
        {"8-bit grey with alpha",
         {1, 2, 8, grey_alpha, false, {}, {}, unfiltered({{77, 0}, {9, 255}})},
         {0x4d4d4d, 0x090909}},
        {"16-bit RGB: the high bytes",
         {1, 1, 16, rgb, false, {}, {}, unfiltered({{0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc}})},
         {0x12569a}},
        {"16-bit RGBA",
         {1, 1, 16, rgba, false, {}, {}, unfiltered({{1, 2, 3, 4, 5, 6, 7, 8}})},
         {0x010305}},
        {"16-bit grey",
         {2, 1, 16, grey, false, {}, {}, unfiltered({{0xab, 0xcd, 0x01, 0xff}})},
         {0xababab, 0x010101}},
        {"interlaced RGB",
         {2, 2, 8, rgb, true, {}, {}, interlaced},
         {0x010203, 0x040506, 0x070809, 0x0a0b0c}},
    };
    folder dir("png");
    for (const auto& c : cases) {
        const fs::path p = dir.path / "stage_beach.jpg"; // the name does not matter
        ASSERT_TRUE(put_file(p, png_file(c.layout)));
        const decoded d = decode_file(p);
        ASSERT_TRUE(d.ok) << c.kind << ": " << d.said;
        EXPECT_EQ(d.w, int(c.layout.width)) << c.kind;
        EXPECT_EQ(d.h, int(c.layout.height)) << c.kind;
        EXPECT_EQ(d.pixels, c.pixels) << c.kind;
        EXPECT_EQ(d.said, "") << c.kind;
    }
}

TEST(PictureFiles, JpegOfEveryKindDecodesToItsPixels) {
    // 16 x 8: the left half one colour, the right half another.
    auto halves = [](const bytes& left, const bytes& right) {
        bytes out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                out.insert(out.end(), x < 8 ? left.begin() : right.begin(),
                           x < 8 ? left.end() : right.end());
        return out;
    };
    const struct {
        const char* kind;
        jpeg_kind type;
        bool progressive;
        bytes left, right;
        uint32_t left_pixel, right_pixel;
    } cases[] = {
        {"colour", jpeg_kind::colour, false, {200, 100, 50}, {10, 20, 240}, 0xc86432, 0x0a14f0},
        {"progressive colour",
         jpeg_kind::colour,
         true,
         {0, 255, 0},
         {255, 255, 255},
         0x00ff00,
         0xffffff},
        {"grey", jpeg_kind::grey, false, {30}, {220}, 0x1e1e1e, 0xdcdcdc},
        // Adobe's CMYK holds ink inverted (255 = none); black scales each colour.
        {"CMYK",
         jpeg_kind::cmyk,
         false,
         {255, 128, 0, 255},
         {255, 255, 255, 128},
         0xff8000,
         0x808080},
    };
    folder dir("jpeg");
    for (const auto& c : cases) {
        const fs::path p = dir.path / "title.png";
        ASSERT_TRUE(
            put_file(p, jpeg_file(16, 8, c.type, halves(c.left, c.right), {c.progressive})));
        const decoded d = decode_file(p);
        ASSERT_TRUE(d.ok) << c.kind << ": " << d.said;
        ASSERT_EQ(d.w, 16);
        ASSERT_EQ(d.h, 8);
        for (int ch = 0; ch < 3; ++ch) {
            const int shift = 16 - 8 * ch;
            auto near = [&](uint32_t got, uint32_t want) {
                return std::abs(int((got >> shift) & 0xff) - int((want >> shift) & 0xff)) <= 3;
            };
            EXPECT_TRUE(near(d.pixels[16 * 3 + 2], c.left_pixel))
                << c.kind << std::hex << " " << d.pixels[16 * 3 + 2];
            EXPECT_TRUE(near(d.pixels[16 * 7 + 12], c.right_pixel))
                << c.kind << std::hex << " " << d.pixels[16 * 7 + 12];
        }
        for (uint32_t px : d.pixels) ASSERT_EQ(px >> 24, 0u) << c.kind;
    }
}

// The limit is 2048 sky columns by 384 rows at render scale 6. A picture beyond it is refused
// from its header: these files hold no pixels for their size, so a decoder that went on to
// the pixels would refuse them for that instead.
TEST(PictureFiles, PicturesLargerThanScaleSixShowsAreRefusedFromTheHeader) {
    size_t at = 0;
    const bytes jpg = small_jpeg(at);
    ASSERT_NE(at, 0u);
    const struct {
        const char* kind;
        bool jpeg;
        uint32_t w, h;
        bool taken;
    } cases[] = {
        {"PNG of the issue", false, 8192, 8192, false},
        {"JPEG of the issue", true, 8192, 8192, false},
        {"PNG one column too wide", false, 12289, 1, false},
        {"JPEG one row too high", true, 8, 2305, false},
        {"PNG at the limit", false, 12288, 2304, true},
        {"JPEG at the limit", true, 12288, 2304, true},
    };
    folder dir("large");
    for (const auto& c : cases) {
        const fs::path p = dir.path / "stage_beach.png";
        bytes file;
        if (c.jpeg) {
            file = jpg;
            set_be16(file, at, c.h);
            set_be16(file, at + 2, c.w);
        } else {
            file = png_file({c.w, c.h, 8, grey, false, {}, {}, unfiltered({{0}})});
        }
        ASSERT_TRUE(put_file(p, file));
        const decoded d = decode_file(p);
        const std::string why =
            c.taken // taken by its size, then refused for its missing pixels
                ? std::string(c.jpeg ? "is a JPEG" : "is a PNG") + " picture that does not decode"
                : "is " + std::to_string(c.w) + "x" + std::to_string(c.h) +
                      "; pictures may be at most 12288x2304: not used\n";
        EXPECT_TRUE(refused_for(d, p, why)) << c.kind << ": " << d.said;
    }

    // At the limit a whole picture decodes.
    const fs::path p = dir.path / "title.png";
    ASSERT_TRUE(put_file(p, png_file({max_picture_width,
                                      1,
                                      8,
                                      grey,
                                      false,
                                      {},
                                      {},
                                      unfiltered({bytes(max_picture_width, 7)})})));
    const decoded d = decode_file(p);
    ASSERT_TRUE(d.ok) << d.said;
    EXPECT_EQ(d.pixels.back(), 0x070707u);
}

// A file cut short, or one whose header promises more pixels than it holds, is refused
// rather than filled up.
TEST(PictureFiles, FilesCutShortOrPromisingMorePixelsAreRefused) {
    const bytes png =
        png_file({4, 4, 8, rgb, false, {}, {}, unfiltered(std::vector<bytes>(4, bytes(12, 99)))});
    const bytes jpg = jpeg_file(16, 16, jpeg_kind::colour, bytes(16 * 16 * 3, 0x99));
    size_t at = 0;
    bytes tall_jpeg = small_jpeg(at);
    set_be16(tall_jpeg, at, 64);
    const struct {
        const char* kind;
        bytes data;
        const char* format;
    } cases[] = {
        {"PNG cut in its pixels", bytes(png.begin(), png.end() - 30), "PNG"},
        {"PNG promising 64 rows",
         png_file({4, 64, 8, rgb, false, {}, {}, unfiltered(std::vector<bytes>(4, bytes(12, 99)))}),
         "PNG"},
        {"JPEG cut in its pixels", bytes(jpg.begin(), jpg.end() - jpg.size() / 3), "JPEG"},
        {"JPEG promising 64 rows", tall_jpeg, "JPEG"},
    };
    folder dir("short");
    for (const auto& c : cases) {
        const fs::path p = dir.path / "select.jpg";
        ASSERT_TRUE(put_file(p, c.data));
        const decoded d = decode_file(p);
        EXPECT_TRUE(
            refused_for(d, p, std::string("is a ") + c.format + " picture that does not decode ("))
            << c.kind << ": " << d.said;
    }
}
