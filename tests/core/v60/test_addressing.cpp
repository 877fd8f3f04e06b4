// Operand decoders: every addressing mode through each of the five decode kinds.
#include "v60_fixture.h"

#include <cstdlib>
#include <functional>

using namespace v60_test;

namespace {

// Pc-relative cases measure from PC0, so "pc disp8" with displacement 0x43 gives 0x2043, and "pc
// disp indirect8" reads its pointer at PC0 + 0x40.
constexpr uint32_t PC0 = 0x2000; // instruction start; the mode field follows at +1
// The register bases behind the cases: the mode byte's low bits pick R1 or R5, and the 0xc2 prefix
// picks R2 as the index. For "disp indexed8", R5 = 0x4000 plus the displacement 0xfc (-4) gives
// the base 0x3ffc.
constexpr uint32_t R1 = 0x3000, R5 = 0x4000, X = 0x13; // R2 = X is the index register

using decoder = uint32_t (v60_device::*)();

// Every test starts from the same memory pattern and registers. The loops call prepare() again for
// each case, so writes and register steps from one case cannot leak into the next.
class v60_addressing : public v60_fixture {
protected:
    // The base setup must run first; prepare() then overwrites memory and registers on top of it.
    void SetUp() override {
        v60_fixture::SetUp();
        prepare();
    }

    // Data pattern, pointer words, registers.
    void prepare() {
        // In each 256-byte page the 256 bytes are all different, because 13 is odd, so a read one
        // byte off usually returns a different value. The (a >> 8) term shifts the pattern per
        // page.
        for (uint32_t a = 0; a < 0x20000; a++) bus.poke8(a, uint8_t(a * 13 + 7 + (a >> 8)));
        // The pointer word for disp indirect on R1 with displacement 0x10, for double displacement
        // on R1 and for direct deferred at 0x3010. It is written after the fill loop, which would
        // otherwise overwrite it.
        bus.poke32(0x3010, 0x5000);
        // The pointer read by the pc-relative indirect and pc double-displacement cases at PC0 +
        // 0x40.
        bus.poke32(0x2040, 0x5200);
        cpu.m_regs[1] = R1;
        cpu.m_regs[2] = X;
        cpu.m_regs[5] = R5;
        cpu.pc() = PC0;
    }

    // The mode bytes go right after PC0, and the decoder state is set as if an instruction had
    // reached this operand. The log is cleared so data_log() afterwards holds only this decoder's
    // accesses. The return value is the number of bytes consumed, counting the mode byte, which is
    // why every table length equals its bytes.size().
    uint32_t decode(decoder dec, const std::vector<uint8_t>& bytes, bool m, uint8_t size) {
        bus.load(PC0 + 1, bytes);
        cpu.m_mode_address = PC0 + 1;
        cpu.m_mode_m = m ? 0x40 : 0; // any nonzero value means m = 1
        cpu.m_mode_size = size;
        bus.log.clear();
        return (cpu.*dec)();
    }

    // Size codes 0, 1 and 2 read 8, 16 and 32 bits; any other code reads a word.
    uint32_t peek(uint32_t a, uint8_t size) {
        return size == 0 ? bus.peek8(a) : size == 1 ? bus.peek16(a) : bus.peek32(a);
    }
};

// One memory addressing mode, with the results expected from each decode kind.
struct mem_case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool m;
    bool indexed; // ea is the unscaled base P; byte kinds add X * s
    uint32_t ea;
    // Bytes consumed, mode byte included.
    uint32_t length;
    // For read_bit_am, the displacement counts bits: the word is read at base + disp / 8 and the
    // offset is disp % 8. For disp16, 0x1234 bits on R1 gives 0x3000 + 0x246 = 0x3246, bit 4.
    uint32_t bam1_a, bam1_b;
    // For read_bit_am_address, the base as it stands and the displacement (or index) left
    // undivided as the bit offset.
    uint32_t bam2_r, bam2_o;
};

