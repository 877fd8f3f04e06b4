// Font faces through FreeType: face lookup by family, weight and style, glyphs rendered once
// per size into shelf-packed coverage pages that the renderer turns into textures.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "host/ui/ui.h"

namespace ui {

// Owns one FreeType face and the family, weight and italic flag read from it at load time; size
// remembers the pixel size last applied with FT_Set_Pixel_Sizes so that select_size can skip
// applying it again.
struct font_engine::face_t {
    FT_Face face = nullptr;
    std::string family;
    int weight = 400;
    bool italic = false;
    int size = 0; // the pixel size selected now
    ~face_t() {
        // Each face belongs to the library handle, so it has to be released before
        // FT_Done_FreeType runs; the engine's destructor clears faces_ first for this reason.
        if (face) FT_Done_Face(face);
    }
};

font_engine::font_engine() {
    FT_Library lib = nullptr;
    // library_ stays null when FreeType cannot start; load_face then refuses every font, so faces_
    // stays empty and find_face returns -1.
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

font_engine::~font_engine() {
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

bool font_engine::load_face(const std::string& path) {
    if (!library_) return false;
    auto f = std::make_unique<face_t>();
    if (FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &f->face) != 0) {
        // Cleared so that the face_t destructor does not call FT_Done_Face on a handle that failed
        // to open.
        f->face = nullptr;
        return false;
    }
    f->family = f->face->family_name ? f->face->family_name : "";
    f->italic = (f->face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    // The style flag gives only 400 or 700; a readable OS/2 table replaces it with its finer
    // weight class, such as 300 or 600, and FreeType reports version 0xffff when that table is
    // unusable.
    f->weight = (f->face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f->face, FT_SFNT_OS2));
        os2 && os2->version != 0xffff)
        f->weight = os2->usWeightClass;
    // A face's index is its position in load order, and later calls use that index to refer to it.
    faces_.push_back(std::move(f));
    return true;
}

// These accessors do not check the index, so face must be between 0 and the face count minus 1.
const std::string& font_engine::family(int face) const { return faces_[size_t(face)]->family; }
int font_engine::weight(int face) const { return faces_[size_t(face)]->weight; }
bool font_engine::italic(int face) const { return faces_[size_t(face)]->italic; }

// Families are compared without regard to case. When some face has the asked family, only faces of
// that family compete; otherwise every face does. A style mismatch costs 10000, far more than any
// weight distance. For example, asking for upright 600 with upright 400 (cost 200) and italic 700
// (cost 10100) loaded picks the upright 400. On a tie the earliest face wins.
int font_engine::find_face(const std::string& family, int weight, bool italic) const {
    auto same = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
               });
    };
    bool known = false;
    for (const auto& f : faces_) known = known || same(f->family, family);
    int best = -1;
    int best_cost = 0;
    for (size_t i = 0; i < faces_.size(); i++) {
        const face_t& f = *faces_[i];
        if (known && !same(f.family, family)) continue;
        const int cost = (f.italic != italic ? 10000 : 0) + std::abs(f.weight - weight);
        if (best < 0 || cost < best_cost) {
            best = int(i);
            best_cost = cost;
        }
    }
    return best;
}

bool font_engine::select_size(int face, int size) {
    if (face < 0 || size_t(face) >= faces_.size()) return false;
    face_t& f = *faces_[size_t(face)];
    if (f.size != size) {
        // Sizes below 1 are applied as 1, while the requested value is what gets cached.
        if (FT_Set_Pixel_Sizes(f.face, 0, FT_UInt(std::max(1, size))) != 0) return false;
        f.size = size;
    }
    return true;
}

font_engine::metrics font_engine::face_metrics(int face, int size) {
    // The fallback splits the size 80/20; for example, size 20 gives an ascender of 16 and a
    // descender of 4.
    if (!select_size(face, size)) return {float(size) * 0.8f, float(size) * 0.2f};
    const FT_Size_Metrics& m = faces_[size_t(face)]->face->size->metrics;
    // FreeType metrics are 26.6 fixed point, hence the division by 64; the descender is negative
    // below the baseline, so it is negated.
    return {float(m.ascender) / 64.0f, float(-m.descender) / 64.0f};
}

void font_engine::place(glyph& g, const uint8_t* bits, int pitch, int w, int h) {
    g.w = w;
    g.h = h;
    // A glyph with no pixels, or one that cannot fit on a page together with its one-pixel border,
    // keeps only its size and gets no coverage.
    if (w <= 0 || h <= 0 || w + 2 > page_size || h + 2 > page_size) return;
    // The first page is created on demand, filled with zero coverage.
    if (pages_.empty()) pages_.emplace_back().coverage.assign(size_t(page_size) * page_size, 0);
    page* p = &pages_.back();
    // Shelf packing: glyphs go left to right along the current shelf, and when one would cross the
    // right edge a new shelf starts below the tallest glyph so far.
    if (p->shelf_x + w + 1 > page_size) { // next shelf
        p->shelf_y += p->shelf_h + 1;
        p->shelf_x = 0;
        p->shelf_h = 0;
    }
    // When the shelf would cross the bottom, later glyphs go to a fresh page, and the full page is
    // left unchanged.
    if (p->shelf_y + h + 1 > page_size) { // next page
        pages_.emplace_back().coverage.assign(size_t(page_size) * page_size, 0);
        p = &pages_.back();
    }
    g.page = int(pages_.size()) - 1;
    g.x = p->shelf_x + 1;
    g.y = p->shelf_y + 1;
    // Rows are read pitch bytes apart, because a bitmap row can hold more bytes than its width in
    // pixels.
    for (int y = 0; y < h; y++)
        std::copy_n(bits + ptrdiff_t(y) * pitch, w,
                    p->coverage.begin() + ptrdiff_t(g.y + y) * page_size + g.x);
    p->shelf_x += w + 1;
    p->shelf_h = std::max(p->shelf_h, h + 1);
    // A changed version shows that this page has gained coverage since a consumer last looked at
    // it.
    p->version++;
}

const font_engine::glyph& font_engine::get_glyph(int face, int size, char32_t c) {
    // A non-breaking space uses the same glyph and the same cache entry as an ordinary space.
    if (c == 0xa0) c = U' ';
    const uint64_t key =
        (uint64_t(uint32_t(face)) << 48) ^ (uint64_t(uint32_t(size) & 0xffff) << 32) ^ c;
    auto it = glyphs_.find(key);
    if (it != glyphs_.end()) return it->second;
    glyph g;
    if (select_size(face, size)) {
        FT_Face f = faces_[size_t(face)]->face;
        // The render flag yields an 8-bit grey coverage bitmap with light hinting; advances are
        // 26.6 fixed point.
        if (FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
            const FT_GlyphSlot s = f->glyph;
            g.advance = float(s->advance.x) / 64.0f;
            g.left = s->bitmap_left;
            g.top = s->bitmap_top;
            // Bitmaps in any other pixel mode keep their advance and bearings but get no coverage.
            if (s->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && s->bitmap.buffer)
                place(g, s->bitmap.buffer, s->bitmap.pitch, int(s->bitmap.width),
                      int(s->bitmap.rows));
        }
    }
    // Failed lookups are cached as well, so a missing glyph is tried only once and measures as
    // zero width.
    return glyphs_.emplace(key, g).first->second;
}

float font_engine::measure(int face, int size, std::u32string_view text) {
    float w = 0;
    // Each advance is rounded before it is added, so that widths stay whole pixels; for example,
    // 7.4 and 7.4 give 14, not 14.8.
    for (char32_t c : text) w += std::round(get_glyph(face, size, c).advance);
    return w;
}

} // namespace ui
