// NEC V60 main processor: state, bus interface and interpreter.
// Files: v60.h this interface and the state; v60.cpp reset, run loop, interrupts, PSW;
// decode.cpp addressing modes and instruction formats; op_table.cpp the whole opcode map
// (first bytes and sub-opcode groups); op_<family>.cpp the handlers of one family (move,
// arith, shift, single, branch, system, string, bitfield, decimal, float); alu.h and
// ops_common.h the flag and operand helpers the families share.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

// Memory and I/O interface that the processor calls. Memory-space 16- and 32-bit accesses
// default to two narrower ones (low half at the lower address); I/O-space accesses default
// to reading all ones and ignoring writes. Values are little-endian.
class v60_bus {
public:
    virtual ~v60_bus() = default;
    virtual uint8_t read8(uint32_t address) = 0;
    virtual void write8(uint32_t address, uint8_t value) = 0;
    virtual uint16_t read16(uint32_t address);
    virtual void write16(uint32_t address, uint16_t value);
    virtual uint32_t read32(uint32_t address);
    virtual void write32(uint32_t address, uint32_t value);
    virtual uint8_t io_read8(uint32_t address);
    virtual void io_write8(uint32_t address, uint8_t value);
    virtual uint16_t io_read16(uint32_t address);
    virtual void io_write16(uint32_t address, uint16_t value);
    virtual uint32_t io_read32(uint32_t address);
    virtual void io_write32(uint32_t address, uint32_t value);
};

// One of the processor's two address spaces. Addresses are masked to 24 bits.
struct v60_space {
    v60_bus* bus = nullptr;
    bool io = false;

    uint8_t read8(uint32_t a) const {
        a &= 0xffffff;
        return io ? bus->io_read8(a) : bus->read8(a);
    }
    uint16_t read16(uint32_t a) const {
        a &= 0xffffff;
        return io ? bus->io_read16(a) : bus->read16(a);
    }
    uint32_t read32(uint32_t a) const {
        a &= 0xffffff;
        return io ? bus->io_read32(a) : bus->read32(a);
    }
    void write8(uint32_t a, uint8_t v) const {
        a &= 0xffffff;
        if (io)
            bus->io_write8(a, v);
        else
            bus->write8(a, v);
    }
    void write16(uint32_t a, uint16_t v) const {
        a &= 0xffffff;
        if (io)
            bus->io_write16(a, v);
        else
            bus->write16(a, v);
    }
    void write32(uint32_t a, uint32_t v) const {
        a &= 0xffffff;
        if (io)
            bus->io_write32(a, v);
        else
            bus->write32(a, v);
    }
};

// Fatal stop: message on standard error, a newline, abort.
[[noreturn]] void v60_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Diagnostic on standard error, only while V60_LOG is set in the environment.
void v60_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Register file indices.
enum v60_reg : int {
    V60_AP = 29,
    V60_FP = 30,
    V60_SP = 31,
    V60_PC = 32,
    V60_PSW = 33,
    V60_ISP = 36,
    V60_L0SP = 37,
    V60_SBR = 41,
    V60_TR = 42,
    V60_SYCW = 43,
    V60_TKCW = 44,
    V60_PIR = 45,
    V60_PSW2 = 51,
    V60_NUM_REGS = 68
};

// Operand size codes handed to the operand decoders.
enum v60_size : uint8_t {
    V60_BYTE = 0,
    V60_HALF = 1,
    V60_WORD = 2,
    V60_DWORD = 3,
    V60_BIT_GRANULE1 = 10,
    V60_BIT_GRANULE4 = 11
};

class v60_device {
public:
    using op_handler = uint32_t (v60_device::*)();
    using db_handler = uint32_t (v60_device::*)(int reg);
    using am_decoder = uint32_t (v60_device::*)();

    // Sets the device up on a bus (may be null and given later with set_bus).
    explicit v60_device(v60_bus* bus = nullptr, uint32_t start_pc = 0xfffffff0);
    v60_device(const v60_device&) = delete;
    v60_device& operator=(const v60_device&) = delete;

    void set_bus(v60_bus* bus);

