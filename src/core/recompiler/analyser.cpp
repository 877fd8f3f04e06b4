// The code analyser: decodes the program from its known entry points through the
// disassembler's text, classifies each instruction by its first byte, follows fall-through,
// branches and the map's indirect edges, and cuts the code into functions.
#include "core/recompiler/rec.h"

#include "core/recompiler/std_regex.h"
#include "core/recompiler/v60dasm.h"
#include "core/v60/v60.h"

#include <charconv>
#include <deque>
#include <sstream>

namespace rec {

namespace {

// Always added to the seeds by run. It lies in the second code range, so the code reached from it
// is traced and made a function even when the map names no entries.
constexpr uint32_t reset_address = 0xFFFFF0;

struct code_range {
    uint32_t begin, end; // end exclusive
};
// trace decodes only inside these ranges (end exclusive), and a straight run of instructions stops
// when its next address leaves the range it started in.
constexpr code_range code_ranges[] = {{0x200000, 0x300000}, {0xF80000, 0x1000000}};

// Returns the range holding the address, or nullptr: 0x2FFFFF is in the first range, 0x300000 in
// none.
const code_range* range_of(uint32_t address) {
    for (const code_range& r : code_ranges)
        if (address >= r.begin && address < r.end) return &r;
    return nullptr;
}

// Upper-case hexadecimal text to a 24-bit address; false when it does not fit 32 bits.
bool parse_address(const std::ssub_match& digits, uint32_t& out) {
    const char* first = &*digits.first;
    const char* last = first + digits.length();
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, 16);
    // Text with anything after the digits also fails. A value that fits is cut to 24 bits, so
    // 1FFFFF0 gives FFFFF0.
    if (error != std::errc() || end != last) return false;
    out = value & 0xFFFFFF;
    return true;
}

// Serves one run only: run moves the instruction map and the functions out into its result. The
// image is held by reference and must outlive the analyser.
class analyser {
public:
    analyser(const std::vector<uint8_t>& image, bool keep_text)
        : image(image), keep_text(keep_text) {}

    analysis run(const code_map& map);

private:
    const std::vector<uint8_t>& image;
    bool keep_text;
    // Keyed by address. An address present here counts as decoded, and reaching one ends a trace
    // at code already seen.
    std::map<uint32_t, instruction> instructions;
    std::vector<function> functions;
    // Function entries: the map's entries and the reset address, plus every call target that trace
    // finds. build_functions makes one function per seed.
    std::set<uint32_t> seeds;
    // Maps a source address to its targets. It starts as the map's edges, and clean_edges prunes
    // it between the two traces.
    std::map<uint32_t, std::set<uint32_t>> edges; // working edges

    // Addresses wrap to 24 bits, and bytes past the end of the image read as 0.
    uint8_t byte(uint32_t address) const {
        address &= 0xFFFFFF;
        return address < image.size() ? image[address] : 0;
    }
    int32_t d8(uint32_t at) const { return int8_t(byte(at)); }
    // Little-endian and sign-extended: the bytes FE FF at at give -2.
    int32_t d16(uint32_t at) const { return int16_t(uint16_t(byte(at) | byte(at + 1) << 8)); }

