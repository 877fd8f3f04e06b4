// Records of motion smoothing: the display lists of the last two distinct
// frames cut into matrix slots, and the scroll of tile layer 4 at every
// captured frame. smoothing.cpp captures, pairs and blends them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

using matrix12 = std::array<float, 12>; // a display list's view matrix; 9..11 translate

// One view matrix of a display list and the polygon address of every object
// drawn with it, in list order.
struct matrix_slot {
    matrix12 matrix{};
    std::vector<uint32_t> objects;
};

// One captured frame; an empty list means no snapshot.
struct frame_snapshot {
    std::vector<uint16_t> list; // the whole active display list
    uint64_t hash = 0;          // word_hash64 of list
    int32_t frame = 0;          // low 32 bits of the frame counter at capture
    std::vector<matrix_slot> slots;
    int object_count = 0;

    bool empty() const { return list.empty(); }
};

// Tilemap 2's scroll registers at one captured frame; frame -1 = never written.
struct scroll_sample {
    int32_t frame = -1;
    uint16_t h = 0;
    uint16_t v = 0;
};
