// MB86233 decode and execution: one dispatch on the instruction type, the address units,
// data transfers, branches with the program-counter stack and the loop counters.
#include "core/geometry/mb86233.h"

namespace {

// Instruction fields.
uint32_t field_u(uint32_t w) { return w & 0x1ff; }
// Layout: u is bits 8-0, t bits 17-9, o bits 20-18 and e bits 19-17, which overlaps the top bit of
// t.
uint32_t field_t(uint32_t w) { return w >> 9 & 0x1ff; }
uint32_t field_o(uint32_t w) { return w >> 18 & 7; }
uint32_t field_e(uint32_t w) { return w >> 17 & 7; }
// Bit 23 is the sign: 0x00800000 becomes 0xff800000.
uint32_t sign_extend24(uint32_t w) {
    return static_cast<uint32_t>(static_cast<int32_t>(w << 8) >> 8);
}

} // namespace

mb86233_core::outcome mb86233_core::execute(uint32_t word) {
    const uint32_t type = word >> 26;
    // These types load a sign-extended 24-bit immediate into the register in bits 29-24; e.g.
    // 0x5c000010 is type 0x17 and writes 0x10 to register 0x1c, the whole word of prod.
    if (type >= 0x10 && type <= 0x1f) {
        write_reg(word >> 24 & 0x3f, sign_extend24(word));
        return outcome::done;
    }
    switch (type) {
        case 0x00: return exec_dual_load(word);
        case 0x07: return exec_transfer(word);
        case 0x0d:
            // Only sub-type 5 is handled: it sets mode from the low 16 bits, which to_int reads
            // for its rounding.
            if (field_e(word) == 5)
                mode = static_cast<uint16_t>(word);
            else
                mb86233_log("unimplemented opcode 0d/%x (%x)\n", field_e(word), prev_pc);
            return outcome::done;
        case 0x0e: {
            const uint32_t value = sign_extend24(word);
            switch (word >> 24 & 3) {
                // prod keeps its top byte and takes the low 24 bits unextended; the other
                // registers take the sign-extended value.
                case 0: prod = (prod & 0xff000000u) | (word & 0xffffff); break;
                case 1: op_a = value; break;
                case 2: op_b = value; break;
                default: acc = value; break;
            }
            return outcome::done;
        }
        case 0x0f: return exec_misc(word);
        case 0x2f:
        case 0x3f: return exec_branch(word);
        default:
            mb86233_log("unimplemented opcode type %02x (%x)\n", type, prev_pc);
            return outcome::done;
    }
}

// Effective address of a 9-bit address field in unit 0 or 1.
uint16_t mb86233_core::address(int unit, uint32_t r) const {
    const uint16_t base = unit ? base1 : base0;
    const uint16_t index = unit ? index1 : index0;
    uint32_t a;
    // Bits 8-7: 0 gives a direct 7-bit address, 1 and 2 add the 7-bit offset to index and base,
    // and 3 lets bits 6-5 choose index plus base, index alone, or the masked index with or without
    // base; e.g. field 0x085 with base 0x100 and index 4 gives 0x109.
    switch (r >> 7 & 3) {
        case 0: a = r & 0x7f; break;
        case 1:
        case 2: a = index + base + (r & 0x7f); break;
        default:
            switch (r >> 5 & 3) {
                case 0: a = index + base; break;
                case 1: a = index; break;
                case 2: a = (index & vsm_mask) + base; break;
                default: a = index & vsm_mask; break;
            }
            break;
    }
    return static_cast<uint16_t>(a);
}

// The index update after an access: by the signed 5-bit step of the field, or by the increment.
void mb86233_core::advance(int unit, uint32_t r) {
    // Only fields with bit 8 set update the index, that is, forms 2 and 3 of address().
    if (!(r & 0x100)) return;
    uint16_t& index = unit ? index1 : index0;
    // Bit 7 picks a signed step in bits 4-0 (0x1f is -1), otherwise the unit's increment; e.g.
    // field 0x1df addresses (index & vsm_mask) + base and then steps index by -1.
    const uint16_t step = (r & 0x80)
                              ? static_cast<uint16_t>((r & 0x10) ? (r & 0x1f) - 32 : (r & 0x1f))
                              : (unit ? incr1 : incr0);
    index = static_cast<uint16_t>(index + step);
}

uint32_t mb86233_core::read_end(const end& from) {
    // Registers have no address unit, so neither an address nor an index update applies.
    if (from.where == place::reg) return read_reg(from.field);
    // The offset is added after address() and wraps at 16 bits.
    const auto a = static_cast<uint16_t>(address(from.unit, from.field) + from.offset);
    switch (from.where) {
        case place::data: return bus->data_read(a);
        case place::io: return bus->io_read(a);
        default: return bus->rom_read(a);
    }
}

void mb86233_core::write_end(const end& to, uint32_t value) {
    if (to.where == place::reg) {
        write_reg(to.field, value);
        return;
    }
    const auto a = static_cast<uint16_t>(address(to.unit, to.field) + to.offset);
    if (to.where == place::io)
        bus->io_write(a, value);
    else
        bus->data_write(a, value);
    // The destination index moves only after the write; transfer() moves the source index itself.
    advance(to.unit, to.field);
}

