// Antialias factors and downsampling, the output picture on the row pool, screenshot
// numbering, and PNG files read back with the picture decoder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <random>

#include "../core/board/video/video_fixture.h"
#include "host/assets.h"
#include "host/frame_pacing.h"
#include "host/picture_output.h"
#include "host/png_writer.h"

namespace fs = std::filesystem;

TEST(PictureOutput, RenderScaleAndAntialiasFactor) {
    const struct {
        int scale, antialiasing, render_scale, factor;
    } cases[] = {
        {4, 3, 12, 3}, {6, 3, 12, 2}, {5, 2, 10, 2}, {5, 3, 10, 2},
        {1, 1, 1, 1},  {4, 1, 4, 1},  {1, 3, 3, 3},  {6, 1, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " aa " << c.antialiasing);
        EXPECT_EQ(render_scale_for(c.scale, c.antialiasing), c.render_scale);
        EXPECT_EQ(antialias_factor(c.render_scale, c.scale), c.factor);
    }
    // A board scale below the setting never gives a factor of 0.
    EXPECT_EQ(antialias_factor(1, 4), 1);
}

TEST(PictureOutput, DownsampleAveragesEachBlockPerChannel) {
    bitmap_rgb32 src;
    src.width = 6;
    src.height = 3;
    src.pixels.assign(18, 0);
    src.pixels[0] = 0x00ffffff; // one white pixel among eight black ones
    for (int y = 0; y < 3; ++y)
        for (int x = 3; x < 6; ++x)
            src.pixels[size_t(y * 6 + x)] = 0xff102030; // the top byte is ignored
    uint32_t out[2] = {0xdead, 0xbeef};
    downsample_rows(src, 3, out, 2, 0, 1);
    EXPECT_EQ(out[0], 0x001c1c1cu); // 255 / 9 = 28
    EXPECT_EQ(out[1], 0x00102030u);
}

TEST(PictureOutput, PoolResultEqualsSerialAndFactorOneUsesTheBoardPixels) {
    bitmap_rgb32 src;
    src.width = 496 * 2;
    src.height = 384 * 2;
    std::mt19937 rng(7);
    src.pixels.resize(size_t(src.width) * size_t(src.height));
    for (uint32_t& p : src.pixels) p = rng();
    picture_output po;
    const uint32_t* pooled = po.picture(src, 2);
    ASSERT_EQ(po.width, 496);
    ASSERT_EQ(po.height, 384);
    std::vector<uint32_t> serial(size_t(496 * 384));
    downsample_rows(src, 2, serial.data(), 496, 0, 384);
    EXPECT_TRUE(std::equal(serial.begin(), serial.end(), pooled));

    EXPECT_EQ(po.picture(src, 1), src.pixels.data());
    EXPECT_EQ(po.width, src.width);
}

namespace {

// Each n x n block averaged with a division per channel, the way the output is defined.
uint32_t block_average(const bitmap_rgb32& src, int n, int ox, int oy) {
    uint32_t sum[3] = {0, 0, 0};
    for (int y = oy * n; y < (oy + 1) * n; ++y)
        for (int x = ox * n; x < (ox + 1) * n; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += (src.pixels[size_t(y) * src.width + x] >> (8 * c)) & 0xff;
    const uint32_t area = uint32_t(n * n);
    return (sum[2] / area) << 16 | (sum[1] / area) << 8 | sum[0] / area;
}

} // namespace

// Every factor the settings allow, over pictures whose block sums run from 0 up to the
// largest (all channels 255): random pixels, random dim ones, near-white ones.
TEST(PictureOutput, DownsampleEqualsPerChannelDivisionForEveryFactor) {
    std::mt19937 rng(11);
    const uint32_t masks[] = {0xffffffffu, 0x000f0f0fu, 0x00ffffffu};
    for (int n = 1; n <= 12; ++n)
        for (uint32_t mask : masks) {
            bitmap_rgb32 src;
            src.width = 37 * n;
            src.height = 5 * n;
            src.pixels.resize(size_t(src.width) * size_t(src.height));
            for (uint32_t& p : src.pixels)
                p = mask == 0x00ffffffu ? ~(rng() & 0x030303u) : rng() & mask;
            std::vector<uint32_t> out(37 * 5);
            downsample_rows(src, n, out.data(), 37, 0, 5);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 37; ++x)
                    ASSERT_EQ(out[size_t(y) * 37 + x], block_average(src, n, x, y))
                        << "factor " << n << " mask " << std::hex << mask << " at " << x << ","
                        << y;
        }
}

