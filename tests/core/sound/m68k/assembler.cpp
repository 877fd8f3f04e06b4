/*
 * Assembles, links and converts a test program with the m68k binutils in a fresh temporary
 * directory, copies the raw image into the flat test memory from address 0, and reads the linked
 * symbols back from nm's listing. have_assembler only checks that each tool resolves in the shell.
 * load_program clears the test memory only after assembly has succeeded.
 */
#include "assembler.h"

#include "flat_memory.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace m68k_test {

bool have_assembler() {
    return std::system("command -v m68k-linux-gnu-as >/dev/null 2>&1 && "
                       "command -v m68k-linux-gnu-ld >/dev/null 2>&1 && "
                       "command -v m68k-linux-gnu-objcopy >/dev/null 2>&1") == 0;
}

std::map<std::string, uint32_t> load_program(const std::string& source,
                                             const std::string& cpu_flag) {
    // The process id and a per-process counter give each call its own directory, so repeated and
    // parallel runs do not share files.
    static int serial;
    fs::path dir = fs::temp_directory_path() /
                   ("m68k_prog_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    fs::create_directories(dir);
    std::ofstream(dir / "p.s") << source;
    std::string d = dir.string();
    // Linking with text at 0 and entry 0 makes nm's values the addresses in test memory, and the
    // binary image starts at byte 0.
    std::string cmd = "cd " + d + " && m68k-linux-gnu-as " + cpu_flag + " p.s -o p.o && " +
                      "m68k-linux-gnu-ld -Ttext=0 -e 0 -o p.elf p.o && " +
                      "m68k-linux-gnu-objcopy -O binary p.elf p.bin && " +
                      "m68k-linux-gnu-nm p.elf > p.sym";
    std::map<std::string, uint32_t> symbols;
    if (std::system((cmd + " 2> err.txt").c_str()) != 0) {
        std::ifstream err(dir / "err.txt");
        std::stringstream ss;
        ss << err.rdbuf();
        ADD_FAILURE() << "assembly failed:\n" << ss.str();
        fs::remove_all(dir);
        return symbols;
    }
    clear_memory();
    std::ifstream bin(dir / "p.bin", std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(bin)), {});
    for (size_t i = 0; i < bytes.size(); ++i) poke8((uint32_t)i, (uint8_t)bytes[i]);
    std::ifstream sym(dir / "p.sym");
    std::string line;
    while (std::getline(sym, line)) {
        unsigned value;
        char type;
        char name[128];
        // nm lines are read as value, type and name; lines without a leading hex value are
        // skipped.
        if (std::sscanf(line.c_str(), "%x %c %127s", &value, &type, name) == 3)
            symbols[name] = value;
    }
    fs::remove_all(dir);
    return symbols;
}

} // namespace m68k_test
