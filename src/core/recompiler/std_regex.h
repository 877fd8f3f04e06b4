// <regex>, without g++ 12's false -Wmaybe-uninitialized in its internals (a std::function
// member of its automaton's states, moved only when set) under the sanitizers.
#pragma once

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