// Each memory mode in the m = 0 and m = 1 rows, then the same modes behind the 0xc2 prefix. In
// that form the byte after the prefix is the inner mode and R2 supplies the index.
const mem_case mem_cases[] = {
    {"disp8", {0x01, 0x13}, false, false, 0x3013, 2, 0x3002, 3, 0x3000, 0x13},
    {"disp8 negative", {0x01, 0xf8}, false, false, 0x2ff8, 2, 0x301f, 0, 0x3000, 0xfffffff8},
    {"disp16", {0x21, 0x34, 0x12}, false, false, 0x4234, 3, 0x3246, 4, 0x3000, 0x1234},
    {"disp16 negative",
     {0x21, 0x01, 0x80},
     false,
     false,
     0xffffb001,
     3,
     0x4000,
     1,
     0x3000,
     0xffff8001},
    {"disp32", {0x41, 0x0b, 0, 1, 0}, false, false, 0x1300b, 5, 0x5001, 3, 0x3000, 0x1000b},
    {"register indirect", {0x61}, false, false, 0x3000, 1, 0x3000, 0, 0x3000, 0},
    {"disp indirect8", {0x81, 0x10}, false, false, 0x5000, 2, 0x5000, 0, 0x5000, 0},
    {"disp indirect16", {0xa1, 0x10, 0}, false, false, 0x5000, 3, 0x5000, 0, 0x5000, 0},
    {"disp indirect32", {0xc1, 0x10, 0, 0, 0}, false, false, 0x5000, 5, 0x5000, 0, 0x5000, 0},
    {"double disp8", {0x01, 0x10, 0x0b}, true, false, 0x500b, 3, 0x5001, 3, 0x5000, 0x0b},
    {"double disp16",
     {0x21, 0x10, 0, 0x80, 0xff},
     true,
     false,
     0x4f80,
     5,
     0x6ff0,
     0,
     0x5000,
     0xffffff80},
    {"double disp32",
     {0x41, 0x10, 0, 0, 0, 0x20, 0, 0, 0},
     true,
     false,
     0x5020,
     9,
     0x5004,
     0,
     0x5000,
     0x20},
    {"pc disp8", {0xf0, 0x43}, false, false, 0x2043, 2, 0x2008, 3, 0x2000, 0x43},
    {"pc disp16", {0xf1, 0x00, 0x10}, false, false, 0x3000, 3, 0x2200, 0, 0x2000, 0x1000},
    {"pc disp32", {0xf2, 0x00, 0x10, 0, 0}, false, false, 0x3000, 5, 0x2200, 0, 0x2000, 0x1000},
    {"direct", {0xf3, 0x10, 0x30, 0, 0}, false, false, 0x3010, 5, 0x3010, 0, 0x3010, 0},
    {"pc disp indirect8", {0xf8, 0x40}, false, false, 0x5200, 2, 0x5200, 0, 0x5200, 0},
    {"pc disp indirect16", {0xf9, 0x40, 0}, false, false, 0x5200, 3, 0x5200, 0, 0x5200, 0},
    {"pc disp indirect32", {0xfa, 0x40, 0, 0, 0}, false, false, 0x5200, 5, 0x5200, 0, 0x5200, 0},
    {"direct deferred", {0xfb, 0x10, 0x30, 0, 0}, false, false, 0x5000, 5, 0x5000, 0, 0x5000, 0},
    {"pc double disp8", {0xfc, 0x40, 0x0c}, false, false, 0x520c, 3, 0x5201, 4, 0x5200, 0x0c},
    {"pc double disp16",
     {0xfd, 0x40, 0, 0x0c, 0},
     false,
     false,
     0x520c,
     5,
     0x5201,
     4,
     0x5200,
     0x0c},
    {"pc double disp32",
     {0xfe, 0x40, 0, 0, 0, 0x0c, 0, 0, 0},
     false,
     false,
     0x520c,
     9,
     0x5201,
     4,
     0x5200,
     0x0c},
    {"disp indexed8", {0xc2, 0x05, 0xfc}, true, true, 0x3ffc, 3, 0x3ffe, 3, 0x3ffc, X},
    {"disp indexed16", {0xc2, 0x25, 0x00, 0x01}, true, true, 0x4100, 4, 0x4102, 3, 0x4100, X},
    {"disp indexed32", {0xc2, 0x45, 0, 0, 1, 0}, true, true, 0x14000, 6, 0x14002, 3, 0x14000, X},
    {"register indirect indexed", {0xc2, 0x65}, true, true, 0x4000, 2, 0x4002, 3, 0x4000, X},
    {"disp indirect indexed8", {0xc2, 0x81, 0x10}, true, true, 0x5000, 3, 0x5002, 3, 0x5000, X},
    {"disp indirect indexed16", {0xc2, 0xa1, 0x10, 0}, true, true, 0x5000, 4, 0x5002, 3, 0x5000, X},
    {"disp indirect indexed32",
     {0xc2, 0xc1, 0x10, 0, 0, 0},
     true,
     true,
     0x5000,
     6,
     0x5002,
     3,
     0x5000,
     X},
    {"pc disp indexed8", {0xc2, 0xf0, 0x40}, true, true, 0x2040, 3, 0x2042, 3, 0x2040, X},
    {"pc disp indexed16", {0xc2, 0xf1, 0x40, 0}, true, true, 0x2040, 4, 0x2042, 3, 0x2040, X},
    {"pc disp indexed32", {0xc2, 0xf2, 0x40, 0, 0, 0}, true, true, 0x2040, 6, 0x2042, 3, 0x2040, X},
    {"direct indexed", {0xc2, 0xf3, 0x10, 0x30, 0, 0}, true, true, 0x3010, 6, 0x3012, 3, 0x3010, X},
    {"pc disp indirect indexed8", {0xc2, 0xf8, 0x40}, true, true, 0x5200, 3, 0x5202, 3, 0x5200, X},
    {"pc disp indirect indexed16",
     {0xc2, 0xf9, 0x40, 0},
     true,
     true,
     0x5200,
     4,
     0x5202,
     3,
     0x5200,
     X},
    {"pc disp indirect indexed32",
     {0xc2, 0xfa, 0x40, 0, 0, 0},
     true,
     true,
     0x5200,
     6,
     0x5202,
     3,
     0x5200,
     X},
    {"direct deferred indexed",
     {0xc2, 0xfb, 0x10, 0x30, 0, 0},
     true,
     true,
     0x5000,
     6,
     0x5002,
     3,
     0x5000,
     X},
};

