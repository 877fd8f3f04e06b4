// Preloaded into the program by the leak-check test: it leaks one block as it is loaded, from
// a function no rule of the program's leak list names.
#include <stdlib.h>
#include <string.h>

// Made and dropped in a function of its own, so that no register or stack slot of the
// program keeps the block's address.
__attribute__((noinline)) static void gralbex_test_leak(void) {
    void* volatile block = malloc(4321);
    memset(block, 0x5a, 4321);
    block = 0;
}

__attribute__((constructor)) static void leak_at_load(void) { gralbex_test_leak(); }
