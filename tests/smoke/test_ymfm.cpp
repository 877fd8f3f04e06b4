// ymfm: a YM3438 keyed with a plain four-carrier tone produces sound; unkeyed it is silent.
#include <gtest/gtest.h>
#include <ymfm_opn.h>

#include <cstdlib>

namespace {

struct quiet_interface : ymfm::ymfm_interface {};

struct chip_rig {
    quiet_interface intf;
    ymfm::ym3438 chip{intf};

    chip_rig() { chip.reset(); }
    void write(std::uint8_t reg, std::uint8_t value) {
        chip.write_address(reg);
        chip.write_data(value);
    }
    // Peak absolute output over n samples, both channels.
    int peak(int n) {
        int best = 0;
        ymfm::ym3438::output_data out;
        for (int i = 0; i < n; i++) {
            chip.generate(&out, 1);
            best = std::max({best, std::abs(out.data[0]), std::abs(out.data[1])});
        }
        return best;
    }
};

TEST(YmfmSmoke, KeyedToneGivesSoundAndSilenceBefore) {
    chip_rig rig;
    rig.write(0xb0, 0x07); // channel 1: algorithm 7 (all four operators are carriers)
    rig.write(0xb4, 0xc0); // both speakers
    for (std::uint8_t op : {0x00, 0x04, 0x08, 0x0c}) {
        rig.write(0x30 + op, 0x01); // multiple 1
        rig.write(0x40 + op, 0x00); // full level
        rig.write(0x50 + op, 0x1f); // fastest attack
        rig.write(0x60 + op, 0x00);
        rig.write(0x70 + op, 0x00);
        rig.write(0x80 + op, 0x0f);
    }
    rig.write(0xa4, 0x22); // block 4, about 440 Hz
    rig.write(0xa0, 0x69);
    EXPECT_EQ(rig.peak(256), 0);

    rig.write(0x28, 0xf0); // key on all operators of channel 1
    EXPECT_GT(rig.peak(1024), 1000);
}

} // namespace
