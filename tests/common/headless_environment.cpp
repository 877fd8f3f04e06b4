// Linked into every test executable: tests run headless, with no display and no sound
// device, and SDL's software renderer without a GL framebuffer behind it (the system GL
// libraries leak under the leak checker). A value the caller has set is kept.
#include <cstdlib>

namespace {

struct headless_environment {
    headless_environment() {
        setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
        setenv("SDL_AUDIO_DRIVER", "dummy", 0);
        setenv("SDL_RENDER_DRIVER", "software", 0);
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
    }
};

const headless_environment environment;

} // namespace
