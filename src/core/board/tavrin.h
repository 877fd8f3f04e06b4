// The Tavrin arcade board: ROM regions, every RAM of the board, the embedded
// V60, the interrupt controller and timers, the sound command latch, the I/O
// window, the geometry window and the video state, and the 424-line frame
// loop that drives them. The V60 reaches the board only through v60_bus.
// The native geometry simulation's window registers, FIFOs and state come
// from the tgp_sim base.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/board/video/bitmap.h"
#include "core/board/video/simd_path.h"
#include "core/board/video/sky.h"
#include "core/board/video/smoothing.h"
#include "core/board/video/tile_layers.h"
#include "core/board/video/zeroed_array.h"
#include "core/geometry/tgp_sim.h"
#include "core/v60/v60.h"

class tavaudio;
class io_board;
class row_pool;

// A 16-bit bus write by lanes: the bits of value that mask selects go into word.
inline void merge_lanes(uint16_t& word, uint16_t value, uint16_t mask) {
    word = static_cast<uint16_t>((word & ~mask) | (value & mask));
}

// Deletes the I/O board; defined where the I/O board is.
struct io_board_deleter {
    void operator()(io_board* board) const noexcept;
};

// Asks for huge pages for the whole pages of [at, at + bytes) where the
// system gives them on request (fewer page faults when the memory is first
// written); defined with the sky.
void advise_huge_pages(void* at, size_t bytes) noexcept;

// The scaled sky's allocator: a vector of it sized with resize leaves its
// items unwritten, so that the row jobs that compute them are the first to
// touch, and so map, their pages; and a large block asks for huge pages.
template <class T>
struct sky_allocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = sky_allocator<U>;
    };
    sky_allocator() = default;
    template <class U>
    sky_allocator(const sky_allocator<U>&) noexcept {}
    T* allocate(size_t n) {
        T* at = std::allocator<T>::allocate(n);
        advise_huge_pages(at, n * sizeof(T));
        return at;
    }
    // Without arguments, an item is left as the memory holds it.
    template <class U>
    void construct(U* at) noexcept {
        ::new (static_cast<void*>(at)) U;
    }
};

class tavrin : public v60_bus, public tgp_sim {
public:
    // The ROM regions handed over by the host. The first six are always
    // supplied; tgp_program and ioboard may be empty. (The type carries the
    // _t suffix because the board's member of this type is named regions.)
    struct regions_t {
        std::vector<uint8_t> maincpu;
        std::vector<uint8_t> copro_tables;
        std::vector<uint8_t> polygons;
        std::vector<uint8_t> sndcpu;
        std::vector<uint8_t> pcm1;
        std::vector<uint8_t> pcm2;
        std::vector<uint8_t> tgp_program;
        std::vector<uint8_t> ioboard;
    };

    // Board timing.
    static constexpr int lines_per_frame = 424;
    static constexpr int cycles_per_line = 656; // 41 us at 16 MHz
    static constexpr double line_microseconds = 41.0;
    static constexpr int vblank_line = 383;
    static constexpr int latch_pacing = 5120; // V60 cycles per latch byte
    static constexpr int timer_unit = 2048;   // V60 cycles per timer count

    // Smallest region sizes the board accepts; shorter regions are padded with
    // the fill the ROM-set import uses (0xff for the program image, else 0).
    // The program image covers the fixed 16 MB and all eight 1 MB banks.
    static constexpr size_t maincpu_min_size = 0x1800000;
    static constexpr size_t copro_tables_min_size = 0x40000;
    static constexpr size_t polygons_min_size = 0x1000000;
    static constexpr size_t sndcpu_min_size = 0xc0000;
    static constexpr size_t pcm_min_size = 0x400000;

    explicit tavrin(regions_t&& r);
    ~tavrin() override;
    tavrin(const tavrin&) = delete;
    tavrin& operator=(const tavrin&) = delete;

    void create_sound_board();
    void set_volumes(float music, float effects);
    void reset();
    void run_frame();

