// Window registers of the built-in I/O substitute.
#include "core/board/io_standin.h"

uint8_t io_standin::read(int index) const {
    // Above index 15, only 32 (command) and 33 (the constant 0x40) are served here; every other
    // index reads the shared window bytes.
    index &= 0x7ff;
    if (index < 8) return 0;
    if (index < 11) return inputs_[index - 8];
    if (index < 15) return 0xff;
    if (index == 15) return output_;
    if (index == 32) return command_;
    if (index == 33) return 0x40;
    return window_[index];
}

void io_standin::write(int index, uint8_t value) {
    index &= 0x7ff;
    if (index == 15) {
        output_ = value;
    } else if (index == 32) {
        command_ = value;
        // Writing a command starts its busy count: 1600000 cycles for command 3 and 160 for any
        // other. A command of 0 is never counted down.
        busy_ = value == 3 ? long_busy : short_busy;
    } else {
        window_[index] = value;
    }
}

void io_standin::tick(int cycles) {
    if (command_ == 0) return;
    busy_ -= cycles;
    if (busy_ <= 0) command_ = 0;
}
