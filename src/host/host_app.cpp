/*
 * Runs the emulator's host side in four steps that main calls in order: prepare_board, open_host,
 * run and shut_down. prepare_board sets the board's render options, loads the NVRAM and EEPROM
 * files and registers them with the saver, tries to build native code and boots the game.
 * open_host brings up SDL's window, renderer, streaming texture, audio stream, pads and menu. run
 * repeats pass(), which handles events, runs the frames that are due, lets the saver write,
 * presents the picture, paces hidden runs and keeps timing statistics. shut_down writes saves and
 * dirty settings, except in QZ_QUIT_AFTER runs, and then closes the menu before SDL.
 */
#include "host/host_app.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>

#include "core/board/io_board.h"
#include "core/board/startup_patches.h"
#include "host/assets.h"
#include "host/host_env.h"
#include "host/native_code.h"
#include "host/png_writer.h"
#include "host/save_files.h"

namespace {

// Upper bound on the silent frames reset_game runs while waiting for boot_done, so a boot that
// never reports done still returns.
constexpr int max_boot_frames = 900;
// Length of one pass when QZ_HIDDEN is set: 8333333 ns, about 1/120 s.
constexpr uint64_t hidden_pass_ns = 8333333;
// Relative to the working directory; both F12 screenshots and the QZ_QUIT_AFTER pictures go here.
constexpr const char* screenshot_folder = "build";

// Set by SIGHUP (the terminal closed, the session ended), SIGTERM and SIGINT (Ctrl+C): the
// loop ends and the save files are written. (SDL turns the last two into a quit event only
// when its events start in SDL_Init, which they do not after a ROM-set import.)
volatile std::sig_atomic_t end_requested = 0;

// Only stores to the sig_atomic_t flag; handle_events reads it at the start of every pass.
void on_ending_signal(int) { end_requested = 1; }

// Replaces whatever handler these signals had, because the old action is not kept (nullptr).
// SA_RESTART makes an interrupted system call resume instead of failing with EINTR.
void catch_ending_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_ending_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : ending_signals) sigaction(sig, &sa, nullptr);
}

// SDL's tick counter in nanoseconds.
uint64_t now_ns() { return SDL_GetTicksNS(); }

// The pictures of a QZ_QUIT_AFTER run, in "build" (created when missing).
void write_test_picture(const char* name, const uint32_t* pixels, int width, int height) {
    // A failed create_directories is only recorded in ec and not thrown; write_png is tried
    // anyway.
    std::error_code ec;
    std::filesystem::create_directories(screenshot_folder, ec);
    write_png(std::string(screenshot_folder) + "/" + name, pixels, width, height);
}

// Strips every trailing '/': "build/qz//" becomes "build/qz", and "/" becomes the empty string.
std::string without_trailing_slashes(std::string folder) {
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

} // namespace

// Only asks whether the open succeeded; the file is closed at once and never read.
bool holds_region_files(const std::string& folder) {
    FILE* f = open_regular_file(folder + "/maincpu.bin");
    if (f) std::fclose(f);
    return f != nullptr;
}

// base must end with a separator, because "data" is appended directly: "/opt/g/" gives
// "/opt/g/data".
std::string initial_data_folder(const std::string& base) {
    if (!base.empty() && holds_region_files(base + "data")) return base + "data";
    return default_data_folder;
}

// Precedence is QZ_DATA, then base when base + "roms" is a directory, then the preference path,
// then ".". pref_path is called only in the third case, inside the condition.
std::string import_data_folder(const char* qz_data, const std::string& base,
                               const std::function<std::string()>& pref_path) {
    std::error_code ec;
    std::string folder;
    if (qz_data)
        folder = qz_data;
    else if (!base.empty() && std::filesystem::is_directory(base + "roms", ec))
        folder = base;
    else if ((folder = pref_path()).empty())
        folder.assign(1, '.'); // as a character: g++ 12 warns falsely (-Wrestrict) on "."
    return without_trailing_slashes(folder);
}