// Byte-granular kinds scale the index by the operand size. For "disp indexed8" at size 2 this
// gives 0x3ffc + 0x13 * 4 = 0x4048.
uint32_t ea_for(const mem_case& c, uint8_t size) {
    return c.indexed ? c.ea + X * (1u << size) : c.ea;
}

} // namespace

// AM1 on memory modes must return the operand at its effective address for sizes 0 to 2.
TEST_F(v60_addressing, memory_modes_read_value_am1) {
    for (const mem_case& c : mem_cases)
        for (uint8_t size = 0; size <= 2; size++) {
            SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size));
            prepare();
            // A value that no decoder would store, so an unwanted write to the register flag
            // shows.
            cpu.m_amflag = 0x5a;
            EXPECT_EQ(decode(&v60_device::read_am, c.bytes, c.m, size), c.length);
            EXPECT_EQ(cpu.m_am_result, peek(ea_for(c, size), size));
            EXPECT_EQ(cpu.m_amflag, 0x5a);
            // The last data bus_access is the operand read, at the operand's width.
            const auto data = bus.data_log();
            ASSERT_FALSE(data.empty());
            // The bus log keeps 24-bit addresses, so "disp16 negative" at 0xffffb001 is logged as
            // 0xffb001.
            EXPECT_EQ(data.back().address, ea_for(c, size) & 0xffffff);
            // Sizes 0, 1 and 2 map to 8, 16 and 32 bits.
            EXPECT_EQ(data.back().width, 8u << size);
        }
}

// AM2 returns the address and reads no operand, so size 3 is included. For indexed modes at size 3
// the index is scaled by 8.
TEST_F(v60_addressing, memory_modes_address_am2) {
    for (const mem_case& c : mem_cases)
        for (uint8_t size = 0; size <= 3; size++) {
            SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size));
            prepare();
            // Starting at 1 makes the clear to 0 visible; this shows that a memory mode is not a
            // register operand.
            cpu.m_amflag = 1;
            EXPECT_EQ(decode(&v60_device::read_am_address, c.bytes, c.m, size), c.length);
            EXPECT_EQ(cpu.m_am_result, ea_for(c, size));
            EXPECT_EQ(cpu.m_amflag, 0);
            // The only data reads allowed are pointer words, which are always 32 bits wide.
            for (const bus_access& a : bus.data_log()) // only pointers are read
                EXPECT_EQ(a.width, 32u);
        }
}

