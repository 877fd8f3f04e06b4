// Polygon rasteriser: the batch's drawing order, the three ways of drawing a
// quad (a line for quads that collapse to two pixel positions, the sub-pixel
// filler at high resolution, the integer scanline filler otherwise), the span
// writers with their translucency rules, the shadow-depth test and the pick
// diagnostic. A batch is drawn on the row pool, each participant on a band of
// rows.
#include "core/board/tavrin.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "core/board/video/render_math.h"
#include "core/board/video/render_switches.h"

namespace {

// Process-wide shadow-depth state: which opaque quad last wrote each pixel,
// and which pending quads receive shadows.
// The batch's serial number in the top bits and the quad's pending index + 1
// below, so that a pixel written in another batch reads as not written,
// without clearing the ids before each batch.
constexpr int quad_id_bits = 20;
constexpr uint32_t quad_id_mask = (1u << quad_id_bits) - 1;
static_assert(tavrin::quad_pool_size < quad_id_mask);
std::vector<uint32_t> shadow_ids;
uint32_t shadow_serial = 0; // of the last batch taken, from 1
std::vector<uint8_t> shadow_receives;

// What one participant draws: every pending batch, in order, on its own band
// of rows, so that every pixel sees the same writes in the same order
// whatever the number of participants. Blended rows are gathered per band.
// The shadow ids of a band of a few rows are the participant's own (row
// ids_top first), kept in cache; those of larger bands are shadow_ids.
struct band_t {
    int first = std::numeric_limits<int>::min(), last = std::numeric_limits<int>::max();
    int blend_min = blend_rows_empty_min, blend_max = blend_rows_empty_max;
    uint32_t serial = 0; // of the batch being drawn, 0 without shadow depth
    uint32_t* ids = nullptr;
    int ids_top = 0;
    uint32_t* rows = nullptr; // where row `first` is drawn, when not in the picture
};
thread_local band_t band;
// A participant's own ids, with its own serials: every batch drawn on one of
// its bands takes the next.
constexpr size_t own_ids_limit = 1 << 18;
thread_local std::vector<uint32_t> own_ids;
thread_local uint32_t own_serial = 0;
thread_local bool quad_is_shadow = false;
thread_local size_t current_quad = 0; // pending index

// Process-wide pick state (QZ_PICK=x,y,frame).
int pick_x = -1, pick_y = -1, pick_frame = -1;

std::mutex blend_window_lock; // joins the bands' blended rows

constexpr uint32_t translucent_bit = 0x1000000;
constexpr uint32_t shadow_tag_bits = 0x780000;

// Objects with a shadow bit: their translucent quads are shadows, which darken
// what they cover except what opaque quads of such objects drew (those
// receive no shadow).
bool shadow_tagged(uint32_t object_tag) { return (object_tag & shadow_tag_bits) != 0; }

bool is_shadow(uint32_t colour, uint32_t object_tag) {
    return (colour & translucent_bit) && shadow_tagged(object_tag);
}

void mark_blended_row(int y) {
    band.blend_min = std::min(band.blend_min, y);
    band.blend_max = std::max(band.blend_max, y);
}

uint32_t half_blend(uint32_t pixel, uint32_t c) {
    return (((pixel >> 1) & 0x7f7f7f) + ((c >> 1) & 0x7f7f7f)) | translucent_bit;
}

uint32_t* row_of(bitmap_rgb32& out, int y) {
    if (band.rows) return band.rows + static_cast<size_t>(y - band.first) * out.width;
    return out.pixels.data() + static_cast<size_t>(y) * out.width;
}

void span_fill(bitmap_rgb32& out, int x1, int x2, int y, uint32_t c) {
    uint32_t* row = row_of(out, y);
    std::fill(row + x1, row + x2 + 1, c);
}

void span_translucent(bitmap_rgb32& out, int x1, int x2, int y, uint32_t c) {
    uint32_t* row = row_of(out, y);
    if (hires_mode) {
        mark_blended_row(y);
        for (int x = x1; x <= x2; ++x)
            if (!(row[x] & translucent_bit)) row[x] = half_blend(row[x], c);
        return;
    }
    for (int x = x1 + ((x1 ^ y) & 1); x <= x2; x += 2) row[x] = c;
}

// A span of the quad being drawn, already inside the clip window.
void write_span(bitmap_rgb32& out, int x1, int x2, int y, uint32_t c) {
    if (x1 > x2) return;
    const bool translucent = c & translucent_bit;
    if (band.serial == 0) {
        translucent ? span_translucent(out, x1, x2, y, c) : span_fill(out, x1, x2, y, c);
        return;
    }
    uint32_t* ids = band.ids + static_cast<size_t>(y - band.ids_top) * out.width;
    if (!quad_is_shadow) {
        if (translucent) return span_translucent(out, x1, x2, y, c);
        const uint32_t id = band.serial << quad_id_bits | static_cast<uint32_t>(current_quad + 1);
        std::fill(ids + x1, ids + x2 + 1, id);
        return span_fill(out, x1, x2, y, c);
    }
    uint32_t* row = row_of(out, y);
    for (int x = x1; x <= x2; ++x) {
        if (row[x] & translucent_bit) continue;
        const uint32_t id = ids[x];
        if (id >> quad_id_bits == band.serial && !shadow_receives[(id & quad_id_mask) - 1])
            continue;
        row[x] = half_blend(row[x], c);
        mark_blended_row(y);
    }
}

// A one-pixel line from p to q, clipped to the window and the picture;
// translucent lines plot every other pixel, unblended.
void draw_line(bitmap_rgb32& out, const tavrin::view_t& v, int px, int py, int qx, int qy,
               uint32_t c) {
    double P[2] = {double(px), double(py)}, Q[2] = {double(qx), double(qy)};
    const double dx = Q[0] - P[0], dy = Q[1] - P[1];
    const double pairs[4][2] = {{-dx, P[0] - v.clip_left},
                                {dx, v.clip_right - P[0]},
                                {-dy, P[1] - v.clip_top},
                                {dy, v.clip_bottom - P[1]}};
    double t0 = 0, t1 = 1;
    for (const auto& [p, q] : pairs) {
        if (p == 0 && q < 0) return;
        if (p < 0) t0 = std::max(t0, q / p);
        if (p > 0) t1 = std::min(t1, q / p);
    }
    if (t0 > t1) return;
    long x = px, y = py, x_end = qx, y_end = qy;
    if (t1 < 1) {
        x_end = std::lround(P[0] + dx * t1);
        y_end = std::lround(P[1] + dy * t1);
    }
    if (t0 > 0) {
        x = std::lround(P[0] + dx * t0);
        y = std::lround(P[1] + dy * t0);
    }
    const bool translucent = c & translucent_bit;
    const uint32_t value = c & ~translucent_bit;
    const long ex = std::labs(x_end - x), ey = std::labs(y_end - y);
    const long sx = x < x_end ? 1 : -1, sy = y < y_end ? 1 : -1;
    long err = ex - ey;
    for (;;) {
        if (x >= 0 && x < out.width && y >= std::max(0L, long(band.first)) &&
            y <= std::min(long(out.height - 1), long(band.last)) && !(translucent && ((x ^ y) & 1)))
            row_of(out, static_cast<int>(y))[x] = value;
        if (x == x_end && y == y_end) break;
        const long e2 = 2 * err;
        if (e2 > -ey) {
            err -= ey;
            x += sx;
        }
        if (e2 < ex) {
            err += ex;
            y += sy;
        }
    }
}

// The smallest integer not below v, for values small enough to have a
// fraction; larger ones are already integers.
float ceil_limited(float v) { return std::fabs(v) < 8388608.0f ? std::ceil(v) : v; }

// A pixel index from a float position, kept far enough inside int that the
// arithmetic around it cannot overflow.
constexpr int far_pixel = 1 << 24;
int pixel_index(float v) { return std::clamp(trunc_to_int(v), -far_pixel, far_pixel); }

// Integer scanline filler: 16.16 fixed-point edge chains (kept in 64 bits so
// that far-off corners cannot overflow).
struct chain_t {
    int cur;
    int dir;
    int64_t x = 0, slope = 0;
};

struct scanline_filler {
    bitmap_rgb32& out;
    const tavrin::view_t& v;
    uint32_t c;
    int64_t X[4];
    int Y[4];

