// The frame loop's share of saving while playing: one look at the backup RAM and the EEPROM
// image when nothing changed (a compare), and when both changed (copies handed to the writer
// thread, which writes them meanwhile).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "host/save_files.h"

namespace {

// Arg: 1 when the areas change before every look.
void BM_PeriodicSaveLook(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "gralbex-bench-saves";
    std::filesystem::create_directories(dir);
    std::vector<uint8_t> nvram(65536, 0xff), eeprom(128, 0);
    uint64_t now = 0;
    {
        periodic_saver saver(1);
        saver.track((dir / "nvram.sav").string(), nvram.data(), nvram.size());
        saver.track((dir / "eeprom.sav").string(), eeprom.data(), eeprom.size());
        saver.poll(now);
        for (auto _ : state) {
            if (state.range(0)) {
                ++nvram[now % nvram.size()];
                ++eeprom[now % eeprom.size()];
            }
            saver.poll(++now);
        }
        saver.wait();
    }
    std::filesystem::remove_all(dir);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PeriodicSaveLook)->Arg(0)->Arg(1);

} // namespace