    // v60_bus: the data space and the I/O space see the same map.
    uint8_t read8(uint32_t a) override;
    void write8(uint32_t a, uint8_t v) override;
    uint16_t read16(uint32_t a) override;
    void write16(uint32_t a, uint16_t v) override;
    uint32_t read32(uint32_t a) override;
    void write32(uint32_t a, uint32_t v) override;
    uint8_t io_read8(uint32_t a) override;
    void io_write8(uint32_t a, uint8_t v) override;
    uint16_t io_read16(uint32_t a) override;
    void io_write16(uint32_t a, uint16_t v) override;
    uint32_t io_read32(uint32_t a) override;
    void io_write32(uint32_t a, uint32_t v) override;

    // Memory map decoders: 16-bit word at an even address, and a 16-bit write
    // under a lane mask (0x00ff, 0xff00 or 0xffff).
    uint16_t map_read16(uint32_t address);
    void map_write16(uint32_t address, uint16_t value, uint16_t mask);
    uint16_t read16_unaligned(uint32_t a);

    // Interrupt controller and timers.
    int irq_acknowledge();
    void irq_ack_write(uint8_t value);
    void set_irq_mask(uint8_t value);
    uint8_t irq_mask_read() const { return irq_mask; }
    void raise_irq(int level);
    void timer_write(int n, uint16_t value);
    uint16_t timer_read(int n);
    void timers_tick(int cycles);

    // Sound command latch.
    void sound_latch_write(uint8_t b);
    uint8_t sound_reply_read();
    uint8_t sound_status() const;
    void sound_irq_check();
    void sound_latch_tick(int cycles);

    // I/O window (0xc00000-0xc00fff) and the per-line step of the I/O board.
    uint8_t io_board_read(int index);
    void io_board_write(int index, uint8_t value);
    void io_board_tick(int cycles);
    void make_io_board();  // construction: the I/O board from regions.ioboard
    void io_board_reset(); // reset: the I/O board object (io set)

    // Geometry window (0xd00000-0xddffff): the low-level path when tgp is
    // set, else the native simulation.
    uint16_t geometry_read16(uint32_t address);
    void geometry_write16(uint32_t address, uint16_t value, uint16_t mask);

    // Display-list control registers and the palette.
    uint16_t list_control_read(int index) const;
    void list_control_write(int index, uint16_t value, uint16_t mask);
    void palette_write(int index, uint16_t value, uint16_t mask);

    // Video steps of the frame loop.
    void vblank_list_swap(bool at_vblank);
    void screen_update(bitmap_rgb32& out, const rectangle& clip);
    void capture_frame();

    // ---- video: render settings, screen composition and tile layers ----
    static constexpr int native_width = 496;
    static constexpr int native_height = 384;
    static constexpr int max_render_scale = 12;
    static constexpr float min_aspect = 1.3333334f;
    static constexpr float max_aspect = 3.5555556f;
    static constexpr uint32_t transparent_key = 0xff000000u; // native_frame's empty pixel