// AM3 takes the value for its size from one of three staging fields.
TEST_F(v60_addressing, memory_modes_write_am3) {
    for (const mem_case& c : mem_cases)
        for (uint8_t size = 0; size <= 2; size++) {
            SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size));
            prepare();
            // The three values differ, so the write shows which staging field the decoder chose.
            cpu.m_write_byte = 0xa5;
            cpu.m_write_half = 0xb6c7;
            cpu.m_write_word = 0xd8e9fa0b;
            EXPECT_EQ(decode(&v60_device::write_am, c.bytes, c.m, size), c.length);
            const uint32_t expect = size == 0 ? 0xa5 : size == 1 ? 0xb6c7 : 0xd8e9fa0b;
            const auto data = bus.data_log();
            ASSERT_FALSE(data.empty());
            // The last data access must be exactly one write of the right width, address and
            // value.
            EXPECT_EQ(data.back(), (bus_access{bus_access::mem, true, uint8_t(8u << size),
                                               ea_for(c, size) & 0xffffff, expect}));
            EXPECT_EQ(peek(ea_for(c, size), size), expect);
        }
}

// The bit kinds are run with granule size 1.
TEST_F(v60_addressing, memory_modes_bit_kinds) {
    for (const mem_case& c : mem_cases) {
        SCOPED_TRACE(c.name);
        prepare();
        cpu.m_amflag = 0x5a;
        EXPECT_EQ(decode(&v60_device::read_bit_am, c.bytes, c.m, V60_BIT_GRANULE1), c.length);
        // read_bit_am returns the whole 32-bit word that contains the bit, not a single bit.
        EXPECT_EQ(cpu.m_am_result, bus.peek32(c.bam1_a));
        EXPECT_EQ(cpu.m_bit_offset, c.bam1_b);
        EXPECT_EQ(cpu.m_amflag, 0x5a);
        // The word is read as a plain 32-bit memory access at the derived address.
        EXPECT_EQ(bus.data_log().back(), (bus_access{bus_access::mem, false, 32,
                                                     c.bam1_a & 0xffffff, bus.peek32(c.bam1_a)}));

        prepare();
        cpu.m_amflag = 1;
        EXPECT_EQ(decode(&v60_device::read_bit_am_address, c.bytes, c.m, V60_BIT_GRANULE1),
                  c.length);
        EXPECT_EQ(cpu.m_am_result, c.bam2_r);
        EXPECT_EQ(cpu.m_bit_offset, c.bam2_o);
        EXPECT_EQ(cpu.m_amflag, 0);
    }
}

// Size V60_DWORD on memory modes must still return the normal length, so later operands are
// decoded from the right place.
TEST_F(v60_addressing, sizes_without_an_access_leave_the_operand) {
    // AM1 and AM3 with a doubleword size on memory modes: nothing read or written, usual length.
    for (const mem_case& c : mem_cases) {
        SCOPED_TRACE(c.name);
        prepare();
        // A value set in advance; it must be left untouched.
        cpu.m_am_result = 0x12345678;
        EXPECT_EQ(decode(&v60_device::read_am, c.bytes, c.m, V60_DWORD), c.length);
        EXPECT_EQ(cpu.m_am_result, 0x12345678u);
        for (const bus_access& a : bus.data_log())
            EXPECT_EQ(a.width, 32u) << "only pointer words may be read";
        EXPECT_EQ(decode(&v60_device::write_am, c.bytes, c.m, V60_DWORD), c.length);
        for (const bus_access& a : bus.data_log()) EXPECT_FALSE(a.write);
    }
    // AM2 indexed with a size beyond doubleword leaves the result.
    cpu.m_am_result = 0x77;
    // An indexed mode with size 7 must still consume 3 bytes and leave the result untouched.
    EXPECT_EQ(decode(&v60_device::read_am_address, {0xc2, 0x05, 0xfc}, true, 7), 3u);
    EXPECT_EQ(cpu.m_am_result, 0x77u);
}

