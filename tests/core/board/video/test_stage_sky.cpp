// Stage skies: the word hash, the stage table read from sky-art records in a
// synthetic program image, recognition and tracking of the sky on screen,
// the decode of a sky from the live tiles, and the replacement pictures.
#include "sky_fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace sky_test;

namespace {

// Draws one picture at scale 2 (4:3), which captures layer 4 and detects the stage.
void picture(tavrin& b) { b.render_frame(); }

std::unique_ptr<tavrin> scaled(const std::map<int, sky_layout>& stages) {
    auto b = sky_board(stages);
    b->set_aspect(1.0f);
    b->set_render_scale(2);
    return b;
}

} // namespace

TEST(WordHash, CombinesWholeValuesFromItsOwnStart) {
    // Worked out separately: start 0x14650fb0739d0383, h = (h ^ v) * 0x100000001b3.
    const uint32_t values[] = {1, 0xffff, 0x12345678};
    EXPECT_EQ(word_hash64(values, 3), 0x4b95a463ff091f19ull);
    EXPECT_EQ(word_hash64(values, 0), 0x14650fb0739d0383ull);
    // 16-bit values combine the same as their 32-bit widening; stride picks every other one.
    const uint16_t halves[] = {1, 7, 0xffff, 7};
    const uint32_t picked[] = {1, 0xffff};
    EXPECT_EQ(word_hash64(halves, 2, 2), word_hash64(picked, 2));
}