    // ---- fields; their order is relied upon by native code ----
    int32_t* m_cycles_ptr;
    std::function<int()> m_irq_ack;
    std::function<void(uint32_t)> m_insn_hook;
    std::function<void(int, uint32_t, uint32_t)> m_irq_hook;
    uint8_t m_irq_taken = 0;
    v60_bus* m_fetch = nullptr;
    v60_space m_program_space;
    v60_space m_io_space;
    v60_space* m_program;
    v60_space* m_io;
    uint32_t m_start_pc;
    uint32_t m_regs[V60_NUM_REGS] = {};
    uint8_t m_flag_cy = 0, m_flag_ov = 0, m_flag_s = 0, m_flag_z = 0;
    uint8_t m_irq_line = 0;
    uint8_t m_nmi_line = 0;
    uint32_t m_prev_pc = 0;
    int32_t m_cycles = 0;
    int32_t m_io_stall = 0;
    // scratch of the current instruction
    uint32_t m_op1 = 0, m_op2 = 0;
    uint8_t m_op1_reg = 0, m_op2_reg = 0;
    uint8_t m_format_byte = 0;
    uint32_t m_count1 = 0, m_count2 = 0;
    uint8_t m_subop_byte = 0;
    uint32_t m_bit_offset1 = 0, m_bit_offset2 = 0;
    uint8_t m_amflag = 0;
    uint32_t m_am_result = 0;
    uint32_t m_bit_offset = 0;
    uint32_t m_op1_length = 0, m_op2_length = 0;
    uint32_t m_mode_address = 0;
    uint8_t m_mode_m = 0;
    uint8_t m_mode_byte = 0, m_mode_byte2 = 0;
    uint8_t m_write_byte = 0;
    uint16_t m_write_half = 0;
    uint32_t m_write_word = 0;
    uint8_t m_mode_size = 0;

    // ---- operations ----
    void reset();
    int run(int cycles);
    uint32_t step();
    void set_irq_line(int state) { m_irq_line = static_cast<uint8_t>(state); }
    void set_nmi_line(int state);
    void try_interrupt();
    void take_interrupt(int vector);
    uint32_t read_psw();
    void write_psw(uint32_t psw);
    uint32_t psw_for_exception(int is_interrupt, int level);

    uint32_t& pc() { return m_regs[V60_PC]; }
    uint32_t& sp() { return m_regs[V60_SP]; }

    static const op_handler opcode_table[256];
    // Whether the interpreter carries out the instruction that begins with these two bytes
    // (the second picks the instruction within the sub-opcode groups); on any other it ends
    // the program.
    static bool executes(uint8_t first, uint8_t second);

    // ---- instruction-stream and stack helpers ----
    // Instruction-stream reads; the address is masked to 24 bits.
    uint8_t fetch8(uint32_t a) { return m_fetch->read8(a & 0xffffff); }
    uint16_t fetch16(uint32_t a) { return m_fetch->read16(a & 0xffffff); }
    uint32_t fetch32(uint32_t a) { return m_fetch->read32(a & 0xffffff); }
    // Control transfer: the program counter never leaves the 24-bit address space.
    void set_pc(uint32_t a) { m_regs[V60_PC] = a & 0xffffff; }
    void push(uint32_t v) {
        sp() -= 4;
        m_program->write32(sp(), v);
    }
    uint32_t pop() {
        uint32_t v = m_program->read32(sp());
        sp() += 4;
        return v;
    }

    // ---- flags and conditions ----
    // Rewrites the four flag bytes as 0 or 1.
    void normalize_flags() {
        m_flag_cy = m_flag_cy != 0;
        m_flag_ov = m_flag_ov != 0;
        m_flag_s = m_flag_s != 0;
        m_flag_z = m_flag_z != 0;
    }
    // Condition codes 0-15 of the branch, trap and setf instructions. The signed
    // comparisons (12-15) normalise the flag bytes first.
    bool condition(int code);

    // ---- operand decoding (addressing modes) ----
    uint32_t read_am();             // AM1: value
    uint32_t read_bit_am();         // BAM1: word holding a bit, bit offset
    uint32_t read_am_address();     // AM2: address or register number
    uint32_t read_bit_am_address(); // BAM2: base address and bit offset
    uint32_t write_am();            // AM3: stores the write value

    // The five decode kinds, each with its own handler tables.
    enum am_kind : int { AM1, BAM1, AM2, BAM2, AM3, AM_KINDS };
    using am_handler = uint32_t (v60_device::*)();
    struct am_tables {
        am_handler main[2][8];
        am_handler group6[8];
        am_handler group7[32];
        am_handler group7a[16];
    };
    static const am_tables am_table[AM_KINDS];
    template <int K>
    uint32_t decode_am();
    template <int K>
    uint32_t decode_group7();
    template <int K>
    uint32_t decode_group6();
    template <int K>
    uint32_t decode_group7a();
    template <int K, int M>
    uint32_t am_mode();
    template <int K, int E>
    uint32_t am_error();

    // ---- two-operand decoding (format I / format II) ----
    void decode_first_operand(am_decoder decoder, uint8_t size);
    void write_second_operand(uint8_t size);
    void decode_operands(am_decoder decoder1, uint8_t size1, am_decoder decoder2, uint8_t size2);
    // Single-operand encoding: m bit = opcode bit 0, mode field at PC + 1. Runs the decoder
    // (read_am, read_am_address or write_am) and leaves its length in m_op1_length.
    void decode_single_operand(am_decoder decoder, uint8_t size);
    uint32_t run_decoder(am_decoder decoder);

