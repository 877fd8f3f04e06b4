// Display-list control registers and the palette RAM's colour conversion.
#include "core/board/tavrin.h"

uint16_t tavrin::list_control_read(int index) const {
    // Reading register 0 always sets bits 4 and 5 over the stored value.
    return index == 0 ? static_cast<uint16_t>(list_control[0] | 0x30) : list_control[1];
}

void tavrin::list_control_write(int index, uint16_t value, uint16_t mask) {
    // Only bit 0 of index picks the register.
    merge_lanes(list_control[index & 1], value, mask);
}

void tavrin::palette_write(int index, uint16_t value, uint16_t mask) {
    merge_lanes(palette_data[index], value, mask);
    const uint32_t v = palette_data[index];
    auto widen = [v](int shift) {
        const uint32_t c = (v >> shift) & 0x1f;
        // The top bits repeat in the low bits so full scale reaches 255: c = 0x1f gives 0xff, c =
        // 0x10 gives 0x84.
        uint32_t c8 = ((c << 3) | (c >> 2)) & 0xff;
        if (!(v & 0x8000)) c8 >>= 1; // half brightness
        return c8;
    };
    // Bits 0..4 become the top byte of the colour and bits 10..14 the low byte.
    palette_colours[index & 0x1fff] = widen(0) << 16 | widen(5) << 8 | widen(10);
}