// One transfer in the order every transfer form keeps: the read, its index update, the early
// commit, the write with its index update, the late commit. A stalled read changes nothing.
mb86233_core::outcome mb86233_core::transfer(const end& from, const end& to,
                                             const alu_result& alu) {
    // A refused read sets stall through refuse_read, so the test below catches it before any
    // index, register or memory changes.
    const uint32_t value = read_end(from);
    if (stall) return outcome::abandoned;
    if (from.where != place::reg) advance(from.unit, from.field);
    commit_early(alu);
    write_end(to, value);
    commit_late(alu);
    return outcome::done;
}

// Type 0x00: ALU with two parallel loads into op_a and op_b.
mb86233_core::outcome mb86233_core::exec_dual_load(uint32_t word) {
    // The ALU code in bits 25-21 is evaluated before the loads, so it works on the old op_a and
    // op_b.
    const alu_result alu = alu_stage(word >> 21 & 0x1f);
    const uint32_t u = field_u(word), t = field_t(word), o = field_o(word);
    // Sub-ops 2, 5, 6 and 7 load nothing, but the ALU still commits.
    if (o == 2 || o >= 5) {
        mb86233_log("unhandled lab subop %x\n", o);
        mb86233_log("%x\n", prev_pc);
    } else {
        // o 0 and 1 read y from a port and o 3 and 4 from data memory; 0x200 is added to y's
        // address for o 3 and to x's for o 4.
        const uint32_t x =
            bus->data_read(static_cast<uint16_t>(address(0, u) + (o == 4 ? 0x200 : 0)));
        if (stall) return outcome::abandoned;
        const auto y_address = static_cast<uint16_t>(address(1, t) + (o == 3 ? 0x200 : 0));
        const uint32_t y = o <= 1 ? bus->io_read(y_address) : bus->data_read(y_address);
        // Both reads come before any index update or register write, so a stall on the second read
        // leaves everything as it was for the retry.
        if (stall) return outcome::abandoned;
        advance(0, u);
        advance(1, t);
        op_a = x;
        op_b = y;
    }
    commit_early(alu);
    commit_late(alu);
    return outcome::done;
}

// Type 0x07: ALU with one transfer.
mb86233_core::outcome mb86233_core::exec_transfer(uint32_t word) {
    const alu_result alu = alu_stage(word >> 21 & 0x1f);
    const auto u = static_cast<uint16_t>(field_u(word));
    const auto t = static_cast<uint16_t>(field_t(word));
    const uint32_t o = field_o(word);
    // Indexed by o: 0 and 1 move data memory to a port, 2 a port to data memory, 3 and 4 data
    // memory to data memory with 0x200 added to the destination or the source, and 5 ROM to data
    // memory; the source uses unit 0 and field u, the destination unit 1 and field t.
    static constexpr place from_place[6] = {place::data, place::data, place::io,
                                            place::data, place::data, place::rom};
    static constexpr place to_place[6] = {place::io,   place::io,   place::data,
                                          place::data, place::data, place::data};
    if (o <= 5) {
        const end from{from_place[o], 0, u, static_cast<uint16_t>(o == 4 ? 0x200 : 0)};
        const end to{to_place[o], 1, t, static_cast<uint16_t>(o == 3 ? 0x200 : 0)};
        return transfer(from, to, alu);
    }
    // o 6 is logged and only commits the ALU.
    if (o == 7) return exec_register_transfer(word, alu);
    mb86233_log("unhandled ld/mov subop %x (%x)\n", o, prev_pc);
    commit_early(alu);
    commit_late(alu);
    return outcome::done;
}

// Type 0x07 with o = 7: a register to or from memory, a port, the ROM or another register.
mb86233_core::outcome mb86233_core::exec_register_transfer(uint32_t word, const alu_result& alu) {
    const uint32_t t = field_t(word);
    const auto u = static_cast<uint16_t>(field_u(word));
    // Bits 5-0 of t name the register and bits 8-6 the direction.
    const end reg{place::reg, 0, static_cast<uint16_t>(t & 0x3f), 0};
    switch (t >> 6) {
        // Cases 0 and 1 store the register through unit 1; cases 2-4 load it from data memory (2
        // with 0x200 added) or a port through unit 1, case 5 from ROM through unit 0, and case 6
        // from the register in bits 5-0 of u.
        case 0: return transfer(reg, {place::data, 1, u, 0}, alu);
        case 1: return transfer(reg, {place::io, 1, u, 0}, alu);
        case 2: return transfer({place::data, 1, u, 0x200}, reg, alu);
        case 3: return transfer({place::data, 1, u, 0}, reg, alu);
        case 4: return transfer({place::io, 1, u, 0}, reg, alu);
        case 5: return transfer({place::rom, 0, u, 0}, reg, alu);
        case 6: return transfer({place::reg, 0, static_cast<uint16_t>(u & 0x3f), 0}, reg, alu);
        default:
            mb86233_log("unhandled ld/mov subop 7/%x (%x)\n", 7u, prev_pc);
            commit_early(alu);
            commit_late(alu);
            return outcome::done;
    }
}

