/*
 * Builds the board's ROM slots from the user's zip files. build_romset_slots opens each zip and
 * fills every slot with its layout's fill byte. It then finds each entry of romset_members through
 * extract_member and lays its bytes into its slot with place_member. A missing member is collected
 * for one message, while a damaged one ends the build at once. The optional DSP and I/O board
 * programs are looked for only once the required set is complete, and list_zip_files, is_game_zip
 * and no_part_of_set judge files on disk.
 */
#include "host/romset.h"

#include <algorithm>
#include <filesystem>

// The member names are those this project uses for the set's files; the CRC-32 values decide
// which member is taken, the names only give a preference and the messages' wording.
const romset_slot_layout romset_slot_layouts[romset_slot_count] = {
    {0x2000000, 0xff}, {0x40000, 0},  {0x80000, 0},  {0x20000, 0},
    {0xC0000, 0},      {0x400000, 0}, {0x400000, 0}, {0x1000000, 0},
};

// Members are placed in this order, so where two ranges meet the later member's bytes stay.
// qz-snd-b.bin appears twice with one CRC-32 and is laid at both 0x20000 and 0x80000 of slot 4.
// The a/b pairs interleave: in mode 1 an a at 0x200000 takes the even bytes and its b at 0x200001
// the odd ones.
const std::vector<romset_member> romset_members = {
    {"qz-copro-a.bin", 0x446a1085, 1, 0x0, 2, nullptr},
    {"qz-copro-b.bin", 0xe8953554, 1, 0x2, 2, nullptr},
    {"qz-tables-a.bin", 0x730ea9e0, 2, 0x0, 2, "qz-tables-a.rom"},
    {"qz-tables-b.bin", 0x4c934d96, 2, 0x2, 2, "qz-tables-b.rom"},
    {"qz-tables-c.bin", 0x2a266cbd, 2, 0x40000, 2, "qz-tables-c.rom"},
    {"qz-tables-d.bin", 0xa4ad5e19, 2, 0x40002, 2, "qz-tables-d.rom"},
    {"qz-misc.bin", 0x4a532cb8, 3, 0x0, 0, nullptr},
    {"qz-prog-a.bin", 0xb23f22ee, 0, 0x200000, 1, nullptr},
    {"qz-prog-b.bin", 0xd12c77f8, 0, 0x200001, 1, nullptr},
    {"qz-top-a.bin", 0x3662e1a5, 0, 0xfc0000, 0, nullptr},
    {"qz-top-b.bin", 0x6dec06ce, 0, 0xfe0000, 0, nullptr},
    {"qz-data1-a.bin", 0x483f453b, 0, 0x1000000, 1, nullptr},
    {"qz-data1-b.bin", 0x5fa01277, 0, 0x1000001, 1, nullptr},
    {"qz-data2-a.bin", 0xdeac47a1, 0, 0x1100000, 1, nullptr},
    {"qz-data2-b.bin", 0x7a64daac, 0, 0x1100001, 1, nullptr},
    {"qz-data3-a.bin", 0xfcda2d1e, 0, 0x1200000, 1, nullptr},
    {"qz-data3-b.bin", 0x39befbe0, 0, 0x1200001, 1, nullptr},
    {"qz-data4-a.bin", 0x90c76831, 0, 0x1300000, 1, nullptr},
    {"qz-data4-b.bin", 0x53115448, 0, 0x1300001, 1, nullptr},
    {"qz-snd-a.bin", 0x2bff8378, 4, 0x0, 3, nullptr},
    {"qz-snd-b.bin", 0xff6723f9, 4, 0x20000, 3, nullptr},
    {"qz-snd-b.bin", 0xff6723f9, 4, 0x80000, 3, nullptr},
    {"qz-pcm1-a.bin", 0x568bc64e, 5, 0x0, 0, nullptr},
    {"qz-pcm1-b.bin", 0x15d78844, 5, 0x200000, 0, nullptr},
    {"qz-pcm2-a.bin", 0x45520ba1, 6, 0x0, 0, nullptr},
    {"qz-pcm2-b.bin", 0x9b4998b6, 6, 0x200000, 0, nullptr},
    {"qz-poly1-a.bin", 0xa92b0bf3, 7, 0x0, 2, nullptr},
    {"qz-poly1-b.bin", 0x0232955a, 7, 0x2, 2, nullptr},
    {"qz-poly2-a.bin", 0xcf2e1b84, 7, 0x400000, 2, nullptr},
    {"qz-poly2-b.bin", 0x20e46854, 7, 0x400002, 2, nullptr},
    {"qz-poly3-a.bin", 0xe13e983d, 7, 0x800000, 2, nullptr},
    {"qz-poly3-b.bin", 0x0dbed94d, 7, 0x800002, 2, nullptr},
    {"qz-poly4-a.bin", 0x4cb41fb6, 7, 0xc00000, 2, nullptr},
    {"qz-poly4-b.bin", 0x526d1c76, 7, 0xc00002, 2, nullptr},
};