// equivalent with an error code returns false when either path cannot be resolved, so a named
// folder that does not exist still gets the warning.
std::string unused_folder_warning(const std::string& named, const std::string& import_folder) {
    std::error_code ec;
    if (named.empty() || std::filesystem::equivalent(named, import_folder, ec)) return "";
    // The message shows named as given, and the QZ_DATA suggestion uses the trimmed form.
    const std::string folder = without_trailing_slashes(named);
    return "gralbex: " + named + " holds no region files (\"maincpu.bin\"); the ROM set is " +
           "looked for in " + import_folder + "/roms instead (to have it looked for in " + folder +
           "/roms, set QZ_DATA=" + folder + ")";
}

// menu receives *this during construction; it is declared after the public members, so board,
// settings, data_folder and interpreter_only are already initialised. hidden is read here, before
// open_host uses it.
host_app::host_app(tavrin& b, host_settings& s, std::string folder, bool interp)
    : board(b), settings(s), data_folder(std::move(folder)), interpreter_only(interp), menu(*this) {
    current_picture_shape = settings.picture_shape;
    settings_path = data_folder + "/settings.ini";
    hidden = env_set("QZ_HIDDEN");
}

host_app::~host_app() = default;

// ---------------------------------------------------------------- start-up without SDL

void host_app::prepare_board() {
    board.set_render_scale(render_scale_for(settings.scale, settings.antialiasing));
    board.set_smoothing(board.render_scale > 1);
    board.set_background_filter(settings.background_filter ? 1 : 0);
    board.set_aspect(picture_shape_aspect(current_picture_shape, 0, 0)); // no window yet

    nvram_path = data_folder + "/nvram.sav";
    // The file name goes with the EEPROM's location that eeprom_image picks: the I/O board's own
    // EEPROM, or a fixed offset in io_window.
    eeprom_path = data_folder + (board.io ? "/eeprom_93c46.sav" : "/eeprom.sav");
    load_save_files();

    // Must run before reset_game, which starts native code unless build_native_code has fallen
    // back to the interpreter.
    if (!interpreter_only) build_native_code();

    hold = smoothing_hold{};
    // Both folders are loaded: the assets folder's backgrounds first, then the data folder's.
    load_backgrounds(board, find_assets_folder() + "/backgrounds");
    load_backgrounds(board, data_folder + "/backgrounds");

    // In pc_mode the ROM is patched before the first boot. When patch_settings_block reports a
    // change, the game boots a second time.
    if (pc_mode(settings)) board.apply_rom_patches();
    reset_game();
    if (pc_mode(settings) && board.patch_settings_block()) reset_game();
}

// Returns a pointer into live board memory, so the saver tracks the bytes the game actually
// writes.
uint8_t* host_app::eeprom_image() {
    if (board.io) return reinterpret_cast<uint8_t*>(board.io->eeprom);
    return board.io_window + startup_patches::window_eeprom_offset;
}

// Loading comes before tracking, so the saver registers buffers that already hold the file
// contents.
void host_app::load_save_files() {
    load_bytes(nvram_path, board.backup_ram.data(), board.backup_ram.size());
    load_bytes(eeprom_path, eeprom_image(), startup_patches::eeprom_image_bytes);
    saves.track(nvram_path, board.backup_ram.data(), board.backup_ram.size());
    saves.track(eeprom_path, eeprom_image(), startup_patches::eeprom_image_bytes);
}

void host_app::save_files() { saves.save_all(); }

// Works on a copy of the main CPU image, zero-padded (or truncated) to 0x2000000 bytes. On
// failure, stop undoes the start, and interpreter_only keeps reset_game from starting native code
// again.
void host_app::build_native_code() {
    native_code::start(board);
    std::vector<uint8_t> image = board.regions.maincpu;
    image.resize(0x2000000, 0);
    native_build_stats st;
    if (native_code::build(image, find_assets_folder() + "/qz_map.txt", st)) {
        std::fprintf(stderr,
                     "recompiled %zu functions (%zu instructions) to %zu KB of native code in "
                     "%.0f ms\n",
                     st.functions, st.instructions, st.code_bytes / 1024, st.milliseconds);
        return;
    }
    std::fprintf(stderr, "couldn't recompile the game (no assets/qz_map.txt?): running it on the "
                         "interpreter\n");
    interpreter_only = true;
    native_code::stop(board);
}

