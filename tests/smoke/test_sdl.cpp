// SDL3 as the host uses it, without a display: offscreen window, renderer, streaming
// texture, and an audio stream on the dummy driver.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Owns one SDL_Init for a test: the hints must be set before SDL_Init to choose the offscreen
// video, dummy audio and software render drivers, and SDL_Quit runs on scope exit even if init
// failed, with ok recording the result.
struct sdl_session {
    explicit sdl_session(SDL_InitFlags flags) {
        SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
        SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ok = SDL_Init(flags);
    }
    ~sdl_session() { SDL_Quit(); }
    bool ok = false;
};

TEST(SdlSmoke, StreamingTextureReachesTheRenderTarget) {
    sdl_session sdl(SDL_INIT_VIDEO);
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");

    constexpr int w = 64, h = 48;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    ASSERT_TRUE(SDL_CreateWindowAndRenderer("smoke", w, h, 0, &window, &renderer))
        << SDL_GetError();
    SDL_Texture* texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    ASSERT_NE(texture, nullptr) << SDL_GetError();

    // Left half one colour, right half another, so a wrong pitch or a lost upload shows.
    void* pixels = nullptr;
    int pitch = 0;
    ASSERT_TRUE(SDL_LockTexture(texture, nullptr, &pixels, &pitch)) << SDL_GetError();
    for (int y = 0; y < h; y++) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
        for (int x = 0; x < w; x++) row[x] = x < w / 2 ? 0x00ff8000u : 0x000040c0u;
    }
    SDL_UnlockTexture(texture);

    ASSERT_TRUE(SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255));
    ASSERT_TRUE(SDL_RenderClear(renderer));
    ASSERT_TRUE(SDL_RenderTexture(renderer, texture, nullptr, nullptr)) << SDL_GetError();
    // Reads the render target before present, while it still holds the drawn frame.
    SDL_Surface* shot = SDL_RenderReadPixels(renderer, nullptr);
    ASSERT_NE(shot, nullptr) << SDL_GetError();
    Uint8 r, g, b, a;
    // (5, 10) lies in the left half; (w - 5, h - 10) = (59, 38) lies in the right.
    ASSERT_TRUE(SDL_ReadSurfacePixel(shot, 5, 10, &r, &g, &b, &a));
    EXPECT_EQ(r, 0xff);
    EXPECT_EQ(g, 0x80);
    EXPECT_EQ(b, 0x00);
    ASSERT_TRUE(SDL_ReadSurfacePixel(shot, w - 5, h - 10, &r, &g, &b, &a));
    EXPECT_EQ(r, 0x00);
    EXPECT_EQ(g, 0x40);
    EXPECT_EQ(b, 0xc0);
    SDL_DestroySurface(shot);
    EXPECT_TRUE(SDL_RenderPresent(renderer));

    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}

TEST(SdlSmoke, AudioStreamQueuesAndDrainsOnTheDummyDevice) {
    sdl_session sdl(SDL_INIT_AUDIO);
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentAudioDriver(), "dummy");

    const SDL_AudioSpec format{SDL_AUDIO_S16, 2, 48000};
    SDL_AudioStream* stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, nullptr, nullptr);
    ASSERT_NE(stream, nullptr) << SDL_GetError();

    // 4800 stereo frames at 48000 Hz is 100 ms, or 19200 bytes of 16-bit samples.
    std::vector<std::int16_t> samples(2 * 4800);
    for (std::size_t i = 0; i < samples.size(); i++)
        samples[i] = static_cast<std::int16_t>((i % 200) * 100 - 10000);
    const int bytes = static_cast<int>(samples.size() * sizeof(samples[0]));
    ASSERT_TRUE(SDL_PutAudioStreamData(stream, samples.data(), bytes)) << SDL_GetError();
    // The opened device starts paused, so nothing drains yet and the whole buffer is still queued.
    EXPECT_EQ(SDL_GetAudioStreamQueued(stream), bytes);

    // The device consumes the queue from its own thread once resumed (100 ms of sound).
    ASSERT_TRUE(SDL_ResumeAudioStreamDevice(stream)) << SDL_GetError();
    const Uint64 deadline = SDL_GetTicks() + 5000;
    while (SDL_GetAudioStreamQueued(stream) == bytes && SDL_GetTicks() < deadline) SDL_Delay(5);
    EXPECT_LT(SDL_GetAudioStreamQueued(stream), bytes);
    SDL_DestroyAudioStream(stream);
}

} // namespace
