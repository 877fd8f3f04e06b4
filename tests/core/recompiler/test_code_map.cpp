// The code map file: what the loader takes and skips, the writers' round trip and the
// listing's line format.
#include "core/recompiler/rec.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each test gets its own temporary folder, named after the process id and the test, so parallel
// runs and earlier tests leave nothing behind; TearDown removes it and ignores any error.
class rec_code_map : public ::testing::Test {
protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("rec_map_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = (dir / name).string();
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller hands the path to the loader.
        std::ofstream(path) << text;
        return path;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(rec_code_map, loader_takes_whole_well_formed_lines) {
    // A comment of over 300 characters that contains an entry keyword is still skipped as a whole,
    // so 200090 must not appear in the result.
    const std::string long_comment = "# " + std::string(300, 'x') + " entry 200090";
    const std::string path = write("map.txt",
                                   "# comment\n"
                                   "\n"
                                   "entry 200000\n"
                                   "entry 0x200010\n"
                                   "  entry 200020\n" // blank before the keyword
                                   "irq 3 200030\n"
                                   "pc 200040 17\n"
                                   "pc 200050\n" // no count
                                   "edge 200060 200070\n"
                                   "edge 200060 200080\n"
                                   "edge 200060 200070\n" // repeated
                                   "entry 1234567890\n"   // does not fit 32 bits
                                   "edge 200060 1FFFFFFFFF\n"
                                   "pc 2000b0 99999999999999999999999\n"
                                   "entry zz\n" +
                                       long_comment +
                                       "\n"
                                       "entry\t2000a0 trailing words\n"
                                       "entry2000c0\r\n");
    rec::code_map map;
    // The 5 put in beforehand must still be there afterwards, which shows that loading merges into
    // the map rather than replacing it.
    map.entries.insert(5); // loading adds to what is there
    ASSERT_TRUE(rec::load_code_map(map, path));
    // Accepted: plain and 0x-prefixed hex, the address of an irq line, a tab separator, trailing
    // words, and no blank after the keyword. Rejected: a leading blank, values over 32 bits and
    // non-hex text.
    EXPECT_EQ(map.entries,
              (std::set<uint32_t>{5, 0x200000, 0x200010, 0x200030, 0x2000a0, 0x2000c0}));
    // Only the pc line with a count is kept; a missing count, or one too large to parse, rejects
    // the line.
    EXPECT_EQ(map.pcs, std::set<uint32_t>{0x200040});
    // The repeated edge merges into the set, and the edge whose target is too wide for 32 bits is
    // dropped.
    const std::map<uint32_t, std::set<uint32_t>> edges{{0x200060, {0x200070, 0x200080}}};
    EXPECT_EQ(map.edges, edges);
}

TEST_F(rec_code_map, loader_results_for_missing_and_empty_files) {
    rec::code_map map;
    // A missing file reports false, while empty and comment-only files report true and add
    // nothing.
    EXPECT_FALSE(rec::load_code_map(map, (dir / "absent.txt").string()));
    EXPECT_TRUE(rec::load_code_map(map, write("empty.txt", "")));
    EXPECT_TRUE(rec::load_code_map(map, write("comments.txt", "# only\n# comments\n")));
    EXPECT_TRUE(map.entries.empty() && map.edges.empty() && map.pcs.empty());
}

TEST_F(rec_code_map, written_map_reads_back_and_listing_lines) {
    std::vector<uint8_t> image(0x1000000, 0);
    image[0xFFFFF0] = 0x06;
    // 200000: jmp [R7] with edges to 200010 and 200020; both: rsr. 200030: bsr 200000; rsr
    const std::vector<uint8_t> code{0xD6, 0x67};
    std::copy(code.begin(), code.end(), image.begin() + 0x200000);
    image[0x200010] = 0xCA;
    image[0x200020] = 0xCA;
    const std::vector<uint8_t> caller{0x48, 0xD0, 0xFF, 0xCA};
    std::copy(caller.begin(), caller.end(), image.begin() + 0x200030);
    rec::code_map map;
    map.entries = {0x200030};
    map.edges[0x200000] = {0x200010, 0x200020};
    // 0x200031 lies inside the three-byte bsr at 0x200030, so no instruction starts there.
    map.edges[0x200031] = {0x200010}; // not an instruction: dropped
    const rec::analysis a = rec::analyse(image, map, true);

    const std::string map_path = (dir / "out_map.txt").string();
    rec::write_code_map(a, map_path.c_str());
    rec::code_map back;
    ASSERT_TRUE(rec::load_code_map(back, map_path));
    // 200000 was never listed as an entry but is written as one, because the bsr target became a
    // function.
    EXPECT_EQ(back.entries, (std::set<uint32_t>{0x200000, 0x200030}));
    EXPECT_EQ(back.edges, a.edges);
    // Entries are written in ascending order first, then each edge on a line of its own.
    EXPECT_EQ(
        read(map_path),
        "# Gralbex (Tavrin) code map for the on-device recompiler: where the functions start\n"
        "# and where the indirect jumps and calls lead. Addresses only, nothing from the ROM.\n"
        "entry 200000\nentry 200030\nedge 200000 200010\nedge 200000 200020\n");

    const std::string listing = (dir / "listing.txt").string();
    rec::write_listing(a, listing.c_str());
    EXPECT_EQ(read(listing), "F 200000\n"
                             "I 200000 2 jump ; jmp     [R7]\n"
                             "I 200010 1 ret ; rsr\n"
                             "I 200020 1 ret ; rsr\n"
                             "F 200030\n"
                             "I 200030 3 call 200000 ; bsr     200000\n"
                             "I 200033 1 ret ; rsr\n");

    // Unwritable paths write nothing and report nothing.
    rec::write_code_map(a, (dir / "no" / "such.txt").string().c_str());
    rec::write_listing(a, (dir / "no" / "such.txt").string().c_str());
    // Neither writer creates a missing parent folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

} // namespace