// board.reset is followed by native_code::start again when native code is in use.
void host_app::reset_game() {
    board.reset();
    if (!interpreter_only) native_code::start(board);
    if (pc_mode(settings)) {
        // In pc_mode the four boot-marker bytes are cleared and frames run with rendering off
        // until boot_done or max_boot_frames. The audio those frames produced is then dropped so
        // it never reaches the stream.
        for (size_t i = 0; i < 4; ++i) board.work_ram[startup_patches::boot_marker_offset + i] = 0;
        board.render_enabled = false;
        for (int i = 0; i < max_boot_frames && !board.boot_done(); ++i) board.run_frame();
        board.render_enabled = true;
        board.samples.clear();
    }
    hold.start();
}

// ---------------------------------------------------------------- SDL side

bool host_app::open_host() {
    // On failure sdl_open stays false, so shut_down does not call SDL_Quit.
    if (!SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_GAMEPAD)) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    sdl_open = true;
    // Installed after SDL_Init, so these handlers replace any SDL set for the same signals.
    catch_ending_signals();
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIGH_PIXEL_DENSITY;
    if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    if (hidden) flags |= SDL_WINDOW_HIDDEN;
    window = SDL_CreateWindow("Gralbex", 1366, 768, flags);
    // window and renderer may each be null; every later use checks them.
    SDL_HideCursor();
    if (window && !hidden) SDL_RaiseWindow(window);
    renderer = window ? SDL_CreateRenderer(window, nullptr) : nullptr;
    if (renderer) SDL_SetRenderVSync(renderer, 1);
    // Attaches the picture output even without a renderer, so screenshots and test pictures still
    // have a size.
    recreate_output_texture();
    set_logical_presentation();

    // 48 kHz stereo signed 16-bit. When hidden, the gain is 0: the stream still drains and paces
    // frames, but nothing is heard.
    const SDL_AudioSpec format = {SDL_AUDIO_S16LE, 2, 48000};
    stream =
        SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &format, nullptr, nullptr);
    if (stream) {
        SDL_SetAudioStreamGain(stream, hidden ? 0.0f : float(settings.volume) / 100.0f);
        board.set_volumes(float(settings.music_volume) / 100.0f,
                          float(settings.effects_volume) / 100.0f);
        SDL_ResumeAudioStreamDevice(stream);
    } else {
        std::fprintf(stderr, "no audio: %s\n", SDL_GetError());
    }
    assign_pads();

    // Loop state is reset here, so each open starts unpaused with fresh combos and statistics.
    running = true;
    paused = false;
    combos[0] = combos[1] = pad_combo_state{};
    stats = frame_stats{};
    stats.shown = settings.frame_timings || env_set("QZ_PERF");
    stats.window_start_ns = now_ns();

    // A menu that fails to load only costs the menu; carry_out checks menu.loaded before opening
    // it.
    if (!menu.load(window, renderer, find_assets_folder()))
        std::fprintf(stderr, "menu: couldn't load assets/ui (the game runs without it)\n");
    return true;
}

// The texture has the board output's size divided by the antialias factor n. For example, an
// output 1152 wide with n = 2 gives a texture 576 wide.
void host_app::recreate_output_texture() {
    if (texture) SDL_DestroyTexture(texture);
    texture = nullptr;
    const int n = antialias_factor(board.render_scale, settings.scale);
    picture.attach(board, n);
    const int w = board.output.width / n, h = board.output.height / n;
    // picture is attached before this check, so it stays consistent even when no texture can be
    // made.
    if (!renderer || w <= 0 || h <= 0) return;
    texture =
        SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!texture) return;
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE);
    // Filled with black, so a present before the first upload shows no undefined texels.
    const std::vector<uint32_t> black(size_t(w) * size_t(h), 0);
    SDL_UpdateTexture(texture, nullptr, black.data(), 4 * w);
    // Linear filtering is used only when rendering above scale 1.
    SDL_SetTextureScaleMode(texture,
                            board.render_scale > 1 ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST);
}

// Logical height is fixed at 384 with the width following the aspect, letterboxed. An aspect of
// 4/3 gives lroundf(512.0) = 512.
void host_app::set_logical_presentation() {
    if (renderer)
        SDL_SetRenderLogicalPresentation(renderer, int(std::lroundf(384.0f * board.aspect)), 384,
                                         SDL_LOGICAL_PRESENTATION_LETTERBOX);
}