// Slot -1 keeps these out of the slots: they are extracted whole into tgp_program and ioboard and
// never placed.
const romset_member romset_tgp_member = {"qz-tgp.bin", 0x4b4f330e, -1, 0, 0, nullptr};
const romset_member romset_io_member = {"tavrinio-z80.bin", 0x2d093304, -1, 0, 0, nullptr};

void place_member(std::vector<uint8_t>& slot, const std::vector<uint8_t>& src, uint32_t offset,
                  int mode) {
    // put refuses any index at or past the slot's size, and the first refusal ends the whole
    // placement, so a member too long for its slot keeps its bytes up to the end and loses the
    // rest.
    const uint64_t end = slot.size();
    auto put = [&](uint64_t at, uint8_t v) {
        if (at >= end) return false;
        slot[at] = v;
        return true;
    };
    const uint64_t o = offset, n = src.size();
    // With offset 0 and source bytes s0 s1 s2 s3: mode 0 writes them to 0-3; mode 1 to 0, 2, 4 and
    // 6; mode 2 writes s0 s1 to 0-1 and s2 s3 to 4-5, leaving 2-3 and 6-7 for the partner at
    // offset 2; mode 3 swaps each pair, writing s1 s0 s3 s2 to 0-3. Modes 2 and 3 drop a last odd
    // byte, and any other mode places nothing.
    switch (mode) {
        case 0:
            for (uint64_t i = 0; i < n; ++i)
                if (!put(o + i, src[i])) return;
            break;
        case 1:
            for (uint64_t i = 0; i < n; ++i)
                if (!put(o + 2 * i, src[i])) return;
            break;
        case 2:
            for (uint64_t j = 0; 2 * j + 1 < n; ++j)
                if (!put(o + 4 * j, src[2 * j]) || !put(o + 4 * j + 1, src[2 * j + 1])) return;
            break;
        case 3:
            for (uint64_t j = 0; 2 * j + 1 < n; ++j)
                if (!put(o + 2 * j + 1, src[2 * j]) || !put(o + 2 * j, src[2 * j + 1])) return;
            break;
    }
}

namespace {

bool name_matches(const romset_member& m, const std::string& name) {
    return name == m.file_name || (m.alt_name && name == m.alt_name);
}

// Extracts the member: the copies with its CRC-32 are tried first those under its name, then
// the others; archives in list order, entries in central-directory order. The first copy
// that passes its checks is taken, so a damaged copy never hides a good one. found tells
// whether any copy exists.
bool extract_member(const std::vector<zip_archive>& zips, const romset_member& m, bool& found,
                    std::vector<uint8_t>& out) {
    found = false;
    for (int by_name = 1; by_name >= 0; --by_name)
        for (const zip_archive& z : zips)
            for (const zip_entry& e : z.entries)
                if (e.crc32 == m.crc32 && name_matches(m, e.name) == bool(by_name)) {
                    // found is set before extraction, so a copy that fails its checks still counts
                    // as present, and the caller reports damage instead of absence.
                    found = true;
                    if (z.extract(e, out)) return true;
                }
    return false;
}

bool name_present(const std::vector<zip_archive>& zips, const romset_member& m) {
    for (const zip_archive& z : zips)
        for (const zip_entry& e : z.entries)
            if (e.name == m.file_name) return true;
    return false;
}

std::string missing_message(const std::vector<std::string>& missing) {
    std::string msg = "This isn't a complete Gralbex set (ZOLT's \"qz\"). Missing: ";
    // With six members missing, the first four are named and " and 2 more" follows.
    for (size_t i = 0; i < missing.size() && i < 4; ++i) msg += (i ? ", " : "") + missing[i];
    if (missing.size() > 4) msg += " and " + std::to_string(missing.size() - 4) + " more";
    return msg + ".";
}

// An optional member: taken when found and intact, else left empty without a message.
std::vector<uint8_t> optional_member(const std::vector<zip_archive>& zips, const romset_member& m) {
    std::vector<uint8_t> out;
    bool found = false;
    // out is cleared on any failure, so the caller gets an empty vector for an absent copy and for
    // a damaged one alike.
    if (!extract_member(zips, m, found, out)) out.clear();
    return out;
}

} // namespace

