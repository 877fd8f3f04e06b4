// Per-instruction Z80 vectors (gzipped JSON lines, one test a line): the core runs each test's
// instruction from its initial state and must reach the final registers, memory, port
// traffic and T-state count.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../common/testdata.h"
#include "core/z80/z80.h"

namespace {

// A small reader for the subset of JSON the vectors use: objects, arrays, integers, strings.
struct json_value {
    enum kind_t { number, string, array, object } kind = number;
    long long num = 0;
    std::string str;
    std::vector<json_value> items;
    std::vector<std::pair<std::string, json_value>> members;

    const json_value* find(const char* key) const {
        for (const auto& m : members)
            if (m.first == key) return &m.second;
        return nullptr;
    }
    long long get(const char* key) const {
        const json_value* v = find(key);
        return v ? v->num : 0;
    }
};

class json_reader {
public:
    explicit json_reader(const char* p, const char* end) : p_(p), end_(end) {}
    // Reads exactly one value starting at the first non-blank byte; any text after that value is
    // not checked, so a line with trailing garbage still parses.
    bool parse(json_value& out) {
        skip_space();
        return value(out);
    }

private:
    const char* p_;
    const char* end_;

    void skip_space() {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) p_++;
    }
    // Skips blanks before the match, which lets the object and array loops in value() tolerate
    // spaces around ':', ',' and closing brackets.
    bool eat(char ch) {
        skip_space();
        if (p_ < end_ && *p_ == ch) {
            p_++;
            return true;
        }
        return false;
    }
    // Escapes are not decoded: a backslash only makes the scan jump over the next byte so that \"
    // does not end the string, and the stored text keeps the backslash.
    bool string(std::string& out) {
        if (!eat('"')) return false;
        const char* start = p_;
        while (p_ < end_ && *p_ != '"') p_ += (*p_ == '\\') ? 2 : 1;
        if (p_ >= end_) return false;
        out.assign(start, p_);
        p_++;
        return true;
    }
    // Anything not starting with '{', '[' or '"' is read as a base-10 integer, so true, false and
    // null fail here; on failure out may be left partly filled.
    bool value(json_value& out) {
        skip_space();
        if (p_ >= end_) return false;
        if (*p_ == '{') {
            p_++;
            out.kind = json_value::object;
            // An empty object or array returns at once, with no members or items.
            if (eat('}')) return true;
            do {
                std::pair<std::string, json_value> m;
                if (!string(m.first) || !eat(':') || !value(m.second)) return false;
                out.members.push_back(std::move(m));
            } while (eat(','));
            return eat('}');
        }
        if (*p_ == '[') {
            p_++;
            out.kind = json_value::array;
            if (eat(']')) return true;
            do {
                out.items.emplace_back();
                if (!value(out.items.back())) return false;
            } while (eat(','));
            return eat(']');
        }
        if (*p_ == '"') {
            out.kind = json_value::string;
            return string(out.str);
        }
        char* stop = nullptr;
        out.kind = json_value::number;
        out.num = std::strtoll(p_, &stop, 10);
        if (stop == p_) return false;
        p_ = stop;
        return true;
    }
};

// Appends to out rather than replacing it; succeeds only when gzread ends with 0 (end of data),
// while a negative result (an error) makes it return false.
bool read_gzip(const std::string& path, std::string& out) {
    gzFile f = gzopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    gzclose(f);
    return n == 0;
}

struct port_event {
    int port, value;
    char dir;
};

struct machine {
    z80_core cpu;
    // Exactly 65536 bytes, so any uint16_t address indexes it with no bound check.
    uint8_t mem[65536];
    std::vector<port_event> reads; // values to return, in order
    // Index of the next entry of reads to hand out; once all are used, in() returns 0xff.
    size_t next_read = 0;
    std::vector<port_event> seen; // every access the core made

