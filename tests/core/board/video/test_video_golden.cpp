// Golden pictures of the synthetic scene drawn by its V60 program through the
// frame loop. The checksums were taken from pictures looked at by eye
// (GRALBEX_VIDEO_PNG=<folder> writes them as PNG files).
#include "video_fixture.h"
#include "video_scene.h"

#include <gtest/gtest.h>

using namespace video_test;

TEST(GoldenPictures, SyntheticSceneDrawnByAV60Program) {
    struct row {
        const char* name;
        int scale;
        float shape;
        uint32_t crc;
    };
    const row rows[] = {
        {"scene_4x3_scale1", 1, 1.0f, video_scene::picture_4x3_crc},
        {"scene_16x9_scale2", 2, 16.0f / 9.0f, 0xeb59a0ce},
    };
    auto b = board_test::make_board(video_scene::scene_program());
    b->run_frame();
    b->run_frame();
    for (const row& r : rows) {
        b->set_aspect(r.shape);
        b->set_render_scale(r.scale);
        b->run_frame();
        dump_png(b->output, r.name);
        EXPECT_EQ(checksum(b->output), r.crc) << r.name;
    }
}
