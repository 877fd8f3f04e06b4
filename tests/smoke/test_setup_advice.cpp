// The set-up script's advice after apt failed follows what apt printed: a held lock, missing
// rights, unreachable sources, an unknown package, and the general advice otherwise.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The advice scripts/apt_advice.sh gives for a log holding the lines.
std::string advice_for(const std::string& log_lines) {
    // The process id in the name keeps test runs in parallel processes from sharing a log.
    const fs::path log =
        fs::temp_directory_path() / ("gralbex-apt-log-" + std::to_string(getpid()));
    // The log is written only if it opens; the script runs either way.
    if (FILE* f = std::fopen(log.c_str(), "w")) {
        std::fputs(log_lines.c_str(), f);
        std::fclose(f);
    }
    // The script is sourced so apt_advice is defined; the log path, passed after the quoted
    // command, becomes $0 inside it, and "fallback" is the general advice given when no case
    // matches.
    const std::string command = "bash -c '. \"" GRALBEX_SOURCE_DIR
                                "/scripts/apt_advice.sh\" && apt_advice \"$0\" \"fallback\"' " +
                                log.string();
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    // The log is removed whatever the script printed.
    fs::remove(log);
    return out;
}

} // namespace

// The last case matches none of the specific errors, so its advice starts with the fallback text
// itself.
TEST(SetupScript, AptAdviceFollowsTheError) {
    // apt_said is written as the whole log.
    const struct {
        const char* apt_said;
        const char* advice; // the start of the advice
    } cases[] = {
        {"E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 "
         "(unattended-upgr)\nE: Unable to acquire the dpkg frontend lock "
         "(/var/lib/dpkg/lock-frontend), is another process using it?\n",
         "another package manager"},
        {"E: Could not open lock file /var/lib/dpkg/lock-frontend - open (13: Permission "
         "denied)\nE: Unable to acquire the dpkg frontend lock (/var/lib/dpkg/lock-frontend), "
         "are you root?\n",
         "apt needs root rights"},
        {"ann is not in the sudoers file.\n", "apt needs root rights"},
        {"Err:1 http://deb.example bookworm InRelease\n  Temporary failure resolving "
         "'deb.example'\nE: Failed to fetch http://deb.example/pool/z/zenity.deb\n",
         "the package sources could not be reached"},
        {"E: Unable to locate package z80asm\n", "apt does not know a package"},
        {"E: Package 'xdotool' has no installation candidate\n", "apt does not know a package"},
        {"E: You don't have enough free space in /var/cache/apt/archives/.\n",
         "the disk is full"},
        {"E: dpkg was interrupted, you must manually run 'dpkg --configure -a' to correct the "
         "problem.\n",
         "an earlier installation was interrupted"},
        {"E: Unable to correct problems, you have held broken packages.\n",
         "apt found broken or held packages"},
        {"E: Sub-process /usr/bin/dpkg returned an error code (1)\n", "fallback"},
    };
    // For each log the advice must start with the expected text, end with the shared instruction
    // to rerun scripts/setup.sh, and hold its only newline at the end, so it is one line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.apt_said);
        const std::string advice = advice_for(c.apt_said);
        EXPECT_EQ(advice.find(c.advice), 0u) << advice;
        EXPECT_TRUE(advice.ends_with(", then run scripts/setup.sh again\n")) << advice;
        EXPECT_EQ(advice.find('\n'), advice.size() - 1) << advice; // one line
    }
}