    void span(int y, int64_t xl, int64_t xr) {
        const int64_t x1 = std::max<int64_t>(xl >> 16, v.clip_left);
        const int64_t x2 = std::min<int64_t>(xr >> 16, v.clip_right);
        if (x1 <= x2) write_span(out, static_cast<int>(x1), static_cast<int>(x2), y, c);
    }

    void scan_row(int y, int64_t xa, int64_t xb) {
        if (y < v.clip_top || y > v.clip_bottom || y < band.first || y > band.last) return;
        span(y, xa, xb);
    }

    void scan_edges(chain_t& a, chain_t& b, int y1, int y2) {
        if (y1 > v.clip_bottom) return;
        if (y2 <= v.clip_top) {
            a.x += a.slope * (y2 - y1);
            b.x += b.slope * (y2 - y1);
            return;
        }
        y2 = std::min(y2, v.clip_bottom + 1);
        if (y1 < v.clip_top) {
            a.x += a.slope * (v.clip_top - y1);
            b.x += b.slope * (v.clip_top - y1);
            y1 = v.clip_top;
        }
        const bool a_left = a.x < b.x || (a.x == b.x && a.slope < b.slope);
        chain_t& l = a_left ? a : b;
        chain_t& r = a_left ? b : a;
        auto advance = [&](int rows) {
            l.x += l.slope * rows;
            r.x += r.slope * rows;
        };
        // Rows outside this band are stepped over at once: the same sums as
        // row by row. A chain turning back up (y2 < y1) walks no row and so
        // stays where it is.
        const int lo = std::max(y1, band.first), hi = std::min(y2, band.last + 1);
        if (lo >= hi) return advance(std::max(y2 - y1, 0));
        advance(lo - y1);
        for (int y = lo; y < hi; ++y) {
            span(y, l.x, r.x);
            advance(1);
        }
        advance(y2 - hi);
    }

