// Sound programs for the tests: assembled at test time with the 68000 cross binutils
// (Debian binutils-m68k-linux-gnu), linked at address 0 into a flat image.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

inline bool m68k_tools_present() {
    return std::system("m68k-linux-gnu-as --version >/dev/null 2>&1") == 0 &&
           std::system("m68k-linux-gnu-ld --version >/dev/null 2>&1") == 0;
}

// The flat image of a program in GNU assembler syntax (registers written %d0, %a7 ...),
// or nothing when it does not assemble.
inline std::optional<std::vector<uint8_t>> assemble_m68k(const std::string& source) {
    static std::atomic<int> counter{0};
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("gralbex_sound_" + std::to_string(getpid()) +
                                                      "_" + std::to_string(counter++));
    fs::create_directories(dir);
    std::ofstream(dir / "prog.s") << source << "\n";
    const std::string d = dir.string();
    const std::string cmd = "m68k-linux-gnu-as -m68000 -o '" + d + "/prog.o' '" + d +
                            "/prog.s' && " +
                            "m68k-linux-gnu-ld -Ttext=0 -e 0 --oformat binary -o '" + d +
                            "/prog.bin' '" + d + "/prog.o'";
    std::optional<std::vector<uint8_t>> image;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(dir / "prog.bin", std::ios::binary);
        image.emplace(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return image;
}