void host_app::refresh_title() {
    char title[96];
    std::snprintf(title, sizeof title, "Gralbex  %dx  %s", settings.scale,
                  shape_names[current_picture_shape]);
    // The aspect may have changed, so the logical size is refreshed together with the title.
    set_logical_presentation();
    if (window) SDL_SetWindowTitle(window, title);
}

// While paused or in the menu no frames run, so the board re-renders once here to show new
// settings. present_picture keeps uploading while stopped.
void host_app::redraw_if_stopped() {
    if (paused || menu.active()) board.render_frame();
}

// The texture is rebuilt because its size follows the render scale, and hold.clear drops the held
// smoothing state.
void host_app::apply_render_scale(int scale) {
    settings.scale = scale;
    settings_dirty = true;
    board.set_render_scale(render_scale_for(scale, settings.antialiasing));
    board.set_smoothing(board.render_scale > 1);
    hold.clear();
    recreate_output_texture();
    refresh_title();
    redraw_if_stopped();
}

void host_app::assign_pads() { ::assign_pads(settings, pads); }

// Window size 0×0 is passed when there is no window.
float host_app::current_shape_aspect() const {
    int w = 0, h = 0;
    if (window) SDL_GetWindowSizeInPixels(window, &w, &h);
    return picture_shape_aspect(current_picture_shape, w, h);
}

void host_app::aspect_changed() {
    hold.clear();
    recreate_output_texture();
    refresh_title();
    redraw_if_stopped();
}

void host_app::next_picture_shape() {
    // Wraps modulo picture_shape_count, which keeps the index valid for shape_names and
    // shape_aspects.
    current_picture_shape = (current_picture_shape + 1) % picture_shape_count;
    settings.picture_shape = current_picture_shape;
    settings_dirty = true;
    const float aspect = current_shape_aspect();
    // The board's aspect changes only when aspect_differs says the new one is far enough away; the
    // texture and title are refreshed either way.
    if (aspect_differs(aspect, board.aspect)) board.set_aspect(aspect);
    aspect_changed();
}

// Reduces the board output by the antialias factor; picture.width and picture.height describe the
// result.
const uint32_t* host_app::output_picture() {
    return picture.picture(board.output, antialias_factor(board.render_scale, settings.scale));
}

// ---------------------------------------------------------------- frame loop

void host_app::run() {
    // quit_after_set only tests existence. A value with no leading digits reads as 0, which ends
    // the loop on the first pass.
    quit_after_set = env_set("QZ_QUIT_AFTER");
    quit_after = env_int("QZ_QUIT_AFTER", -1);
    if (const char* keys = std::getenv("QZ_MENU_KEYS")) menu_keys = split_key_list(keys);
    clock.clock = now_ns();
    // Forces the first present to upload.
    upload = true;
    while (pass()) {}
}