    int next(const chain_t& ch) const { return (ch.cur + ch.dir) & 3; }

    // Past the corners level with cury, then the x and slope of the edge on.
    void start(chain_t& ch, int cury) {
        for (int k = 0; k < 4 && Y[next(ch)] == cury; ++k) ch.cur = next(ch);
        const int n = next(ch);
        ch.x = X[ch.cur];
        ch.slope = cury == Y[n] ? 0 : (X[ch.cur] - X[n]) / (int64_t(cury) - Y[n]);
    }

    void fill() {
        int pmin = 0, ymax = Y[0];
        for (int k = 1; k < 4; ++k) {
            if (Y[k] < Y[pmin]) pmin = k;
            ymax = std::max(ymax, Y[k]);
        }
        const int ymin = Y[pmin];
        if (ymin == ymax) {
            const auto [lo, hi] = std::minmax_element(X, X + 4);
            return scan_row(ymin, *lo, *hi);
        }
        if (!(ymin <= v.clip_bottom && ymax > v.clip_top)) return;
        ymax = std::min(ymax, v.clip_bottom);
        chain_t c1{pmin, -1}, c2{pmin, 1};
        int cury = ymin;
        start(c1, cury);
        start(c2, cury);
        // Each step moves a chain on by a corner; two turns of the quad reach ymax.
        for (int steps = 0; steps < 16; ++steps) {
            const int y1 = Y[next(c1)], y2 = Y[next(c2)];
            const int to = std::min(y1, y2);
            scan_edges(c1, c2, cury, to);
            cury = to;
            if (cury >= ymax) break;
            if (y1 <= y2) {
                c1.cur = next(c1);
                start(c1, cury);
            }
            if (y2 <= y1) {
                c2.cur = next(c2);
                start(c2, cury);
            }
        }
        if (cury == ymax) scan_row(cury, c1.x, c2.x);
    }
};

} // namespace

