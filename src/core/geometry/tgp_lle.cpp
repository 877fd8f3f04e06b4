// The DSP's side of the low-level geometry path: program ROM, data memories, the two FIFOs,
// the I/O address registers into the shared RAM and the lookup ports on copro_tables.
#include "core/geometry/tgp_lle.h"

#include <algorithm>

namespace {

constexpr uint32_t exponent_field = 0x7f800000;
constexpr uint32_t sign_bit = 0x80000000;

// The little-endian word at p (the program ROM and the lookup tables are stored so).
uint32_t le_word(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint32_t exponent_of(uint32_t x) { return x >> 23 & 0xff; }

uint32_t with_exponent(uint32_t x, uint32_t exponent) {
    return (x & ~exponent_field) | (exponent & 0xff) << 23;
}

// Appends a word unless the queue is full.
void bounded_push(std::deque<uint32_t>& fifo, uint32_t word, bool& logged, const char* name) {
    if (tgp_fifo_takes(fifo.size(), logged, name)) fifo.push_back(word);
}

} // namespace

tavrin::tgp_lle::tgp_lle(tavrin* owner, const std::vector<uint8_t>& program) : board(owner) {
    const size_t bytes = std::min(program.size(), program_bytes);
    for (size_t i = 0; i + 3 < bytes; i += 4) rom[i / 4] = le_word(&program[i]);
    core.bus = this;
    core.stopped = false;
}

void tavrin::tgp_lle::reset() {
    core.reset();
    fifo_in.clear();
    fifo_out.clear();
    fifo_in_taken = 0;
    std::fill(std::begin(addr_regs), std::end(addr_regs), 0);
    std::fill(ram.begin(), ram.end(), 0);
    angle = recip_in = isqrt_in = reg_2e = 0;
    std::fill(std::begin(atan_regs), std::end(atan_regs), 0);
}

void tavrin::tgp_lle::push_in(uint32_t word) {
    bounded_push(fifo_in, word, fifo_in_full_logged, "input");
}

uint32_t tavrin::tgp_lle::rom_read(uint16_t address) { return rom[address & 0x7ff]; }

// The input FIFO is only looked at here; the words an instruction read leave the FIFO when
// the instruction completes (settle_reads), so that a stalled instruction loses nothing.
uint32_t tavrin::tgp_lle::data_read(uint16_t address) {
    if (address < 0x100) return ram_low[address];
    if (address >= 0x200 && address < 0x400) return ram_high[address - 0x200];
    if (address != fifo_in_address) return 0;
    if (fifo_in_taken < fifo_in.size()) {
        core.held_reads = true;
        return fifo_in[fifo_in_taken++];
    }
    fifo_in_taken = 0;
    core.refuse_read();
    return 0;
}

void tavrin::tgp_lle::settle_reads(bool completed) {
    if (completed)
        fifo_in.erase(fifo_in.begin(), fifo_in.begin() + static_cast<ptrdiff_t>(fifo_in_taken));
    fifo_in_taken = 0;
}

void tavrin::tgp_lle::data_write(uint16_t address, uint32_t value) {
    if (address < 0x100)
        ram_low[address] = value;
    else if (address >= 0x200 && address < 0x400)
        ram_high[address - 0x200] = value;
    else if (address == fifo_out_address)
        bounded_push(fifo_out, value, fifo_out_full_logged, "output");
}

// I/O register r (0-3): port 0 its address, port 1 the RAM word it points at, after which it
// steps by 4 when bit 18 is set, else by 1.
uint32_t tavrin::tgp_lle::ram_port_read(uint32_t r) {
    const uint32_t value = ram[addr_regs[r] & (ram_words - 1)];
    addr_regs[r] += (addr_regs[r] & 1u << 18) ? 4 : 1;
    return value;
}

void tavrin::tgp_lle::ram_port_write(uint32_t r, uint32_t value) {
    ram[addr_regs[r] & (ram_words - 1)] = value;
    addr_regs[r] += (addr_regs[r] & 1u << 18) ? 4 : 1;
}

uint32_t tavrin::tgp_lle::io_read(uint16_t address) {
    if (address < 0x20) {
        const uint32_t r = address >> 3;
        switch (address & 7) {
            case 0: return addr_regs[r];
            case 1: return ram_port_read(r);
            default: return 0;
        }
    }
    switch (address) {
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23: return sine(address);
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27: return arctangent();
        case 0x28:
        case 0x29: return reciprocal(address);
        case 0x2a:
        case 0x2b: return inverse_sqrt(address);
        default: return 0;
    }
}

void tavrin::tgp_lle::io_write(uint16_t address, uint32_t value) {
    if (address < 0x20) {
        const uint32_t r = address >> 3;
        switch (address & 7) {
            case 0: addr_regs[r] = value; break;
            case 1: ram_port_write(r, value); break;
            default: break;
        }
        return;
    }
    switch (address) {
        case 0x20:
        case 0x21:
        case 0x22:
        case 0x23: angle = value; break;
        case 0x24:
        case 0x25:
        case 0x26:
        case 0x27: atan_regs[address - 0x24] = value; break;
        case 0x28:
        case 0x29: recip_in = value; break;
        case 0x2a:
        case 0x2b: isqrt_in = value; break;
        case 0x2e: reg_2e = value; break;
        default: break;
    }
}

// Word i of copro_tables, little-endian; 0 past the end of a short region.
uint32_t tavrin::tgp_lle::table(uint32_t index) const {
    const std::vector<uint8_t>& t = board->regions.copro_tables;
    const size_t at = static_cast<size_t>(index) * 4;
    if (at + 4 > t.size()) return 0;
    return le_word(&t[at]);
}

// Quarter-wave sine table at words 0x0000-0x3fff; the angle is a 16-bit turn, and the ports
// give sine, cosine, minus sine and minus cosine.
uint32_t tavrin::tgp_lle::sine(uint32_t port) const {
    const uint32_t t = angle + ((port - 0x20) << 14);
    uint32_t i = t & 0x3fff;
    if (t & 0x4000) i = std::min<uint32_t>(0x4000 - i, 0x3fff);
    const uint32_t v = table(i);
    return (t & 0x8000) ? v ^ sign_bit : v;
}

// Arctangent table at words 0x4000-0x7fff. Each entry packs two 16-bit results; the sums of
// its halves' nibbles carry corrections, and the signs of the three inputs choose the half
// and the octant.
uint32_t tavrin::tgp_lle::arctangent() const {
    const uint32_t v = atan_regs[3];
    uint32_t e = table((v & 0xc000) ? 0x7fff : 0x4000 + (v & 0x3fff));
    const uint32_t s = e + (e >> 16);
    if (s & 0x001) e = (e & 0x00f) == 0x00e ? e - 0x001 : e - 0x0010000;
    if (s & 0x010) e = (e & 0x0f0) == 0x0e0 ? e - 0x010 : e - 0x0100000;
    if (s & 0x100) e = (e & 0xf00) == 0xe00 ? e - 0x100 : e - 0x1000000;
    const bool s0 = atan_regs[0] >> 31, s1 = atan_regs[1] >> 31, s2 = atan_regs[2] >> 31;
    if (s0 != (s1 != s2)) e >>= 16;
    if (s2) {
        e += 0x4000;
        if (s1) e += 0x8000;
    } else if (s0) {
        e += 0x8000;
    }
    return e & 0xffff;
}

// Reciprocal table at words 0x8000-0xbfff: the top 13 mantissa bits choose an entry pair and
// the port the entry; the exponent is rebuilt from the input's.
uint32_t tavrin::tgp_lle::reciprocal(uint32_t port) const {
    const uint32_t x = recip_in;
    const uint32_t entry = table(0x8000 | (x >> 9 & 0x3ffe) | (port - 0x28));
    const uint32_t r = with_exponent(entry, 0x7f - exponent_of(x) + exponent_of(entry));
    return (x & sign_bit) ? r ^ sign_bit : r;
}

// Inverse-square-root table at words 0xc000-0xffff, chosen by the inverted lowest exponent bit,
// the top 12 mantissa bits and the port.
uint32_t tavrin::tgp_lle::inverse_sqrt(uint32_t port) const {
    const uint32_t x = isqrt_in;
    const uint32_t entry = table(((x >> 10 & 0x3ffe) | (port - 0x2a)) ^ 0xe000);
    const uint32_t r = with_exponent(entry, 0x3f - (exponent_of(x) >> 1) + exponent_of(entry));
    return port == 0x2a ? r & ~sign_bit : r;
}
