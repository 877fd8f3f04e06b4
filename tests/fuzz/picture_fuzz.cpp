// Picture fuzzer: mutates PNG and JPEG files and runs each through the loading of a
// replacement picture: the decoder, then, for a picture that decodes, the board's side columns
// of the title screen and its stage sky at render scale 1. Built with the sanitizers, a memory
// fault or undefined behaviour ends the run with the input written beside it (without them,
// a fatal signal does).
//
//   picture_fuzz [--seconds N] [--runs N] [--seed N] [--crashes DIR] [--outcomes] PATH...
//
// A folder PATH adds its files to the seed corpus, together with small PNG and JPEG files of
// every kind made here. With file PATHs only, each file is run once (to replay a crash).
// Mutations: bit and byte changes, inserts, deletes, copies and splices; in a PNG, changes to
// one chunk's data with its CRC made right, to the uncompressed scanlines and to the header;
// in a JPEG, changes inside one marker segment and to the frame header. An input that gives
// an outcome not seen before (a new refusal, or a new kind of picture decoded) joins the
// corpus.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#include "core/board/tavrin.h"
#include "core/board/video/row_pool.h"
#include "host/picture_decode.h"
#include "picture_files.h"

namespace fs = std::filesystem;
using namespace picture_files;

namespace {

constexpr size_t max_input = 1 << 18;

// ---- the input of the run under way, written out when the process dies ----

const bytes* current_input = nullptr;
char crash_path[4096] = "crash";

void save_current_input() {
    if (!current_input) return;
    const int fd = open(crash_path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    const ssize_t written = write(fd, current_input->data(), current_input->size());
    (void)written;
    close(fd);
    const char note[] = "picture_fuzz: the input is in ";
    (void)!write(2, note, sizeof note - 1);
    (void)!write(2, crash_path, std::strlen(crash_path));
    (void)!write(2, "\n", 1);
}

// ---- what the program does with a picture file ----

// A board whose program image holds the sky record of one stage (one tile row), the wide
// 16:9 shape, render scale 1, row jobs on the caller alone.
struct loader {
    std::unique_ptr<tavrin> board;
    row_pool caller_only{0};
    std::string stage;

    loader() {
        tavrin::regions_t regions;
        regions.sndcpu.assign(0x1000, 0);
        regions.maincpu.assign(tavrin::maincpu_min_size, 0);
        const uint32_t record = 0x110002c, strip = 0x1180000; // the first stage's record
        auto put32 = [&](uint32_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) regions.maincpu[at + i] = uint8_t(v >> (8 * i));
        };
        for (int k = 0; k < 8; ++k) put32(record + 8 + 4 * k, strip - 0x1100000);
        put32(strip + 4, 1);  // tile rows
        put32(strip + 8, 32); // row stride
        board = std::make_unique<tavrin>(std::move(regions));
        board->pool = &caller_only;
        board->set_aspect(16.0f / 9.0f);
        board->set_render_scale(1);
        stage = tavrin::stage_names().front();
    }

    // The outcome of one input: its refusal, or "decoded".
    std::string load(const bytes& input) {
        std::FILE* f = fmemopen(const_cast<uint8_t*>(input.data()), input.size(), "rb");
        if (!f) return "no stream";
        decoded_picture p = read_picture(f);
        std::fclose(f);
        if (!p.refusal.empty()) return p.refusal;
        tavrin& b = *board;
        if (!b.set_screen_picture("title", std::vector<uint32_t>(p.pixels), p.width, p.height) ||
            !b.set_stage_picture(stage, std::move(p.pixels), p.width, p.height))
            std::abort(); // a decoded picture is always taken
        b.current_screen = 0;
        b.draw_screen_sides(b.output);
        if (!b.scale_sky(b.stages.front())) std::abort();
        return "decoded";
    }
};

// ---- seeds ----

struct seed_maker {
    std::mt19937_64& rng;