// With m = 1, byte 0x63 names R3 itself.
TEST_F(v60_addressing, register_mode) {
    cpu.m_regs[3] = 0x89abcdef;
    for (uint8_t size = 0; size <= 2; size++) {
        // Reads take the low 8, 16 or 32 bits of R3.
        EXPECT_EQ(decode(&v60_device::read_am, {0x63}, true, size), 1u);
        EXPECT_EQ(cpu.m_am_result, size == 0 ? 0xefu : size == 1 ? 0xcdefu : 0x89abcdefu);
    }
    cpu.m_amflag = 0;
    // AM2 on a register yields the register number, 3, and sets the register flag to 1.
    EXPECT_EQ(decode(&v60_device::read_am_address, {0x63}, true, 2), 1u);
    EXPECT_EQ(cpu.m_amflag, 1);
    EXPECT_EQ(cpu.m_am_result, 3u);
    // AM2 on any memory mode afterwards clears the register flag.
    decode(&v60_device::read_am_address, {0x61}, false, 2);
    EXPECT_EQ(cpu.m_amflag, 0);

    // AM3: partial writes keep the other bits.
    cpu.m_write_byte = 0x11;
    cpu.m_write_half = 0x2222;
    cpu.m_write_word = 0x33333333;
    decode(&v60_device::write_am, {0x63}, true, 0);
    EXPECT_EQ(cpu.m_regs[3], 0x89abcd11u);
    decode(&v60_device::write_am, {0x63}, true, 1);
    EXPECT_EQ(cpu.m_regs[3], 0x89ab2222u);
    // Size 3 writes nothing to a register, so the value left by the size 1 write stays.
    decode(&v60_device::write_am, {0x63}, true, 3);
    EXPECT_EQ(cpu.m_regs[3], 0x89ab2222u);
    decode(&v60_device::write_am, {0x63}, true, 2);
    EXPECT_EQ(cpu.m_regs[3], 0x33333333u);
    // Register operands never reach the bus.
    EXPECT_TRUE(bus.data_log().empty());
}

// 0x83 is autoincrement on R3 and 0xa3 is autodecrement, both with m = 1. The step equals the
// operand size in bytes, or the granule for the bit kinds.
TEST_F(v60_addressing, autoincrement_and_autodecrement) {
    struct step_case {
        decoder dec;
        uint8_t byte;
        uint8_t size;
        uint32_t start, after, result;
    };
    // R3 starts at 0x3100; for reads the result is the memory there (checked separately).
    const uint32_t r = 0x3100;
    // read_am at size 3 neither steps R3 nor reads memory; its result 0 is never compared.
    // read_am_address steps by 8 at size 3 and does not step at size 5. Decrement happens before
    // the access, so its result is the stepped value.
    const step_case cases[] = {
        {&v60_device::read_am, 0x83, 0, r, r + 1, r},
        {&v60_device::read_am, 0x83, 1, r, r + 2, r},
        {&v60_device::read_am, 0x83, 2, r, r + 4, r},
        {&v60_device::read_am, 0x83, 3, r, r, 0},
        {&v60_device::read_am, 0xa3, 0, r, r - 1, r - 1},
        {&v60_device::read_am, 0xa3, 1, r, r - 2, r - 2},
        {&v60_device::read_am, 0xa3, 2, r, r - 4, r - 4},
        {&v60_device::read_am_address, 0x83, 0, r, r + 1, r},
        {&v60_device::read_am_address, 0x83, 3, r, r + 8, r},
        {&v60_device::read_am_address, 0xa3, 1, r, r - 2, r - 2},
        {&v60_device::read_am_address, 0xa3, 3, r, r - 8, r - 8},
        {&v60_device::read_am_address, 0x83, 5, r, r, r},
        {&v60_device::read_bit_am, 0x83, V60_BIT_GRANULE1, r, r + 1, r},
        {&v60_device::read_bit_am, 0x83, V60_BIT_GRANULE4, r, r + 4, r},
        {&v60_device::read_bit_am, 0xa3, V60_BIT_GRANULE1, r, r - 1, r - 1},
        {&v60_device::read_bit_am, 0xa3, V60_BIT_GRANULE4, r, r - 4, r - 4},
        {&v60_device::read_bit_am_address, 0x83, V60_BIT_GRANULE4, r, r + 4, r},
        {&v60_device::read_bit_am_address, 0xa3, V60_BIT_GRANULE1, r, r - 1, r - 1},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << int(c.byte) << " size " << int(c.size));
        prepare();
        cpu.m_regs[3] = c.start;
        cpu.m_am_result = 0;
        // Set to 9 so that the reset of the bit offset to 0 by the bit kinds is visible.
        cpu.m_bit_offset = 9;
        EXPECT_EQ(decode(c.dec, {c.byte}, true, c.size), 1u);
        EXPECT_EQ(cpu.m_regs[3], c.after);
        // Read results are compared only for sizes 0 to 2; for size 3 the check is that nothing
        // was read.
        if (c.dec == &v60_device::read_am) {
            if (c.size <= 2) {
                EXPECT_EQ(cpu.m_am_result, peek(c.result, c.size));
            } else {
                EXPECT_TRUE(bus.data_log().empty());
            }
        } else if (c.dec == &v60_device::read_bit_am) {
            EXPECT_EQ(cpu.m_am_result, bus.peek32(c.result));
            EXPECT_EQ(cpu.m_bit_offset, 0u);
        } else {
            EXPECT_EQ(cpu.m_am_result, c.result);
            EXPECT_EQ(cpu.m_amflag, 0);
            if (c.dec == &v60_device::read_bit_am_address) {
                EXPECT_EQ(cpu.m_bit_offset, 0u);
            }
        }
    }
    // AM3: write at R3 then step; step then write.
    prepare();
    cpu.m_regs[3] = r;
    cpu.m_write_half = 0xbeef;
    decode(&v60_device::write_am, {0x83}, true, 1);
    EXPECT_EQ(bus.peek16(r), 0xbeef);
    EXPECT_EQ(cpu.m_regs[3], r + 2);
    cpu.m_write_word = 0xcafef00d;
    decode(&v60_device::write_am, {0xa3}, true, 2);
    EXPECT_EQ(cpu.m_regs[3], r - 2);
    // The word at r - 2 overwrites the half written at r.
    EXPECT_EQ(bus.peek32(r - 2), 0xcafef00du);
}

