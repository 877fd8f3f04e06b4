// Polygon transform: the renderer's memory and clip table, the frustum, the
// view-space transform and the projections, objects read from the polygon ROM
// or the object-data RAM with back-face test, lighting and depth, and the
// clipping of quads against the four sides of the view.
#include "core/board/tavrin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/board/video/render_math.h"
#include "core/board/video/render_switches.h"

namespace {

// The frustum's planes through the eye: levels 0 and 1 bound y, 2 and 3
// bound x, each against z times the view's slope.
struct plane_t {
    // A member pointer to one of view_t's four slopes, so one pair of lambdas serves every level.
    float tavrin::view_t::*slope;
    bool on_x;  // the plane bounds x, else y
    bool above; // a point is out when its coordinate exceeds z * slope
};
// A point is out at level 0 when y > z·slope_top, at 1 when y < z·slope_bottom, at 2 when x <
// z·slope_left, and at 3 when x > z·slope_right.
constexpr plane_t planes[4] = {
    {&tavrin::view_t::slope_top, false, true},
    {&tavrin::view_t::slope_bottom, false, false},
    {&tavrin::view_t::slope_left, true, false},
    {&tavrin::view_t::slope_right, true, true},
};

} // namespace

void tavrin::init_renderer() {
    view = view_t{};
    poly_data_ram = zeroed_array<uint32_t>(poly_data_size);
    poly_attr_ram = zeroed_array<uint16_t>(poly_attr_size);
    point_pool = zeroed_array<point_t>(point_pool_size);
    quad_pool = zeroed_array<quad_slot>(quad_pool_size);
    quad_order = zeroed_array<quad_slot*>(quad_pool_size);
    list_control[0] = list_control[1] = 0;
    points_used = quads_used = 0;
    for (int level = 0; level < 4; ++level) {
        const plane_t pl = planes[level];
        clip_levels[level].is_out = [pl](view_t* v, point_t* p) {
            const float c = pl.on_x ? p->x : p->y;
            const float edge = p->z * (v->*pl.slope);
            return pl.above ? c > edge : edge > c;
        };
        clip_levels[level].intersect = [this, pl](view_t* v, point_t* r, point_t* a, point_t* b) {
            const float k = v->*pl.slope;
            const float ac = pl.on_x ? a->x : a->y, bc = pl.on_x ? b->x : b->y;
            // r = t·a + (1-t)·b, where t solves coordinate = z·slope along the segment: t = 1
            // gives a and t = 0 gives b. clip_quad always passes one endpoint on each side.
            const float t = (b->z * k - bc) / ((b->z - a->z) * k - (bc - ac));
            r->x = a->x * t + b->x * (1 - t);
            r->y = a->y * t + b->y * (1 - t);
            r->z = a->z * t + b->z * (1 - t);
            // The new point is projected at once, so later levels and the rasteriser see its
            // screen fields.
            project(*r);
        };
    }
}

void tavrin::update_frustum() {
    // Under sub-pixel rasterisation, the bottom and right edges reach one pixel further.
    const float e = subpixel_raster ? 1.0f : 0.0f;
    const auto cx = static_cast<float>(view.centre_x), cy = static_cast<float>(view.centre_y);
    // With centre_y 240, top 0, offset_y 0 and zoom_y 480, slope_top is 0.5.
    view.slope_top = (cy - view.top - view.offset_y) / view.zoom_y;
    view.slope_bottom = (cy - (view.bottom + e) - view.offset_y) / view.zoom_y;
    view.slope_left = (view.left - cx - view.offset_x) / view.zoom_x;
    view.slope_right = (view.right + e - cx - view.offset_x) / view.zoom_x;
}

void tavrin::to_view_space(point_t& p) const {
    const float* t = view.matrix;
    const float x = p.x, y = p.y, z = p.z;
    // Words 0..2, 3..5 and 6..8 are the images of the x, y and z axes, and 9..11 translate.
    p.x = t[0] * x + t[3] * y + t[6] * z + t[9];
    p.y = t[1] * x + t[4] * y + t[7] * z + t[10];
    p.z = t[2] * x + t[5] * y + t[8] * z + t[11];
}