    // ---- polygon renderer: view, points, quads and the clip table ----
    // One entry of the light table (display-list command 6).
    struct light_t {
        float ambient = 0, diffuse = 0, specular = 0;
        int power = 0;
    };
    // The renderer's view state: viewport centre and edges in native pixels
    // (left and right widened in wide pictures), the pixel clip window in
    // output pixels, the render scale and side columns it was made for, the
    // projection, the frustum slopes, the view matrix and the lights.
    struct view_t {
        int centre_x = 0, centre_y = 0;
        int clip_left = 0, clip_top = 0, clip_right = 0, clip_bottom = 0;
        float left = 0, right = 0, top = 0, bottom = 0;
        float scale = 1.0f;
        float side = 0;
        float zoom_x = 0, zoom_y = 0;
        float offset_x = 0, offset_y = 0;
        float slope_top = 0, slope_bottom = 0, slope_left = 0, slope_right = 0;
        float matrix[12] = {};
        float light[3] = {};
        light_t lights[256] = {};
        bool specular_on = false;
    };
    // A transformed or clipped point: view-space position, projected ratios
    // and its screen position in output pixels (truncated and exact).
    struct point_t {
        float x, y, z;
        float ratio_x, ratio_y;
        int pixel_x, pixel_y;
        float exact_x, exact_y;
    };
    // A quad of the batch: four corners, the sort depth, the colour
    // (0x00RRGGBB, bit 24 = translucent) and the polygon address of the
    // object it came from (0 for strips and second-pass objects).
    struct quad_slot {
        point_t* corners[4];
        float depth;
        uint32_t colour;
        uint32_t object_tag;
    };
    // One plane of the view frustum: which points lie outside it, and the
    // point where the segment a-b crosses it (projected).
    struct clip_level_t {
        std::function<bool(view_t*, point_t*)> is_out;
        std::function<void(view_t*, point_t* result, point_t* a, point_t* b)> intersect;
    };
    static constexpr size_t point_pool_size = 2000000; // per batch
    static constexpr size_t quad_pool_size = 1000000;  // per batch
    static constexpr size_t poly_attr_size = 0xc0000;  // entries from address 0x40000
    static constexpr size_t poly_data_size = 0x400000; // entries from address 0x800000
    static constexpr int list_words = 0x8000;
    static constexpr uint32_t list_command_budget = 65536; // commands per walk of a list
    // One walk of a display list. A list without an end code would go round
    // the ring for ever: a walk stops after list_command_budget commands, or
    // once the commands walked cover the ring's list_words words (one pass).
    struct list_walk {
        uint32_t commands = 0;
        uint64_t words = 0; // lengths can come near 2^32
        bool more() const { return commands < list_command_budget && words < list_words; }
        void walked(uint32_t length) {
            ++commands;
            words += length;
        }
    };

    // The viewport exactly as the game last set it, before any widening.
    struct viewport_t {
        float centre_x = 0, centre_y = 0, left = 0, right = 0, top = 0, bottom = 0;
    };

    void set_render_scale(int scale);
    void set_aspect(float shape);
    void set_smoothing(bool on);
    void render_smoothed(double moment);
    void set_background_filter(int mode);
    void render_frame();
    void resize_buffers();
    void clear_alpha(bitmap_rgb32& picture, const rectangle& clip);
    void clear_alpha_if_hires(bitmap_rgb32& picture, const rectangle& clip);
    void apply_viewport(float centre_x, float centre_y, float left, float right, float top,
                        float bottom);

    void draw_tiles(bitmap_rgb32& out, const rectangle& clip, int layer, int flags);
    // Draws layer 4 whole into native_frame and records in layer_capture which
    // tilemap pixel each native pixel came from (stage detection reads it).
    void capture_layer4();
    // Layer 4 copied from native_frame shifted by a fraction of a native pixel.
    void fractional_copy(bitmap_rgb32& out, float dx, float dy, bool stretch);
    // Runs a polygon pass through the pass buffers: whatever draw() puts on a
    // pixel survives only where the pixel was black or nearly so before.
    void masked_pass(bitmap_rgb32& out, const rectangle& clip, const std::function<void()>& draw);
    // Draws a layer into native_frame at column side_columns over the
    // transparent key; capture, when given, receives each pixel's source.
    void draw_native(int layer, int flags, uint32_t* capture);
    bool prepare_native(bitmap_rgb32& frame) const;
    void draw_native_rows(bitmap_rgb32& frame, bool whole_clear, int layer, int flags, int first,
                          int last);
    void plain_copy(bitmap_rgb32& out, bool stretch);
    // The output column -> native column map of stretched layers.
    void stretch_columns(int out_w);
    // Instead of plain_copy: keeps the layer just drawn in native_frame for
    // flush_copies, which composes the backdrop and every kept layer into the
    // output in one pass over the rows. With last_into_native the last queued
    // layer is back in native_frame afterwards, as after plain_copy.
    void queue_copy(bitmap_rgb32& out, bool stretch);
    // Queues a layer that flush_copies draws and composes in one row job.
    void queue_draw(bitmap_rgb32& out, int layer, int flags, bool stretch);
    void draw_queued_rows(int first, int last);
    // With tell, rows_final hears of each native row as its output rows are
    // written; without keep_output, a flush that composes the whole picture
    // from its backdrop draws each band in a buffer of the participant's own
    // and hands it to rows_final instead of storing it in out. False when
    // there was nothing to compose.
    bool flush_copies(bitmap_rgb32& out, bool last_into_native = false, bool tell = false);
    // Native row r of the queued layers [from, to) over the output rows at dst
    // (out_w pixels each), on the backdrop when asked; merged is a native row
    // of scratch space.
    void compose_row(uint32_t* dst, int out_w, int r, size_t from, size_t to, bool backdrop,
                     std::vector<uint32_t>& merged);
    void clear_side_columns(bitmap_rgb32& out, const rectangle& clip);
    // Runs a row job on the chosen pool (the process-wide one when pool is null).
    void run_rows(int rows, const std::function<void(int first, int last)>& job);

