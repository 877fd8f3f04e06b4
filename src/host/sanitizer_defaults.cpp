// The leak check's set-up, compiled into the program and the host tests in sanitizer builds
// only.
#include <SDL3/SDL_dialog.h>
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include "leak_suppressions.h" // leak_suppressions.txt as the string gralbex_leak_suppressions

#define GRALBEX_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used))

// The leaks that are not the program's (leak_suppressions.txt). The check reads this at
// start-up as it would a suppression file; LSAN_OPTIONS may name further files.
GRALBEX_SANITIZER_HOOK const char* __lsan_default_suppressions() {
    return gralbex_leak_suppressions;
}

// The rules used are not listed at every exit (LSAN_OPTIONS=print_suppressions=1 lists them).
GRALBEX_SANITIZER_HOOK const char* __lsan_default_options() { return "print_suppressions=0"; }

// Libraries that SDL loads at run time (the X11, GL and sound drivers, D-Bus) stay loaded to
// the end. The check at exit then still names them on allocation stacks, for the list to
// match, and reads what they keep through their globals as in use, as it is: unloaded,
// their blocks would be reported as leaks of an unknown module that no rule can name.
GRALBEX_SANITIZER_HOOK int dlclose(void*) noexcept { return 0; }

// SDL 3.2 never frees the record of the thread that runs its file dialog, which it makes on
// the caller's thread. The allocation stack ends in SDL (built without frame pointers) before
// it names the dialog, so no rule of the list can tell it: what this thread allocates while
// SDL starts the dialog is left out of the check instead. The program's calls come here
// through the linker (--wrap, set with this library in src/host/CMakeLists.txt).
GRALBEX_SANITIZER_HOOK void __real_SDL_ShowOpenFileDialog(SDL_DialogFileCallback, void*,
                                                          SDL_Window*, const SDL_DialogFileFilter*,
                                                          int, const char*, bool);
GRALBEX_SANITIZER_HOOK void __wrap_SDL_ShowOpenFileDialog(SDL_DialogFileCallback callback,
                                                          void* userdata, SDL_Window* window,
                                                          const SDL_DialogFileFilter* filters,
                                                          int filter_count, const char* location,
                                                          bool allow_many) {
    __lsan_disable();
    __real_SDL_ShowOpenFileDialog(callback, userdata, window, filters, filter_count, location,
                                  allow_many);
    __lsan_enable();
}