    instruction decode(uint32_t address) const;
    void classify(instruction& insn, const std::string& text) const;
    static bool direct_target(const std::string& text, uint32_t& target);
    void trace(const std::set<uint32_t>& extra);
    void clean_edges();
    void build_functions();
};

// The low 16 bits of the disassembler's return value give the length, and classify marks a length
// of 0 as bad. The text always goes to classify but is kept only with keep_text.
instruction analyser::decode(uint32_t address) const {
    std::ostringstream os;
    v60_disassembler dasm;
    const disasm_interface::byte_reader read = [this](uint32_t a) { return byte(a); };
    instruction insn;
    insn.pc = address;
    insn.length = dasm.disassemble(os, address, read) & 0xFFFF;
    insn.opcode = byte(address);
    const std::string text = os.str();
    classify(insn, text);
    if (keep_text) insn.text = text;
    return insn;
}

void analyser::classify(instruction& insn, const std::string& text) const {
    using k = instruction_kind;
    const uint32_t a = insn.pc;
    // The disassembler's marks of an undefined opcode and of an invalid addressing mode, and
    // the instructions that only the disassembler knows.
    if (insn.length == 0 ||
        (!text.empty() && (text[0] == '$' || text.find("ERR") != std::string::npos)) ||
        !v60_device::executes(insn.opcode, byte(a + 1))) {
        insn.kind = k::bad;
        return;
    }
    // Targets are relative to the instruction's own address and wrap to 24 bits: at 0x200010, a
    // displacement of -0x20 gives 0x1FFFF0.
    const auto relative = [&](int32_t d) { insn.targets.push_back((a + uint32_t(d)) & 0xFFFFFF); };
    const uint8_t op = insn.opcode;
    // Checked before the switch, so a returning opcode is never given targets.
    if (opcode_returns(op)) {
        insn.kind = k::ret;
        return;
    }
    uint32_t target = 0;
    switch (op) {
        case 0x48:
            insn.kind = k::call;
            relative(d16(a + 1));
            return;
        // The target comes from the disassembler's text. When the text does not match, the call
        // has no target and trace seeds nothing from it.
        case 0x49: {
            insn.kind = k::call;
            static const std::regex call_pattern(R"(^call\s+([0-9A-F]+)(\[PC\])?,.*$)");
            std::smatch m;
            if (std::regex_match(text, m, call_pattern) && parse_address(m[1], target))
                insn.targets.push_back(target);
            return;
        }
        case 0x6A:
            insn.kind = k::jump;
            relative(d8(a + 1));
            return;
        case 0x7A:
            insn.kind = k::jump;
            relative(d16(a + 1));
            return;
        // Here the displacement starts at the third byte, after the opcode and one more byte.
        case 0xC6:
        case 0xC7:
            insn.kind = k::branch;
            relative(d16(a + 2));
            return;
        case 0xD6:
        case 0xD7:
        case 0xE8:
        case 0xE9:
            // These take a target only when the text is a bare hex address. Otherwise the map's
            // edges are the only way on.
            insn.kind = opcode_calls(op) ? k::call : k::jump;
            if (direct_target(text, target)) insn.targets.push_back(target);
            return;
        default: break;
    }
    // The switch has already taken 0x6A and 0x7A as jumps, so the rest of these rows are
    // conditional branches with 8-bit and 16-bit displacements.
    if (op >= 0x60 && op <= 0x6F) {
        insn.kind = k::branch;
        relative(d8(a + 1));
    } else if (op >= 0x70 && op <= 0x7F) {
        insn.kind = k::branch;
        relative(d16(a + 1));
    } else {
        insn.kind = opcode_calls(op) ? k::call : k::normal;
    }
}

bool analyser::direct_target(const std::string& text, uint32_t& target) {
    // Matches a mnemonic, white space, one hex operand with an optional [PC], and nothing after.
    // Any other operand form gives no direct target.
    static const std::regex pattern(R"(^\w+\s+([0-9A-F]+)(\[PC\])?$)");
    std::smatch m;
    return std::regex_match(text, m, pattern) && parse_address(m[1], target);
}

// Breadth-first over the seeds and the extra addresses. Decoding goes straight on from each start
// until it meets an instruction already decoded, a bad one, a jump or return, or the end of the
// range.
void analyser::trace(const std::set<uint32_t>& extra) {
    std::deque<uint32_t> work(seeds.begin(), seeds.end());
    work.insert(work.end(), extra.begin(), extra.end());
    while (!work.empty()) {
        uint32_t address = work.front();
        work.pop_front();
        const code_range* range = range_of(address);
        if (!range) continue;
        for (;;) {
            if (instructions.count(address)) break;
            const instruction& insn = instructions.emplace(address, decode(address)).first->second;
            // A bad instruction stays stored, so it is not decoded again, and it ends the run.
            if (insn.kind == instruction_kind::bad) break;
            const auto follow = [&](uint32_t target) {
                // A call target becomes a seed as well as being traced, so it gets a function of
                // its own.
                if (insn.kind == instruction_kind::call) seeds.insert(target);
                work.push_back(target);
            };
            for (uint32_t target : insn.targets) follow(target);
            // Here the map's edges are followed from an instruction of any kind.
            if (const auto it = edges.find(address); it != edges.end())
                for (uint32_t target : it->second) follow(target);
            if (insn.kind == instruction_kind::jump || insn.kind == instruction_kind::ret) break;
            address += insn.length;
            if (address < range->begin || address >= range->end) break;
        }
    }
}

// Removes the fall-through address from each edge set, since tracing follows it anyway; e.g. the
// target 0x200003 of a 3-byte instruction at 0x200000. It then drops edges whose source was never
// decoded, is a normal instruction, or has no targets left.
void analyser::clean_edges() {
    for (auto it = edges.begin(); it != edges.end();) {
        const auto found = instructions.find(it->first);
        bool drop = found == instructions.end();
        if (!drop) {
            const instruction& insn = found->second;
            it->second.erase(insn.pc + insn.length);
            drop = insn.kind == instruction_kind::normal || it->second.empty();
        }
        it = drop ? edges.erase(it) : std::next(it);
    }
}

// Each seed floods its function over decoded instructions along fall-through, branch and jump
// targets and their edges. Call targets are not entered, and visited is per seed, so an
// instruction may belong to several functions.
void analyser::build_functions() {
    for (uint32_t seed : seeds) {
        const auto first = instructions.find(seed);
        if (first == instructions.end() || first->second.kind == instruction_kind::bad) continue;
        std::set<uint32_t> visited;
        std::deque<uint32_t> work{seed};
        while (!work.empty()) {
            uint32_t address = work.front();
            work.pop_front();
            for (;;) {
                const auto it = instructions.find(address);
                if (visited.count(address) || it == instructions.end() ||
                    it->second.kind == instruction_kind::bad)
                    break;
                visited.insert(address);
                const instruction& insn = it->second;
                const instruction_kind kind = insn.kind;
                if (kind == instruction_kind::branch || kind == instruction_kind::jump) {
                    work.insert(work.end(), insn.targets.begin(), insn.targets.end());
                    // Unlike trace, only branch and jump instructions follow edges here.
                    if (const auto e = edges.find(address); e != edges.end())
                        work.insert(work.end(), e->second.begin(), e->second.end());
                }
                if (kind == instruction_kind::jump || kind == instruction_kind::ret) break;
                address += insn.length;
            }
        }
        // The entry comes first and the other addresses follow in ascending order, because visited
        // is a sorted set.
        function fn{seed, {seed}};
        visited.erase(seed);
        fn.pcs.insert(fn.pcs.end(), visited.begin(), visited.end());
        functions.push_back(std::move(fn));
    }
}

analysis analyser::run(const code_map& map) {
    seeds = map.entries;
    seeds.insert(reset_address);
    edges = map.edges;
    // The first trace uses the map's edges, so that clean_edges can judge each source by its
    // decoded kind.
    trace(map.pcs);
    clean_edges();
    // Decoding again drops instructions reached only through the pruned edges. seeds keeps the
    // call targets found by the first trace, so those are traced again too.
    instructions.clear();
    trace(map.pcs);
    build_functions();

    analysis out;
    out.edges = edges;
    // Edge targets are copied onto branch and jump instructions for the code generator. Edges of
    // calls stay only in out.edges.
    for (const auto& [source, targets] : edges) {
        const auto it = instructions.find(source);
        if (it == instructions.end()) continue;
        instruction& insn = it->second;
        if (insn.kind == instruction_kind::branch || insn.kind == instruction_kind::jump)
            insn.edge_targets.assign(targets.begin(), targets.end());
    }
    out.instructions = std::move(instructions);
    out.functions = std::move(functions);
    return out;
}

} // namespace

const char* kind_name(instruction_kind kind) {
    // Indexed by the enum's value, so the order must follow instruction_kind.
    static const char* const names[] = {"normal", "branch", "jump", "call", "ret", "bad"};
    return names[static_cast<size_t>(kind)];
}

analysis analyse(const std::vector<uint8_t>& image, const code_map& map, bool keep_text) {
    // keep_text decides whether instructions carry disassembly text, which the listing prints and
    // the code generator's patterns match.
    return analyser(image, keep_text).run(map);
}

} // namespace rec