void tavrin::sort_quads() {
    for (size_t i = 0; i < quads_used; ++i) quad_order[i] = &quad_pool[i];
    // Farthest first; equal depths keep their pool order. NaN depths count as
    // farther than any number (drawn first, among themselves in pool order),
    // so the order stays a strict weak ordering.
    std::stable_sort(quad_order.data(), quad_order.data() + quads_used,
                     [](const quad_slot* a, const quad_slot* b) {
                         const bool an = std::isnan(a->depth), bn = std::isnan(b->depth);
                         if (an || bn) return an && !bn;
                         return a->depth > b->depth;
                     });
}

void tavrin::raster_subpixel(bitmap_rgb32& out, const view_t& v, const quad_slot& q) {
    float xs[4], ys[4];
    for (int k = 0; k < 4; ++k) {
        xs[k] = q.corners[k]->exact_x;
        ys[k] = q.corners[k]->exact_y;
    }
    const auto [lo, hi] = std::minmax_element(ys, ys + 4);
    const int first = std::max({pixel_index(ceil_limited(*lo - 0.5f)), v.clip_top, band.first});
    const int last =
        std::min({pixel_index(ceil_limited(*hi - 0.5f)) - 1, v.clip_bottom, band.last});
    for (int y = first; y <= last; ++y) {
        const float yc = static_cast<float>(y) + 0.5f;
        float cross[4];
        int n = 0;
        for (int k = 1; k <= 4; ++k) {
            float xa = xs[k - 1], ya = ys[k - 1], xb = xs[k & 3], yb = ys[k & 3];
            if (ya == yb) continue;
            if (ya > yb) {
                std::swap(xa, xb);
                std::swap(ya, yb);
            }
            if (ya <= yc && yc < yb) cross[n++] = (xb - xa) * (yc - ya) / (yb - ya) + xa;
        }
        if (n < 2) continue;
        for (int i = 1; i < n; ++i) // at most four: insertion
            for (int j = i; j > 0 && cross[j] < cross[j - 1]; --j)
                std::swap(cross[j], cross[j - 1]);
        for (int s = 0; s + 1 < n && s < 4; s += 2) {
            const int x1 = std::max(pixel_index(ceil_limited(cross[s] - 0.5f)), v.clip_left);
            const int x2 =
                std::min(pixel_index(ceil_limited(cross[s + 1] - 0.5f)) - 1, v.clip_right);
            write_span(out, x1, x2, y, q.colour);
        }
    }
}

void tavrin::raster_scanline(bitmap_rgb32& out, const view_t& v, const quad_slot& q) {
    scanline_filler f{out, v, q.colour, {}, {}};
    for (int k = 0; k < 4; ++k) {
        f.X[k] = int64_t(std::clamp(q.corners[k]->pixel_x, -far_pixel, far_pixel)) * 65536;
        f.Y[k] = std::clamp(q.corners[k]->pixel_y, -far_pixel, far_pixel);
    }
    f.fill();
}

void tavrin::raster_quad(bitmap_rgb32& out, const view_t& v, const quad_slot& q) {
    const point_t* p0 = q.corners[0];
    const point_t* other = nullptr;
    bool line = false;
    for (int k = 1; k < 4; ++k) {
        const point_t* p = q.corners[k];
        if (p->pixel_x == p0->pixel_x && p->pixel_y == p0->pixel_y) continue;
        if (!other) {
            other = p;
            line = true;
        } else if (p->pixel_x != other->pixel_x || p->pixel_y != other->pixel_y) {
            line = false;
            break;
        }
    }
    if (line)
        return draw_line(out, v, p0->pixel_x, p0->pixel_y, other->pixel_x, other->pixel_y,
                         q.colour);
    if (subpixel_raster)
        raster_subpixel(out, v, q);
    else
        raster_scanline(out, v, q);
}