// Type 0x0f: register clears and the repeat counter; only early-committed ALU codes act here.
mb86233_core::outcome mb86233_core::exec_misc(uint32_t word) {
    const uint32_t e = field_e(word);
    if (e == 2) {
        // Bit 15 set takes the count from the register in bits 5-0, otherwise from the word; only
        // its low 8 bits are kept.
        const uint32_t count = (word & 0x8000) ? read_reg(word & 0x3f) : word;
        if (stall) return outcome::abandoned;
        repeat = static_cast<uint8_t>(count);
        // no_repeat keeps run() from counting this instruction against the repeat it has just set.
        return outcome::no_repeat;
    }
    // Here the ALU code sits in bits 24-20; only commit_early follows, so codes that commit late
    // have no effect.
    const alu_result alu = alu_stage(word >> 20 & 0x1f);
    if (e == 0) {
        if (word & 0x04) op_a = 0;
        if (word & 0x08) op_b = 0;
        if (word & 0x10) acc = 0;
    } else if (e >= 4) {
        mb86233_log("unimplemented opcode 0f/%x (%x)\n", e, prev_pc);
    }
    commit_early(alu);
    return outcome::done;
}

bool mb86233_core::condition(uint32_t c) const {
    switch (c) {
        // Conditions test the flags as last committed, so a late ALU result is seen only by later
        // instructions.
        case 0: return status & zero_bit;
        case 1: return !(status & negative_bit);
        case 2: return status & (zero_bit | negative_bit);
        case 10:
        case 11:
        case 12: return inputs[c - 10];
        case 16: return !(status & counter0_expired);
        case 17: return !(status & counter1_expired);
        case 18: return inputs[3];
        case 22: return true;
        default: mb86233_log("unimplemented condition %x (%x)\n", c, prev_pc); return false;
    }
}

// Conditions 16 and 17 count their loop counter down to 1 and then mark it expired.
void mb86233_core::count_loop(uint32_t c) {
    // The counter stops at 1; e.g. written as 3, condition 16 is true at counts 3 and 2 and false
    // from then on.
    if (c != 16 && c != 17) return;
    uint8_t& counter = c == 16 ? counter0 : counter1;
    if (counter == 1) return;
    if (--counter == 1) status |= c == 16 ? counter0_expired : counter1_expired;
}

void mb86233_core::push_pc(uint16_t address) {
    // Four entries: a push drops the oldest, and a return (form 5) shifts the rest up while
    // leaving the bottom entry in place.
    for (int i = 3; i > 0; --i) pc_stack[i] = pc_stack[i - 1];
    pc_stack[0] = address;
}

// Types 0x2f (branch on a true condition) and 0x3f (on a false one).
mb86233_core::outcome mb86233_core::exec_branch(uint32_t word) {
    const uint32_t c = word >> 20 & 0x1f;
    const uint32_t e = field_e(word);
    // Bit 30 is 0 for type 0x2f and 1 for 0x3f, so it inverts the condition.
    const bool taken = condition(c) != static_cast<bool>(word >> 30 & 1);
    // The forms that read their target read it first, so that a stalled read leaves the
    // loop counters as they were.
    const bool reads_target = taken && (e == 1 || e == 3 || e == 6);
    // Forms 1 and 3 take the target from memory when bit 14 is clear and from the register in bits
    // 5-0 when it is set; form 6 always reads memory through unit 0.
    const bool from_memory = reads_target && (e == 6 || !(word & 0x4000));
    uint32_t value = 0;
    if (from_memory) {
        value = bus->data_read(address(0, field_u(word)));
        if (stall) return outcome::abandoned;
        advance(0, field_u(word));
    }
    // Forms 0 and 1 count the loop on every evaluation, taken or not, after the condition has been
    // tested.
    if (e <= 1) count_loop(c);
    if (!taken) return outcome::done;
    if ((e == 1 || e == 3) && !from_memory) value = read_reg(word & 0x3f);
    switch (e) {
        // Form 0 jumps to the low 16 bits, 2 calls there, 1 and 3 jump or call to the value read,
        // 5 returns, and 6 loads the value into the register in bits 14-9.
        case 0: pc = static_cast<uint16_t>(word); break;
        case 1: pc = static_cast<uint16_t>(value); break;
        case 2:
            push_pc(pc);
            pc = static_cast<uint16_t>(word);
            break;
        case 3:
            push_pc(pc);
            pc = static_cast<uint16_t>(value);
            break;
        case 5:
            pc = pc_stack[0];
            for (int i = 0; i < 3; ++i) pc_stack[i] = pc_stack[i + 1];
            break;
        case 6: write_reg(word >> 9 & 0x3f, value); break;
        // Forms 4 and 7 are logged and change nothing.
        default: mb86233_log("unimplemented branch subtype %x (%x)\n", e, prev_pc); break;
    }
    return outcome::done;
}