    // ---- stage skies and replacement pictures (stage_detect.cpp) ----
    using sky_art = ::sky_art;
    using screen_picture = ::screen_picture;
    using resample_kernel = ::resample_kernel;

    // The keys that take replacement pictures: the seven stages, and the
    // "title" and "select" screens.
    static std::vector<std::string> stage_names();
    static std::vector<std::string> screen_names();
    // Store a replacement picture (w x h pixels 0x00RRGGBB, row after row);
    // false for a key they do not serve, an empty size or too few pixels.
    bool set_stage_picture(const std::string& key, std::vector<uint32_t>&& pixels, int w, int h);
    bool set_screen_picture(const std::string& key, std::vector<uint32_t>&& pixels, int w, int h);
    // Reads the stages' sky-art records from the program image, once.
    void build_stage_table();
    // After layer 4 was captured: the stage whose sky this picture shows.
    void detect_stage();
    // True when the stage's picture is ready (a replacement, or tiles and
    // colours that stayed the same long enough to be decoded).
    bool ensure_sky_picture(sky_art& art);
    // Whether tilemap 2 still shows art at offset base for this scroll.
    bool verify_stage(const sky_art& art, int scroll, int base);
    // word_hash64 of tilemap 2's column c over rows tile rows from row 6 down.
    uint64_t tilemap_column_hash(int column, int rows) const;
    int find_screen(uint32_t hash) const;

    // ---- sky resampling and drawing (resample.cpp, sky.cpp, side_columns.cpp) ----
    static resample_kernel make_resample_kernel(int n, int m, bool wrap, int mode);
    std::vector<uint32_t> soften(const std::vector<uint32_t>& picture, int w, int h);
    // Rebuilds the scaled-sky cache from art; false when it could not be
    // made (the cache then stays empty for art at this scale). Every path
    // makes the same pixels.
    bool scale_sky(const sky_art& art, simd_path path = fastest_simd_path());
    void drop_scaled_sky();
    // Draws current_stage's sky in place of layer 4; false when there is no
    // scaled sky to draw, and the layer's own pixels are to be used.
    bool draw_sky(bitmap_rgb32& out, float dx, float dy);
    void draw_screen_sides(bitmap_rgb32& out);

    // ---- motion smoothing (smoothing.cpp) ----
    using matrix_slot = ::matrix_slot;
    using frame_snapshot = ::frame_snapshot;
    using scroll_sample = ::scroll_sample;

    // The history starts afresh: the newest frame is shown unblended until
    // a new list arrives.
    void reset_smoothing();
    // Cuts a snapshot's list into matrix slots and counts its objects.
    void collect_slots(frame_snapshot& snapshot);
    // Pairs the slots of prev_frame and cur_frame and blends their matrices
    // by blend.
    void match_frames();
    // The tilemap jumped by more than 8 pixels between the last two frames.
    bool camera_cut() const;
    // Fractional offsets of layer 4 during an in-between picture, else 0.
    void scroll_offset(float& dx, float& dy) const;
    // The scroll at smooth_time + 2 from a straight-line fit of the recent
    // history, unwrapped backwards from current modulo m.
    double fit_scroll(int current, int m, bool horizontal) const;
    // During a replay: the blended matrix of current_slot, when there is one.
    bool blended_matrix(float out[12]) const;