namespace {

// Output rows a quad can reach, from below and above its corners' rows in
// both forms; every row when a corner is not a number.
void reach(tavrin::pending_quad& p) {
    p.top = std::numeric_limits<int>::min();
    p.bottom = std::numeric_limits<int>::max();
    float lo = std::numeric_limits<float>::max(), hi = -lo;
    for (const tavrin::point_t& c : p.corners) {
        if (!std::isfinite(c.exact_y)) return;
        lo = std::min({lo, c.exact_y, static_cast<float>(c.pixel_y)});
        hi = std::max({hi, c.exact_y, static_cast<float>(c.pixel_y)});
    }
    if (lo < -1e9f || hi > 1e9f) return;
    p.top = static_cast<int>(std::floor(lo)) - 1;
    p.bottom = static_cast<int>(std::ceil(hi)) + 1;
}

} // namespace

void tavrin::render_quads(bitmap_rgb32& out, const rectangle& clip) {
    static const bool no_shadow_depth = env_set("QZ_NO_SHADOW_DEPTH");
    static const char* pick_text = std::getenv("QZ_PICK");
    const size_t n = quads_used;
    quad_counter += static_cast<int>(n);

    // The window narrowed to the clip, and never beyond the picture.
    const rectangle window{std::max({view.clip_left, clip.min_x, 0}),
                           std::min({view.clip_right, clip.max_x, out.width - 1}),
                           std::max({view.clip_top, clip.min_y, 0}),
                           std::min({view.clip_bottom, clip.max_y, out.height - 1})};

    if (pick_x < 0 && pick_text &&
        std::sscanf(pick_text, "%d,%d,%d", &pick_x, &pick_y, &pick_frame) != 3)
        pick_x = -1;
    const bool picking = pick_x >= 0 && pick_frame == static_cast<int>(frame_count) &&
                         pick_x < out.width && pick_y >= 0 && pick_y < out.height;
    // The ids are read by the shadow quads alone: a batch without any is
    // drawn as without the depth rule, which gives the same pixels.
    bool shadow_quads = false;
    for (size_t i = 0; i < n && !shadow_quads; ++i)
        shadow_quads = is_shadow(quad_order[i]->colour, quad_order[i]->object_tag);
    const bool shadows = subpixel_raster && hires_mode && !no_shadow_depth && shadow_quads;
    const bool serials_out = shadows && shadow_serial + 1 == 1u << (32 - quad_id_bits);
    // Ids written after the serials start again must not outlive the clearing.
    // Pending quads stay within one pool's worth, so that their ids fit.
    const bool full = !pending_quads.empty() && pending_quads.size() + n > quad_pool_size;
    if (defer_batches && (picking || serials_out || full)) {
        flush_copies(out);
        defer_batches = false;
    }

    uint32_t serial = 0;
    if (shadows) {
        if (shadow_ids.size() < out.pixels.size()) shadow_ids.resize(out.pixels.size());
        if (++shadow_serial == 1u << (32 - quad_id_bits)) { // serials used up: start again
            std::fill(shadow_ids.begin(), shadow_ids.end(), 0u);
            shadow_serial = 1;
        }
        serial = shadow_serial;
    }
    if (pending_batches.empty()) pending_split = queued_copies.size();
    const size_t first = pending_quads.size();
    pending_quads.resize(first + n);
    if (shadows) shadow_receives.resize(first + n);
    for (size_t i = 0; i < n; ++i) {
        const quad_slot& q = *quad_order[i];
        pending_quad& p = pending_quads[first + i];
        p.quad = q;
        for (int k = 0; k < 4; ++k) p.corners[k] = *q.corners[k];
        reach(p);
        if (shadows) shadow_receives[first + i] = !shadow_tagged(q.object_tag);
    }
    pending_batches.push_back(pending_batch{first, n, window, serial, picking});
    if (!defer_batches) draw_pending(out);
}

