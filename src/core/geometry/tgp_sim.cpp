// Window operations, reset, the dispatcher and the command table of the
// native geometry simulation; the angle conversion shared by its commands.
#include "core/geometry/tgp_sim.h"

#include <algorithm>
#include <bit>
#include <cmath>

// The quarter turns are returned as constants because std::sin and std::cos of a computed multiple
// of pi give tiny nonzero values instead of exact 0. Every other angle goes through the
// double-precision formula below.
sin_cos_t angle_sin_cos(int16_t angle) {
    switch (angle) {
        case 0: return {0.0f, 1.0f};
        case -32768: return {0.0f, -1.0f};
        case 16384: return {1.0f, 0.0f};
        case -16384: return {-1.0f, 0.0f};
        default: break;
    }
    // 32768 units make half a turn, so each unit is pi/32768 radians. For example, 8192 gives
    // about 0.7854 rad, and sine and cosine both come out near 0.7071.
    const double radians = angle * (3.141592653589793 / 32768.0);
    return {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians))};
}

// Each push into tgp_in runs the dispatcher at once. Commands therefore complete inside the main
// CPU's write that supplies their last word.
tgp_sim::tgp_sim() {
    tgp_in.notify = [this] { tgp_sim_run(); };
}

// ---- window ----

void tgp_sim::tgp_sim_addr_write(uint16_t value, uint16_t mask) {
    // Only the bits set in mask change. For example, value 0x1234 with mask 0x00ff on a tgp_addr
    // of 0x8000 gives 0x8034.
    tgp_addr = static_cast<uint16_t>((tgp_addr & ~mask) | (value & mask));
}

// After a high-half RAM access the address moves on when its bit 15 asks for it.
void tgp_sim::advance_addr() {
    // The increment can carry out of the low 15 bits. 0xffff steps to 0x0000, which clears bit 15
    // and stops further advancing.
    if (tgp_addr & 0x8000) ++tgp_addr;
}

// Only the high half advances the address. Reading low then high therefore returns both halves of
// one word before moving on.
uint16_t tgp_sim::tgp_window_ram_half(uint32_t word, int half) {
    if (half == 0) return static_cast<uint16_t>(word);
    advance_addr();
    return static_cast<uint16_t>(word >> 16);
}

// The low half is only buffered in tgp_data. The caller stores the merged word only after the high
// half arrives.
bool tgp_sim::tgp_window_data_half(int half, uint16_t value, uint16_t mask) {
    uint16_t& part = tgp_data[half];
    part = static_cast<uint16_t>((part & ~mask) | (value & mask));
    return half == 1;
}

// The word is built from both buffered halves, so a low half written earlier is reused if only the
// high half is rewritten.
void tgp_sim::tgp_window_store(uint32_t& word) {
    word = static_cast<uint32_t>(tgp_data[1]) << 16 | tgp_data[0];
    advance_addr();
}

// The mask is ignored here. The main CPU must write the low half first, since only the high half
// completes the word.
bool tgp_sim::tgp_window_fifo_half(int half, uint16_t value) {
    if (half == 0) {
        tgp_in_latch = (tgp_in_latch & 0xffff0000u) | value;
        return false;
    }
    tgp_in_latch = static_cast<uint32_t>(value) << 16 | (tgp_in_latch & 0xffff);
    return true;
}

// ram_at keeps the low 15 bits of tgp_addr, so bit 15 never affects which word is read.
uint16_t tgp_sim::tgp_sim_ram_read(int half) { return tgp_window_ram_half(ram_at(tgp_addr), half); }

void tgp_sim::tgp_sim_ram_write(int half, uint16_t value, uint16_t mask) {
    if (tgp_window_data_half(half, value, mask)) tgp_window_store(ram_at(tgp_addr));
}

// The low half pops the next result, or 0 if the queue is empty, and latches it. The high half
// returns the upper bits of that latched word, so reads must go low then high.
uint16_t tgp_sim::tgp_sim_fifo_read(int half) {
    if (half == 0) {
        tgp_out_word = tgp_out.pop();
        return static_cast<uint16_t>(tgp_out_word);
    }
    return static_cast<uint16_t>(tgp_out_word >> 16);
}