void tavrin::rotate_normal(float n[3]) const {
    const float* t = view.matrix;
    const float x = n[0], y = n[1], z = n[2];
    // Normals take only the 3x3 part, without the translation.
    n[0] = t[0] * x + t[3] * y + t[6] * z;
    n[1] = t[1] * x + t[4] * y + t[7] * z;
    n[2] = t[2] * x + t[5] * y + t[8] * z;
}

void tavrin::project(point_t& p) const {
    p.ratio_x = p.x / p.z;
    p.ratio_y = p.y / p.z;
    // With zoom_x 400, x/z 0.5, offset 0, centre_x 256, side 0 and scale 1, exact_x is 456. The y
    // value is flipped so that screen rows grow downwards.
    p.exact_x =
        (view.zoom_x * p.ratio_x + view.offset_x + static_cast<float>(view.centre_x) + view.side) *
        view.scale;
    p.exact_y = (static_cast<float>(view.centre_y) - (view.zoom_y * p.ratio_y + view.offset_y)) *
                view.scale;
    p.pixel_x = trunc_to_int(p.exact_x);
    p.pixel_y = trunc_to_int(p.exact_y);
}

void tavrin::project_flat(point_t& p) const {
    p.ratio_x = p.x;
    p.ratio_y = p.y;
    p.exact_x = (static_cast<float>(view.centre_x) + p.x + view.side) * view.scale;
    p.exact_y = (static_cast<float>(view.centre_y) - p.y) * view.scale;
    p.pixel_x = trunc_to_int(p.exact_x);
    p.pixel_y = trunc_to_int(p.exact_y);
}

float tavrin::facing(const point_t& a, const point_t& b, const point_t& c) {
    // The triple product (AB × AC) · A: its sign tells which side of the triangle's plane the eye
    // at the origin lies on.
    const float x1 = b.x - a.x, y1 = b.y - a.y, z1 = b.z - a.z;
    const float x2 = c.x - a.x, y2 = c.y - a.y, z2 = c.z - a.z;
    return (y1 * z2 - z1 * y2) * a.x + (z1 * x2 - z2 * x1) * a.y + (x1 * y2 - y1 * x2) * a.z;
}

float tavrin::specular_term(const float n[3], const float light[3], float d, int index) const {
    const light_t& l = view.lights[index];
    if (!view.specular_on || l.power == 0 || !(l.specular > 0)) return 0;
    // f is the z component of the light reflected about the normal, 2(n·l)n − l. A NaN, zero or
    // negative f gives no highlight.
    float f = 2 * d * n[2] - light[2];
    if (!(f > 0)) return 0;
    // The squarings give exponent 1 for power 1, 2 for powers 2 and 3, 4 for 4 to 6, and 8 from 7
    // up.
    if (l.power >= 2) f = f * f;
    if (l.power >= 4) f = f * f;
    if (l.power >= 7) f = f * f;
    return std::min(1.0f, l.specular * f);
}

tavrin::point_t* tavrin::take_point() {
    return points_used < point_pool_size ? &point_pool[points_used++] : nullptr;
}

void tavrin::add_quad(const quad_slot& q) {
    if (quads_used < quad_pool_size) quad_pool[quads_used++] = q;
}

// Attribute word of a texture address; addresses outside the RAM read 0.
uint16_t tavrin::attribute(uint32_t texture) const {
    // The subtraction is unsigned, so an address below 0x40000 wraps to a huge index and also
    // reads 0.
    const uint32_t i = texture - 0x40000;
    return i < poly_attr_size ? poly_attr_ram[i] : 0;
}

