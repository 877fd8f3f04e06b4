// The recompiler is a separate part of the program that the host reaches only through these
// functions.
#include "host/native_code.h"

#include "core/board/tavrin.h"
#include "core/recompiler/rec.h"

namespace native_code {

void start(tavrin& board) { rec::start(&board.v60, board.execute_hook); }

void stop(tavrin& board) { rec::stop(&board.v60, board.execute_hook); }

bool build(const std::vector<uint8_t>& code_image, const std::string& map_path,
           native_build_stats& out) {
    rec::code_map map;
    rec::stats st{};
    if (!rec::load_code_map(map, map_path) || !rec::recompile(code_image, map, &st)) return false;
    out = {st.functions, st.instructions, st.code_bytes, st.milliseconds};
    return true;
}

} // namespace native_code
