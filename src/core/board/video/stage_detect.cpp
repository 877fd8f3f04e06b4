// Stage skies: the table of known stages and screens, the sky-art records
// read from the program image, the recognition of the stage on screen from
// the capture of tile layer 4, the decoding of a sky from the live tiles, and
// the replacement pictures that the host hands over.
#include "core/board/tavrin.h"

#include <algorithm>

namespace {

struct stage_row {
    const char* key;
    uint64_t value;
};

// Rows 0 and 1: backdrop hashes of the title and player-select screens.
// Rows 2..8: offsets of the stages' sky-art records in the program image.
constexpr stage_row stage_table[] = {
    {"title", 0x6e31a62b},       {"select", 0xfa5cc994},         {"beach_clouds", 0x110002c},
    {"canyon_mesas", 0x11117a8}, {"night_city", 0x1134370},      {"lake_mountain", 0x114c878},
    {"desert_dunes", 0x11655b4}, {"karst_mountains", 0x116af60}, {"dusk_clouds", 0x118a0e8},
};
constexpr int first_stage_row = 2;
constexpr int stage_count = 7;

constexpr uint32_t strip_base = 0x1100000;
constexpr int max_sky_rows = 48;
constexpr int sky_columns = 256; // tile columns of a sky
constexpr int strip_columns = 32;
constexpr int sky_width = 8 * sky_columns;

// Tilemap 2's tile word of column c at the sky's first tilemap row (6).
constexpr int sky_tilemap_base = 0x2000 + 0x180;
constexpr uint32_t no_pixel = 0xffffffffu;
constexpr int rightmost_column = 488; // columns placed further right are not seen whole

// Little-endian fields of the program image; a field outside it reads 0.
uint32_t image_u32(const std::vector<uint8_t>& image, int64_t at) {
    if (at < 0 || at + 4 > static_cast<int64_t>(image.size())) return 0;
    const uint8_t* p = image.data() + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t image_u16(const std::vector<uint8_t>& image, int64_t at) {
    if (at < 0 || at + 2 > static_cast<int64_t>(image.size())) return 0;
    return static_cast<uint16_t>(image[at] | image[at + 1] << 8);
}

// A strip's row count limited to the sky's largest.
int strip_rows(const std::vector<uint8_t>& image, int64_t strip) {
    return std::min(static_cast<int32_t>(image_u32(image, strip + 4)), max_sky_rows);
}

int64_t strip_at(const std::vector<uint8_t>& image, uint64_t record, int k) {
    return strip_base + (image_u32(image, static_cast<int64_t>(record) + 8 + 4 * k) & 0xfffff);
}

// The largest period g (256, 128, ... 8) with which every row repeats.
int sky_period(const std::vector<uint16_t>& tilemap, int rows) {
    int period = sky_columns;
    for (int g = sky_columns / 2; g >= 8; g /= 2) {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < sky_columns; ++c)
                if (tilemap[r * sky_columns + c] != tilemap[r * sky_columns + ((c + g) & 255)])
                    return period;
        period = g;
    }
    return period;
}

uint64_t art_column_hash(const sky_art& art, int column) {
    return word_hash64(art.tilemap.data() + column, static_cast<size_t>(art.rows), sky_columns);
}

void append_new(std::vector<uint32_t>& list, std::vector<bool>& seen, uint32_t value) {
    if (seen[value]) return;
    seen[value] = true;
    list.push_back(value);
}

// Built from the record at offset record of the image; rows 0 when the
// record yields no sky.
sky_art read_sky_art(const std::vector<uint8_t>& image, uint64_t record) {
    sky_art art;
    for (int k = 0; k < 8; ++k)
        art.rows = std::max(art.rows, strip_rows(image, strip_at(image, record, k)));
    if (art.rows < 1) return art;

    art.tilemap.assign(static_cast<size_t>(art.rows) * sky_columns, 0);
    for (int k = 0; k < 8; ++k) {
        const int64_t strip = strip_at(image, record, k);
        const int n = strip_rows(image, strip);
        const int64_t stride = static_cast<int32_t>(image_u32(image, strip + 8));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < strip_columns; ++c)
                art.tilemap[static_cast<size_t>(r) * sky_columns + strip_columns * k + c] =
                    image_u16(image, strip + 12 + 2 * (r * stride + c));
    }
    art.period = sky_period(art.tilemap, art.rows);