bool host_app::pass() {
    if (quit_after >= 0) {
        // With quit_after = 100, the pass that counts to 100 captures the window while presenting;
        // the next pass writes host_last.png and returns false.
        if (pass_counter >= quit_after) {
            const uint32_t* pixels = output_picture();
            write_test_picture("host_last.png", pixels, picture.width, picture.height);
            return false;
        }
        ++pass_counter;
    }
    // pass_counter advances only under QZ_QUIT_AFTER, so menu keys are injected only in test runs.
    // Passes 30, 36 and 42 push keys 0, 1 and 2 (i = pass/6 − 5); unknown names (scancode 0) are
    // skipped.
    if (pass_counter >= 30 && (pass_counter - 30) % 6 == 0) {
        const size_t i = size_t(pass_counter / 6 - 5);
        const int scancode = i < menu_keys.size() ? menu_key_scancode(menu_keys[i]) : 0;
        if (scancode != 0) {
            SDL_Event e{};
            e.type = SDL_EVENT_KEY_DOWN;
            e.key.scancode = SDL_Scancode(scancode);
            e.key.down = true;
            e.key.repeat = false;
            e.key.windowID = window ? SDL_GetWindowID(window) : 0;
            SDL_PushEvent(&e);
        }
    }

    const bool was_active = menu.active();
    handle_events();
    const bool active = menu.active();
    // Opening or closing the menu pauses or resumes the audio device. Closing it also saves dirty
    // settings (not in test runs) and lets both pads' combo states recover.
    if (active != was_active) {
        if (stream)
            active ? SDL_PauseAudioStreamDevice(stream) : SDL_ResumeAudioStreamDevice(stream);
        if (!active) {
            if (settings_dirty && !quit_after_set) save_settings_now();
            combos[0].after_menu();
            combos[1].after_menu();
        }
    }

    int key_count = 0;
    const bool* keys = SDL_GetKeyboardState(&key_count);
    // Holding Tab fast-forwards. The key_count check guards against a keyboard-state array shorter
    // than the Tab scancode.
    const bool tab = keys && SDL_SCANCODE_TAB < key_count && keys[SDL_SCANCODE_TAB];
    const bool stopped = paused || menu.active();
    if (!stopped) {
        const uint64_t start = now_ns();
        run_frames(frames_due(tab), tab);
        const uint64_t spent = now_ns() - start;
        stats.game_ns += spent;
        stats.longest_game_ns = std::max(stats.longest_game_ns, spent);
    }
    // While playing, changed save files go to the disk on the writer's thread (a test run
    // saves nothing).
    if (!quit_after_set) saves.poll(now_ns());
    const uint64_t picture_start = now_ns(); // drawing, uploading, presenting and pacing
    present_picture(stopped, tab);
    pace_hidden();
    raise_window();
    account_statistics(picture_start);
    return running;
}

void host_app::handle_events() {
    // The signal flag ends the loop, but the event queue is still drained this pass.
    if (end_requested) running = false;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_EVENT_QUIT) {
            running = false;
            continue;
        }
        // The menu gets first claim on every event except quit.
        if (menu.handle_event(e)) continue;
        switch (e.type) {
            case SDL_EVENT_GAMEPAD_ADDED:
            case SDL_EVENT_GAMEPAD_REMOVED: assign_pads(); break;
            case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
                // Only shapes whose aspect is 0 follow the window size. aspect_changed runs only
                // when the board's aspect really moved.
                if (shape_aspects[current_picture_shape] == 0.0f) {
                    const float before = board.aspect;
                    const float fit = current_shape_aspect();
                    if (aspect_differs(fit, board.aspect)) board.set_aspect(fit);
                    if (board.aspect != before) aspect_changed();
                }
                break;
            case SDL_EVENT_WINDOW_ENTER_FULLSCREEN:
            case SDL_EVENT_WINDOW_LEAVE_FULLSCREEN: menu.refresh(); break;
            case SDL_EVENT_KEY_DOWN:
                // Repeats are ignored, so holding a key toggles only once.
                if (!e.key.repeat) hot_key(int(e.key.scancode));
                break;
            default: break;
        }
    }
}

void host_app::hot_key(int scancode) {
    switch (scancode) {
        case SDL_SCANCODE_P: paused = !paused; break;
        case SDL_SCANCODE_ESCAPE: carry_out(action_menu); break;
        case SDL_SCANCODE_F3: reset_game(); break;
        // F5 cycles scales 1..6 (6 % 6 + 1 = 1), while action_scale cycles 1..4 (4 % 4 + 1 = 1);
        // from scale 5 the action goes to 2.
        case SDL_SCANCODE_F5: apply_render_scale(settings.scale % 6 + 1); break;
        case SDL_SCANCODE_F6: next_picture_shape(); break;
        case SDL_SCANCODE_F9:
            settings_dirty = true;
            stats.shown = !stats.shown;
            settings.frame_timings = stats.shown;
            if (!stats.shown) refresh_title();
            break;
        case SDL_SCANCODE_F11:
            if (window) {
                // The new state is the inverse of the window's actual fullscreen flag;
                // SDL_SyncWindow waits for the change to take effect.
                settings.fullscreen = !(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN);
                settings_dirty = true;
                SDL_SetWindowFullscreen(window, settings.fullscreen);
                SDL_SyncWindow(window);
            }
            break;
        case SDL_SCANCODE_F12: write_screenshot(); break;
        default: break;
    }
}

