#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "host/romset.h"
#include "host/zip_archive.h"
#include "zip_builder.h"

namespace fs = std::filesystem;
using ziptest::member;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7 + (i >> 8));
    return v;
}

struct temp_dir {
    fs::path path;
    temp_dir() {
        path = fs::temp_directory_path() /
               ("gralbex-zip-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~temp_dir() { fs::remove_all(path); }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

} // namespace

TEST(ZipArchive, ReadsStoredAndDeflatedMembersByBaseName) {
    auto a = pattern(5000, 1), b = pattern(70000, 2);
    zip_archive z;
    ASSERT_TRUE(z.parse(ziptest::build({{"a.bin", a, false}, {"dir/sub/b.bin", b, true}})));
    ASSERT_EQ(z.entries.size(), 2u);
    EXPECT_EQ(z.entries[0].name, "a.bin");
    EXPECT_EQ(z.entries[1].name, "b.bin");
    EXPECT_EQ(z.entries[1].method, 8);
    std::vector<uint8_t> out;
    ASSERT_TRUE(z.extract(z.entries[0], out));
    EXPECT_EQ(out, a);
    ASSERT_TRUE(z.extract(z.entries[1], out));
    EXPECT_EQ(out, b);
}

TEST(ZipArchive, EmptyArchiveAndLongestCommentOpen) {
    zip_archive z;
    EXPECT_TRUE(z.parse(ziptest::build({})));
    EXPECT_TRUE(z.entries.empty());
    EXPECT_TRUE(z.parse(ziptest::build({{"x", pattern(10, 3)}}, std::string(65535, 'c'))));
    EXPECT_EQ(z.entries.size(), 1u);
}

TEST(ZipArchive, RejectsBrokenStructure) {
    auto good = ziptest::build({{"a.bin", pattern(100, 4)}, {"b.bin", pattern(100, 5)}});
    zip_archive z;
    EXPECT_FALSE(z.parse({}));
    EXPECT_FALSE(z.parse(std::vector<uint8_t>(21, 0)));
    EXPECT_FALSE(z.parse(std::vector<uint8_t>(1000, 0))); // no end record
    // The end record announces more entries than the central directory holds.
    auto truncated = good;
    truncated[truncated.size() - 12] = 3;
    EXPECT_FALSE(z.parse(truncated));
    // A file cut inside the central directory has lost its end record.
    auto cut = good;
    cut.resize(cut.size() - 30);
    EXPECT_FALSE(z.parse(cut));
    // Central directory offset beyond the file.
    auto far = good;
    far[far.size() - 6] = 0xff;
    far[far.size() - 5] = 0xff;
    far[far.size() - 4] = 0xff;
    far[far.size() - 3] = 0x7f;
    EXPECT_FALSE(z.parse(far));
}

TEST(ZipArchive, ExtractRejectsDamagedMembers) {
    auto bytes = pattern(300, 6);
    auto image = ziptest::build({{"a.bin", bytes}});
    zip_archive z;
    ASSERT_TRUE(z.parse(image));
    std::vector<uint8_t> out;

    zip_entry e = z.entries[0];
    e.crc32 ^= 1;
    EXPECT_FALSE(z.extract(e, out)) << "CRC-32 mismatch";
    e = z.entries[0];
    e.method = 12;
    EXPECT_FALSE(z.extract(e, out)) << "unsupported method";
    e = z.entries[0];
    e.compressed_size = 0xffffffff;
    EXPECT_FALSE(z.extract(e, out)) << "data beyond the file";
    e = z.entries[0];
    e.local_header_offset = 0xfffffff0;
    EXPECT_FALSE(z.extract(e, out)) << "local header beyond the file";
    e = z.entries[0];
    e.size = 0xfffffff0;
    e.method = 8;
    EXPECT_FALSE(z.extract(e, out)) << "huge declared size";
    EXPECT_LT(out.capacity(), size_t(zip_archive::max_member_size) + 1);
    e = z.entries[0];
    e.size = 299;
    EXPECT_FALSE(z.extract(e, out)) << "stored sizes differ";
}

TEST(ZipArchive, RandomMutationsNeverCrash) {
    auto image = ziptest::build({{"a.bin", pattern(2000, 7), true}, {"d/b.bin", pattern(500, 8)}},
                                "comment");
    std::mt19937 rng(1234);
    std::vector<uint8_t> out;
    for (int round = 0; round < 4000; ++round) {
        auto m = image;
        int edits = 1 + int(rng() % 8);
        for (int i = 0; i < edits; ++i) m[rng() % m.size()] = uint8_t(rng());
        if (rng() % 4 == 0) m.resize(rng() % m.size());
        zip_archive z;
        if (!z.parse(std::move(m))) continue;
        for (const zip_entry& e : z.entries)
            if (z.extract(e, out)) {
                EXPECT_EQ(ziptest::crc_of(out), e.crc32);
            }
    }
}

TEST(ZipArchive, ForgedCrcHelperReachesTarget) {
    for (uint32_t target : {0x3662e1a5u, 0u, 0xffffffffu, 0x12345678u}) {
        auto bytes = pattern(33, uint8_t(target));
        ziptest::forge_crc(bytes, target);
        EXPECT_EQ(ziptest::crc_of(bytes), target);
    }
}

TEST(RomsetPlacement, ModesTable) {
    const std::vector<uint8_t> src = {1, 2, 3, 4, 5};
    struct row {
        int mode;
        uint32_t offset;
        std::vector<uint8_t> expect;
    } rows[] = {
        {0, 1, {0, 1, 2, 3, 4, 5, 0, 0, 0, 0}},
        {1, 1, {0, 1, 0, 2, 0, 3, 0, 4, 0, 5}},
        {2, 0, {1, 2, 0, 0, 3, 4, 0, 0, 0, 0}}, // last odd byte dropped
        {3, 2, {0, 0, 2, 1, 4, 3, 0, 0, 0, 0}},
        {0, 7, {0, 0, 0, 0, 0, 0, 0, 1, 2, 3}}, // cut at the slot's end
        {2, 8, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2}},
        {1, 12, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        std::vector<uint8_t> slot(10, 0);
        place_member(slot, src, r.offset, r.mode);
        EXPECT_EQ(slot, r.expect) << "mode " << r.mode << " offset " << r.offset;
    }
}

namespace {

// Members for every row of the set, each a few bytes whose CRC-32 is forged to the row's.
std::vector<member> full_set(size_t skip_from = SIZE_MAX) {
    std::vector<member> out;
    for (size_t i = 0; i < romset_members.size(); ++i) {
        const romset_member& m = romset_members[i];
        if (i >= skip_from || (i > 0 && romset_members[i - 1].crc32 == m.crc32)) continue;
        auto bytes = pattern(12, uint8_t(i));
        ziptest::forge_crc(bytes, m.crc32);
        out.push_back({m.file_name, bytes, i % 2 == 0});
    }
    return out;
}

} // namespace

TEST(Romset, BuildsCompleteSetAndPlacesMembers) {
    temp_dir dir;
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), ziptest::build(full_set())));
    romset_build r = build_romset_slots({dir.file("qz.zip")});
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_TRUE(r.message.empty());
    // Program A (mode 1 at 0x200000) lands on even bytes; the rest of maincpu keeps 0xff.
    auto prog_a = pattern(12, 7);
    ziptest::forge_crc(prog_a, romset_members[7].crc32);
    EXPECT_EQ(r.slots[0][0x200000], prog_a[0]);
    EXPECT_EQ(r.slots[0][0x200002], prog_a[1]);
    EXPECT_EQ(r.slots[0][0x100000], 0xff);
    EXPECT_EQ(r.slots[7][0x100], 0);
    // The sound program's second member is placed twice, byte-swapped.
    auto snd_b = pattern(12, 20);
    ziptest::forge_crc(snd_b, romset_members[20].crc32);
    EXPECT_EQ(r.slots[4][0x20000], snd_b[1]);
    EXPECT_EQ(r.slots[4][0x80001], snd_b[0]);
    EXPECT_TRUE(r.tgp_program.empty());
    EXPECT_TRUE(r.ioboard.empty());
    EXPECT_TRUE(is_game_zip(dir.file("qz.zip")));
}