// 32-bit word index of an object: bit 23 of the address chooses the
// object-data RAM over the polygon ROM. Words beyond either read 0.
uint32_t tavrin::object_word(uint32_t address, uint32_t index) const {
    const uint32_t i = (address & 0x7fffff) + index;
    if (address & 0x800000) return i < poly_data_size ? poly_data_ram[i] : 0;
    const size_t at = static_cast<size_t>(i) * 4;
    if (at + 4 > regions.polygons.size()) return 0;
    const uint8_t* p = polygon_data + at;
    // ROM words are assembled from four little-endian bytes.
    return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A base colour at a brightness through the three colour tables, each 5-bit
// result widened to eight bits. rotate takes red from green, green from blue
// and blue from red.
uint32_t tavrin::shade(uint16_t base, int brightness, bool rotate) const {
    // The low five bits end up in the red byte, bits 5..9 in green and bits 10..14 in blue.
    int c[3] = {base & 0x1f, (base >> 5) & 0x1f, (base >> 10) & 0x1f};
    if (rotate) std::rotate(c, c + 1, c + 3);
    uint32_t colour = 0;
    for (int k = 0; k < 3; ++k) {
        // Each channel has its own 0x2000-entry table, with 256 entries per 5-bit value indexed by
        // brightness. v << 3 | v >> 2 widens 31 to 255 and 16 to 132.
        const uint32_t v = (colour_data[0x2000 * k + (c[k] << 8 | brightness)] >> 3) & 0x1f;
        colour = colour << 8 | ((v << 3 | v >> 2) & 0xff);
    }
    return colour;
}

void tavrin::transform_object(uint32_t texture, uint32_t address, uint32_t count, float* last_z) {
    auto word_float = [&](uint32_t i) { return std::bit_cast<float>(object_word(address, i)); };
    auto load = [&](point_t* p, uint32_t i) {
        p->x = word_float(i);
        p->y = word_float(i + 1);
        p->z = word_float(i + 2);
        to_view_space(*p);
        // Points at or behind the eye keep their view-space coordinates for clipping, and get zero
        // screen fields instead of a divide.
        if (p->z > 0) {
            project(*p);
        } else {
            p->ratio_x = p->ratio_y = p->exact_x = p->exact_y = 0;
            p->pixel_x = p->pixel_y = 0;
        }
    };
    point_t* a = take_point();
    point_t* b = take_point();
    // The pool fills in order, so checking the second point covers both.
    if (!b) return;
    load(a, 0);
    load(b, 3);

    // Words past the end of the object's ROM or RAM end a chain without limit.
    const uint64_t words = (address & 0x800000) ? poly_data_size : regions.polygons.size() / 4;
    const uint64_t start = address & 0x7fffff;
    for (uint32_t k = 0; count == 0 || k < count; ++k) {
        const uint32_t at = 6 + 10 * k;
        if (start + at + 10 > words) break;
        const uint32_t flags = object_word(address, at);
        const uint32_t type = flags & 3;
        if (type == 0) break;
        // Flag 0x1000 advances the texture for this record and every later one.
        if (flags & 0x1000) texture += 1;
        point_t* p0 = take_point();
        point_t* p1 = take_point();
        if (!p1) return; // the point pool is full
        load(p0, at + 4);
        if (type == 2)
            *p1 = *p0;
        else
            load(p1, at + 7);

        const uint32_t link = (flags >> 8) & 3;
        // A quad is drawn when it is linked and either flag 0x4000 is set or facing is not
        // positive, which includes NaN.
        if (link != 0 && ((flags & 0x4000) || !(facing(*b, *a, *p0) > 0))) {
            float n[3] = {word_float(at + 1), word_float(at + 2), word_float(at + 3)};
            rotate_normal(n);
            const float length2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
            // A zero-length normal lights as one facing away from the light.
            const float inv = length2 > 0 ? 1.0f / std::sqrt(length2) : 0.0f;
            for (float& c : n) c *= inv;

            float z = 0;
            const float zs[4] = {b->z, a->z, p0->z, p1->z};
            // Bits 10..11 choose the depth. 0 reuses last_z, 1 takes the nearest corner, 2 the
            // farthest, and 3 gives zero. Modes 1 and 2 store the value for later records and
            // objects in the same run.
            switch ((flags >> 10) & 3) {
                case 0: z = *last_z; break;
                case 1: z = *last_z = *std::min_element(zs, zs + 4); break;
                case 2: z = *last_z = *std::max_element(zs, zs + 4); break;
                default: z = 0; break;
            }

            const uint16_t w = attribute(texture);
            // Attribute bits 10..11 equal to 01 rotate the channels on odd frames only, and also
            // skip lighting below.
            const bool rotate = (w & 0xc00) == 0x400 && (frame_count & 1);
            int l = 63;
            if (!(w & 0x400)) {
                const int index =
                    static_cast<int>(((flags >> 17) & 15) + ((flags >> 22) & 1) * 128);
                const float d = n[0] * view.light[0] + n[1] * view.light[1] + n[2] * view.light[2];
                const float s = specular_term(n, view.light, d, index);
                const light_t& entry = view.lights[index];
                const float v =
                    std::min(std::max(d, 0.0f) * entry.diffuse + entry.ambient + s, 1.0f);
                // v = 1 gives 255 >> 2 = 63, and v near 0.5 gives about 31.
                l = std::clamp(trunc_to_int(v * 255) >> 2, 0, 63);
            }
            uint32_t colour = shade(palette_data[0x1000 | (w & 0x3ff)], l, rotate);
            if (flags & 0x2000) colour |= 0x1000000;
            clip_quad(0, quad_slot{{b, a, p0, p1}, z, colour, 0});
        }
        follow_link(link, a, b, p0, p1);
    }
}

// The two points the next record of an object or strip starts from.
void tavrin::follow_link(uint32_t link, point_t*& a, point_t*& b, point_t* p0, point_t* p1) {
    // Link 0 or 2 starts the next record from p0 and p1. Link 1 keeps a and takes p0 as b, and
    // link 3 keeps b and takes p1 as a.
    if (link == 0 || link == 2) {
        a = p0;
        b = p1;
    } else if (link == 1) {
        b = p0;
    } else {
        a = p1;
    }
}

void tavrin::clip_quad(int level, const quad_slot& q) {
    if (level == 4) return add_quad(q);
    const clip_level_t& cl = clip_levels[level];
    bool out[4];
    int outside = 0;
    for (int k = 0; k < 4; ++k) outside += out[k] = cl.is_out(&view, q.corners[k]);
    // A quad wholly out is dropped; one wholly in goes on to the next level unchanged.
    if (outside == 4) return;
    if (outside == 0) return clip_quad(level + 1, q);

    int i = 0;
    while (!(out[i] && !out[(i + 3) & 3])) ++i;
    point_t* p[4];
    bool o[4];
    for (int k = 0; k < 4; ++k) {
        p[k] = q.corners[(i + k) & 3];
        o[k] = out[(i + k) & 3];
    }
    auto cut = [&](point_t* a, point_t* b) {
        point_t* n = take_point();
        if (n) cl.intersect(&view, n, a, b);
        return n;
    };
    auto emit = [&](point_t* c0, point_t* c1, point_t* c2, point_t* c3) {
        // A null cut, from a full pool, drops that piece. Pieces carry depth and colour with tag
        // 0, and run_display_list stamps command 1 tags afterwards.
        if (c0 && c1 && c2 && c3)
            clip_quad(level + 1, quad_slot{{c0, c1, c2, c3}, q.depth, q.colour, 0});
    };
    if (!o[1] && !o[2]) { // only P0 out
        point_t* n1 = cut(p[0], p[1]);
        point_t* n2 = cut(p[3], p[0]);
        emit(n1, p[1], p[2], p[3]);
        // The pentagon that is left splits into a quad and a triangle that repeats n1.
        emit(p[3], n2, n1, n1);
    } else if (!o[1]) { // P0 and P2 out
        point_t* n1 = cut(p[0], p[1]);
        point_t* n2 = cut(p[1], p[2]);
        emit(n1, p[1], n2, n2);
        point_t* n3 = cut(p[2], p[3]);
        point_t* n4 = cut(p[3], p[0]);
        emit(n3, p[3], n4, n4);
    } else if (!o[2]) { // P0 and P1 out
        point_t* n1 = cut(p[1], p[2]);
        point_t* n2 = cut(p[3], p[0]);
        emit(n1, p[2], p[3], n2);
    } else { // P0, P1 and P2 out
        point_t* n1 = cut(p[2], p[3]);
        point_t* n2 = cut(p[3], p[0]);
        emit(n1, p[3], n2, n2);
    }
}
