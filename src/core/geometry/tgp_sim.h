// Native simulation of the geometry DSP program: the state the board keeps for
// the geometry window, the two word FIFOs, the dispatcher and the command
// handlers. The board (tavrin) derives from tgp_sim, so the window registers,
// the FIFOs and the simulation state are members of the board itself.
//
// tgp_sim.cpp           FIFO window operations, reset, dispatcher, command table, angles
// tgp_sim_matrix.cpp    current matrix, stack, slots and RAM block transfers
// tgp_sim_scalar.cpp    single numbers, accumulator, sine and cosine, vector angles
// tgp_sim_distance.cpp  distances, sphere, circle, closest approach, limits
// tgp_sim_table.cpp     data-table queries and the surface height search
// tgp_sim_fixed.cpp     repeat count, skip, random numbers, fixed answers
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "core/geometry/tgp_window.h"

// Sine and cosine of a 16-bit angle (65536 units to a full turn), exact at
// the four quarter turns.
struct sin_cos_t {
    float s;
    float c;
};
sin_cos_t angle_sin_cos(int16_t angle);

class tgp_sim {
public:
    // A word queue between the main CPU and the geometry coprocessor.
    struct tgp_fifo {
        std::function<void()> notify; // called after every push
        bool starved = false;         // set whenever a pop finds the queue empty
        std::deque<uint32_t> words;   // oldest first

        void push(uint32_t word) {
            words.push_back(word);
            if (notify) notify();
        }
        uint32_t pop() {
            if (words.empty()) {
                starved = true;
                return 0;
            }
            const uint32_t word = words.front();
            words.pop_front();
            return word;
        }
    };

    // 12 floats: rows R0, R1, R2 (e0-e8) and the translation T (e9-e11).
    using matrix_t = std::array<float, 12>;
    static constexpr matrix_t identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

    static constexpr uint32_t ram_words = 32768;
    static constexpr int stack_depth = 32;
    static constexpr uint32_t slot_count = 21;
    static constexpr int opcode_count = 0x68;
    // Results beyond this many queued words are dropped.
    static constexpr size_t out_limit = tgp_fifo_limit;

    // One command: its handler and how many argument words it takes.
    struct tgp_command {
        void (tgp_sim::*handler)();
        uint64_t args;
    };
    static const std::array<tgp_command, opcode_count> tgp_sim_command_table;

    tgp_sim();
    tgp_sim(const tgp_sim&) = delete;
    tgp_sim& operator=(const tgp_sim&) = delete;

    // Window operations of the simulation's side (half 0 is the low 16 bits
    // of a word, half 1 the high 16 bits).
    uint16_t tgp_sim_addr_read() const { return tgp_addr; }
    void tgp_sim_addr_write(uint16_t value, uint16_t mask);
    uint16_t tgp_sim_ram_read(int half);
    void tgp_sim_ram_write(int half, uint16_t value, uint16_t mask);
    uint16_t tgp_sim_fifo_read(int half);
    void tgp_sim_fifo_write(int half, uint16_t value);

    // The window's register steps, the same on both paths (the low-level path brings its own
    // RAM and FIFOs). A RAM data half of the word at tgp_addr: after the high half tgp_addr
    // advances when its bit 15 asks for it.
    uint16_t tgp_window_ram_half(uint32_t word, int half);
    // Merges a written RAM data half into tgp_data; true for the high half, whose word
    // tgp_window_store then puts into the RAM.
    bool tgp_window_data_half(int half, uint16_t value, uint16_t mask);
    void tgp_window_store(uint32_t& word);
    // Latches a FIFO half (the whole value, whatever the mask); true when the high half has
    // completed the word in tgp_in_latch.
    bool tgp_window_fifo_half(int half, uint16_t value);

    // Reset: the window's RAM registers and the RAM; then the command state.
    void tgp_sim_reset();
    void tgp_sim_reset_commands();

    // The dispatcher, run by tgp_in's hook after every push.
    void tgp_sim_run();

    // ---- FIFOs and window registers ----
    tgp_fifo tgp_in;  // main CPU -> simulation; its hook runs the dispatcher
    tgp_fifo tgp_out; // simulation -> main CPU
    uint32_t tgp_out_word = 0;
    uint32_t tgp_in_latch = 0;