void host_app::write_screenshot() {
    // An empty path means no free number is left.
    const std::string path = next_screenshot_path(screenshot_folder, screenshot_number);
    if (path.empty()) {
        std::fprintf(stderr, "screenshot: no free number left in %s\n", screenshot_folder);
        return;
    }
    const uint32_t* pixels = output_picture();
    const int w = picture.width, h = picture.height;
    // The pixels are copied before the async task starts, because the output buffer is reused by
    // later frames.
    std::vector<uint32_t> copy(pixels, pixels + size_t(w) * size_t(h));
    if (screenshot_done.valid()) screenshot_done.wait(); // one file at a time
    screenshot_done = std::async(std::launch::async, [path, w, h, copy = std::move(copy)] {
        if (write_png(path, copy.data(), w, h))
            std::fprintf(stderr, "screenshot: %s\n", path.c_str());
    });
}

// Other action values, including whatever compose_inputs returns when nothing was pressed, fall
// through to default and do nothing.
void host_app::carry_out(int action) {
    switch (action) {
        case action_menu:
            if (menu.loaded() && !menu.active()) menu.open_main_page();
            break;
        case action_scale: apply_render_scale(settings.scale % 4 + 1); break;
        case action_shape: next_picture_shape(); break;
        default: break;
    }
}

// Tab gives a fixed fast_forward_frames. With audio the count follows the queued bytes; without
// it, the wall clock decides.
int host_app::frames_due(bool tab) {
    if (tab) return fast_forward_frames;
    if (stream) return frames_for_queue(SDL_GetAudioStreamQueued(stream));
    return clock.due(now_ns());
}

void host_app::run_frames(int n, bool tab) {
    int key_count = 0;
    // The keyboard is sampled once per call, but inputs are composed again for each frame.
    const key_state keys{SDL_GetKeyboardState(&key_count), key_count};
    for (int i = 0; i < n; ++i) {
        carry_out(
            compose_inputs(keys, pads, settings, pc_mode(settings), combos, edges, board.inputs));
        // An input that opened the menu stops the batch before the frame runs.
        if (menu.active()) break;
        board.run_frame();
        after_frame();
        // An empty queue before this frame's samples counts as a dropout. While fast-forwarding,
        // samples are discarded rather than queued.
        if (stream && !tab) {
            if (SDL_GetAudioStreamQueued(stream) == 0) ++stats.dropouts;
            SDL_PutAudioStreamData(stream, board.samples.data(),
                                   int(board.samples.size() * sizeof(int16_t)));
        }
        board.samples.clear();
    }
}

void host_app::after_frame() {
    // While holding, smoothing is rendered at the frame count itself; otherwise present_picture
    // does it.
    if (board.smoothing && hold.holding) board.render_smoothed(double(board.frame_count));
    const hold_result r = update_hold(hold, board.quads_drawn, picture.lit(board.output));
    if (r.reset_smoothing) board.reset_smoothing();
    // Once set, upload stays set until present_picture consumes it.
    upload = upload || r.upload;
}

void host_app::present_picture(bool stopped, bool tab) {
    bool upload_now = upload;
    // Outside a hold, smoothing is rendered each present at a moment taken from the audio queue,
    // or from the clock's phase when there is no queue or Tab is held.
    if (!stopped && board.smoothing && !hold.holding) {
        const bool from_queue = stream && !tab;
        const int queued = from_queue ? SDL_GetAudioStreamQueued(stream) : 0;
        board.render_smoothed(
            smoothing_moment(board.frame_count, from_queue, queued, clock.phase(now_ns())));
        upload_now = true;
    }
    if (upload_now && texture) {
        const uint32_t* pixels = output_picture();
        float tw = 0, th = 0;
        SDL_GetTextureSize(texture, &tw, &th);
        // Uploads only when the texture's size matches the picture, so a mismatched buffer is
        // never written.
        if (int(tw) == picture.width && int(th) == picture.height)
            SDL_UpdateTexture(texture, nullptr, pixels, 4 * picture.width);
    }
    // Stays true while stopped, so each redraw_if_stopped result is uploaded.
    upload = paused || menu.active();

    if (!renderer) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    if (texture) SDL_RenderTexture(renderer, texture, nullptr, nullptr);
    menu.draw();
    // The capture comes before SDL_RenderPresent, because the back buffer's contents are undefined
    // after presenting.
    if (quit_after >= 0 && pass_counter == quit_after) capture_window();
    SDL_RenderPresent(renderer);
}

