// Frame loop: 424 lines of 41 us. Each line gives the V60, the timers, the I/O
// board, the sound latch and the sound board the same slice of time, in that
// order; vertical blank follows line 383 and the picture follows line 423.
#include "core/board/tavrin.h"

#include "core/sound/tavaudio.h"

void tavrin::run_frame() {
    for (int line = 0; line < lines_per_frame; ++line) {
        if (execute_hook) {
            execute_hook(cycles_per_line);
        } else {
            v60.m_insn_hook = insn_hook;
            v60.run(cycles_per_line);
        }
        timers_tick(cycles_per_line);
        io_board_tick(cycles_per_line);
        sound_latch_tick(cycles_per_line);
        if (audio) audio->run(samples, line_microseconds);
        if (line_hook) line_hook(line);
        if (line == vblank_line) {
            if (!(irq_mask & 2)) raise_irq(1);
            vblank_list_swap(true);
        }
    }
    if (render_enabled) {
        if (!smoothing)
            screen_update(output, rectangle{0, output.width - 1, 0, output.height - 1});
        else
            capture_frame();
    }
    frame_count += 1;
}