    static uint8_t read(void* u, uint16_t a) { return static_cast<machine*>(u)->mem[a]; }
    static void write(void* u, uint16_t a, uint8_t v) { static_cast<machine*>(u)->mem[a] = v; }
    // Records the value it returned as well as the port, so compare() checks input traffic in the
    // same list as output.
    static uint8_t in(z80_core* c, uint8_t port) {
        machine* m = static_cast<machine*>(c->user);
        uint8_t v = 0xff;
        if (m->next_read < m->reads.size())
            v = static_cast<uint8_t>(m->reads[m->next_read++].value);
        m->seen.push_back({port, v, 'r'});
        return v;
    }
    static void out(z80_core* c, uint8_t port, uint8_t v) {
        static_cast<machine*>(c->user)->seen.push_back({port, v, 'w'});
    }
};

// Re-initialises the core and rebinds the callbacks for every test. A key missing from the state
// loads as 0, because get() returns 0 for absent keys.
void load_state(machine& m, const json_value& s) {
    z80_core& c = m.cpu;
    z80_core_init(&c);
    c.read = machine::read;
    c.write = machine::write;
    c.port_in = machine::in;
    c.port_out = machine::out;
    c.user = &m;
    c.PC = static_cast<uint16_t>(s.get("pc"));
    c.SP = static_cast<uint16_t>(s.get("sp"));
    c.A = static_cast<uint8_t>(s.get("a"));
    c.B = static_cast<uint8_t>(s.get("b"));
    c.C = static_cast<uint8_t>(s.get("c"));
    c.D = static_cast<uint8_t>(s.get("d"));
    c.E = static_cast<uint8_t>(s.get("e"));
    z80_core_set_f(&c, static_cast<uint8_t>(s.get("f")));
    c.H = static_cast<uint8_t>(s.get("h"));
    c.L = static_cast<uint8_t>(s.get("l"));
    c.I = static_cast<uint8_t>(s.get("i"));
    c.R = static_cast<uint8_t>(s.get("r"));
    c.IX = static_cast<uint16_t>(s.get("ix"));
    c.IY = static_cast<uint16_t>(s.get("iy"));
    c.WZ = static_cast<uint16_t>(s.get("wz"));
    // Splits a packed pair, e.g. af_ = 0x12ff gives A_ = 0x12 and F_ = 0xff.
    auto split = [](long long v, uint8_t& hi, uint8_t& lo) {
        hi = static_cast<uint8_t>(v >> 8);
        lo = static_cast<uint8_t>(v);
    };
    split(s.get("af_"), c.A_, c.F_);
    split(s.get("bc_"), c.B_, c.C_);
    split(s.get("de_"), c.D_, c.E_);
    split(s.get("hl_"), c.H_, c.L_);
    // Only the low bit of each interrupt flip-flop is kept.
    c.IFF1 = s.get("iff1") & 1;
    c.IFF2 = s.get("iff2") & 1;
    c.im = static_cast<uint8_t>(s.get("im"));
    // Clearing all memory stops bytes from the previous test leaking in; only the listed [address,
    // value] cells are then set, with the address masked to 16 bits.
    std::memset(m.mem, 0, sizeof m.mem);
    if (const json_value* ram = s.find("ram"))
        for (const auto& cell : ram->items)
            m.mem[cell.items[0].num & 0xffff] = static_cast<uint8_t>(cell.items[1].num);
}

// Where the core departs from the vectors on purpose: for an opcode sequence, the F bits and
// the register not compared (everything else is).
struct departure {
    const char* file;  // vector file name without ".jsonl.gz"
    uint8_t f_ignore;  // F bits not compared
    const char* field; // a register field not compared, or null
    const char* reason;
};