// Logical presentation is turned off so the read covers the whole window in pixels, and it is
// restored afterwards. Rows are copied one by one because pitch may exceed w × 4.
void host_app::capture_window() {
    int lw = 0, lh = 0;
    SDL_RendererLogicalPresentation mode = SDL_LOGICAL_PRESENTATION_DISABLED;
    SDL_GetRenderLogicalPresentation(renderer, &lw, &lh, &mode);
    SDL_SetRenderLogicalPresentation(renderer, 0, 0, SDL_LOGICAL_PRESENTATION_DISABLED);
    if (SDL_Surface* raw = SDL_RenderReadPixels(renderer, nullptr)) {
        if (SDL_Surface* rgb = SDL_ConvertSurface(raw, SDL_PIXELFORMAT_XRGB8888)) {
            std::vector<uint32_t> pixels(size_t(rgb->w) * size_t(rgb->h));
            for (int y = 0; y < rgb->h; ++y)
                std::copy_n(
                    reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rgb->pixels) +
                                                      size_t(y) * size_t(rgb->pitch)),
                    rgb->w, pixels.begin() + ptrdiff_t(y) * rgb->w);
            write_test_picture("host_window.png", pixels.data(), rgb->w, rgb->h);
            SDL_DestroySurface(rgb);
        }
        SDL_DestroySurface(raw);
    }
    SDL_SetRenderLogicalPresentation(renderer, lw, lh, mode);
}

// The deadline advances 8.33 ms per pass. When the pass is already late, the deadline is reset to
// now instead of catching up, so no burst of passes follows a stall.
void host_app::pace_hidden() {
    if (!hidden) return;
    const uint64_t now = now_ns();
    if (hidden_deadline == 0) hidden_deadline = now;
    hidden_deadline += hidden_pass_ns;
    if (now < hidden_deadline)
        SDL_DelayNS(hidden_deadline - now);
    else
        hidden_deadline = now;
}

// Starting from 120, raises happen after the countdown reaches 90, 60, 30 and 0, and only while
// the window lacks input focus: at most four attempts.
void host_app::raise_window() {
    if (raise_countdown <= 0 || hidden || !window) return;
    --raise_countdown;
    if (raise_countdown % 30 == 0 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS))
        SDL_RaiseWindow(window);
}

void host_app::account_statistics(uint64_t picture_start) {
    const uint64_t now = now_ns();
    stats.picture_ns += now - picture_start;
    // Statistics cover windows of 120 passes. After each window they reset, keeping only the shown
    // flag.
    if (++stats.passes < 120) return;
    if (stats.shown) {
        const std::string title = timing_title(stats, settings.scale, now);
        if (window) SDL_SetWindowTitle(window, title.c_str());
        std::fprintf(stderr, "%s\n", title.c_str());
    }
    const bool shown = stats.shown;
    stats = frame_stats{};
    stats.shown = shown;
    stats.window_start_ns = now;
}

// ---------------------------------------------------------------- shutdown

void host_app::save_settings_now() {
    const int n = antialias_factor(board.render_scale, settings.scale);
    // The scale is recomputed from the board's render scale divided by the antialias factor and
    // clamped to 1..6. dirty is cleared only when the write succeeds.
    settings.scale = std::clamp(board.render_scale / n, 1, 6);
    settings.picture_shape = current_picture_shape;
    if (save_settings(settings, settings_path)) settings_dirty = false;
}

void host_app::shut_down() {
    // The environment is read again rather than using quit_after_set, so this also holds when run
    // never ran.
    if (!env_set("QZ_QUIT_AFTER")) { // a test run saves nothing
        save_files();
        if (settings_dirty) save_settings_now();
    }
    // The menu goes before SDL, whose renderer and window it uses.
    menu.close();
    if (sdl_open) SDL_Quit();
    sdl_open = false;
    // The pointers are cleared so later code sees no SDL objects; the pending screenshot future is
    // finished when the host is destroyed.
    window = nullptr;
    renderer = nullptr;
    texture = nullptr;
    stream = nullptr;
    pads[0] = pads[1] = nullptr;
}
