// Board object: construction, reset, the sound board and the board probes.
#include "core/board/tavrin.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "core/board/startup_patches.h"
#include "core/sound/tavaudio.h"

namespace {

void pad_to(std::vector<uint8_t>& region, size_t size, uint8_t fill) {
    if (region.size() < size) region.resize(size, fill);
}

} // namespace

tavrin::tavrin(regions_t&& r) : regions(std::move(r)) {
    pad_regions();
    setup_v60();

    tile_ram_b.assign(262144, 0);
    tile_ram_a.assign(32768, 0);
    output.width = 496;
    output.height = 384;

    backup_ram.assign(65536, 0xff);
    work_ram.assign(262144, 0);
    display_list0.assign(32768, 0);
    display_list1.assign(32768, 0);
    palette_ram.assign(8192, 0);
    colour_ram.assign(24576, 0);

    list0_data = display_list0.data();
    list1_data = display_list1.data();
    palette_data = palette_ram.data();
    colour_data = colour_ram.data();
    polygon_data = regions.polygons.data();
    copro_data = regions.copro_tables.data();

    v60.m_irq_ack = [this] { return irq_acknowledge(); };

    output.pixels.assign(static_cast<size_t>(output.width) * output.height, 0);
    init_renderer();

    // Geometry: the DSP program when there is one (it must have 8192 bytes)
    // and QZ_TGP_SIM is absent; otherwise the native simulation.
    if (!regions.tgp_program.empty() && !std::getenv("QZ_TGP_SIM"))
        create_tgp_lle(regions.tgp_program);
    if (!regions.ioboard.empty() && !std::getenv("QZ_IO_STANDIN")) make_io_board();
}

tavrin::~tavrin() = default;

// The board's reads never leave a region: a short region is padded to the size
// the ROM-set import builds, with the import's fill. Padding happens before
// anything keeps a reference to a region, so the vectors stay put afterwards.
void tavrin::pad_regions() {
    pad_to(regions.maincpu, maincpu_min_size, 0xff);
    pad_to(regions.copro_tables, copro_tables_min_size, 0);
    pad_to(regions.polygons, polygons_min_size, 0);
    pad_to(regions.sndcpu, sndcpu_min_size, 0);
    pad_to(regions.pcm1, pcm_min_size, 0);
    pad_to(regions.pcm2, pcm_min_size, 0);
}

void tavrin::setup_v60() {
    v60.m_cycles_ptr = &v60.m_cycles;
    v60.m_irq_ack = nullptr;
    v60.m_insn_hook = nullptr;
    v60.m_irq_hook = nullptr;
    v60.m_irq_taken = 0;
    v60.m_fetch = this;
    v60.m_program_space = v60_space{this, false};
    v60.m_io_space = v60_space{this, true};
    v60.m_program = &v60.m_program_space;
    v60.m_io = &v60.m_io_space;
    v60.m_start_pc = 0xfffffff0u;
}

void tavrin::reset() {
    rom_bank = 0x1000000;
    v60.set_irq_line(0);
    tgp_sim_reset();
    tgp_sim_reset_commands();
    tgp_in.words.clear();
    tgp_out.words.clear();
    tgp_lle_reset();
    irq_level = 0;
    irq_pending = 0;
    irq_mask = 0xff;
    latch_reply_hold = 0;
    latch_waiting = latch_in_flight = latch_reply = -1;
    latch_passage = 0;
    if (audio) audio->reset();
    if (io) {
        std::fill(std::begin(io_window), std::end(io_window), 0);
        io_board_reset();
    }
    v60.reset();
}

void tavrin::create_sound_board() {
    std::unique_ptr<tavaudio> fresh =
        std::make_unique<tavaudio>(regions.sndcpu, regions.pcm1, regions.pcm2);
    audio.swap(fresh); // the old board, now in fresh, goes after the new is in place
    fresh.reset();
    audio->reset();
}

void tavrin::set_volumes(float music, float effects) {
    if (!audio) return;
    audio->music_gain = music;
    audio->effects_gain = effects;
}

uint32_t tavrin::backdrop_hash() const {
    uint32_t hash = 0x811c9dc5u;
    for (size_t i = 0x2000; i < 0x3000; ++i) {
        hash ^= tile_ram_a[i];
        hash *= 16777619u;
    }
    return hash;
}

bool tavrin::is_wide() const {
    const uint32_t v = startup_patches::boot_marker(work_ram);
    return v != 0 ? v == 0x5020F0u : wide_active;
}