    bytes random_bytes(size_t n) {
        bytes b(n);
        for (uint8_t& v : b) v = uint8_t(rng());
        return b;
    }

    // Scanlines with random filter bytes and pixels for every pass of the picture.
    bytes scanlines(uint32_t w, uint32_t h, int bits_per_pixel, bool interlaced) {
        // First column and row, column and row steps of the seven passes; the last entry is
        // the whole picture.
        static const uint32_t passes[8][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                                              {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                                              {0, 1, 1, 2}, {0, 0, 1, 1}};
        bytes out;
        for (int pass = interlaced ? 0 : 7; pass < (interlaced ? 7 : 8); ++pass) {
            const uint32_t* a = passes[pass];
            const uint32_t pw = (w + a[2] - 1 - a[0]) / a[2], ph = (h + a[3] - 1 - a[1]) / a[3];
            for (uint32_t y = 0; pw > 0 && y < ph; ++y) {
                out.push_back(uint8_t(rng() % 5));
                const bytes row = random_bytes((size_t(pw) * bits_per_pixel + 7) / 8);
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        return out;
    }

    bytes png(png_colour colour, uint8_t depth, bool interlaced, bool transparency) {
        static const int channels[] = {1, 0, 3, 1, 2, 0, 4};
        png_layout s;
        s.width = 1 + uint32_t(rng() % 13);
        s.height = 1 + uint32_t(rng() % 9);
        s.depth = depth;
        s.colour = colour;
        s.interlaced = interlaced;
        if (colour == palette) s.plte = random_bytes(3 * (size_t(1) << std::min<int>(depth, 4)));
        if (transparency)
            s.trns = random_bytes(colour == palette ? s.plte.size() / 3 : colour == rgb ? 6 : 2);
        s.scanlines = scanlines(s.width, s.height, channels[colour] * depth, interlaced);
        return png_file(s);
    }

    std::vector<bytes> all() {
        std::vector<bytes> seeds;
        const struct {
            png_colour colour;
            std::vector<uint8_t> depths;
            bool transparency;
        } kinds[] = {{grey, {1, 2, 4, 8, 16}, true},
                     {rgb, {8, 16}, true},
                     {palette, {1, 2, 4, 8}, true},
                     {grey_alpha, {8, 16}, false},
                     {rgba, {8, 16}, false}};
        // Each kind and depth plain and interlaced, the interlaced one with transparency.
        for (const auto& k : kinds)
            for (uint8_t depth : k.depths)
                for (bool interlaced : {false, true})
                    seeds.push_back(png(k.colour, depth, interlaced, k.transparency && interlaced));
        const struct {
            jpeg_kind kind;
            int components;
            jpeg_style style;
        } jpegs[] = {{jpeg_kind::colour, 3, {}},
                     {jpeg_kind::colour, 3, {true}},
                     {jpeg_kind::colour, 3, {false, true}},
                     {jpeg_kind::colour, 3, {true, true}},
                     {jpeg_kind::colour, 3, {false, false, 1}},
                     {jpeg_kind::grey, 1, {}},
                     {jpeg_kind::grey, 1, {true}},
                     {jpeg_kind::cmyk, 4, {}}};
        for (const auto& j : jpegs) {
            const int w = 1 + int(rng() % 24), h = 1 + int(rng() % 20);
            seeds.push_back(
                jpeg_file(w, h, j.kind, random_bytes(size_t(w) * h * j.components), j.style));
        }
        return seeds;
    }
};

// ---- mutations ----

bool is_png(const bytes& b) { return b.size() >= 8 && b[0] == 0x89 && b[1] == 'P'; }
bool is_jpeg(const bytes& b) { return b.size() >= 2 && b[0] == 0xff && b[1] == 0xd8; }

struct chunk {
    size_t at, length; // the length field's position; the data's length
};

// The chunks of a PNG as far as they lie inside the file.
std::vector<chunk> chunks_of(const bytes& b) {
    std::vector<chunk> out;
    for (size_t at = 8; at + 12 <= b.size();) {
        const size_t length =
            size_t(b[at]) << 24 | size_t(b[at + 1]) << 16 | size_t(b[at + 2]) << 8 | b[at + 3];
        if (length > b.size() - at - 12) break;
        out.push_back({at, length});
        at += 12 + length;
    }
    return out;
}

void fix_crc(bytes& b, const chunk& c) {
    const uint32_t crc = uint32_t(crc32(0, b.data() + c.at + 4, uInt(c.length + 4)));
    for (int i = 0; i < 4; ++i) b[c.at + 8 + c.length + i] = uint8_t(crc >> (24 - 8 * i));
}

void fix_all_crcs(bytes& b) {
    for (const chunk& c : chunks_of(b)) fix_crc(b, c);
}

// Start-of-frame markers: 0xc0..0xcf but for the Huffman and arithmetic table markers and
// the reserved 0xc8.
bool is_frame(uint8_t marker) {
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

struct segment {
    size_t at, length; // the marker's position; the bytes after the marker it covers
};

// The marker segments of a JPEG up to its first scan's header.
std::vector<segment> segments_of(const bytes& b) {
    std::vector<segment> out;
    for (size_t at = 2; at + 4 <= b.size() && b[at] == 0xff;) {
        const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size()) break;
        out.push_back({at, length});
        if (b[at + 1] == 0xda) break;
        at += 2 + length;
    }
    return out;
}

struct mutator {
    std::mt19937_64& rng;
    const std::vector<bytes>& corpus;
    bytes inflated = bytes(1 << 20); // room for the scanlines, made once

    size_t below(size_t n) { return n ? size_t(rng() % n) : 0; }

    uint8_t interesting_byte() {
        static const uint8_t values[] = {0,    1,    2,    3,    4,    7,    8,    15,
                                         16,   0x3f, 0x40, 0x7f, 0x80, 0xc0, 0xc4, 0xd8,
                                         0xd9, 0xda, 0xdb, 0xdd, 0xfe, 0xff};
        return rng() % 2 ? values[below(sizeof values)] : uint8_t(rng());
    }

    uint32_t interesting_word() {
        static const uint32_t values[] = {
            0,     1,      2,      8,      16,    255,     256,        2304,       2305,      12288,
            12289, 0x7fff, 0x8000, 0xffff, 65500, 0x10000, 0x7fffffff, 0x80000000, 0xffffffff};
        return values[below(sizeof values / sizeof values[0])];
    }

    void put_be(bytes& b, size_t at, uint32_t v, int size) {
        for (int i = 0; i < size && at + i < b.size(); ++i)
            b[at + i] = uint8_t(v >> (8 * (size - 1 - i)));
    }

    // Changes somewhere in [from, to) of b.
    void plain(bytes& b, size_t from, size_t to) {
        if (to <= from) to = from = 0;
        const size_t span = to - from;
        const size_t at = from + below(span);
        switch (rng() % 8) {
            case 0:
                if (span) b[at] ^= uint8_t(1u << below(8));
                break;
            case 1:
                if (span) b[at] = interesting_byte();
                break;
            case 2: {
                const bytes more(1 + below(16), interesting_byte());
                b.insert(b.begin() + long(at), more.begin(), more.end());
                break;
            }
            case 3:
                if (span)
                    b.erase(b.begin() + long(at),
                            b.begin() + long(std::min(to, at + 1 + below(16))));
                break;
            case 4:
                if (span >= 2) put_be(b, at, interesting_word(), rng() % 2 ? 2 : 4);
                break;
            case 5: { // a copy of a piece of the file elsewhere
                if (b.empty()) break;
                const size_t src = below(b.size()), n = std::min(b.size() - src, 1 + below(64));
                const bytes piece(b.begin() + long(src), b.begin() + long(src + n));
                b.insert(b.begin() + long(below(b.size() + 1)), piece.begin(), piece.end());
                break;
            }
            case 6: { // the file cut short
                if (!b.empty()) b.resize(below(b.size()));
                break;
            }
            default: // the start of this file with the end of another
                const bytes& other = corpus[below(corpus.size())];
                if (other.empty()) break;
                b.resize(below(b.size() + 1));
                b.insert(b.end(), other.begin() + long(below(other.size())), other.end());
        }
    }

    // b with the piece [at, at + n) replaced by with.
    static void replace(bytes& b, size_t at, size_t n, const bytes& with) {
        bytes tail(b.begin() + long(at + n), b.end());
        b.resize(at);
        b.insert(b.end(), with.begin(), with.end());
        b.insert(b.end(), tail.begin(), tail.end());
    }

    // One chunk's data changed, its length and CRC made right.
    void png_chunk_data(bytes& b) {
        const std::vector<chunk> cs = chunks_of(b);
        if (cs.empty()) return plain(b, 0, b.size());
        const chunk c = cs[below(cs.size())];
        bytes data(b.begin() + long(c.at + 8), b.begin() + long(c.at + 8 + c.length));
        plain(data, 0, data.size());
        const std::string type(b.begin() + long(c.at + 4), b.begin() + long(c.at + 8));
        bytes remade;
        put_chunk(remade, type.c_str(), data);
        replace(b, c.at, c.length + 12, remade);
    }

    // The IDAT data inflated, changed and deflated again into one IDAT.
    void png_scanlines(bytes& b) {
        const std::vector<chunk> cs = chunks_of(b);
        bytes packed;
        size_t first = 0, end = 0;
        for (const chunk& c : cs)
            if (std::memcmp(&b[c.at + 4], "IDAT", 4) == 0) {
                if (!first) first = c.at;
                packed.insert(packed.end(), b.begin() + long(c.at + 8),
                              b.begin() + long(c.at + 8 + c.length));
                end = c.at + 12 + c.length;
            }
        if (!first) return plain(b, 0, b.size());
        uLongf size = uLongf(inflated.size());
        if (uncompress(inflated.data(), &size, packed.data(), uLong(packed.size())) != Z_OK)
            return plain(b, 0, b.size());
        bytes raw(inflated.begin(), inflated.begin() + long(size));
        for (size_t n = 1 + below(4); n > 0; --n) plain(raw, 0, raw.size());
        bytes idat;
        put_chunk(idat, "IDAT", deflated(raw));
        replace(b, first, end - first, idat);
    }

    void png_header(bytes& b) {
        if (b.size() < 33) return plain(b, 0, b.size());
        switch (rng() % 3) {
            case 0: put_be(b, 16 + 4 * below(2), interesting_word(), 4); break;
            case 1: b[24] = interesting_byte() & 31; break;
            default: b[25 + below(4)] = rng() % 2 ? uint8_t(below(8)) : interesting_byte();
        }
        fix_crc(b, {8, 13});
    }

    void jpeg_segment(bytes& b) {
        const std::vector<segment> ss = segments_of(b);
        if (ss.empty()) return plain(b, 0, b.size());
        const segment s = ss[below(ss.size())];
        if (rng() % 4 == 0) { // the whole segment again, or gone
            const bytes copy(b.begin() + long(s.at), b.begin() + long(s.at + 2 + s.length));
            if (rng() % 2)
                b.insert(b.begin() + long(ss[below(ss.size())].at), copy.begin(), copy.end());
            else
                b.erase(b.begin() + long(s.at), b.begin() + long(s.at + 2 + s.length));
            return;
        }
        // Its data changed, with the length field made right or left as it was.
        bytes data(b.begin() + long(s.at + 4), b.begin() + long(s.at + 2 + s.length));
        plain(data, 0, data.size());
        bytes remade = {b[s.at], b[s.at + 1], b[s.at + 2], b[s.at + 3]};
        if (rng() % 4) put_be(remade, 2, uint32_t(std::min<size_t>(data.size() + 2, 0xffff)), 2);
        remade.insert(remade.end(), data.begin(), data.end());
        replace(b, s.at, s.length + 2, remade);
    }

    void jpeg_frame(bytes& b) {
        for (const segment& s : segments_of(b))
            if (is_frame(b[s.at + 1]) && s.length >= 8) {
                switch (rng() % 3) {
                    case 0: put_be(b, s.at + 5 + 2 * below(2), interesting_word(), 2); break;
                    case 1: b[s.at + 1] = uint8_t(0xc0 + below(16)); break;
                    default: b[s.at + 4 + below(s.length - 2)] = interesting_byte();
                }
                return;
            }
        plain(b, 0, b.size());
    }

    bytes operator()(bytes b) {
        for (size_t n = 1 + below(4); n > 0; --n) {
            const int pick = int(rng() % 4);
            if (is_png(b) && pick > 0) {
                if (pick == 1)
                    png_chunk_data(b);
                else if (pick == 2)
                    png_scanlines(b);
                else
                    png_header(b);
            } else if (is_jpeg(b) && pick > 1) {
                if (pick == 2)
                    jpeg_segment(b);
                else
                    jpeg_frame(b);
            } else {
                plain(b, 0, b.size());
            }
        }
        if (is_png(b) && rng() % 2) fix_all_crcs(b);
        if (b.size() > max_input) b.resize(max_input);
        return b;
    }
};

// The class of an outcome: for a refusal, its text without numbers and without the chunk or
// marker it names; for a decoded picture, its format with its colour type, depth and
// interlacing (PNG) or its frame type and component count (JPEG).
std::string outcome_class(const std::string& outcome, const bytes& input) {
    if (outcome == "decoded") {
        char kind[64] = " JPEG";
        if (is_png(input) && input.size() >= 29)
            std::snprintf(kind, sizeof kind, " PNG %d %d %d", input[25], input[24], input[28]);
        for (const segment& s : is_jpeg(input) ? segments_of(input) : std::vector<segment>())
            if (is_frame(input[s.at + 1]) && s.length >= 8) {
                std::snprintf(kind, sizeof kind, " JPEG %02x %d", input[s.at + 1], input[s.at + 9]);
                break;
            }
        return outcome + kind;
    }
    std::string why = outcome;
    const size_t open = why.find(" ("), named = why.rfind(": ");
    if (open != std::string::npos && named != std::string::npos && named > open)
        why.erase(open + 2, named + 2 - (open + 2));
    std::erase_if(why, [](char c) { return c >= '0' && c <= '9'; });
    return why;
}

bytes read_file(const fs::path& p) {
    bytes b;
    if (std::FILE* f = std::fopen(p.c_str(), "rb")) {
        uint8_t buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            b.insert(b.end(), buf, buf + n);
        std::fclose(f);
    }
    return b;
}

struct options {
    double seconds = 10;
    uint64_t runs = 0; // 0: no limit but the time
    uint64_t seed = 0;
    bool seeded = false;
    bool list_outcomes = false;
    std::string crashes = ".";
    std::vector<fs::path> folders, files;
};

bool parse(int argc, char** argv, options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--seconds" && has_value)
            o.seconds = std::atof(argv[++i]);
        else if (a == "--runs" && has_value)
            o.runs = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--seed" && has_value)
            o.seed = std::strtoull(argv[++i], nullptr, 10), o.seeded = true;
        else if (a == "--crashes" && has_value)
            o.crashes = argv[++i];
        else if (a == "--outcomes")
            o.list_outcomes = true;
        else if (a.starts_with("--"))
            return false;
        else if (fs::is_directory(a))
            o.folders.push_back(a);
        else if (fs::is_regular_file(a))
            o.files.push_back(a);
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: %s [--seconds N] [--runs N] [--seed N] [--crashes DIR] "
                     "[--outcomes] FOLDER|FILE...\n",
                     argv[0]);
        return 2;
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(save_current_input);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(sig, [](int s) {
            save_current_input();
            std::signal(s, SIG_DFL);
            std::raise(s);
        });
#endif
    loader load;
    if (!o.files.empty() && o.folders.empty()) { // replay
        for (const fs::path& p : o.files) {
            const bytes b = read_file(p);
            std::printf("%s: %s\n", p.c_str(), load.load(b).c_str());
        }
        return 0;
    }

    if (!o.seeded) o.seed = std::random_device{}();
    std::mt19937_64 rng(o.seed);
    std::snprintf(crash_path, sizeof crash_path, "%s/crash-%llu", o.crashes.c_str(),
                  static_cast<unsigned long long>(o.seed));
    std::vector<bytes> corpus = seed_maker{rng}.all();
    for (const fs::path& folder : o.folders)
        for (const auto& e : fs::directory_iterator(folder))
            if (e.is_regular_file()) corpus.push_back(read_file(e.path()));
    for (const fs::path& p : o.files) corpus.push_back(read_file(p));

    // The corpus keeps an input for each new outcome class. The inputs that decoded are also
    // kept apart, PNG and JPEG each in a pool of their own (a bounded number, the newest
    // replacing one at random), and each pool is picked a quarter of the time, since only
    // these inputs reach the board.
    std::map<std::string, uint64_t> outcomes; // outcome class -> runs
    std::vector<bytes> decodes[2];            // JPEG, PNG
    constexpr size_t max_decodes = 500;
    uint64_t runs = 0;
    auto run = [&](const bytes& input) {
        current_input = &input;
        const std::string outcome = load.load(input);
        current_input = nullptr;
        ++runs;
        if (outcome == "decoded") {
            std::vector<bytes>& pool = decodes[is_png(input)];
            if (pool.size() < max_decodes)
                pool.push_back(input);
            else
                pool[rng() % max_decodes] = input;
        }
        return ++outcomes[outcome_class(outcome, input)] == 1;
    };
    const size_t seeds = corpus.size();
    for (size_t i = 0; i < seeds; ++i) run(corpus[i]);

    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(clock::now() - start).count(); };
    double next_report = 60;
    mutator mutate{rng, corpus};
    while ((o.runs == 0 || runs < o.runs) && elapsed() < o.seconds) {
        const size_t pick = rng() % 4;
        const std::vector<bytes>& from =
            pick < 2 && !decodes[pick].empty() ? decodes[pick] : corpus;
        bytes input = mutate(from[rng() % from.size()]);
        if (run(input)) corpus.push_back(std::move(input));
        if (elapsed() >= next_report) {
            std::fprintf(stderr, "picture_fuzz: %.0f s, %llu runs, corpus %zu\n", elapsed(),
                         static_cast<unsigned long long>(runs), corpus.size());
            next_report += 60;
        }
    }
    const double t = elapsed();
    uint64_t decoded = 0;
    for (const auto& [outcome, count] : outcomes)
        if (outcome.starts_with("decoded")) decoded += count;
    std::printf("picture_fuzz: seed %llu: %llu runs in %.1f s (%.0f runs/s), %llu decoded, "
                "%zu seeds, corpus %zu, %zu outcomes\n",
                static_cast<unsigned long long>(o.seed), static_cast<unsigned long long>(runs), t,
                t > 0 ? double(runs) / t : 0.0, static_cast<unsigned long long>(decoded), seeds,
                corpus.size(), outcomes.size());
    if (o.list_outcomes)
        for (const auto& [outcome, count] : outcomes)
            std::printf("%10llu %s\n", static_cast<unsigned long long>(count), outcome.c_str());
    return 0;
}