void tavrin::draw_pending(bitmap_rgb32& out) {
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    bool picking = false;
    for (const pending_batch& b : pending_batches) {
        top = std::min(top, b.window.min_y);
        bottom = std::max(bottom, b.window.max_y);
        picking |= b.picking;
    }
    if (picking) // the pick watches one pixel across the whole batch in order
        draw_pending_rows(out, top, bottom, false);
    else if (bottom >= top)
        run_rows(bottom - top + 1, [&](int first, int last) {
            draw_pending_rows(out, top + first, top + last - 1, false);
        });
    pending_batches.clear();
    pending_quads.clear();
}

void tavrin::draw_pending_rows(bitmap_rgb32& out, int first, int last, bool clear_marks,
                               uint32_t* rows) {
    band = band_t{};
    band.first = first;
    band.last = last;
    band.rows = rows;
    const size_t count = last >= first ? static_cast<size_t>(last - first) + 1 : 0;
    const bool own = count * static_cast<size_t>(out.width) <= own_ids_limit;
    if (own) {
        if (own_ids.size() < count * out.width) own_ids.resize(count * out.width);
        band.ids = own_ids.data();
        band.ids_top = first;
    } else {
        band.ids = shadow_ids.data();
    }
    view_t v = view;
    for (const pending_batch& b : pending_batches) {
        v.clip_left = b.window.min_x;
        v.clip_right = b.window.max_x;
        v.clip_top = b.window.min_y;
        v.clip_bottom = b.window.max_y;
        if (std::max(first, v.clip_top) > std::min(last, v.clip_bottom)) continue;
        band.serial = b.serial;
        if (own && b.serial != 0) {
            if (++own_serial == 1u << (32 - quad_id_bits)) { // used up: start again
                std::fill(own_ids.begin(), own_ids.end(), 0u);
                own_serial = 1;
            }
            band.serial = own_serial;
        }
        for (size_t i = b.first; i < b.first + b.count; ++i) {
            pending_quad& p = pending_quads[i];
            if (p.bottom < first || p.top > last) continue;
            quad_slot q = p.quad;
            for (int k = 0; k < 4; ++k) q.corners[k] = &p.corners[k];
            quad_is_shadow = b.serial != 0 && is_shadow(q.colour, q.object_tag);
            current_quad = i;
            if (!b.picking) {
                raster_quad(out, v, q);
                continue;
            }
            uint32_t& px = out.pixels[static_cast<size_t>(pick_y) * out.width + pick_x];
            const uint32_t before = px;
            raster_quad(out, v, q);
            if (px == before) continue;
            std::fprintf(
                stderr, "pick: quad %d/%d obj %06x col %06x z %.2f:", static_cast<int>(i - b.first),
                static_cast<int>(b.count), q.object_tag, q.colour & 0xffffff, q.depth);
            for (const point_t* c : q.corners)
                std::fprintf(stderr, " (%d,%d z%.2f)", c->pixel_x, c->pixel_y, c->z);
            std::fprintf(stderr, "\n");
        }
    }
    quad_is_shadow = false;
    if (band.blend_min > band.blend_max) return;
    if (clear_marks) {
        for (int y = band.blend_min; y <= band.blend_max; ++y)
            clear_alpha_span(row_of(out, y), out.width);
        return;
    }
    const std::lock_guard<std::mutex> hold(blend_window_lock);
    blend_row_min = std::min(blend_row_min, band.blend_min);
    blend_row_max = std::max(blend_row_max, band.blend_max);
}
