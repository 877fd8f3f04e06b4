// FreeType loads and renders each of the menu's three fonts (placed by scripts/setup.sh).
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct font_case {
    const char* file;
    const char* style;
};

constexpr font_case menu_fonts[] = {
    {"BarlowCondensed-Medium.ttf", "Medium"},
    {"BarlowCondensed-SemiBold.ttf", "SemiBold"},
    {"BarlowCondensed-BoldItalic.ttf", "Bold Italic"},
};

TEST(FreetypeSmoke, EachMenuFontLoadsAndRendersAGlyph) {
    const auto dir = std::filesystem::path(GRALBEX_SOURCE_DIR) / "assets" / "fonts";
    // Every font is checked before FreeType starts, so a skip needs no cleanup.
    for (const font_case& font : menu_fonts)
        if (!std::filesystem::exists(dir / font.file))
            GTEST_SKIP() << (dir / font.file) << " is missing; scripts/setup.sh places it";

    FT_Library lib = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (const font_case& font : menu_fonts) {
        SCOPED_TRACE(font.file);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Face(lib, (dir / font.file).c_str(), 0, &face), 0);
        // All three files share this family name; only the style differs.
        EXPECT_STREQ(face->family_name, "Barlow Condensed");
        EXPECT_STREQ(face->style_name, font.style);
        // A width of 0 means the same as the height, 32 pixels.
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 32), 0);
        // FT_LOAD_RENDER leaves an 8-bit coverage bitmap in face->glyph.
        ASSERT_EQ(FT_Load_Char(face, 'G', FT_LOAD_RENDER), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        EXPECT_GT(bm.width, 4u);
        EXPECT_GT(bm.rows, 10u);
        unsigned inked = 0;
        for (unsigned y = 0; y < bm.rows; y++)
            for (unsigned x = 0; x < bm.width; x++) inked += bm.buffer[y * bm.pitch + x] > 128;
        EXPECT_GT(inked, 20u);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
}

} // namespace