// 0xe0 to 0xef with m = 0 are quick immediates: the low nibble is the value and the length is 1 at
// any size.
TEST_F(v60_addressing, immediates) {
    for (uint8_t size = 0; size <= 3; size++) {
        cpu.m_am_result = 0;
        EXPECT_EQ(decode(&v60_device::read_am, {0xe5}, false, size), 1u);
        EXPECT_EQ(cpu.m_am_result, 5u);
    }
    cpu.m_amflag = 1;
    // The address kind returns the immediate value itself and clears the register flag.
    EXPECT_EQ(decode(&v60_device::read_am_address, {0xef}, false, 2), 1u);
    EXPECT_EQ(cpu.m_am_result, 15u);
    EXPECT_EQ(cpu.m_amflag, 0);

    // 0xf4 is followed by a little-endian immediate of 1, 2 or 4 bytes, so the lengths are 2, 3
    // and 5.
    const std::vector<uint8_t> imm = {0xf4, 0x81, 0x92, 0xa3, 0xb4};
    const uint32_t expect[] = {0x81, 0x9281, 0xb4a39281};
    const uint32_t length[] = {2, 3, 5};
    for (uint8_t size = 0; size <= 2; size++) {
        cpu.m_amflag = 1;
        EXPECT_EQ(decode(&v60_device::read_am, imm, false, size), length[size]);
        EXPECT_EQ(cpu.m_am_result, expect[size]);
        EXPECT_EQ(cpu.m_amflag, 1);
        EXPECT_EQ(decode(&v60_device::read_am_address, imm, false, size), length[size]);
        EXPECT_EQ(cpu.m_am_result, expect[size]);
        EXPECT_EQ(cpu.m_amflag, 0);
        // An immediate is taken from the mode bytes and causes no data access.
        EXPECT_TRUE(bus.data_log().empty());
    }
}

TEST_F(v60_addressing, m_bit_selects_the_row) {
    // The same byte 0x03 is displacement 8 on R3 with m = 0 and double displacement with m = 1.
    cpu.m_regs[3] = 0x3000;
    // With m = 0, R3 + 0x10 = 0x3010, and the third byte is not consumed.
    EXPECT_EQ(decode(&v60_device::read_am_address, {0x03, 0x10, 0x04}, false, 2), 2u);
    EXPECT_EQ(cpu.m_am_result, 0x3010u);
    // The pointer is poked only now. The m = 0 decode returns an address and reads nothing, so the
    // order does not matter to it.
    bus.poke32(0x3010, 0x5000);
    EXPECT_EQ(decode(&v60_device::read_am_address, {0x03, 0x10, 0x04}, true, 2), 3u);
    EXPECT_EQ(cpu.m_am_result, 0x5004u);
    // decode() stored 0x40; after the decode m_mode_m holds 1.
    EXPECT_EQ(cpu.m_mode_m, 1);
}

