// Display lists: the choice of the active list, the vblank step with its
// upload pre-scan, the interpreter and its command table, and the screen-space
// strips of command 2.
#include "core/board/tavrin.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

// A list is ready only when all five low bits of the second control word are set: 0x1f or 0xff
// pass, 0x1e does not.
bool list_ready(const uint16_t (&control)[2]) { return (control[1] & 0x1f) == 0x1f; }

// The index range [first, last] of k in 0..count-1 for which base + k lands in
// [0, size): uploads outside their RAM are dropped.
struct upload_span {
    int64_t first, last;
};
// Both ends are clipped to the RAM. Base -3, count 10, size 8 gives k 3..9 (addresses 0..6), and
// base 5 gives k 0..2 (addresses 5..7). A range that is empty or wholly outside leaves last below
// first, so the upload loops do nothing.
upload_span in_range(int64_t base, int64_t count, int64_t size) {
    return {std::max<int64_t>(0, -base), std::min<int64_t>(count, size - base) - 1};
}

} // namespace

float tavrin::list_float(uint32_t i) const { return std::bit_cast<float>(list_long(i)); }

void tavrin::select_active_list() {
    uint16_t& r0 = list_control[0];
    // With bit 2 clear, bit 6 copies bit 3, shifted up by three. With bit 2 set, bit 6 is left for
    // vblank_list_swap to toggle.
    if (!(r0 & 4)) r0 = static_cast<uint16_t>((r0 & ~0x40) | ((r0 << 3) & 0x40));
    active_list = (r0 & 0x40) ? list1_data : list0_data;
}

void tavrin::vblank_list_swap(bool at_vblank) {
    if (!at_vblank) return;
    // The pre-scan selects and reads the list before the toggle, so its uploads come from the list
    // chosen up to this vblank.
    prescan_display_list();
    // Bit 6 flips only in the toggling mode (bit 2) and on odd frame counts, so the next selection
    // takes the other list.
    if ((list_control[0] & 4) && (frame_count & 1)) list_control[0] ^= 0x40;
}

uint32_t tavrin::skip_strip(uint32_t position) const {
    // Strip records start 18 positions past the command. A type-2 record spans 12 positions,
    // others 20, and type 0 ends the strip 4 positions on. One type-2 record then the end walks
    // position+18, then +30, and returns position+34. The record count is bounded by list_words,
    // so a strip without a terminator still ends.
    uint32_t m = position + 18;
    for (uint32_t records = 0; records < list_words; ++records) {
        const uint32_t type = list_long(m + 2) & 3;
        if (type == 0) break;
        m += type == 2 ? 12 : 20;
    }
    return m + 4;
}

// Length of the command at position in words, 0 for the end of the list
// (codes outside the table, and uploads whose count gives no length).
uint32_t tavrin::command_length(uint32_t position) const {
    const uint32_t code = list_long(position);
    // The count is signed, so a negative one makes sized return 0 and ends the list. For code 4, n
    // = -4 gives 8 - 8 = 0.
    const auto n = static_cast<int64_t>(static_cast<int32_t>(list_long(position + 4)));
    auto sized = [](int64_t words) { return words > 0 ? static_cast<uint32_t>(words) : 0u; };
    switch (code) {
        case 0: return 2;
        case 1:
        case 65: return 8;
        case 2: return skip_strip(position) - position;
        case 3: return 16;
        // Code 4 carries n + 1 values, two positions each, after a six-position header: 8 + 2n.
        // Codes 5 and 6 carry n values: 6 + 2n.
        case 4: return sized(8 + 2 * n);
        case 5:
        case 6: return sized(6 + 2 * n);
        case 7:
        case 8: return 4;
        case 9:
        case 12: return 6;
        case 10: return 8;
        case 11: return 26;
        default: return 0;
    }
}

// Commands 4, 5 and 6: attributes, object data and the light table.
void tavrin::perform_upload(uint32_t code, uint32_t position) {
    const int64_t address = list_long(position + 2);
    const auto n = static_cast<int64_t>(static_cast<int32_t>(list_long(position + 4)));
    const uint32_t values = position + 6; // P3 onwards
    auto value = [&](int64_t k) { return list_long(values + 2 * static_cast<uint32_t>(k)); };
    if (code == 4) {
        // Attribute uploads address the attribute RAM from 0x40000, take n + 1 values and keep the
        // low 16 bits of each.
        const int64_t base = address - 0x40000;
        const upload_span s = in_range(base, n + 1, poly_attr_size);
        for (int64_t k = s.first; k <= s.last; ++k)
            poly_attr_ram[static_cast<size_t>(base + k)] = static_cast<uint16_t>(value(k));
    } else if (code == 5) {
        const int64_t base = address - 0x800000;
        const upload_span s = in_range(base, n, poly_data_size);
        for (int64_t k = s.first; k <= s.last; ++k)
            poly_data_ram[static_cast<size_t>(base + k)] = value(k);
    } else {
        // Light uploads use the address as the first light index, bounded to 256 entries.
        const upload_span s = in_range(address, n, 256);
        for (int64_t k = s.first; k <= s.last; ++k) {
            const uint32_t v = value(k);
            light_t& l = view.lights[address + k];
            // Each value packs ambient in byte 1, diffuse in byte 0 and specular in byte 2, each
            // scaled to 0..1, with the power in byte 3. For example, 0x04FF8040 gives power 4,
            // specular 1.0, ambient about 0.50 and diffuse about 0.25.
            l.ambient = static_cast<float>((v >> 8) & 0xff) / 255.0f;
            l.diffuse = static_cast<float>(v & 0xff) / 255.0f;
            l.specular = static_cast<float>((v >> 16) & 0xff) / 255.0f;
            l.power = static_cast<int>(v >> 24);
        }
    }
}