    // ---- simulation state ----
    matrix_t tgp_matrix{};
    std::array<matrix_t, stack_depth> tgp_stack{};
    int32_t tgp_stack_top = 0;
    std::array<matrix_t, slot_count> tgp_slots{};
    uint32_t tgp_acc = 0; // float bits
    uint32_t tgp_count = 0;
    uint32_t tgp_skip_done = 0;
    uint32_t tgp_skip_total = 0;
    uint32_t tgp_seed = 1;
    uint16_t tgp_read_ptr = 0;
    int32_t tgp_bank = 0;
    std::array<float, 3> tgp_circle{};  // x, z, radius
    std::array<float, 4> tgp_sphere{};  // x, y, z, radius
    std::array<float, 4> tgp_limits{};  // x_min, x_max, z_min, z_max
    std::vector<uint32_t> tgp_no_table; // the board has no data-table ROM
    const std::vector<uint32_t>* tgp_data_rom = &tgp_no_table;
    bool tgp_out_dropped = false; // the overflow has been reported

    uint16_t tgp_addr = 0; // bit 15: advance after each high-half access
    uint16_t tgp_data[2] = {0, 0};
    std::vector<uint32_t> tgp_ram = std::vector<uint32_t>(ram_words, 0);

private:
    // Argument words and results.
    float pop_float();
    int16_t pop_angle() { return static_cast<int16_t>(tgp_in.pop()); }
    void push_word(uint32_t word);
    void push_float(float f);
    uint32_t& ram_at(uint32_t index) { return tgp_ram[index & (ram_words - 1)]; }
    uint32_t table_word(int32_t index) const;
    uint32_t records_base() const; // word(bank + 32): where the 16-word records start
    void push_record(uint32_t n, int first, int last); // words first..last-1 of record n
    void advance_addr();

    // Shared matrix arithmetic.
    void transform(float x, float y, float z, float out[3]) const;
    void translate_by(float x, float y, float z);
    void rotate(int p, int q, int16_t angle);

    // Matrix commands.
    void cmd_push_matrix();
    void cmd_pop_matrix();
    void cmd_load_matrix();
    void cmd_empty_stack();
    void cmd_multiply();
    void cmd_identity();
    void cmd_read_matrix();
    void cmd_translate();
    void cmd_scale();
    void cmd_rotate_x();
    void cmd_rotate_y();
    void cmd_rotate_z();
    void cmd_transform();
    void cmd_reset_basis();
    void cmd_read_translation();
    void cmd_read_ptr();
    void cmd_read_ptr_next();
    void cmd_translate_from_ram();
    void cmd_translate_echo();
    // Slots and RAM blocks.
    void cmd_store_slot();
    void cmd_load_slot();
    void cmd_slot_product();
    void cmd_read_slot();
    void cmd_slots_to_ram();
    void cmd_slots_from_ram();
    void cmd_flatten();
    void cmd_matrix_from_ram();
    // Single numbers, accumulator, angles.
    void cmd_add();
    void cmd_sub();
    void cmd_mul();
    void cmd_div();
    void cmd_acc_load();
    void cmd_acc_read();
    void cmd_acc_add();
    void cmd_acc_sub();
    void cmd_acc_mul();
    void cmd_acc_div();
    void cmd_sqrt();
    void cmd_sin();
    void cmd_cos();
    void cmd_r_sin();
    void cmd_r_cos();
    void cmd_polar();
    void cmd_angle();
    void cmd_angle_between();
    // Distances and range tests.
    void cmd_set_sphere();
    void cmd_sphere_distance();
    void cmd_set_circle();
    void cmd_circle_distance();
    void cmd_distance_xz();
    void cmd_distance();
    void cmd_closest_approach();
    void cmd_set_limits();
    void cmd_test_limits();
    // Data table.
    void cmd_set_bank();
    void cmd_read_record();
    void cmd_read_centre();
    void cmd_read_table_word();
    void cmd_surface_height();
    // Repeat count, skip, random numbers, fixed answers.
    void cmd_set_count();
    void cmd_skip();
    void cmd_random();
    void cmd_minus_one();
    // Commands that take their arguments and answer with a number of zero words.
    template <int args, int zeros>
    void cmd_fixed() {
        for (int i = 0; i < args; ++i) tgp_in.pop();
        for (int i = 0; i < zeros; ++i) push_word(0);
    }
};
