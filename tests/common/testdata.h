// The shared test data (the CPU vectors, in GRALBEX_TESTDATA_DIR) is not part of the
// repository. A test that needs it skips when it is absent, unless the environment variable
// GRALBEX_REQUIRE_TESTDATA is set (continuous integration sets it): then it fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#define GRALBEX_SKIP_WITHOUT_TESTDATA(what)                                                        \
    do {                                                                                           \
        if (std::getenv("GRALBEX_REQUIRE_TESTDATA")) FAIL() << (what) << " (required)";            \
        GTEST_SKIP() << (what);                                                                    \
    } while (0)
