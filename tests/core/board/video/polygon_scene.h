// A polygon scene: two lit and turned cubes, a screen-space floor strip and a
// translucent sheet, described by one display list. The board's golden
// pictures draw it from the list written through the memory map; a V60
// program also copies it, with the colour tables, over the tile scene and
// shows it at the next vertical blank, for the board's and the host's
// end-to-end pictures.
#pragma once

#include "list_writer.h"
#include "video_scene.h"

#include <cstdint>
#include <vector>

namespace polygon_scene {

using namespace list_test;
using namespace board_test;

// Palette words 0x1000..0x1005: the polygons' base colours.
inline std::vector<uint16_t> base_colours() {
    return {0,
            video_scene::rgb(31, 8, 4),
            video_scene::rgb(6, 28, 10),
            video_scene::rgb(8, 12, 31),
            video_scene::rgb(31, 31, 31),
            0};
}

inline void write_list(list_writer& w) {
    w.full_viewport();
    w.zoom(300, 300);
    w.light(0.4f, 0.6f, -0.7f);
    w.lights(0, {list_writer::light_entry(60, 190, 0, 0)});
    w.lights(1, {list_writer::light_entry(40, 150, 255, 4)});
    w.specular(true);
    w.attributes(attr_base, {1, 2, 3, 4});
    // A cube's four side faces as one strip of records, turned about two
    // axes (cosines and sines of 0.6 and 0.4) and pushed back to depth 9.
    const float c = 0.825335615f, s = 0.564642473f, c2 = 0.921060994f, s2 = 0.389418342f;
    w.matrix({c, s * s2, -s * c2, 0, c2, s2, s, -c * s2, c * c2, -1.5f, 0.3f, 9});
    object_t cube({1, 1, -1}, {-1, 1, -1});
    auto face = [&](uint32_t flags, std::initializer_list<float> n, std::initializer_list<float> p0,
                    std::initializer_list<float> p1) {
        cube.record(quad_type | link(2) | depth_mode(1) | flags, n, p0, p1);
    };
    face(0, {0, 0, -1}, {1, -1, -1}, {-1, -1, -1});                          // front
    face(next_texture, {0, -1, 0}, {1, -1, 1}, {-1, -1, 1});                 // bottom
    face(next_texture, {0, 0, 1}, {1, 1, 1}, {-1, 1, 1});                    // back
    face(next_texture | light_index(1), {0, 1, 0}, {1, 1, -1}, {-1, 1, -1}); // top
    w.object_data(data_base, cube.end().words);
    w.draw(attr_base, data_base);
    // The same cube nearer, to the right, turned the other way.
    w.matrix({c2, 0, s2, 0, 1, 0, -s2, 0, c2, 2.2f, -0.8f, 7});
    w.draw(attr_base + 1, data_base);
    // A floor strip in screen space and a translucent sheet across.
    w.matrix({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0});
    w.strip(attr_base, {-240, -120, 0}, {240, -120, 0});
    w.strip_record(quad_type | link(2), 200, {-200, -180, 0}, 50, {200, -180, 0});
    w.strip_record(quad_type | link(2) | next_texture, 120, {-160, -190, 0}, 50, {160, -190, 0});
    w.strip_end();
    object_t sheet({3, 2, 6}, {-3, 2, 6});
    sheet.record(quad_type | link(1) | depth_mode(1) | translucent | two_sided, {0, 0, -1},
                 {3, 0.5f, 6}, {-3, 0.5f, 6});
    w.object_data(data_base + 0x100, sheet.end().words);
    w.draw(attr_base + 2, data_base + 0x100);
    w.end();
}

// The scene on a board, written through the memory map: colour tables,
// backdrop, base colours and the list, shown.
inline void load(tavrin& b) {
    colour_tables(b, true);
    video_test::poke_colour(b, 0, 2, 4, 10);
    const std::vector<uint16_t> bases = base_colours();
    for (size_t i = 0; i < bases.size(); ++i)
        b.write16(video_test::palette_base + 2 * static_cast<uint32_t>(0x1000 + i), bases[i]);
    show_list(b);
    list_writer w{b};
    write_list(w);
}

// The tile scene's program, which then copies the colour tables, the base
// colours and the list (into list RAM 1) and asks for list 1 to be shown:
// the board switches to it at the next vertical blank.
inline std::vector<uint8_t> program() {
    return video_scene::scene_program([](assembler& p, const video_scene::put_words_t& put) {
        std::vector<uint16_t> list(0x8000, 0);
        list_writer w{list};
        write_list(w);
        video_scene::copy_loop(p, put(colour_table_words(true)), colour_base, 0x3000);
        video_scene::copy_loop(p, put(base_colours()), video_test::palette_base + 0x2000, 3);
        video_scene::copy_loop(p, put(list), list1_base, 0x4000);
        p.op2(op::MOVW, imm(0x001f0008, 32), direct(control_base)); // ready; list 1
    });
}

// CRC-32 of the program's picture at render scale 1 in the 4:3 shape, taken
// from a picture looked at by eye.
constexpr uint32_t picture_4x3_crc = 0x38277b0;

} // namespace polygon_scene