// clang-format off
const departure departures[] = {
    // SCF and CCF: the processor takes X and Y from an internal latch of the previous
    // instruction's flags ORed with A; this core takes them from A.
    {"37", 0x28, nullptr, "SCF: X/Y from A"},
    {"3f", 0x28, nullptr, "CCF: X/Y from A"},
    {"dd 37", 0x28, nullptr, "SCF: X/Y from A"},
    {"dd 3f", 0x28, nullptr, "CCF: X/Y from A"},
    {"fd 37", 0x28, nullptr, "SCF: X/Y from A"},
    {"fd 3f", 0x28, nullptr, "CCF: X/Y from A"},
    // IN r,(C) keeps X and Y; the processor copies them from the byte read.
    {"ed 40", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 48", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 50", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 58", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 60", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 68", 0x28, nullptr, "IN r,(C): X/Y kept"},
    {"ed 70", 0x28, nullptr, "IN (C): X/Y kept"},
    {"ed 78", 0x28, nullptr, "IN r,(C): X/Y kept"},
    // ED 4E and ED 6E are unknown opcodes to this core (a message and nothing else); the
    // processor sets interrupt mode 0 there.
    {"ed 4e", 0x00, "im", "unknown ED opcode (processor: IM 0)"},
    {"ed 6e", 0x00, "im", "unknown ED opcode (processor: IM 0)"},
};
// clang-format on
// Ports: the core passes only the low 8 bits of the port number to its callbacks (A or B is
// the high byte on the processor's address bus), so only the low 8 bits are compared.

const departure* find_departure(const std::string& file) {
    // Exact match on the file name; returns null for files compared in full.
    for (const auto& d : departures)
        if (file == d.file) return &d;
    return nullptr;
}

// Compares the machine with the final state; returns a description of the first mismatch.
std::string compare(const machine& m, const json_value& t, const departure* dep) {
    // With no departure nothing is masked, so all F bits are compared.
    const uint8_t f_ignore = dep ? dep->f_ignore : 0;
    // The test is assumed to have a "final" object; a missing one would be dereferenced as null.
    const json_value& s = *t.find("final");
    const z80_core& c = m.cpu;
    char buf[160];
    struct field {
        const char* name;
        long long got;
    };
    // Each name is the JSON key it is checked against; alternate pairs are packed the same way
    // load_state splits them.
    const field fields[] = {
        {"pc", c.PC},
        {"sp", c.SP},
        {"a", c.A},
        {"b", c.B},
        {"c", c.C},
        {"d", c.D},
        {"e", c.E},
        {"h", c.H},
        {"l", c.L},
        {"i", c.I},
        {"r", c.R},
        {"ix", c.IX},
        {"iy", c.IY},
        {"wz", c.WZ},
        {"af_", c.A_ << 8 | c.F_},
        {"bc_", c.B_ << 8 | c.C_},
        {"de_", c.D_ << 8 | c.E_},
        {"hl_", c.H_ << 8 | c.L_},
        {"iff1", c.IFF1},
        {"iff2", c.IFF2},
        {"im", c.im},
    };
    for (const auto& f : fields) {
        // Skips only the one register the departure names.
        if (dep && dep->field && std::strcmp(dep->field, f.name) == 0) continue;
        // A key absent from the final state compares against 0.
        if (f.got != s.get(f.name)) {
            std::snprintf(buf, sizeof buf, "%s: got %lld, want %lld", f.name, f.got, s.get(f.name));
            return buf;
        }
    }
    int f = z80_core_get_f(&c), want_f = static_cast<int>(s.get("f"));
    // Ignored bits are masked on both sides: with f_ignore 0x28, got 0x29 and want 0x01 both
    // become 0x01 and match. The message below prints the unmasked values.
    if ((f & ~f_ignore) != (want_f & ~f_ignore)) {
        std::snprintf(buf, sizeof buf, "f: got %02x, want %02x", f, want_f);
        return buf;
    }
    // Only the cells listed in the final state are checked; all other memory is not.
    if (const json_value* ram = s.find("ram")) {
        for (const auto& cell : ram->items) {
            int a = static_cast<int>(cell.items[0].num & 0xffff);
            // m.mem[a] is a byte, so a listed value above 255 can never match.
            if (m.mem[a] != cell.items[1].num) {
                std::snprintf(buf, sizeof buf, "ram[%04x]: got %02x, want %02llx", a, m.mem[a],
                              cell.items[1].num);
                return buf;
            }
        }
    }
    // The expected ports are masked to their low 8 bits, matching what in() and out() record, and
    // the direction is the first character of the "r" or "w" string.
    std::vector<port_event> want;
    if (const json_value* ports = t.find("ports"))
        for (const auto& p : ports->items)
            want.push_back({static_cast<int>(p.items[0].num & 0xff),
                            static_cast<int>(p.items[1].num), p.items[2].str[0]});
    // Checking the count first keeps the indexed loop below within both vectors.
    if (want.size() != m.seen.size()) return "port access count differs";
    for (size_t i = 0; i < want.size(); i++) {
        if (want[i].port != m.seen[i].port || want[i].value != m.seen[i].value ||
            want[i].dir != m.seen[i].dir) {
            std::snprintf(buf, sizeof buf, "port access %zu: got %c %02x=%02x, want %c %02x=%02x",
                          i, m.seen[i].dir, m.seen[i].port, m.seen[i].value, want[i].dir,
                          want[i].port, want[i].value);
            return buf;
        }
    }
    // T-states are checked last, so a register, flag, memory or port mismatch is reported before a
    // timing one.
    if (static_cast<long long>(c.cycles) != t.get("tstates")) {
        std::snprintf(buf, sizeof buf, "tstates: got %llu, want %lld",
                      static_cast<unsigned long long>(c.cycles), t.get("tstates"));
        return buf;
    }
    return {};
}

} // namespace