romset_build build_romset_slots(const std::vector<std::string>& zip_paths) {
    romset_build r;
    // An unreadable zip is skipped so that a complete set in the others still loads; it is
    // named when the set turns out incomplete.
    std::vector<zip_archive> zips;
    std::string unreadable;
    for (const std::string& path : zip_paths) {
        zip_archive z;
        if (z.open(path))
            zips.push_back(std::move(z));
        else if (unreadable.empty())
            unreadable = "Couldn't read " + path + " as a zip file.";
    }

    // Every slot is sized and filled before any member is placed, so bytes that no member covers
    // keep the layout's fill byte (0xff in slot 0, 0 in the others).
    for (int i = 0; i < romset_slot_count; ++i)
        r.slots[i].assign(romset_slot_layouts[i].size, romset_slot_layouts[i].fill);

    std::vector<std::string> missing;
    std::vector<uint8_t> bytes;
    for (const romset_member& m : romset_members) {
        bool found = false;
        if (!extract_member(zips, m, found, bytes)) {
            // A damaged copy returns at once with ok false and the slots only partly built.
            // Absence is only collected, so one message can name every missing member.
            if (found) {
                r.message = std::string("The zip's copy of ") + m.file_name + " is damaged.";
                return r;
            }
            missing.push_back(std::string(m.file_name) +
                              (name_present(zips, m) ? " (a different version)" : ""));
            continue;
        }
        place_member(r.slots[m.slot], bytes, m.offset, m.mode);
    }
    if (!missing.empty()) {
        r.message = missing_message(missing);
        if (!unreadable.empty()) r.message += " " + unreadable;
        return r;
    }
    r.tgp_program = optional_member(zips, romset_tgp_member);
    r.ioboard = optional_member(zips, romset_io_member);
    r.ok = true;
    return r;
}

std::vector<std::string> list_zip_files(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // A folder or FIFO named like a zip is no zip (is_regular_file follows links).
        const std::filesystem::path& p = it->path();
        std::error_code type_ec;
        if (p.extension() == ".zip" && std::filesystem::is_regular_file(p, type_ec))
            out.push_back(p.string());
    }
    // Sorting fixes the order in which extract_member searches the archives, and so which copy it
    // takes when several zips hold one.
    std::sort(out.begin(), out.end());
    return out;
}

bool is_game_zip(const std::string& path) {
    zip_archive z;
    if (!z.open(path)) return false;
    // romset_game_crc is the CRC-32 of qz-top-a.bin in romset_members, so the game's zip is
    // recognised by its content, whatever the entry is named.
    return std::any_of(z.entries.begin(), z.entries.end(),
                       [](const zip_entry& e) { return e.crc32 == romset_game_crc; });
}

std::string no_part_of_set(const std::string& path) {
    zip_archive z;
    if (!z.open(path)) return "it isn't a zip file";
    auto of_set = [](const zip_entry& e) {
        auto matches = [&e](const romset_member& m) {
            // Unlike extract_member, this accepts a match by CRC-32 or by name alone, so a zip
            // that holds another version of a member still counts as part of the set.
            return e.crc32 == m.crc32 || name_matches(m, e.name);
        };
        return std::any_of(romset_members.begin(), romset_members.end(), matches) ||
               matches(romset_tgp_member) || matches(romset_io_member);
    };
    if (std::any_of(z.entries.begin(), z.entries.end(), of_set)) return "";
    return "it holds no file of the set";
}
