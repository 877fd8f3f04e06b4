// Building the board's ROM regions from the zip files of the user's ROM set.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "host/zip_archive.h"

// One member of the ROM set and where its bytes go.
struct romset_member {
    const char* file_name;
    uint32_t crc32;
    int slot;
    uint32_t offset;
    int mode;             // placement mode 0-3, see place_member
    const char* alt_name; // an alternative member name, or nullptr
};

// The region slots build_romset fills, in slot order: maincpu, copro_tables, two slots that
// are checked and dropped, sndcpu, pcm1, pcm2, polygons.
constexpr int romset_slot_count = 8;
using romset_slots = std::array<std::vector<uint8_t>, romset_slot_count>;

struct romset_slot_layout {
    uint32_t size;
    uint8_t fill;
};
extern const romset_slot_layout romset_slot_layouts[romset_slot_count];
extern const std::vector<romset_member> romset_members;
extern const romset_member romset_tgp_member;    // optional DSP program
extern const romset_member romset_io_member;     // optional I/O board program
constexpr uint32_t romset_game_crc = 0x3662e1a5; // identifies the game's zip

// Copies src into slot at offset by the member's placement mode; bytes that would land at or
// beyond the slot's end stop the placement.
void place_member(std::vector<uint8_t>& slot, const std::vector<uint8_t>& src, uint32_t offset,
                  int mode);

struct romset_build {
    bool ok = false;
    std::string message;              // empty on success
    romset_slots slots;               // the eight slots as built
    std::vector<uint8_t> tgp_program; // empty when absent or damaged
    std::vector<uint8_t> ioboard;     // empty when absent or damaged
};

// Reads the zips in the given order and lays their members into the slots.
romset_build build_romset_slots(const std::vector<std::string>& zip_paths);

// The paths of the folder's ".zip" entries (case-sensitive) that are regular files (links
// followed), sorted by byte order.
std::vector<std::string> list_zip_files(const std::string& folder);

// True when the zip opens and holds the game's identifying member.
bool is_game_zip(const std::string& path);

// Why the file adds nothing to the set ("it isn't a zip file", "it holds no file of the
// set"), or "" when it is a zip holding a member of the set (by CRC-32 or by name).
std::string no_part_of_set(const std::string& path);