void tgp_sim::tgp_sim_fifo_write(int half, uint16_t value) {
    // This push calls tgp_in's notify hook, which runs the dispatcher.
    if (tgp_window_fifo_half(half, value)) tgp_in.push(tgp_in_latch);
}

// ---- reset ----

void tgp_sim::tgp_sim_reset() {
    tgp_addr = 0;
    tgp_data[0] = tgp_data[1] = 0;
    std::fill(tgp_ram.begin(), tgp_ram.end(), 0);
}

// Only these fields are cleared. The seed, slots, bank, sphere, circle, limits and read pointer
// keep their values.
void tgp_sim::tgp_sim_reset_commands() {
    tgp_count = 0;
    tgp_matrix = identity;
    tgp_stack_top = 0;
    tgp_acc = 0;
    tgp_skip_done = tgp_skip_total = 0;
}

// ---- words ----

float tgp_sim::pop_float() { return std::bit_cast<float>(tgp_in.pop()); }

// tgp_fifo_takes is given the queue size and the report flag. The word is queued only when it
// returns true, otherwise it is lost.
void tgp_sim::push_word(uint32_t word) {
    if (tgp_fifo_takes(tgp_out.words.size(), tgp_out_dropped, "output")) tgp_out.push(word);
}

void tgp_sim::push_float(float f) { push_word(std::bit_cast<uint32_t>(f)); }

// ---- dispatcher ----

void tgp_sim::tgp_sim_run() {
    // A pending skip is counted across calls. If input runs out partway, the dispatcher returns
    // and resumes the count on the next push.
    if (tgp_skip_total != 0) {
        while (tgp_skip_done < tgp_skip_total) {
            if (tgp_in.words.empty()) return;
            tgp_in.words.pop_front();
            ++tgp_skip_done;
        }
        tgp_skip_done = tgp_skip_total = 0;
    }
    while (!tgp_in.words.empty()) {
        const uint32_t word = tgp_in.words.front();
        // The opcode is word >> 23. 0x33ffffff >> 23 is 0x67, the last of the 0x68 table entries.
        const tgp_command* command =
            word <= 0x33ffffffu ? &tgp_sim_command_table[word >> 23] : nullptr;
        // An unknown word is discarded and dispatch stops until the next push, even if more words
        // are already queued.
        if (!command || !command->handler) {
            tgp_in.words.pop_front();
            return;
        }
        // A command waits until all its arguments are queued. For example, opcode 0x07 needs 13
        // words; with 12 queued, the command word stays for a later push.
        if (tgp_in.words.size() < static_cast<uint32_t>(command->args) + 1ull) return;
        tgp_in.words.pop_front();
        (this->*command->handler)();
    }
}

// ---- command table ----

