// A display-list writer for the polygon tests: commands with their parameters
// and objects with their records, written word by word through the board's
// memory map, plus the colour set-up that makes polygon colours predictable.
#pragma once

#include "video_fixture.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace list_test {

constexpr uint32_t list0_base = 0x600000;
constexpr uint32_t list1_base = 0x610000;
constexpr uint32_t control_base = 0x680000;
constexpr uint32_t colour_base = 0x910000;
constexpr uint32_t attr_base = 0x40000;  // first texture address
constexpr uint32_t data_base = 0x800000; // first object-data address

inline uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

// Register 1 ready (the list is drawn) and register 0 showing list 0.
inline void show_list(tavrin& b, uint16_t control0 = 0) {
    b.write16(control_base, control0);
    b.write16(control_base + 2, 0x1f);
}

// Colour tables that pass each channel through: brightness l scales channel c
// to c * l / 63 when scaled, else leaves it alone (colour RAM words).
inline std::vector<uint16_t> colour_table_words(bool scaled) {
    std::vector<uint16_t> words(0x6000);
    for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 32; ++c)
            for (int l = 0; l < 64; ++l)
                words[0x2000 * k + (c << 8 | l)] =
                    static_cast<uint16_t>((scaled ? c * l / 63 : c) << 3);
    return words;
}

inline void colour_tables(tavrin& b, bool scaled = false) {
    const std::vector<uint16_t> words = colour_table_words(scaled);
    for (size_t i = 0; i < words.size(); ++i)
        b.write16(colour_base + 2 * static_cast<uint32_t>(i), words[i]);
}

// Polygon base colour index (palette word 0x1000 | index), 5-bit channels.
inline void base_colour(tavrin& b, int index, int r, int g, int bl) {
    video_test::poke_colour(b, 0x1000 | index, r, g, bl);
}

// An object: two first points, then records of flags, normal, p0 and p1,
// ended by a record of type 0.
struct object_t {
    std::vector<uint32_t> words;
    object_t(std::initializer_list<float> a, std::initializer_list<float> b) {
        for (float f : a) words.push_back(bits(f));
        for (float f : b) words.push_back(bits(f));
    }
    object_t& record(uint32_t flags, std::initializer_list<float> normal,
                     std::initializer_list<float> p0, std::initializer_list<float> p1) {
        words.push_back(flags);
        for (auto list : {normal, p0, p1})
            for (float f : list) words.push_back(bits(f));
        return *this;
    }
    object_t& end() {
        words.insert(words.end(), 10, 0);
        return *this;
    }
};

// Record flags.
constexpr uint32_t quad_type = 1, flat_type = 2;
constexpr uint32_t link(int l) { return static_cast<uint32_t>(l) << 8; }
constexpr uint32_t depth_mode(int m) { return static_cast<uint32_t>(m) << 10; }
constexpr uint32_t next_texture = 1u << 12, translucent = 1u << 13, two_sided = 1u << 14;
constexpr uint32_t light_index(int i) {
    return static_cast<uint32_t>(i & 15) << 17 | static_cast<uint32_t>(i >> 7) << 22;
}

// Writes list words through the board's memory map, or into a list image
// that a program copies to the board.
struct list_writer {
    std::function<void(uint32_t index, uint16_t word)> put;
    uint32_t pos = 0; // word index, wraps within the list

    explicit list_writer(tavrin& b, uint32_t base = list0_base)
        : put([&b, base](uint32_t i, uint16_t w) { b.write16(base + 2 * i, w); }) {}
    explicit list_writer(std::vector<uint16_t>& image)
        : put([&image](uint32_t i, uint16_t w) { image[i] = w; }) {}

    void word(uint16_t w) {
        put(pos & 0x7fff, w);
        ++pos;
    }
    void u32(uint32_t v) {
        word(static_cast<uint16_t>(v));
        word(static_cast<uint16_t>(v >> 16));
    }
    void f32(float f) { u32(bits(f)); }
    void cmd(uint32_t code, std::initializer_list<uint32_t> params = {}) {
        u32(code);
        for (uint32_t p : params) u32(p);
    }