    std::unordered_map<uint64_t, int> count;
    std::vector<uint64_t> hashes(static_cast<size_t>(art.period));
    for (int k = 0; k < art.period; ++k) ++count[hashes[k] = art_column_hash(art, k)];
    for (int k = 0; k < art.period; ++k)
        if (count[hashes[k]] == 1) art.column_of[hashes[k]] = k;

    std::vector<bool> bank_seen(256), char_seen(0x4000);
    for (uint16_t w : art.tilemap) {
        append_new(art.palettes, bank_seen, (w >> 7) & 0xff);
        append_new(art.characters, char_seen, w & 0x3fff);
    }
    return art;
}

// Value of the table row with this key, or false when there is none among
// rows [first, last).
bool table_value(const std::string& key, int first, int last, uint64_t& value) {
    for (int i = first; i < last; ++i)
        if (key == stage_table[i].key) {
            value = stage_table[i].value;
            return true;
        }
    return false;
}

bool enough_pixels(const std::vector<uint32_t>& pixels, int w, int h) {
    return w >= 1 && h >= 1 && pixels.size() >= static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
}

} // namespace

std::vector<std::string> tavrin::stage_names() {
    std::vector<std::string> names;
    for (int i = first_stage_row; i < first_stage_row + stage_count; ++i)
        names.emplace_back(stage_table[i].key);
    return names;
}

std::vector<std::string> tavrin::screen_names() { return {stage_table[0].key, stage_table[1].key}; }

void tavrin::build_stage_table() {
    if (!stages.empty()) return;
    // Records never move once built: the current and tracked stage and the
    // scaled-sky cache point at them.
    stages.reserve(stage_count);
    for (int i = first_stage_row; i < first_stage_row + stage_count; ++i) {
        sky_art art = read_sky_art(regions.maincpu, stage_table[i].value);
        if (art.rows < 1) continue;
        art.key = stage_table[i].key;
        stages.push_back(std::move(art));
    }
}

uint64_t tavrin::tilemap_column_hash(int column, int rows) const {
    return word_hash64(tile_ram_a.data() + sky_tilemap_base + column, static_cast<size_t>(rows),
                       64);
}

void tavrin::detect_stage() {
    current_stage = nullptr;
    const size_t at = static_cast<size_t>(192) * native_frame.width + side_columns;
    if (at >= layer_capture.size()) return;
    const uint32_t word = layer_capture[at];
    if (word == no_pixel || (word >> 18) != 2) return;
    const int scroll = static_cast<int>(word & 0x1ff);

    sky_art* best = nullptr;
    int best_offset = 0, best_votes = 0;
    std::vector<int> votes;
    for (sky_art& art : stages) {
        votes.assign(static_cast<size_t>(art.period) * 8, 0);
        for (int c = 0; c < 64; ++c) {
            const int p = (8 * c - scroll) & 0x1ff;
            if (p > rightmost_column) continue;
            const auto found = art.column_of.find(tilemap_column_hash(c, art.rows));
            if (found != art.column_of.end())
                ++votes[(8 * found->second - p) & (art.period * 8 - 1)];
        }
        for (size_t offset = 0; offset < votes.size(); ++offset)
            if (votes[offset] > best_votes) {
                best = &art;
                best_offset = static_cast<int>(offset);
                best_votes = votes[offset];
            }
    }

    if (best_votes > 1) {
        sky_base = best_offset;
        tracked_stage = current_stage = best;
        if (!ensure_sky_picture(*best)) current_stage = nullptr;
        sky_scroll = scroll;
        return;
    }
    if (!tracked_stage) return;
    // The scroll change taken as a signed 9-bit step.
    const int base = (sky_base + ((scroll - sky_scroll + 256) & 511) - 256) & (sky_width - 1);
    if (!verify_stage(*tracked_stage, scroll, base)) {
        tracked_stage = nullptr;
        return;
    }
    if (ensure_sky_picture(*tracked_stage)) current_stage = tracked_stage;
    sky_base = base;
    sky_scroll = scroll;
}