    // ---- polygon renderer: display lists, transform, rasteriser ----
    void init_renderer();
    void select_active_list();
    void prescan_display_list();
    void run_display_list(bitmap_rgb32& out, const rectangle& clip, int pass);
    uint32_t push_strip(uint32_t position);
    uint32_t skip_strip(uint32_t position) const;
    void update_frustum();
    void transform_object(uint32_t texture, uint32_t address, uint32_t count, float* last_z);
    void transform_object_replayed(uint32_t texture, uint32_t address, uint32_t count,
                                   float* last_z, bool blendable);
    void to_view_space(point_t& p) const;
    void rotate_normal(float n[3]) const;
    void project(point_t& p) const;
    void project_flat(point_t& p) const;
    static float facing(const point_t& a, const point_t& b, const point_t& c);
    static void follow_link(uint32_t link, point_t*& a, point_t*& b, point_t* p0, point_t* p1);
    float specular_term(const float n[3], const float light[3], float d, int index) const;
    void clip_quad(int level, const quad_slot& q);
    void sort_quads();
    // Takes the sorted batch into pending_quads and draws it on the row pool,
    // or, while defer_batches is set, leaves it for flush_copies to draw band
    // by band between the layers under and over the polygons.
    void render_quads(bitmap_rgb32& out, const rectangle& clip);
    // The pending batches drawn now, each participant on its own rows.
    void draw_pending(bitmap_rgb32& out);
    // The pending batches in order on the output rows [first, last]. With
    // clear_marks the blend marks they leave there are removed at once (the
    // polygon pass is over); otherwise the rows join the blended-row window.
    // With rows, row first is drawn there instead of in out (the others
    // follow out.width apart).
    void draw_pending_rows(bitmap_rgb32& out, int first, int last, bool clear_marks,
                           uint32_t* rows = nullptr);
    void raster_quad(bitmap_rgb32& out, const view_t& v, const quad_slot& q);
    void raster_subpixel(bitmap_rgb32& out, const view_t& v, const quad_slot& q);
    void raster_scanline(bitmap_rgb32& out, const view_t& v, const quad_slot& q);
    // Word i of the list being interpreted (addresses wrap within the list).
    uint16_t list_word(uint32_t i) const { return active_list[i & (list_words - 1)]; }
    uint32_t list_long(uint32_t i) const { return list_word(i + 1) << 16 | list_word(i); }
    float list_float(uint32_t i) const;
    // Length in words of the command at position, 0 when it ends the list.
    uint32_t command_length(uint32_t position) const;
    void perform_upload(uint32_t code, uint32_t position);
    void flush_quads(bitmap_rgb32& out, const rectangle& clip);
    point_t* take_point(); // null when the pool is full
    void add_quad(const quad_slot& q);
    uint32_t shade(uint16_t base, int brightness, bool rotate) const;
    uint16_t attribute(uint32_t texture) const;
    uint32_t object_word(uint32_t address, uint32_t index) const;

    // Board probes.
    uint32_t backdrop_hash() const;
    bool is_wide() const;

    // Start-up patches and boot detection (PC play style).
    bool patch_rom(uint32_t offset, size_t length, uint32_t crc, const void* bytes);
    int apply_rom_patches();
    bool patch_settings_block();
    bool boot_done() const;

    // ---- members, in declaration order ----
    std::function<void(uint32_t pc)> insn_hook;
    std::function<void(int cycles)> execute_hook;
    std::function<void(int line)> line_hook;
    // Told of the native rows [first, last) of `output` once their output rows
    // (render_scale of each) are final, with rows pointing at the first of
    // those output rows (the others follow output.width apart): called from row
    // jobs, on several threads at once for disjoint rows, and every row of
    // each picture drawn into `output` is told exactly once before the drawing
    // returns. Lets the frontend consume a picture band by band while it is
    // still in cache.
    std::function<void(int first, int last, const uint32_t* rows)> rows_final;
    // Cleared by a consumer of rows_final that takes every picture from the
    // rows it is handed: a picture composed in one pass is then handed out
    // band by band from buffers of the row jobs' own, and `output` does not
    // hold it. Set again whenever the picture's size changes (the consumer
    // was made for the old size).
    bool keep_output = true;
    uint64_t pictures_drawn = 0; // counts the pictures drawn into output and its resizes
    uint8_t io_window[2048] = {};
    uint8_t inputs[3] = {0xff, 0xff, 0xff}; // active low
    uint8_t io_output = 0;
    std::vector<int16_t> samples;
    regions_t regions;
    v60_device v60{};
    std::vector<uint16_t> tile_ram_b;
    std::vector<uint16_t> tile_ram_a;

