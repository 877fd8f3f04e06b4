// The real executable, headless, shows the tile layers that a synthetic V60
// program builds, and the polygons that another puts in a display list over
// them: the last picture it writes is the board's golden picture of the scene.
#include "host_fixture.h"

#include "../core/board/video/polygon_scene.h"
#include "../core/board/video/video_scene.h"
#include "host/assets.h"

#include <zlib.h>

using namespace host_test;

namespace {

// Runs the executable on the program at scale 1 in the 4:3 shape and checks
// the CRC-32 of its last picture.
void expect_last_picture(const char* name, std::vector<uint8_t> program, uint32_t want) {
    temp_folder dir(name);
    const fs::path data = dir.path / "build" / "qz";
    write_region_files(data);
    put_file(data / "maincpu.bin", program);
    run_result r = run_gralbex(dir.path, {"--scale", "1", "--aspect", "4:3"},
                               {{"QZ_HIDDEN", "1"}, {"QZ_QUIT_AFTER", "10"}});
    ASSERT_EQ(r.exit_code, 0) << r.errors;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(decode_picture((dir.path / "build/host_last.png").string(), pixels, w, h));
    ASSERT_EQ(w, 496);
    ASSERT_EQ(h, 384);
    for (uint32_t& p : pixels) p &= 0x00ffffff;
    const uint32_t crc =
        uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(pixels.data()),
                       uInt(pixels.size() * sizeof(uint32_t))));
    EXPECT_EQ(crc, want);
}

} // namespace

TEST(HostEndToEnd, ShowsTheTileLayersOfASyntheticProgram) {
    expect_last_picture("tile-scene", video_scene::scene_program(), video_scene::picture_4x3_crc);
}

TEST(HostEndToEnd, ShowsThePolygonsOfASyntheticDisplayListOverTheTiles) {
    expect_last_picture("polygon-scene", polygon_scene::program(), polygon_scene::picture_4x3_crc);
}