bool tavrin::verify_stage(const sky_art& art, int scroll, int base) {
    int compared = 0, matched = 0;
    for (int c = 0; c < 64; ++c) {
        const int p = (8 * c - scroll) & 0x1ff;
        if (p > rightmost_column || (p + base) % 8 != 0) continue;
        ++compared;
        if (tilemap_column_hash(c, art.rows) == art_column_hash(art, ((p + base) >> 3) & 255))
            ++matched;
    }
    return compared >= 4 && 4 * matched >= 3 * compared;
}

bool tavrin::ensure_sky_picture(sky_art& art) {
    if (!art.from_rom) return true;
    uint64_t hash = word_hash_start;
    for (uint32_t bank : art.palettes) hash = word_hash64(palette_colours + 16 * bank, 16, 1, hash);
    for (uint32_t n : art.characters) hash = word_hash64(tile_ram_b.data() + 16 * n, 16, 1, hash);

    if (hash == art.decoded_hash && !art.picture.empty()) return true;
    if (hash != art.seen_hash) {
        art.seen_hash = hash;
        art.stable_count = 1;
        return false;
    }
    if (++art.stable_count <= 5) return false;

    // Pen 0 is an ordinary colour here: the sky covers everything behind it.
    art.width = sky_width;
    art.height = art.rows * 8;
    art.picture.assign(static_cast<size_t>(art.width) * art.height, 0);
    for (int r = 0; r < art.rows; ++r)
        for (int c = 0; c < sky_columns; ++c) {
            const uint16_t w = art.tilemap[static_cast<size_t>(r) * sky_columns + c];
            const uint16_t* rows = tile_ram_b.data() + 16 * (w & 0x3fff);
            const uint32_t* colours = palette_colours + 16 * ((w >> 7) & 0xff);
            for (int y = 0; y < 8; ++y) {
                const uint32_t bits = uint32_t(rows[2 * y]) << 16 | rows[2 * y + 1];
                uint32_t* px =
                    art.picture.data() + static_cast<size_t>(8 * r + y) * art.width + 8 * c;
                for (int x = 0; x < 8; ++x) px[x] = colours[(bits >> (28 - 4 * x)) & 15];
            }
        }
    art.decoded_hash = hash;
    if (scaled_sky_owner == &art) drop_scaled_sky();
    return true;
}

bool tavrin::set_stage_picture(const std::string& key, std::vector<uint32_t>&& pixels, int w,
                               int h) {
    build_stage_table();
    if (!enough_pixels(pixels, w, h)) return false;
    const auto art =
        std::find_if(stages.begin(), stages.end(), [&](const sky_art& s) { return s.key == key; });
    if (art == stages.end()) return false;
    art->picture = std::move(pixels);
    art->width = w;
    art->height = h;
    art->from_rom = false;
    if (scaled_sky_owner == &*art) drop_scaled_sky();
    return true;
}

bool tavrin::set_screen_picture(const std::string& key, std::vector<uint32_t>&& pixels, int w,
                                int h) {
    uint64_t hash = 0;
    if (!table_value(key, 0, first_stage_row, hash) || !enough_pixels(pixels, w, h)) return false;
    current_screen = -1;
    std::erase_if(screens, [&](const screen_picture& s) { return s.key == key; });
    screens.push_back(screen_picture{key, static_cast<uint32_t>(hash), std::move(pixels), w, h});
    return true;
}

// The last entry of screens whose hash is the backdrop hash, or -1.
int tavrin::find_screen(uint32_t hash) const {
    for (int i = static_cast<int>(screens.size()) - 1; i >= 0; --i)
        if (screens[i].hash == hash) return i;
    return -1;
}