void tavrin::prescan_display_list() {
    // run_display_list sets list_rendered and performs uploads as it interprets, so a pre-scan
    // after such a run only clears the flag and no upload is applied twice. Without a run since
    // the last pre-scan, the uploads are applied here.
    if (list_rendered || !list_ready(list_control)) {
        list_rendered = false;
        return;
    }
    select_active_list();
    uint32_t r = 0;
    for (list_walk walk; walk.more();) {
        const uint32_t length = command_length(r);
        if (length == 0) break;
        walk.walked(length);
        const uint32_t code = list_long(r);
        if (code >= 4 && code <= 6) perform_upload(code, r);
        r += length;
    }
    list_rendered = false;
}

void tavrin::flush_quads(bitmap_rgb32& out, const rectangle& clip) {
    // Quads are sorted and drawn only when there are some, but both pools are emptied either way.
    // Points and quads gathered before a viewport change therefore never mix with later ones.
    if (quads_used != 0) {
        sort_quads();
        render_quads(out, clip);
    }
    quads_used = 0;
    points_used = 0;
}

void tavrin::run_display_list(bitmap_rgb32& out, const rectangle& clip, int pass) {
    // The flag is set before any early return, so the next pre-scan skips even when nothing was
    // drawn.
    list_rendered = true;
    if (interpolating) { // a smoothing replay of a captured list
        const frame_snapshot& replay = hold_previous ? prev_frame : cur_frame;
        if (replay.empty()) return;
        active_list = replay.list.data();
        current_slot = 0;
    } else {
        if (!list_ready(list_control)) return;
        select_active_list();
    }
    static constexpr float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Each run starts from the identity matrix: rotation in words 0..8 and translation in 9..11,
    // as to_view_space reads them.
    std::memcpy(view.matrix, identity, sizeof identity);
    float last_z = 0;

    uint32_t r = 0;
    for (list_walk walk; walk.more();) {
        const uint32_t code = list_long(r);
        const uint32_t length = command_length(r);
        if (length == 0) break;
        walk.walked(length);
        switch (code) {
            case 1:
            case 65: {
                const uint32_t texture = list_long(r + 2), address = list_long(r + 4);
                const uint32_t count = list_long(r + 6);
                const bool second = code == 65;
                // Pass 0 draws command 1 objects and only notes that a command 65 asks for a
                // second pass. Any other pass draws command 65 objects alone.
                if (second && pass == 0) {
                    second_pass_requested = true;
                    break;
                }
                if (!second && pass != 0) break;
                // A count of 0 is not skipped: transform_object then runs until a terminating
                // record.
                if (texture == 0xffffffffu || count > 0xffffff) break;
                const size_t first = quads_used;
                transform_object_replayed(texture, address, count, &last_z, !second);
                // Only command 1 quads get the object's address as tag; the rasteriser reads
                // shadow bits from it.
                if (!second)
                    for (size_t i = first; i < quads_used; ++i) quad_pool[i].object_tag = address;
                break;
            }
            // push_strip returns the next command's position, so continue bypasses the r += length
            // below. Later passes step over strips by their length.
            case 2: r = pass == 0 ? push_strip(r) : r + length; continue;
            case 3:
                flush_quads(out, clip);
                // Three words are used as they stand and three are flipped as 422 minus the value,
                // so a word of 22 gives 400.
                apply_viewport(static_cast<int16_t>(list_word(r + 4)),
                               422 - static_cast<int16_t>(list_word(r + 6)),
                               static_cast<int16_t>(list_word(r + 8)),
                               static_cast<int16_t>(list_word(r + 12)),
                               422 - static_cast<int16_t>(list_word(r + 14)),
                               422 - static_cast<int16_t>(list_word(r + 10)));
                break;
            case 4:
            case 5:
            case 6: perform_upload(code, r); break;
            case 7: view.specular_on = list_long(r + 2) & 1; break;
            case 9:
                // update_frustum must follow, because the slopes divide by these zooms.
                view.zoom_x = list_float(r + 2) * 4;
                view.zoom_y = list_float(r + 4) * 4;
                update_frustum();
                break;
            case 10: {
                float d[3] = {list_float(r + 2), list_float(r + 4), list_float(r + 6)};
                // A direction of (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
                const float length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // A zero direction lights nothing rather than making every colour NaN.
                const float inv = length2 > 0 ? 1.0f / std::sqrt(length2) : 0.0f;
                for (int k = 0; k < 3; ++k) view.light[k] = d[k] * inv;
                break;
            }
            case 11:
                for (uint32_t k = 0; k < 12; ++k) view.matrix[k] = list_float(r + 2 + 2 * k);
                // In a replay, each command 11 moves on to the next slot.
                if (interpolating) ++current_slot;
                break;
            case 12:
                view.offset_x = list_float(r + 2);
                view.offset_y = list_float(r + 4);
                update_frustum();
                break;
            default: break; // 0 and 8 do nothing
        }
        r += length;
    }
    flush_quads(out, clip);
}