TEST(Romset, FindsMembersByCrcAloneAndPrefersNames) {
    temp_dir dir;
    auto set = full_set();
    for (member& m : set) m.name = "renamed-" + m.name; // found by CRC-32 alone
    // Two zips hold the program A CRC; only the second one under the row's name.
    auto other = pattern(12, 99);
    ziptest::forge_crc(other, romset_members[7].crc32);
    ASSERT_TRUE(ziptest::write_file(dir.file("a.zip"), ziptest::build(set)));
    ASSERT_TRUE(ziptest::write_file(dir.file("b.zip"),
                                    ziptest::build({{romset_members[7].file_name, other}})));
    auto paths = list_zip_files(dir.path.string());
    ASSERT_EQ(paths.size(), 2u);
    romset_build r = build_romset_slots(paths);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.slots[0][0x200000], other[0]);
}

TEST(Romset, MissingListAndDifferentVersion) {
    temp_dir dir;
    auto set = full_set(27); // rows 27-33 missing: seven members
    set.push_back({romset_members[27].file_name, pattern(40, 1)}); // same name, other CRC
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), ziptest::build(set)));
    romset_build r = build_romset_slots({dir.file("qz.zip")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              std::string("This isn't a complete Gralbex set (ZOLT's \"qz\"). Missing: ") +
                  romset_members[27].file_name + " (a different version), " +
                  romset_members[28].file_name + ", " + romset_members[29].file_name + ", " +
                  romset_members[30].file_name + " and 3 more.");
}