    // Register parts and operands by size code (0 byte, 1 halfword, 2 word).
    uint32_t reg_read(uint32_t n, uint8_t size) const;
    void reg_write(uint32_t n, uint8_t size, uint32_t value);
    // An operand decoded by address: a register number when is_reg, else a memory address.
    uint32_t load_operand(uint32_t op, uint8_t is_reg, uint8_t size);
    void store_operand(uint32_t op, uint8_t is_reg, uint8_t size, uint32_t value);
    uint64_t load_operand64(uint32_t op, uint8_t is_reg);
    void store_operand64(uint32_t op, uint8_t is_reg, uint64_t value);
    // Puts a value into m_write_byte, m_write_half or m_write_word by size.
    void set_write_value(uint8_t size, uint32_t value);
    // The write value of a size: m_write_byte, m_write_half or m_write_word.
    uint32_t write_value(uint8_t size) const {
        return size == V60_BYTE ? m_write_byte : size == V60_HALF ? m_write_half : m_write_word;
    }

    // ---- unimplemented opcodes ----
    uint32_t op_unhandled();
    // An undefined sub-opcode of a group (the group's first byte is at PC).
    uint32_t op_sub_unhandled();
    // A group's sub-opcode: the low five bits of the byte after the first, kept in m_subop_byte.
    uint32_t subop() {
        m_subop_byte = fetch8(pc() + 1);
        return m_subop_byte & 0x1f;
    }

    // ---- data movement ----
    uint32_t opMOVB();
    uint32_t opMOVH();
    uint32_t opMOVW();
    uint32_t opMOVD();
    uint32_t opMOVSBH();
    uint32_t opMOVSBW();
    uint32_t opMOVSHW();
    uint32_t opMOVZBH();
    uint32_t opMOVZBW();
    uint32_t opMOVZHW();
    uint32_t opMOVTHB();
    uint32_t opMOVTWB();
    uint32_t opMOVTWH();
    uint32_t opMOVEAB();
    uint32_t opMOVEAH();
    uint32_t opMOVEAW();
    uint32_t opXCHB();
    uint32_t opXCHH();
    uint32_t opXCHW();

    // ---- branches, jumps, calls, returns, traps, system ----
    uint32_t opHALT();
    uint32_t opNOP();
    uint32_t opCLRTLBA();
    uint32_t opCLRTLB();
    uint32_t opBSR();
    template <int C>
    uint32_t opBcc8();
    template <int C>
    uint32_t opBcc16();
    uint32_t op_c6();
    uint32_t op_c7();
    static const db_handler db_table_c6[8];
    static const db_handler db_table_c7[8];
    template <int C>
    uint32_t opDBcc(int reg);
    uint32_t opTB(int reg);
    uint32_t opBRK();
    uint32_t opBRKV();
    uint32_t opRSR();
    uint32_t opTRAPFL();
    uint32_t opDISPOSE();
    uint32_t opJMP();
    uint32_t opJSR();
    uint32_t opPREPARE();
    uint32_t opRET();
    uint32_t opRETIU();
    uint32_t opRETIS();
    uint32_t opGETPSW();
    uint32_t opTRAP();
    uint32_t opSTTASK();