// During a smoothing replay an object of command 1 is drawn with its slot's
// blended matrix when there is one; the list's own matrix comes back after.
void tavrin::transform_object_replayed(uint32_t texture, uint32_t address, uint32_t count,
                                       float* last_z, bool blendable) {
    float blended[12];
    // blended_matrix is consulted only in a replay for a blendable (command 1) object. When it
    // gives no matrix, the list's own matrix is used unchanged.
    if (!interpolating || !blendable || !blended_matrix(blended)) {
        transform_object(texture, address, count, last_z);
        return;
    }
    float own[12];
    std::memcpy(own, view.matrix, sizeof own);
    std::memcpy(view.matrix, blended, sizeof blended);
    transform_object(texture, address, count, last_z);
    std::memcpy(view.matrix, own, sizeof own);
}

// Command 2: quads already in screen space, neither transformed nor clipped.
// Each record adds one or two points; its link bits say whether a quad joins
// them to the previous two and which of those carry on.
uint32_t tavrin::push_strip(uint32_t position) {
    uint32_t texture = list_long(position + 2);
    // Strip points are projected flat: no matrix and no divide by z.
    auto load = [&](point_t* p, uint32_t at) {
        p->x = list_float(at);
        p->y = list_float(at + 2);
        p->z = list_float(at + 4);
        project_flat(*p);
    };
    point_t* a = take_point();
    point_t* b = take_point();
    // take_point fills the pool in order, so a null second point means the pool is full. The whole
    // strip is then skipped.
    if (!b) return skip_strip(position);
    load(a, position + 6);
    load(b, position + 14);

    uint32_t m = position + 18;
    for (uint32_t records = 0; records < list_words; ++records) {
        const uint32_t flags = list_long(m + 2);
        const uint32_t type = flags & 3;
        if (type == 0) break;
        point_t* p0 = take_point();
        point_t* p1 = take_point();
        // skip_strip adds 18, so passing m - 18 resumes the scan at this record and returns the
        // strip's end.
        if (!p1) return skip_strip(m - 18); // pool full: the rest is skipped
        if (flags & 0x1000) texture += 1;
        const uint32_t level = list_long(m + 4) >> 24;
        load(p0, m + 8);
        float z;
        // A type-2 record reuses p0 as both points and as the depth. Other types read the depth at
        // m+14 and a second point at m+16.
        if (type == 2) {
            *p1 = *p0;
            z = p0->z;
            m += 12;
        } else {
            z = list_float(m + 14);
            load(p1, m + 16);
            m += 20;
        }
        const uint32_t link = (flags >> 8) & 3;
        if (link != 0) {
            // (2 * level) >> 2 halves the level and clamps it to 63: 100 gives 50, while 255 gives
            // 127 and so 63.
            const int l = std::clamp(static_cast<int>((2 * level) >> 2), 0, 63);
            const uint16_t index = attribute(texture) & 0x3ff;
            uint32_t colour = shade(palette_data[0x1000 | index], l, false);
            bool keep = true;
            // Flag 0x2000 marks the quad translucent (bit 24) and takes palette_colours[0] for
            // index 0. It also drops quads whose four corners fall on one pixel.
            if (flags & 0x2000) {
                if (index == 0) colour = palette_colours[0] & 0xffffff;
                colour |= 0x1000000;
                const point_t* c[4] = {b, a, p0, p1};
                keep = !std::all_of(c + 1, c + 4, [&](const point_t* p) {
                    return p->pixel_x == c[0]->pixel_x && p->pixel_y == c[0]->pixel_y;
                });
            }
            if (keep) add_quad(quad_slot{{b, a, p0, p1}, z, colour, 0});
        }
        // The link is followed even when no quad was added, so the next record joins the right
        // pair of points.
        follow_link(link, a, b, p0, p1);
    }
    return m + 4;
}