// ---- invalid modes ----

using v60_addressing_death = v60_addressing;

// The numbers in the messages follow the shown cases. 1 is the m = 1 row and 2 the m = 0 row. 4
// and 5 mark the inner byte of the indexed form, below 0xf0 and from 0xf0 up. 6 marks a register,
// quick or immediate operand given to a bit kind. 7 marks autoincrement or autodecrement with a
// size that is not a granule.
TEST_F(v60_addressing_death, errors_are_fatal_with_their_message) {
    struct err_case {
        decoder dec;
        std::vector<uint8_t> bytes;
        bool m;
        uint8_t size;
        const char* message;
    };
    // The messages are regular expressions for EXPECT_DEATH, hence the escaped parentheses.
    const err_case cases[] = {
        {&v60_device::read_am, {0xe0}, true, 2, "CPU - AM1 - 1 \\(PC=002000\\)"},
        {&v60_device::read_am, {0xf5}, false, 2, "CPU - AM1 - 2 \\(PC=002000\\)"},
        {&v60_device::read_am, {0xff}, false, 2, "CPU - AM1 - 2 \\(PC=002000\\)"},
        {&v60_device::read_am, {0xc2, 0xe7}, true, 2, "CPU - AM1 - 4 \\(PC=002000\\)"},
        {&v60_device::read_am, {0xc2, 0xf4}, true, 2, "CPU - AM1 - 5 \\(PC=002000\\)"},
        {&v60_device::read_am, {0xc2, 0xfc}, true, 2, "CPU - AM1 - 5 \\(PC=002000\\)"},
        {&v60_device::read_am_address, {0xff}, true, 2, "CPU - AM2 - 1 \\(PC=002000\\)"},
        {&v60_device::read_am_address, {0xf6}, false, 2, "CPU - AM2 - 2 \\(PC=002000\\)"},
        {&v60_device::read_am_address, {0xc2, 0xef}, true, 2, "CPU - AM2 - 4 \\(PC=002000\\)"},
        {&v60_device::read_am_address, {0xc2, 0xf7}, true, 2, "CPU - AM2 - 5 \\(PC=002000\\)"},
        {&v60_device::write_am, {0xe5}, true, 2, "CPU - AM3 - 1 \\(PC=002000\\)"},
        {&v60_device::write_am, {0xf7}, false, 2, "CPU - AM3 - 2 \\(PC=002000\\)"},
        {&v60_device::write_am, {0xc2, 0xe0}, true, 2, "CPU - AM3 - 4 \\(PC=002000\\)"},
        {&v60_device::write_am, {0xc2, 0xfd}, true, 2, "CPU - AM3 - 5 \\(PC=002000\\)"},
        {&v60_device::write_am, {0xe3}, false, 2, "CPU - AM3 - IMMQ \\(PC=002000\\)"},
        {&v60_device::write_am, {0xf4, 1, 2, 3, 4}, false, 2, "CPU - AM3 - IMM \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xe1}, true, 10, "CPU - BAM1 - 1 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xf6}, false, 10, "CPU - BAM1 - 2 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xc2, 0xe2}, true, 10, "CPU - BAM1 - 4 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xc2, 0xf5}, true, 10, "CPU - BAM1 - 5 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0x63}, true, 10, "CPU - BAM1 - 6 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xe3}, false, 10, "CPU - BAM1 - 6 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0xf4, 1}, false, 0, "CPU - BAM1 - 6 \\(PC=002000\\)"},
        {&v60_device::read_bit_am, {0x83}, true, 2, "CPU - BAM1 - 7\n"},
        {&v60_device::read_bit_am, {0xa3}, true, 2, "CPU - BAM1 - 7\n"},
        {&v60_device::read_bit_am_address, {0xe1}, true, 10, "CPU - BAM2 - 1 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address, {0xf6}, false, 10, "CPU - BAM2 - 2 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address,
         {0xc2, 0xe2},
         true,
         10,
         "CPU - BAM2 - 4 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address,
         {0xc2, 0xfe},
         true,
         10,
         "CPU - BAM2 - 5 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address, {0x63}, true, 10, "CPU - BAM2 - 6 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address, {0xe3}, false, 10, "CPU - BAM2 - 6 \\(PC=002000\\)"},
        {&v60_device::read_bit_am_address, {0x83}, true, 2, "CPU - AM2 - 7 \\(t0 PC=2000\\)"},
        {&v60_device::read_bit_am_address, {0xa3}, true, 2, "CPU - BAM2 - 7 \\(PC=002000\\)"},
        // A doubleword immediate has no defined value: an orderly stop.
        {&v60_device::read_am,
         {0xf4, 1, 2, 3, 4, 5, 6, 7, 8},
         false,
         3,
         "CPU - AM1 - immediate of size 3"},
        {&v60_device::read_am_address,
         {0xf4, 1, 2, 3, 4, 5, 6, 7, 8},
         false,
         3,
         "CPU - AM2 - immediate of size 3"},
    };
    // Each case dies in its own child process, so no prepare() is needed between cases.
    for (const err_case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_DEATH(decode(c.dec, c.bytes, c.m, c.size), c.message);
    }
}