    // ---- arithmetic, shifts, system, float, single-operand, string, bit-field, decimal handlers ----
    // integer arithmetic and logic
    uint32_t opADDB();
    uint32_t opADDH();
    uint32_t opADDW();
    uint32_t opADDCB();
    uint32_t opADDCH();
    uint32_t opADDCW();
    uint32_t opSUBB();
    uint32_t opSUBH();
    uint32_t opSUBW();
    uint32_t opSUBCB();
    uint32_t opSUBCH();
    uint32_t opSUBCW();
    uint32_t opCMPB();
    uint32_t opCMPH();
    uint32_t opCMPW();
    uint32_t opANDB();
    uint32_t opANDH();
    uint32_t opANDW();
    uint32_t opORB();
    uint32_t opORH();
    uint32_t opORW();
    uint32_t opXORB();
    uint32_t opXORH();
    uint32_t opXORW();
    uint32_t opNOTB();
    uint32_t opNOTH();
    uint32_t opNOTW();
    uint32_t opNEGB();
    uint32_t opNEGH();
    uint32_t opNEGW();
    uint32_t opMULB();
    uint32_t opMULH();
    uint32_t opMULW();
    uint32_t opMULUB();
    uint32_t opMULUH();
    uint32_t opMULUW();
    uint32_t opDIVB();
    uint32_t opDIVH();
    uint32_t opDIVW();
    uint32_t opDIVUB();
    uint32_t opDIVUH();
    uint32_t opDIVUW();
    uint32_t opREMB();
    uint32_t opREMH();
    uint32_t opREMW();
    uint32_t opREMUB();
    uint32_t opREMUH();
    uint32_t opREMUW();
    uint32_t opMULX();
    uint32_t opMULUX();
    uint32_t opDIVX();
    uint32_t opDIVUX();
    // shifts, rotates, bit operations
    uint32_t opSHAB();
    uint32_t opSHAH();
    uint32_t opSHAW();
    uint32_t opSHLB();
    uint32_t opSHLH();
    uint32_t opSHLW();
    uint32_t opROTB();
    uint32_t opROTH();
    uint32_t opROTW();
    uint32_t opROTCB();
    uint32_t opROTCH();
    uint32_t opROTCW();
    uint32_t opTEST1();
    uint32_t opSET1();
    uint32_t opCLR1();
    uint32_t opNOT1();
    uint32_t opRVBIT();
    uint32_t opRVBYT();
    uint32_t opSETF();
    // system-register and privileged
    uint32_t opLDPR();
    uint32_t opSTPR();
    uint32_t opLDTASK();
    uint32_t opUPDPSWW();
    uint32_t opUPDPSWH();
    uint32_t opCHLVL();
    uint32_t opCHKAR();
    uint32_t opCHKAW();
    uint32_t opCHKAE();
    uint32_t opINB();
    uint32_t opINH();
    uint32_t opINW();
    uint32_t opOUTB();
    uint32_t opOUTH();
    uint32_t opOUTW();
    uint32_t opCALL();
    // single-precision floating point (0x5C) and conversions (0x5F)
    uint32_t op_5c();
    uint32_t op_5f();
    static const std::array<op_handler, 32> float_table;
    static const std::array<op_handler, 32> convert_table;
    uint32_t opCMPFS();
    uint32_t opMOVFS();
    uint32_t opNEGFS();
    uint32_t opABSFS();
    uint32_t opSCLFS();
    uint32_t opADDFS();
    uint32_t opSUBFS();
    uint32_t opMULFS();
    uint32_t opDIVFS();
    uint32_t opCVTWS();
    uint32_t opCVTSW();
    // single-operand and stack
    uint32_t opDECB();
    uint32_t opDECH();
    uint32_t opDECW();
    uint32_t opINCB();
    uint32_t opINCH();
    uint32_t opINCW();
    uint32_t opTASI();
    uint32_t opPOPM();
    uint32_t opPOP();
    uint32_t opPUSHM();
    uint32_t opPUSH();
    uint32_t opTESTB();
    uint32_t opTESTH();
    uint32_t opTESTW();
    // character strings (0x58 byte, 0x5A halfword)
    uint32_t op_58();
    uint32_t op_5a();
    static const std::array<op_handler, 32> string_table_b;
    static const std::array<op_handler, 32> string_table_h;
    uint32_t opCMPCB();
    uint32_t opCMPCFB();
    uint32_t opCMPCSB();
    uint32_t opMOVCUB();
    uint32_t opMOVCDB();
    uint32_t opMOVCFUB();
    uint32_t opMOVCFDB();
    uint32_t opMOVCSB();
    uint32_t opSCHCUB();
    uint32_t opSCHCDB();
    uint32_t opSKPCUB();
    uint32_t opSKPCDB();
    uint32_t opCMPCH();
    uint32_t opCMPCFH();
    uint32_t opCMPCSH();
    uint32_t opMOVCUH();
    uint32_t opMOVCDH();
    uint32_t opMOVCFUH();
    uint32_t opMOVCFDH();
    uint32_t opMOVCSH();
    uint32_t opSCHCUH();
    uint32_t opSCHCDH();
    uint32_t opSKPCUH();
    uint32_t opSKPCDH();
    // bit strings (0x5B) and bit fields (0x5D)
    uint32_t op_5b();
    uint32_t op_5d();
    static const std::array<op_handler, 32> bitstring_table;
    static const std::array<op_handler, 32> bitfield_table;
    uint32_t opSCH0BSU();
    uint32_t opSCH1BSU();
    uint32_t opMOVBSU();
    uint32_t opMOVBSD();
    uint32_t opEXTBFS();
    uint32_t opEXTBFZ();
    uint32_t opEXTBFL();
    uint32_t opINSBFR();
    uint32_t opINSBFL();
    // decimal (0x59)
    uint32_t op_59();
    static const std::array<op_handler, 32> decimal_table;
    uint32_t opADDDC();
    uint32_t opSUBDC();
    uint32_t opSUBRDC();
    uint32_t opCVTDPZ();
    uint32_t opCVTDZP();
    // ---- end ----
};