TEST(Romset, DamagedMemberStopsAtOnce) {
    temp_dir dir;
    auto set = full_set();
    auto image = ziptest::build(set);
    zip_archive z;
    ASSERT_TRUE(z.parse(image));
    // Corrupt the stored data of the first member (copro A, stored).
    image[z.entries[0].local_header_offset + 30 + z.entries[0].name.size()] ^= 0xff;
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), image));
    romset_build r = build_romset_slots({dir.file("qz.zip")});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              std::string("The zip's copy of ") + romset_members[0].file_name + " is damaged.");
}

TEST(Romset, UnreadableZipIsSkippedAndNamedWhenIncomplete) {
    temp_dir dir;
    ASSERT_TRUE(ziptest::write_file(dir.file("a-broken.zip"), pattern(100, 1)));
    auto set = full_set();
    auto tgp = pattern(9000, 5);
    ziptest::forge_crc(tgp, romset_tgp_member.crc32);
    set.push_back({"whatever.bin", tgp, true});
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), ziptest::build(set)));
    romset_build r = build_romset_slots(list_zip_files(dir.path.string()));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.tgp_program, tgp);

    fs::remove(dir.file("qz.zip"));
    r = build_romset_slots(list_zip_files(dir.path.string()));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("Couldn't read " + dir.file("a-broken.zip") + " as a zip file."),
              std::string::npos);
}

TEST(Romset, ListsOnlyDotZipSorted) {
    temp_dir dir;
    for (const char* n : {"b.zip", "a.zip", "c.ZIP", "d.zip.txt", "e"})
        ASSERT_TRUE(ziptest::write_file(dir.file(n), {}));
    EXPECT_EQ(list_zip_files(dir.path.string()),
              (std::vector<std::string>{dir.file("a.zip"), dir.file("b.zip")}));
    EXPECT_TRUE(list_zip_files(dir.file("nope")).empty());
}

// An empty member compressed with deflate (two bytes of stream, as Python's zipfile writes
// it) is a valid member, read from memory and from a file.
TEST(ZipArchive, EmptyDeflatedMemberIsAccepted) {
    temp_dir dir;
    const std::vector<uint8_t> image = ziptest::build({{"empty.bin", {}, true}});
    ASSERT_TRUE(ziptest::write_file(dir.file("e.zip"), image));
    zip_archive from_memory, from_file;
    ASSERT_TRUE(from_memory.parse(image));
    ASSERT_TRUE(from_file.open(dir.file("e.zip")));
    for (const zip_archive* z : {&from_memory, &from_file}) {
        ASSERT_EQ(z->entries.size(), 1u);
        EXPECT_EQ(z->entries[0].method, 8);
        EXPECT_GT(z->entries[0].compressed_size, 0u);
        for (std::vector<uint8_t> out : {std::vector<uint8_t>{}, std::vector<uint8_t>(5, 1)}) {
            EXPECT_TRUE(z->extract(z->entries[0], out));
            EXPECT_TRUE(out.empty());
        }
    }
}

// Members read from the file when extracted: a deflated member far larger than one read
// chunk, a stored one, and damage found in the file's bytes.
TEST(ZipArchive, ExtractsFromTheFileAndFindsDamageThere) {
    temp_dir dir;
    auto big = pattern(3 << 20, 9), small = pattern(1000, 3);
    std::vector<uint8_t> image =
        ziptest::build({{"big.bin", big, true}, {"d/small.bin", small, false}});
    ASSERT_TRUE(ziptest::write_file(dir.file("a.zip"), image));
    zip_archive z;
    ASSERT_TRUE(z.open(dir.file("a.zip")));
    ASSERT_EQ(z.entries.size(), 2u);
    std::vector<uint8_t> out;
    ASSERT_TRUE(z.extract(z.entries[0], out));
    EXPECT_EQ(out, big);
    ASSERT_TRUE(z.extract(z.entries[1], out));
    EXPECT_EQ(out, small);
    // One byte changed in the middle of the deflated data.
    image[z.entries[0].local_header_offset + 30 + 7 + z.entries[0].compressed_size / 2] ^= 0x55;
    ASSERT_TRUE(ziptest::write_file(dir.file("a.zip"), image));
    zip_archive damaged;
    ASSERT_TRUE(damaged.open(dir.file("a.zip")));
    EXPECT_FALSE(damaged.extract(damaged.entries[0], out));
    EXPECT_TRUE(damaged.extract(damaged.entries[1], out));
}