    void end() { cmd(0xff); }
    // Viewport in native pixels, y downwards as the picture shows it.
    void viewport(int cx, int cy, int left, int right, int top, int bottom) {
        auto w = [](int v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
        cmd(3, {0, w(cx), w(422 - cy), w(left), w(422 - bottom), w(right), w(422 - top)});
    }
    void full_viewport() { viewport(248, 192, 0, 495, 0, 383); }
    void zoom(float zx, float zy) { cmd(9, {bits(zx / 4), bits(zy / 4)}); }
    void offset(float ox, float oy) { cmd(12, {bits(ox), bits(oy)}); }
    void light(float x, float y, float z) { cmd(10, {bits(x), bits(y), bits(z)}); }
    void specular(bool on) { cmd(7, {on ? 1u : 0u}); }
    void matrix(std::initializer_list<float> m) {
        u32(11);
        for (float f : m) f32(f);
    }
    void attributes(uint32_t address, std::initializer_list<uint16_t> values) {
        cmd(4, {address, static_cast<uint32_t>(values.size()) - 1});
        for (uint16_t v : values) u32(v);
    }
    void object_data(uint32_t address, const std::vector<uint32_t>& values) {
        cmd(5, {address, static_cast<uint32_t>(values.size())});
        for (uint32_t v : values) u32(v);
    }
    // Light table entry: ambient, diffuse, specular (0..255) and power.
    static uint32_t light_entry(int ambient, int diffuse, int specular, int power) {
        return static_cast<uint32_t>(power) << 24 | static_cast<uint32_t>(specular) << 16 |
               static_cast<uint32_t>(ambient) << 8 | static_cast<uint32_t>(diffuse);
    }
    void lights(uint32_t index, std::initializer_list<uint32_t> entries) {
        cmd(6, {index, static_cast<uint32_t>(entries.size())});
        for (uint32_t e : entries) u32(e);
    }
    void draw(uint32_t texture, uint32_t address, uint32_t count = 0, uint32_t code = 1) {
        cmd(code, {texture, address, count});
    }

    // Command 2: a strip from points a and b (screen space, native pixels
    // from the viewport centre, y up), then its records, then the end flags.
    void strip(uint32_t texture, std::initializer_list<float> a, std::initializer_list<float> b) {
        u32(2);
        u32(texture);
        u32(0);
        for (float f : a) f32(f);
        u32(0);
        for (float f : b) f32(f);
    }
    // A record with two points at depth z; flat records give only p0.
    void strip_record(uint32_t flags, int brightness, std::initializer_list<float> p0, float z = 0,
                      std::initializer_list<float> p1 = {}) {
        u32(flags);
        u32(static_cast<uint32_t>(brightness) << 24);
        u32(0);
        for (float f : p0) f32(f);
        if ((flags & 3) == 2) return;
        f32(z);
        for (float f : p1) f32(f);
    }
    void strip_end() { u32(0); }
};

// A board idling at render scale 1 (the raster switches are process-wide, so
// every board sets its scale), with colour tables that pass channels through
// and the list shown.
inline std::unique_ptr<tavrin> polygon_board(int scale = 1) {
    auto b = video_test::video_board();
    b->set_render_scale(scale);
    colour_tables(*b);
    show_list(*b);
    return b;
}

// A front-facing square of half-size h centred on (x, y) at depth z, as one
// record with the given extra flags (world y up, the eye looking along +z).
inline object_t square(float x, float y, float h, float z, uint32_t flags = 0) {
    object_t o({x + h, y + h, z}, {x - h, y + h, z});
    o.record(quad_type | link(1) | depth_mode(1) | flags, {0, 0, -1}, {x + h, y - h, z},
             {x - h, y - h, z});
    return o.end();
}

// The start of every test list: full viewport, zoom, light from the eye.
inline void standard_view(list_writer& w) {
    w.full_viewport();
    w.zoom(248, 248);
    w.light(0, 0, -1);
    w.lights(0, {list_writer::light_entry(0, 255, 0, 0)});
}

inline uint32_t pixel(const bitmap_rgb32& p, int x, int y) {
    return p.pixels[static_cast<size_t>(y) * p.width + x];
}

} // namespace list_test