const std::array<tgp_sim::tgp_command, tgp_sim::opcode_count> tgp_sim::tgp_sim_command_table = [] {
    // Value-initialised entries have a null handler, so unlisted opcodes such as 0x04 are
    // discarded by the dispatcher.
    std::array<tgp_command, opcode_count> t{};
    auto set = [&t](int opcode, void (tgp_sim::*handler)(), uint64_t args) {
        t[static_cast<size_t>(opcode)] = {handler, args};
    };
    set(0x00, &tgp_sim::cmd_add, 2);
    set(0x01, &tgp_sim::cmd_sub, 2);
    set(0x02, &tgp_sim::cmd_mul, 2);
    set(0x03, &tgp_sim::cmd_div, 2);
    set(0x05, &tgp_sim::cmd_push_matrix, 0);
    set(0x06, &tgp_sim::cmd_pop_matrix, 0);
    set(0x07, &tgp_sim::cmd_load_matrix, 12);
    set(0x08, &tgp_sim::cmd_empty_stack, 0);
    set(0x09, &tgp_sim::cmd_multiply, 12);
    set(0x0a, &tgp_sim::cmd_angle, 2);
    set(0x0d, &tgp_sim::cmd_set_bank, 1);
    set(0x0e, &tgp_sim::cmd_set_sphere, 4);
    set(0x0f, &tgp_sim::cmd_angle_between, 4);
    set(0x10, &tgp_sim::cmd_identity, 0);
    set(0x11, &tgp_sim::cmd_read_matrix, 0);
    set(0x12, &tgp_sim::cmd_translate, 3);
    set(0x13, &tgp_sim::cmd_scale, 3);
    set(0x14, &tgp_sim::cmd_rotate_x, 1);
    set(0x15, &tgp_sim::cmd_rotate_y, 1);
    set(0x16, &tgp_sim::cmd_rotate_z, 1);
    set(0x18, &tgp_sim::cmd_read_record, 1);
    set(0x1a, &tgp_sim::cmd_transform, 3);
    set(0x1b, &tgp_sim::cmd_sin, 1);
    set(0x1c, &tgp_sim::cmd_cos, 1);
    set(0x1d, &tgp_sim::cmd_r_sin, 2);
    set(0x1e, &tgp_sim::cmd_r_cos, 2);
    set(0x1f, &tgp_sim::cmd_distance, 6);
    set(0x24, &tgp_sim::cmd_acc_load, 1);
    set(0x25, &tgp_sim::cmd_acc_read, 0);
    set(0x26, &tgp_sim::cmd_acc_add, 1);
    set(0x27, &tgp_sim::cmd_acc_sub, 1);
    set(0x28, &tgp_sim::cmd_acc_mul, 1);
    set(0x29, &tgp_sim::cmd_acc_div, 1);
    set(0x2a, &tgp_sim::cmd_fixed<3, 6>, 3);
    set(0x2b, &tgp_sim::cmd_fixed<6, 4>, 6);
    set(0x2c, &tgp_sim::cmd_read_centre, 1);
    set(0x2d, &tgp_sim::cmd_sqrt, 1);
    set(0x2e, &tgp_sim::cmd_sphere_distance, 3);
    set(0x30, &tgp_sim::cmd_read_table_word, 1);
    set(0x31, &tgp_sim::cmd_fixed<12, 0>, 12);
    set(0x32, &tgp_sim::cmd_minus_one, 3);
    set(0x36, &tgp_sim::cmd_surface_height, 4);
    set(0x40, &tgp_sim::cmd_set_circle, 3);
    set(0x41, &tgp_sim::cmd_circle_distance, 2);
    set(0x43, &tgp_sim::cmd_distance_xz, 4);
    set(0x47, &tgp_sim::cmd_polar, 4);
    set(0x48, &tgp_sim::cmd_closest_approach, 12);
    set(0x4a, &tgp_sim::cmd_store_slot, 1);
    set(0x4b, &tgp_sim::cmd_load_slot, 1);
    set(0x4d, &tgp_sim::cmd_slot_product, 2);
    set(0x4e, &tgp_sim::cmd_read_slot, 1);
    set(0x4f, &tgp_sim::cmd_reset_basis, 0);
    set(0x50, &tgp_sim::cmd_fixed<0, 0>, 0);
    set(0x52, &tgp_sim::cmd_read_translation, 0);
    set(0x54, &tgp_sim::cmd_slots_to_ram, 1);
    set(0x55, &tgp_sim::cmd_slots_from_ram, 1);
    set(0x56, &tgp_sim::cmd_read_ptr, 1);
    set(0x57, &tgp_sim::cmd_test_limits, 3);
    set(0x59, &tgp_sim::cmd_set_count, 4);
    set(0x5c, &tgp_sim::cmd_fixed<4, 0>, 4);
    set(0x5d, &tgp_sim::cmd_fixed<1, 0>, 1);
    set(0x5e, &tgp_sim::cmd_fixed<1, 0>, 1);
    set(0x5f, &tgp_sim::cmd_flatten, 0);
    set(0x60, &tgp_sim::cmd_matrix_from_ram, 1);
    set(0x61, &tgp_sim::cmd_translate_from_ram, 0);
    set(0x62, &tgp_sim::cmd_skip, 1);
    set(0x63, &tgp_sim::cmd_fixed<0, 0>, 0);
    set(0x64, &tgp_sim::cmd_random, 0);
    set(0x65, &tgp_sim::cmd_set_limits, 7);
    set(0x66, &tgp_sim::cmd_translate_echo, 8);
    set(0x67, &tgp_sim::cmd_read_ptr_next, 1);
    return t;
}();