    // Video state.
    bool tiles_dirty = true;
    bitmap_rgb32 output;
    int render_scale = 1;
    bool wide_active = true;
    bool smoothing = false;
    bool render_enabled = true;
    float aspect = min_aspect;
    bitmap_rgb32 native_frame;
    uint64_t frame_count = 0;
    uint16_t list_control[2] = {0, 0};
    int side_columns = 0; // native columns added on each side
    // Per output pixel, for the second polygon pass. Zeroed pages: a size
    // change costs nothing until a pass touches them.
    zeroed_array<uint8_t> pass_mask{static_cast<size_t>(native_width) * native_height};
    zeroed_array<uint32_t> pass_saved{static_cast<size_t>(native_width) * native_height};
    int pass_stride = native_width;
    uint8_t background_filter = 0; // 0 off, else smooth
    tile_layers tiles{tile_ram_a, tile_ram_b, tiles_dirty};
    std::vector<int> column_map = // one native column per output column
        std::vector<int>(native_width);
    // Layer copies waiting for flush_copies: the native picture each one was
    // drawn into, and the backdrop fill under them.
    struct queued_copy {
        int frame; // index into layer_frames
        bool stretch;
        int layer = -1; // when 0..7: still to be drawn into the frame
        int flags = 0;
        bool whole_clear = false;
    };
    std::vector<queued_copy> queued_copies;
    std::array<bitmap_rgb32, 8> layer_frames;
    bool backdrop_queued = false;
    uint32_t backdrop_colour = 0;
    // Tests: every layer copied up on its own and the backdrop filled first,
    // the plain path the composed one must match pixel for pixel.
    bool straightforward_picture = false;
    std::vector<uint32_t> layer_capture; // source of each native pixel of layer 4
    std::vector<sky_art> stages;         // built once from the program image
    std::vector<screen_picture> screens; // replacement pictures for whole screens
    sky_art* current_stage = nullptr;    // the sky drawn in this picture
    sky_art* tracked_stage = nullptr;    // the stage last recognised
    int sky_base = 0;                    // sky column at the left edge of the 4:3 area
    int sky_scroll = 0;                  // tilemap x when sky_base was set
    int current_screen = -1;             // entry of screens shown at the sides, or -1
    std::vector<uint32_t, sky_allocator<uint32_t>> scaled_sky; // the sky at the render scale
    const sky_art* scaled_sky_owner = nullptr;
    int scaled_sky_scale = 0;

    // Motion smoothing: the older and the newer of the last two distinct
    // lists, the scroll of every captured frame (entry = frame & 15), and
    // the state of the in-between picture being drawn.
    frame_snapshot prev_frame, cur_frame;
    std::array<scroll_sample, 16> scroll_history{};
    bool interpolating = false;
    float blend = 1.0f;
    int unmatched_count = 0, jumped_count = 0, blended_count = 0;
    std::vector<matrix12> blended_matrices; // one per slot of cur_frame
    std::vector<uint8_t> slot_paired;       // 1: its blended matrix is valid
    int current_slot = -1;
    double smooth_time = 0.0; // moment of the last in-between picture, minus 2
    bool no_blend = false;
    bool hold_previous = false; // the replay draws prev_frame
    int cut_frame = -1;         // frame of the last unblendable pair
    int quads_drawn = 0;        // quads of the last picture, both passes
    int quad_counter = 0;
    bool second_pass_requested = false;
    view_t view;
    viewport_t game_viewport;
    row_pool* pool = nullptr; // row jobs go here when set (tests, benchmarks)