// Order of operand side effects when both operands name the same register: the register
// of a format I instruction and an autoincrement field on it, or two autoincrement fields.
namespace {

// Raw opcodes for the add and compare cases.
constexpr uint8_t ADDW = 0x84, CMPW = 0xbc;
constexpr uint32_t BASE = 0x3000, WORD = 0x1111;

using v60_operand_order = v60_fixture;

// One instruction whose two operands both touch R1, with the expected R1, memory and Z afterwards.
struct order_case {
    const char* name;
    std::function<void(assembler&)> emit;
    uint32_t start;         // word at BASE before (BASE + 4 holds 0, R1 holds BASE)
    uint32_t r1;            // R1 afterwards
    uint32_t at_base, next; // words at BASE and BASE + 4 afterwards
    // Only the compare case sets Z, because its two values match.
    uint8_t z;              // Z afterwards (it starts at 0)
};

// Traced for "add.w R1, [R1+]": R1 = BASE is read first, then the field reads WORD at BASE and
// steps R1 to BASE + 4. WORD + BASE is written back at BASE.
TEST_F(v60_operand_order, operand_side_effects_follow_the_field_order) {
    const order_case cases[] = {
        // Format II: the first field reads at R1 and steps it; the second writes at the new R1.
        {"mov.w [R1+], [R1+]", [](assembler& a) { a.f2(op::MOVW, autoinc(1), autoinc(1)); }, WORD,
         BASE + 8, WORD, WORD, 0},
        // Format I, field first: the register operand's value is taken before the field steps it.
        {"cmp.w [R1+], R1", [](assembler& a) { a.f1_reg_second(CMPW, autoinc(1), 1); }, BASE,
         BASE + 4, BASE, 0, 1},
        // Format I, register first: its value is read, then the field is the destination.
        {"mov.w R1, [R1+]", [](assembler& a) { a.f1_reg_first(op::MOVW, 1, autoinc(1)); }, WORD,
         BASE + 4, BASE, 0, 0},
        // A register destination is written after the field has stepped it.
        {"mov.w [R1+], R1", [](assembler& a) { a.f1_reg_second(op::MOVW, autoinc(1), 1); }, WORD,
         WORD, WORD, 0, 0},
        // Modify shape: a register destination is read after the field's step.
        {"add.w [R1+], R1", [](assembler& a) { a.f1_reg_second(ADDW, autoinc(1), 1); }, WORD,
         BASE + 4 + WORD, WORD, 0, 0},
        {"add.w R1, [R1+]", [](assembler& a) { a.f1_reg_first(ADDW, 1, autoinc(1)); }, WORD,
         BASE + 4, WORD + BASE, 0, 0},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        // R1, both words and the flags are reset for each case, because the previous case changed
        // them.
        cpu.m_regs[1] = BASE;
        bus.poke32(BASE, c.start);
        bus.poke32(BASE + 4, 0);
        // Z starts at 0, so the compare case's Z = 1 is seen to be set.
        set_flags(0, 0, 0, 0);
        one(c.emit);
        EXPECT_EQ(cpu.m_regs[1], c.r1);
        // BASE + 4 is checked too, so a write at the stepped R1 shows even when it should not
        // happen.
        EXPECT_EQ(bus.peek32(BASE + 4), c.next);
        EXPECT_EQ(bus.peek32(BASE), c.at_base);
        EXPECT_EQ(cpu.m_flag_z, c.z);
    }
}

} // namespace
