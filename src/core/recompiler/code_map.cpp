// The code map file: loading "entry", "edge", "irq" and "pc" lines, and writing a code
// map and a listing of an analysis.
#include "core/recompiler/rec.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace rec {

namespace {

// Reads the fields of one line left to right. Each field may be preceded by white space
// (none included); a number that is missing or does not fit fails the whole line.
class line_reader {
public:
    // Holds the unread rest of the line; each field read successfully moves past what it read.
    explicit line_reader(std::string_view line) : rest(line) {}

    // Must match at the very start of the line, with no blanks before it, and only as a prefix.
    // The blanks after it are skipped by the next field's reader.
    bool keyword(std::string_view word) {
        if (rest.substr(0, word.size()) != word) return false;
        rest.remove_prefix(word.size());
        return true;
    }

    // A 0x or 0X prefix is dropped only when a hex digit follows it; the digits are read in base
    // 16 either way.
    bool hex(uint32_t& value) {
        skip_blanks();
        if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') &&
            std::isxdigit(static_cast<unsigned char>(rest[2])))
            rest.remove_prefix(2);
        return number(value, 16);
    }

    bool decimal(unsigned long long& value) {
        skip_blanks();
        return number(value, 10);
    }

private:
    std::string_view rest;

    void skip_blanks() {
        while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front())))
            rest.remove_prefix(1);
    }

    template <class T>
    bool number(T& value, int base) {
        const auto [end, error] =
            std::from_chars(rest.data(), rest.data() + rest.size(), value, base);
        if (error != std::errc()) return false;
        rest.remove_prefix(size_t(end - rest.data()));
        return true;
    }
};

// The first form that reads in full wins. An irq line keeps only its second address, as an entry.
// A pc line needs its count to be taken, though only the address is stored. Other lines, such as
// the # lines that write_code_map emits, are ignored.
void take_line(code_map& map, std::string_view line) {
    uint32_t a = 0, b = 0;
    unsigned long long count = 0;
    if (line_reader r(line); r.keyword("pc") && r.hex(a) && r.decimal(count)) {
        map.pcs.insert(a);
    } else if (line_reader r(line); r.keyword("edge") && r.hex(a) && r.hex(b)) {
        map.edges[a].insert(b);
    } else if (line_reader r(line); r.keyword("irq") && r.hex(a) && r.hex(b)) {
        map.entries.insert(b);
    } else if (line_reader r(line); r.keyword("entry") && r.hex(a)) {
        map.entries.insert(a);
    }
}

} // namespace

// Adds to map without clearing it, so several files merge. Returns false only when the file cannot
// be opened.
bool load_code_map(code_map& map, const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) take_line(map, line);
    return true;
}

// Writes in the form that load_code_map reads back: every function entry, then one edge line per
// source and target, six hex digits each.
void write_code_map(const analysis& a, const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    std::fputs(
        "# Gralbex (Tavrin) code map for the on-device recompiler: where the functions start\n"
        "# and where the indirect jumps and calls lead. Addresses only, nothing from the ROM.\n",
        f);
    for (const function& fn : a.functions) std::fprintf(f, "entry %06x\n", fn.entry);
    for (const auto& [source, targets] : a.edges)
        for (uint32_t target : targets) std::fprintf(f, "edge %06x %06x\n", source, target);
    std::fclose(f);
}

void write_listing(const analysis& a, const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (!f) return;
    for (const function& fn : a.functions) {
        std::fprintf(f, "F %06x\n", fn.entry);
        for (uint32_t pc : fn.pcs) {
            const instruction& insn = a.instructions.at(pc);
            std::fprintf(f, "I %06x %u %s", pc, insn.length, kind_name(insn.kind));
            for (uint32_t target : insn.targets) std::fprintf(f, " %06x", target);
            std::fprintf(f, " ; %s\n", insn.text.c_str());
        }
    }
    std::fclose(f);
}

} // namespace rec
