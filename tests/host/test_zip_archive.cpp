#include <gtest/gtest.h>

#include <filesystem>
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
               ("gralbex-zip-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
