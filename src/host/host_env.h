// The program's own environment switches (QZ_HIDDEN, QZ_QUIT_AFTER, QZ_MENU_KEYS, ...), and
// the ending signals while the program waits for SDL's boxes.
#pragma once

#include <signal.h>

#include <iterator>
#include <string>
#include <vector>

// True when the variable exists in the environment (also with an empty value).
bool env_set(const char* name);

// A signed base-10 integer from the leading characters (0 when there are none), taken as 32
// bits: values beyond the range saturate.
int leading_int(const char* text);

// The variable read as a base-10 integer from its leading characters, or fallback when unset.
int env_int(const char* name, int fallback);

// The names of a comma-separated list, empty items skipped.
std::vector<std::string> split_key_list(const std::string& text);

// The scancode a menu-key name stands for: "esc", "up", "down", "left", "right" and "enter",
// else SDL's name lookup (0 when SDL knows no such key).
int menu_key_scancode(const std::string& name);

// The signals that ask the program to end: Ctrl+C, a polite end, the terminal or session gone.
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// While it lives, SIGINT, SIGTERM and SIGHUP end the program at once, as they would without
// any handler (the shell sees the signal), and take the program's child processes with them:
// the message boxes and file dialogs that SDL shows from processes of their own, which would
// otherwise stay on the screen. For the time the program waits for such a box, in place of
// SDL's handlers, which only queue a quit event that nobody reads then. SDL keeps a handler
// it finds installed, so this one must be in place before SDL's events start.
class signals_end_program {
public:
    signals_end_program();
    ~signals_end_program(); // the handlers from before
    signals_end_program(const signals_end_program&) = delete;
    signals_end_program& operator=(const signals_end_program&) = delete;

private:
    struct sigaction before[std::size(ending_signals)];
};