// Attached to a board, the output picture is averaged while the board hands out its finished
// rows, and the board keeps no picture of its own: the same pixels and the same lit test as
// averaging the picture a board without a consumer keeps, never a stale picture after a size
// change, and the board no longer told (and keeping its pictures again) once detached.
TEST(PictureOutput, AttachedPicturesEqualAveragedKeptOnes) {
    auto b = video_test::video_board();
    auto kept = video_test::video_board();
    auto both = [&](auto&& fn) {
        fn(*b);
        fn(*kept);
    };
    both([](tavrin& t) {
        video_test::randomise(t, 3);
        t.write32(0x5017f0, 0x5020f0); // a wide scene
        t.set_aspect(16.0f / 9.0f);
        t.set_render_scale(4); // scale 2, antialiasing 2
    });
    picture_output attached, plain;
    attached.attach(*b, 2);
    EXPECT_FALSE(b->keep_output);
    auto expect_equal = [&](const char* what, int n = 2) {
        const uint32_t* got = attached.picture(b->output, n);
        const uint32_t* want = plain.picture(kept->output, n);
        ASSERT_EQ(attached.width, plain.width) << what;
        ASSERT_EQ(attached.height, plain.height) << what;
        EXPECT_TRUE(std::equal(want, want + size_t(plain.width) * plain.height, got)) << what;
        EXPECT_EQ(attached.lit(b->output), picture_lit(kept->output)) << what;
    };
    expect_equal("before any picture");
    for (uint32_t seed : {3u, 4u, 5u}) {
        both([&](tavrin& t) {
            video_test::randomise(t, seed);
            if (seed == 5) // a dark picture: every colour at most 12 in each channel
                for (uint32_t& c : t.palette_colours) c &= 0x0c0c0c;
            t.render_frame();
        });
        EXPECT_EQ(picture_lit(kept->output), seed != 5);
        expect_equal("a picture");
    }

    both([](tavrin& t) { t.set_render_scale(6); }); // a new size without attaching again
    EXPECT_TRUE(b->keep_output) << "made for the old size, the consumer takes no picture";
    expect_equal("a new size, not drawn");
    both([](tavrin& t) { t.render_frame(); });
    expect_equal("a new size, drawn");
    attached.attach(*b, 2);
    both([](tavrin& t) { t.render_frame(); });
    expect_equal("a new size, attached again");
    both([](tavrin& t) { t.set_render_scale(6); }); // the same size again: a black picture
    expect_equal("the same size again");
    both([](tavrin& t) { t.set_render_scale(3); }); // scale 1, antialiasing 3
    attached.attach(*b, 3);
    both([](tavrin& t) { t.render_frame(); });
    expect_equal("a factor of 3", 3);

    attached.detach();
    EXPECT_FALSE(b->rows_final);
    EXPECT_TRUE(b->keep_output);
    {
        picture_output scoped;
        scoped.attach(*b, 3);
        EXPECT_TRUE(b->rows_final);
    }
    EXPECT_FALSE(b->rows_final);
    attached.attach(*b, 1); // nothing to average
    EXPECT_FALSE(b->rows_final);
}

// The lit test of a picture handed out in bands of native rows, in any order, is the whole
// picture's: one bright pixel, on a sampled position or beside one, in several bands.
TEST(PictureOutput, LitTestFollowsTheHandedRows) {
    auto b = video_test::video_board();
    b->set_render_scale(4);
    picture_output attached;
    attached.attach(*b, 2);
    const size_t row = size_t(b->output.width) * 4;        // pixels of a native row
    const size_t sampled_late = (row * 383 / 97 + 1) * 97; // in the last native row
    for (size_t at : {size_t(0), size_t(97 * 1000), size_t(97 * 1000 + 1), row * 100 / 97 * 97,
                      sampled_late, sampled_late - 1}) {
        bitmap_rgb32 picture{b->output.width, b->output.height,
                             std::vector<uint32_t>(b->output.pixels.size(), 0)};
        picture.pixels[at] = 0x202020;
        ++b->pictures_drawn; // a new picture, told in bands of 5 native rows from the bottom
        for (int r0 = (tavrin::native_height - 1) / 5 * 5; r0 >= 0; r0 -= 5) {
            const int r1 = std::min(r0 + 5, tavrin::native_height);
            b->rows_final(r0, r1, picture.pixels.data() + size_t(r0) * row);
        }
        EXPECT_EQ(attached.lit(b->output), picture_lit(picture)) << "pixel " << at;
        EXPECT_EQ(picture_lit(picture), at % 97 == 0) << "pixel " << at;
    }
}

TEST(Screenshots, FolderCreatedAndNextFreeNumberTaken) {
    const fs::path dir =
        fs::temp_directory_path() / ("gralbex-host-shots-" + std::to_string(getpid())) / "build";
    fs::remove_all(dir.parent_path());
    int number = 0;
    EXPECT_EQ(next_screenshot_path(dir.string(), number), dir.string() + "/shot000.png");
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_EQ(number, 1);
    // Files of an earlier run are kept: the numbers after them are used.
    for (const char* name : {"shot001.png", "shot002.png", "shot004.png"})
        std::fclose(std::fopen((dir / name).c_str(), "wb"));
    EXPECT_EQ(next_screenshot_path(dir.string(), number), dir.string() + "/shot003.png");
    EXPECT_EQ(next_screenshot_path(dir.string(), number), dir.string() + "/shot005.png");
    number = 1000;
    EXPECT_EQ(next_screenshot_path(dir.string(), number), "");
    fs::remove_all(dir.parent_path());
}

TEST(PngWriter, FileReadsBackWithStbImage) {
    const fs::path path =
        fs::temp_directory_path() / ("gralbex-host-readback-" + std::to_string(getpid()) + ".png");
    const int w = 37, h = 11;
    std::vector<uint32_t> pixels(size_t(w * h));
    for (int i = 0; i < w * h; ++i) pixels[size_t(i)] = uint32_t(i * 2654435761u) | 0xff000000u;
    ASSERT_TRUE(write_png(path.string(), pixels.data(), w, h));
    std::vector<uint32_t> back;
    int bw = 0, bh = 0;
    ASSERT_TRUE(decode_picture(path.string(), back, bw, bh));
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    for (int i = 0; i < w * h; ++i) ASSERT_EQ(back[size_t(i)], pixels[size_t(i)] & 0xffffff) << i;
    fs::remove(path);
    // A file that cannot be created is reported as a failure.
    EXPECT_FALSE(write_png("/nonexistent/gralbex/shot.png", pixels.data(), w, h));
}