TEST(StageTable, ReadsStripsOfTheRecordsPresent) {
    sky_layout night{3, unique_columns};
    night.stride = 40;
    sky_layout tall{48, twin_columns};
    tall.row_count = 99; // counts above 48 count as 48
    auto b = sky_board({{2, night}, {6, tall}});
    b->build_stage_table();
    ASSERT_EQ(b->stages.size(), 2u);

    const tavrin::sky_art& a = b->stages[0];
    EXPECT_EQ(a.key, "night_city");
    ASSERT_EQ(a.rows, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(a.tilemap[r * 256 + c], unique_columns(r, c)) << r << "," << c;
    EXPECT_EQ(a.period, 256);
    EXPECT_EQ(a.column_of.size(), 256u);
    EXPECT_TRUE(a.from_rom);
    EXPECT_TRUE(a.picture.empty());
    // Banks and characters in order of first use (row 0 first).
    EXPECT_EQ(a.characters[0], unique_columns(0, 0) & 0x3fffu);
    EXPECT_EQ(a.characters[1], unique_columns(0, 1) & 0x3fffu);
    EXPECT_EQ(a.palettes[0], (unique_columns(0, 0) >> 7) & 0xffu);

    EXPECT_EQ(b->stages[1].key, "dusk_clouds");
    EXPECT_EQ(b->stages[1].rows, 48);
    // Twin columns never vote: only columns 0 and 1 are unique.
    EXPECT_EQ(b->stages[1].column_of.size(), 2u);

    b->build_stage_table(); // built once
    EXPECT_EQ(b->stages.size(), 2u);
}

TEST(StageTable, StripsOfDifferentHeightsAndNoRows) {
    // Strips alternate 2 and 4 rows: the sky is 4 rows, short strips leave zeros below.
    sky_layout uneven{4, unique_columns};
    auto rom = sky_rom({{0, uneven}});
    for (int k = 0; k < 8; k += 2) {
        const uint32_t ptr = uint32_t(rom[record_offsets[0] + 8 + 4 * k]) |
                             uint32_t(rom[record_offsets[0] + 9 + 4 * k]) << 8 |
                             uint32_t(rom[record_offsets[0] + 10 + 4 * k] & 15) << 16;
        put32(rom, 0x1100000 + ptr + 4, 2);
    }
    // A record whose strips all have no rows gives no stage.
    sky_layout empty{1, unique_columns};
    empty.row_count = -3;
    auto b = board_test::make_board(rom);
    auto with_empty = sky_board({{0, uneven}, {1, empty}});
    b->build_stage_table();
    with_empty->build_stage_table();
    ASSERT_EQ(b->stages.size(), 1u);
    EXPECT_EQ(with_empty->stages.size(), 1u);
    const tavrin::sky_art& a = b->stages[0];
    ASSERT_EQ(a.rows, 4);
    EXPECT_EQ(a.tilemap[3 * 256 + 0], 0);                      // strip 0: 2 rows
    EXPECT_EQ(a.tilemap[3 * 256 + 32], unique_columns(3, 32)); // strip 1: 4 rows
}

TEST(StageTable, PeriodIsTheSmallestRepeatOfEveryRow) {
    // Every row repeats every 64 columns; row 0 also every 32, row 1 not.
    auto word = [](int r, int c) {
        return static_cast<uint16_t>(r == 0 ? 1 + (c & 31) : 100 + (c & 63));
    };
    auto b = sky_board({{3, sky_layout{2, word}}});
    b->build_stage_table();
    ASSERT_EQ(b->stages.size(), 1u);
    EXPECT_EQ(b->stages[0].period, 64);
    EXPECT_EQ(b->stages[0].column_of.size(), 64u);
}

TEST(StageDetect, RecognisesTheStageAndItsOffsetAfterSixSteadyChecks) {
    const sky_layout sky{3, unique_columns};
    auto b = scaled({{4, sky}});
    paint_characters(*b, 0x4000);
    show_sky(*b, sky, 100, 828); // p + base a multiple of 8
    for (int i = 1; i <= 5; ++i) {
        picture(*b);
        EXPECT_EQ(b->current_stage, nullptr) << "check " << i;
        ASSERT_NE(b->tracked_stage, nullptr);
    }
    picture(*b);
    ASSERT_NE(b->current_stage, nullptr);
    EXPECT_EQ(b->current_stage->key, "desert_dunes");
    EXPECT_EQ(b->sky_base, 828);
    EXPECT_EQ(b->sky_scroll, 100);

    // The decoded picture is the sky's tiles in the live colours, pen 0 included.
    const tavrin::sky_art& a = *b->current_stage;
    ASSERT_EQ(a.width, 2048);
    ASSERT_EQ(a.height, 24);
    for (int y : {0, 9, 23})
        for (int x : {0, 7, 1000, 2047}) {
            const uint16_t w = sky.word(y / 8, x / 8);
            const uint16_t* row = b->tile_ram_b.data() + 16 * (w & 0x3fff) + 2 * (y & 7);
            const uint32_t bits = uint32_t(row[0]) << 16 | row[1];
            const uint32_t pen = (bits >> (28 - 4 * (x & 7))) & 15;
            EXPECT_EQ(a.picture[y * 2048 + x], b->palette_colours[((w >> 7) & 0xff) * 16 + pen])
                << x << "," << y;
        }

    // A colour change is decoded again only after it stays for six checks.
    poke_colour(*b, 16 * a.palettes[0] + 3, 31, 0, 0);
    picture(*b);
    EXPECT_EQ(b->current_stage, nullptr);
}

TEST(StageDetect, OneVoteIsNotEnoughAndTheFirstStageWinsATie) {
    const sky_layout twins{2, twin_columns};
    auto b = scaled({{0, twins}, {5, twins}});
    ASSERT_TRUE(b->set_stage_picture("beach_clouds", std::vector<uint32_t>(4, 1), 2, 2));
    ASSERT_TRUE(b->set_stage_picture("karst_mountains", std::vector<uint32_t>(4, 2), 2, 2));
    // Only column 1 in view (column 0 sits past the right edge): one vote.
    show_sky(*b, twins, 16, 8); // column 0 at p = -8 (unseen), column 1 at p = 0
    picture(*b);
    EXPECT_EQ(b->current_stage, nullptr);
    EXPECT_EQ(b->tracked_stage, nullptr);
    // Both columns in view: two votes each; the first in table order wins, and a
    // replacement is current at once.
    show_sky(*b, twins, 0, 0);
    picture(*b);
    ASSERT_NE(b->current_stage, nullptr);
    EXPECT_EQ(b->current_stage->key, "beach_clouds");
}

TEST(StageDetect, FollowsTheTrackedStageAcrossTheTilemapWrap) {
    const sky_layout twins{2, twin_columns};
    auto b = scaled({{1, twins}});
    ASSERT_TRUE(b->set_stage_picture("canyon_mesas", std::vector<uint32_t>(4, 1), 2, 2));
    show_sky(*b, twins, 510, 2046); // column 0 at p = 2, column 1 at p = 10
    picture(*b);
    ASSERT_NE(b->current_stage, nullptr);
    EXPECT_EQ(b->sky_base, 2046);

    // The camera moves 4 pixels right, across the wrap (510 -> 2): column 0 leaves
    // the picture, one vote remains, and the stage is followed.
    show_sky(*b, twins, 2, 2);
    picture(*b);
    ASSERT_NE(b->current_stage, nullptr);
    EXPECT_EQ(b->sky_base, 2);
    EXPECT_EQ(b->sky_scroll, 2);

    // A scroll that does not fit the tiles (the sky moved by 64 pixels more)
    // loses the stage.
    show_sky(*b, twins, 10, 2 + 8 + 64);
    picture(*b);
    EXPECT_EQ(b->current_stage, nullptr);
    EXPECT_EQ(b->tracked_stage, nullptr);
}

TEST(StageDetect, VerifyNeedsAlignedColumnsAndThreeQuartersMatching) {
    const sky_layout twins{2, twin_columns};
    auto b = scaled({{1, twins}});
    b->build_stage_table();
    const tavrin::sky_art& art = b->stages[0];
    show_sky(*b, twins, 0, 0);
    EXPECT_TRUE(b->verify_stage(art, 0, 0));
    EXPECT_FALSE(b->verify_stage(art, 0, 3)); // no column aligned
    EXPECT_FALSE(b->verify_stage(art, 0, 64));
    // 62 aligned columns are in view (p <= 488): 47 matching still pass, 46 do not.
    for (int c = 2; c < 17; ++c) poke_tile(*b, 2, c, 6, 0x3fff);
    EXPECT_TRUE(b->verify_stage(art, 0, 0));
    poke_tile(*b, 2, 17, 6, 0x3fff);
    EXPECT_FALSE(b->verify_stage(art, 0, 0));
}

TEST(ReplacementPictures, SettersAcceptWhatTheyServe) {
    auto b = sky_board({{0, sky_layout{2, unique_columns}}});
    const struct {
        const char* key;
        bool stage;
        int w, h;
        size_t pixels;
        bool stored;
    } cases[] = {
        {"beach_clouds", true, 4096, 768, 4096u * 768, true},
        {"beach_clouds", true, 100, 100, 9999, false}, // too few pixels
        {"beach_clouds", true, 0, 5, 0, false},
        {"canyon_mesas", true, 2, 2, 4, false}, // not in the ROM
        {"title", true, 2, 2, 4, false},
        {"title", false, 2, 2, 4, true},
        {"select", false, 3, 1, 3, true},
        {"select", false, 3, 2, 5, false},         // short picture refused
        {"select", false, 65536, 65536, 4, false}, // w x h in 64 bits
        {"beach_clouds", false, 2, 2, 4, false},
        {"select", false, 2, -1, 4, false},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> px(c.pixels, 0x123456);
        const bool stored = c.stage ? b->set_stage_picture(c.key, std::move(px), c.w, c.h)
                                    : b->set_screen_picture(c.key, std::move(px), c.w, c.h);
        EXPECT_EQ(stored, c.stored) << c.key << " " << c.w << "x" << c.h;
    }
    EXPECT_FALSE(b->stages[0].from_rom);
    EXPECT_EQ(b->stages[0].width, 4096);

    // A second "title" replaces the first and goes to the end.
    ASSERT_TRUE(b->set_screen_picture("title", std::vector<uint32_t>(1, 7), 1, 1));
    ASSERT_EQ(b->screens.size(), 2u);
    EXPECT_EQ(b->screens[0].key, "select");
    EXPECT_EQ(b->screens[1].key, "title");
    EXPECT_EQ(b->screens[1].hash, 0x6e31a62bu);
    EXPECT_EQ(b->screens[1].pixels[0], 7u);
}

TEST(ReplacementPictures, NamesOfStagesAndScreens) {
    const std::vector<std::string> stages = {"beach_clouds",  "canyon_mesas", "night_city",
                                             "lake_mountain", "desert_dunes", "karst_mountains",
                                             "dusk_clouds"};
    EXPECT_EQ(tavrin::stage_names(), stages);
    EXPECT_EQ(tavrin::screen_names(), (std::vector<std::string>{"title", "select"}));
}