TEST(Z80Vectors, EveryOpcodeSequenceMatchesTheProcessor) {
    namespace fs = std::filesystem;
    // With no vector folder the test is skipped; with a folder but no .jsonl.gz files, the
    // assertion below fails.
    const fs::path dir = fs::path(GRALBEX_TESTDATA_DIR) / "z80";
    if (!fs::is_directory(dir)) GRALBEX_SKIP_WITHOUT_TESTDATA("no Z80 vectors at " + dir.string());
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().string().ends_with(".jsonl.gz")) files.push_back(e.path());
    // Sorting makes the file order, and so the order of reported failures, the same on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    // One machine on the heap is reused for all tests, keeping its 64 KiB array off the stack.
    auto m = std::make_unique<machine>();
    long long total = 0, passed = 0, narrowed = 0, failed_files = 0;
    for (const auto& path : files) {
        std::string name = path.filename().string();
        // Safe to shorten, because only names ending in ".jsonl.gz" were collected.
        name.resize(name.size() - std::strlen(".jsonl.gz"));
        const departure* dep = find_departure(name);
        std::string text;
        ASSERT_TRUE(read_gzip(path.string(), text)) << path;
        int file_failures = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos) end = text.size();
            // Empty lines, such as the one after a final newline, are skipped.
            if (end > pos) {
                json_value t;
                // A line that fails to parse stops the whole test, not just that file.
                ASSERT_TRUE(json_reader(text.data() + pos, text.data() + end).parse(t)) << name;
                total++;
                if (dep) narrowed++;
                load_state(*m, *t.find("initial"));
                // Port state is reset between tests so that leftover reads are not consumed by the
                // next instruction.
                m->reads.clear();
                m->seen.clear();
                m->next_read = 0;
                // Only read events are queued, in file order, as the values in() returns; write
                // events serve only for the comparison.
                if (const json_value* ports = t.find("ports"))
                    for (const auto& p : ports->items)
                        if (p.items[2].str == "r")
                            m->reads.push_back({static_cast<int>(p.items[0].num),
                                                static_cast<int>(p.items[1].num), 'r'});
                // One step per test: each vector covers a single instruction.
                z80_core_step(&m->cpu);
                std::string diff = compare(*m, t, dep);
                if (diff.empty()) {
                    passed++;
                } else if (++file_failures <= 2) {
                    ADD_FAILURE() << name << " / " << t.find("name")->str << ": " << diff;
                }
            }
            // Moves past the newline; on the last line end equals the size, so the loop ends.
            pos = end + 1;
        }
        if (file_failures) failed_files++;
    }
    std::printf("Z80 vectors: %lld tests in %zu files, %lld passed, %lld failed (%lld files); "
                "%lld compared without a field the core defines its own way\n",
                total, files.size(), passed, total - passed, failed_files, narrowed);
    // Fails unless every vector passed, after the summary has been printed.
    EXPECT_EQ(passed, total);
}