    // ---- polygon renderer state ----
    zeroed_array<uint32_t> poly_data_ram; // object data of list command 5
    zeroed_array<uint16_t> poly_attr_ram; // polygon attributes of list command 4
    zeroed_array<point_t> point_pool;     // points of the current batch
    zeroed_array<quad_slot> quad_pool;    // quads of the current batch
    zeroed_array<quad_slot*> quad_order;  // drawing order of the batch
    size_t points_used = 0;               // write positions of the two pools
    size_t quads_used = 0;
    // Batches taken from the pools and not yet drawn: their quads in drawing
    // order, each with its own four corners, and per batch the clip window,
    // the shadow-depth serial (0: no shadow depth) and whether it is picked.
    struct pending_quad {
        quad_slot quad;
        point_t corners[4];
        int top, bottom; // output rows the quad can reach
    };
    struct pending_batch {
        size_t first, count;
        rectangle window;
        uint32_t serial;
        bool picking;
    };
    std::vector<pending_quad> pending_quads;
    std::vector<pending_batch> pending_batches;
    bool defer_batches = false; // set by the screen update for its first pass
    size_t pending_split = 0;   // queued layers under the pending batches
    clip_level_t clip_levels[4];
    const uint16_t* active_list = nullptr; // the list RAM the interpreter reads
    bool list_rendered = false;            // interpreted since the last vblank

    std::vector<uint8_t> backup_ram;
    std::vector<uint8_t> work_ram;
    std::vector<uint16_t> display_list0;
    std::vector<uint16_t> display_list1;
    std::vector<uint16_t> palette_ram;
    std::vector<uint16_t> colour_ram;
    uint16_t* list0_data = nullptr;
    uint16_t* list1_data = nullptr;
    uint16_t* palette_data = nullptr;
    uint16_t* colour_data = nullptr;
    const uint8_t* polygon_data = nullptr;
    const uint8_t* copro_data = nullptr;
    uint32_t rom_bank = 0x1000000;
    uint32_t palette_colours[8192] = {};

    int32_t latch_waiting = -1;
    int32_t latch_in_flight = -1;
    int32_t latch_reply = -1;
    int32_t latch_passage = 0;
    int32_t latch_reply_hold = 0;
    std::unique_ptr<tavaudio> audio;
    std::unique_ptr<io_board, io_board_deleter> io;
    uint8_t standin_command = 0;
    int64_t standin_busy = 0;
    uint16_t timer_reload[2] = {0, 0};
    uint16_t timer_count[2] = {0, 0};
    int64_t timer_counter[2] = {0, 0};
    uint8_t irq_pending = 0;
    uint8_t irq_mask = 0xff;
    int32_t irq_level = 0;

    // ---- geometry coprocessor: the low-level path, the DSP running its
    // program. Without it (tgp null) the native simulation serves the window.
    class tgp_lle;
    struct tgp_lle_deleter {
        void operator()(tgp_lle* lle) const noexcept;
    };
    // Makes the low-level path from a DSP program of at least 8192 bytes.
    bool create_tgp_lle(const std::vector<uint8_t>& program);
    void tgp_lle_reset(); // nothing when tgp is null
    uint16_t tgp_lle_read(uint32_t address);
    void tgp_lle_write(uint32_t address, uint16_t value, uint16_t mask);
    std::unique_ptr<tgp_lle, tgp_lle_deleter> tgp;

private:
    void setup_v60();
    void pad_regions();
    void assert_line() { v60.set_irq_line(1); }
    void sound_raise(); // level 3 unless masked
    uint32_t read_pair(uint16_t (tavrin::*read)(uint32_t), uint32_t a);
    void write_pair(void (tavrin::*write)(uint32_t, uint16_t), uint32_t a, uint32_t v);
};

// Deletes a low-level geometry object; nothing for null.
void tgp_lle_delete(tavrin::tgp_lle* lle);

inline void tavrin::tgp_lle_deleter::operator()(tgp_lle* lle) const noexcept {
    tgp_lle_delete(lle);
}