// Things that are no zip files: a folder and a FIFO named like one are refused at once
// (neither read as a huge file nor waited on), and list_zip_files leaves them out.
TEST(ZipArchive, FoldersAndFifosAreNoZips) {
    temp_dir dir;
    fs::create_directory(dir.file("folder.zip"));
    ASSERT_EQ(mkfifo(dir.file("pipe.zip").c_str(), 0600), 0);
    ASSERT_TRUE(ziptest::write_file(dir.file("real.zip"), ziptest::build({})));
    fs::create_symlink(dir.file("real.zip"), dir.file("link.zip"));
    for (const char* name : {"folder.zip", "pipe.zip"}) {
        zip_archive z;
        EXPECT_FALSE(z.open(dir.file(name))) << name;
        EXPECT_FALSE(is_game_zip(dir.file(name))) << name;
    }
    EXPECT_EQ(list_zip_files(dir.path.string()),
              (std::vector<std::string>{dir.file("link.zip"), dir.file("real.zip")}));
    romset_build r = build_romset_slots({dir.file("folder.zip"), dir.file("pipe.zip")});
    EXPECT_FALSE(r.ok);
}

namespace {

// Peak resident memory of this process in KB, after resetting the peak when the system
// allows it.
long peak_kb(bool reset) {
    if (reset)
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);
            std::fclose(f);
        }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

} // namespace

// Opening a zip reads only its end record and central directory: unrelated large zips
// beside the set cost neither memory nor time. Each one here announces a 1 GB stored member
// (a hole in a sparse file) before its directory. The peak is measured in a child process.
TEST(ZipArchiveDeathTest, LargeZipsAreNotReadWhole) {
    temp_dir dir;
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), ziptest::build(full_set())));
    constexpr uint32_t hole = 1u << 30;
    std::vector<uint8_t> head = ziptest::build({{"huge.bin", {}}});
    zip_archive layout;
    ASSERT_TRUE(layout.parse(head));
    // The member's sizes and the directory's offset move past the hole.
    std::vector<uint8_t> local(head.begin(), head.begin() + 30 + 8);
    std::vector<uint8_t> tail(head.begin() + 30 + 8, head.end());
    auto set32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) {
        for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
    };
    set32(local, 18, hole);
    set32(local, 22, hole);
    set32(tail, 20, hole);
    set32(tail, 24, hole);
    set32(tail, tail.size() - 6, uint32_t(local.size()) + hole);
    for (const char* name : {"a-big.zip", "b-big.zip", "c-big.zip"}) {
        std::FILE* f = std::fopen(dir.file(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(local.data(), 1, local.size(), f);
        std::fseek(f, long(hole), SEEK_CUR);
        std::fwrite(tail.data(), 1, tail.size(), f);
        std::fclose(f);
        zip_archive z;
        ASSERT_TRUE(z.open(dir.file(name)));
        ASSERT_EQ(z.entries.size(), 1u);
        EXPECT_EQ(z.entries[0].size, hole);
    }
    const std::vector<std::string> zips = list_zip_files(dir.path.string());
    EXPECT_EXIT(
        {
            const long before = peak_kb(true);
            const bool ok = build_romset_slots(zips).ok;
            const long grown = peak_kb(false) - before;
            std::fprintf(stderr, "grown %ld KB\n", grown);
            std::_Exit(ok && before > 0 && grown < 512 * 1024 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// A copy that fails its check does not hide a good copy elsewhere: the search goes on, and
// only when no good copy exists is the member reported as damaged.
TEST(Romset, DamagedCopyElsewhereDoesNotBlockAGoodOne) {
    temp_dir dir;
    const romset_member& row = romset_members[9]; // the game's identifying member
    auto good = pattern(12, 9);
    ziptest::forge_crc(good, row.crc32);
    auto bad_zip = ziptest::build({{row.file_name, good}});
    zip_archive z;
    ASSERT_TRUE(z.parse(bad_zip));
    bad_zip[z.entries[0].local_header_offset + 30 + z.entries[0].name.size()] ^= 0xff;
    auto set = full_set();
    for (member& m : set)
        if (m.name == row.file_name) m.name = "other-name.bin"; // found by CRC-32 alone
    ASSERT_TRUE(ziptest::write_file(dir.file("a-damaged.zip"), bad_zip));
    ASSERT_TRUE(ziptest::write_file(dir.file("qz.zip"), ziptest::build(set)));
    romset_build r = build_romset_slots(list_zip_files(dir.path.string()));
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.slots[0][0xfc0000], good[0]);

    fs::remove(dir.file("qz.zip"));
    r = build_romset_slots(list_zip_files(dir.path.string()));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, std::string("The zip's copy of ") + row.file_name + " is damaged.");
}
