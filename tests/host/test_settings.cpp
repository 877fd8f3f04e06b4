/*
 * Tests the settings file reader and writer and the command line parser. A helper writes a test's
 * text to a temporary file, loads it over a default-built host_settings, and removes the file.
 * Other tests build settings by hand, turn them into text with settings_text or save_settings,
 * read them back, and apply the Steam Deck overrides, the file and the command line in turn. The
 * rows fix the clamps, fallbacks and warning texts that parse_command_line and load_settings
 * produce.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/settings.h"

namespace fs = std::filesystem;

namespace {

fs::path temp_file(const std::string& text) {
    // The test name and process id in the name keep tests and concurrent runs from sharing a file.
    fs::path p = fs::temp_directory_path() /
                 ("gralbex-settings-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(getpid()) + ".ini");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // anyone loads the path.
    std::ofstream(p) << text;
    return p;
}

host_settings loaded(const std::string& text) {
    // Loading starts from the defaults, so a key the text leaves out keeps its default (scale 4,
    // volume 100 in the rows below).
    host_settings s;
    fs::path p = temp_file(text);
    load_settings(s, p.string());
    fs::remove(p);
    return s;
}

} // namespace

TEST(Settings, Defaults) {
    host_settings s;
    EXPECT_EQ(s.scale, 4);
    EXPECT_EQ(s.picture_shape, 0);
    EXPECT_EQ(s.volume, 100);
    EXPECT_EQ(s.antialiasing, 1);
    EXPECT_FALSE(s.fullscreen);
    EXPECT_FALSE(s.arcade_mode);
    // Default key and pad codes by control index, checked as plain numbers; -1 in the pad table
    // marks a control with no button.
    const int p1[] = {82, 81, 80, 79, 29, 27, 6, 0, 0, 0, 0, 30};
    const int p2[] = {12, 14, 13, 15, 5, 17, 16, 0, 0, 0, 0, 31};
    const int pad[] = {-1, -1, -1, -1, 2, 0, 1, 3, 10, 9, 101, 6};
    for (int i = 0; i < control_count; ++i) {
        EXPECT_EQ(s.players[0].keys[i], p1[i]) << i;
        EXPECT_EQ(s.players[1].keys[i], p2[i]) << i;
        EXPECT_EQ(s.players[0].pad[i], pad[i]) << i;
        EXPECT_EQ(s.players[1].pad[i], pad[i]) << i;
    }
    EXPECT_EQ(s.players[0].pad_choice, "auto");
    EXPECT_EQ(std::string(control_names[7].key), "guard_punch");
    EXPECT_EQ(std::string(control_names[10].label), "All three");
}

TEST(Settings, LinesClampsAndIgnoredForms) {
    struct row {
        const char* text;
        // Expected scale and volume after loading, e.g. "scale = abc" reads 0 and clamps up to 1,
        // while volume 0 stays in range.
        int scale, volume;
    } rows[] = {
        {"scale=9\n", 6, 100},
        {"Scale=3\n", 4, 100},                 // upper-case key ignored
        {"  scale   =   2   \n", 2, 100},      // blanks around, trailing blanks kept in value
        {"scale = abc\nvolume = xyz\n", 1, 0}, // no digits: 0, clamped
        {"scale = 3\nscale = 5\n", 5, 100},    // the later line wins
        {"# scale = 2\nscale =\n\n", 4, 100},  // comment, key without value
        {"volume = -7\n", 4, 0},
        {"volume = 99999999999999\n", 4, 100}, // saturates, then clamps
        {"scale = 2x\n", 2, 100},              // leading digits only
    };
    for (const row& r : rows) {
        host_settings s = loaded(r.text);
        EXPECT_EQ(s.scale, r.scale) << r.text;
        EXPECT_EQ(s.volume, r.volume) << r.text;
    }
}

TEST(Settings, LongLineContinuesAsAnotherLine) {
    // 255 characters fill fgets's buffer; the rest is read as a line of its own.
    std::string text = "x = " + std::string(251, 'a') + "scale = 2\n";
    EXPECT_EQ(loaded(text).scale, 2);
}

TEST(Settings, PlayerControlEntries) {
    host_settings s =
        loaded("p1_key_guard = none\np2_pad_all_three = righttrigger\np1_pad_up = a\n"
               "p1_key_punch = Q\np2_key_kick = NoSuchKey\np2_pad_start = nosuchbutton\n"
               "p1_pad = 03000000de280000ff11000001000000\np2_pad_guard = lefttrigger\n");
    // Key index 4 is guard; "none" stores 0.
    EXPECT_EQ(s.players[0].keys[4], 0);
    EXPECT_EQ(s.players[1].pad[10], pad_right_trigger);
    EXPECT_EQ(s.players[0].pad[0], 0);   // read, though the input mapping never uses it
    EXPECT_EQ(s.players[0].keys[5], 20); // SDL_SCANCODE_Q
    // An unknown key name also stores 0, whereas an unknown pad button name stores -1 (index 11).
    EXPECT_EQ(s.players[1].keys[6], 0);
    EXPECT_EQ(s.players[1].pad[11], -1);
    // The pad choice is kept as the given text, not checked against any connected pad.
    EXPECT_EQ(s.players[0].pad_choice, "03000000de280000ff11000001000000");
    EXPECT_EQ(s.players[1].pad[4], pad_left_trigger);
}

TEST(Settings, WriteAndReadBackRoundTrip) {
    host_settings s;
    s.scale = 3;
    s.picture_shape = 4;
    s.volume = 55;
    s.music_volume = 10;
    s.effects_volume = 0;
    s.antialiasing = 2;
    s.fullscreen = true;
    s.frame_timings = true;
    s.arcade_mode = true;
    s.background_filter = true;
    s.players[0].keys[7] = 4; // A
    s.players[1].keys[0] = 0;
    s.players[0].pad[10] = pad_left_trigger;
    s.players[1].pad[5] = -1;
    s.players[1].pad_choice = "none";
    // The header line and scale come first, key names come from their SDL names, and pad
    // directions are left out of the text.
    std::string text = settings_text(s);
    EXPECT_EQ(text.rfind("# Gralbex settings (the in-game menu writes these)\nscale = 3\n", 0), 0u);
    EXPECT_NE(text.find("p1_key_guard_punch = A\n"), std::string::npos);
    EXPECT_NE(text.find("p2_key_up = none\n"), std::string::npos);
    EXPECT_NE(text.find("p1_pad_all_three = lefttrigger\n"), std::string::npos);
    EXPECT_EQ(text.find("p1_pad_up"), std::string::npos); // directions are not stored

    // An empty file gives a fresh path for save_settings to overwrite.
    fs::path p = temp_file("");
    ASSERT_TRUE(save_settings(s, p.string()));
    host_settings back;
    load_settings(back, p.string());
    fs::remove(p);
    EXPECT_EQ(back.scale, s.scale);
    EXPECT_EQ(back.picture_shape, s.picture_shape);
    EXPECT_EQ(back.volume, s.volume);
    EXPECT_EQ(back.music_volume, s.music_volume);
    EXPECT_EQ(back.effects_volume, s.effects_volume);
    EXPECT_EQ(back.antialiasing, s.antialiasing);
    EXPECT_EQ(back.fullscreen, s.fullscreen);
    EXPECT_EQ(back.frame_timings, s.frame_timings);
    EXPECT_EQ(back.arcade_mode, s.arcade_mode);
    EXPECT_EQ(back.background_filter, s.background_filter);
    // Pad directions still match because neither side changes them from the defaults, so leaving
    // them out of the file loses nothing here.
    for (int p2 = 0; p2 < 2; ++p2) {
        EXPECT_EQ(back.players[p2].pad_choice, s.players[p2].pad_choice);
        for (int i = 0; i < control_count; ++i) {
            EXPECT_EQ(back.players[p2].keys[i], s.players[p2].keys[i]) << p2 << " " << i;
            EXPECT_EQ(back.players[p2].pad[i], s.players[p2].pad[i]) << p2 << " " << i;
        }
    }
}

TEST(Settings, OrderDefaultsSteamDeckFileCommandLine) {
    host_settings s;
    // Overrides come before the file, so the file's scale 3 wins while the overridden shape 2 and
    // fullscreen survive because the file does not name them.
    apply_steamdeck_overrides(s);
    fs::path p = temp_file("scale = 3\n");
    load_settings(s, p.string());
    fs::remove(p);
    EXPECT_EQ(s.scale, 3);
    EXPECT_EQ(s.picture_shape, 2);
    EXPECT_TRUE(s.fullscreen);

    const char* argv[] = {"gralbex", "--scale", "9", "--window", "--aspect", "5:4", "--arcade"};
    // The command line comes last: --scale 9 clamps to 6, --window clears fullscreen, and the
    // unknown 5:4 leaves shape 2.
    apply_command_line(s, parse_command_line(7, argv));
    EXPECT_EQ(s.scale, 6);
    EXPECT_EQ(s.picture_shape, 2); // 5:4 is no shape: unchanged
    EXPECT_FALSE(s.fullscreen);
    EXPECT_TRUE(s.arcade_mode);
}

// Each row: the arguments, what they give, and the warnings (a part of each line, in
// order). An argument of no use as given never becomes the data folder, wherever it stands;
// a folder that exists is taken without a word, before or after the options.
TEST(Settings, CommandLineTable) {
    // The system temp folder is a folder that surely exists, so rows can name it as the data
    // folder.
    const std::string folder = fs::temp_directory_path().string();
    // A second existing folder is needed for the row that names two data folders, where the later
    // one is used.
    const std::string other = "/";
    const char* const f = folder.c_str();
    struct row {
        std::vector<const char*> args;
        // In command_line, scale 0, shape -1 and fullscreen -1 mean the option was not given;
        // fullscreen is 1 for --fullscreen and 0 for --window.
        int scale, shape, fullscreen;
        bool interp;
        std::string folder;
        std::vector<std::string> warnings;
    } rows[] = {
        {{"--scale"}, 0, -1, -1, false, "", {"gralbex: --scale needs a value; ignored"}},
        {{f, "--scale"}, 0, -1, -1, false, folder, {"gralbex: --scale needs a value"}},
        {{"--scale", f}, 0, -1, -1, false, folder, {"gralbex: --scale needs a value"}},
        {{"--scale", "--interp"}, 0, -1, -1, true, "", {"gralbex: --scale needs a value"}},
        {{"--scale", "3", f}, 3, -1, -1, false, folder, {}},
        {{"--scale", "0"}, 0, -1, -1, false, "",
         {"gralbex: --scale 0 is out of range (1 to 6); the scale setting is kept"}},
        {{"--scale", "99"}, 6, -1, -1, false, "",
         {"gralbex: --scale 99 is out of range (1 to 6); using 6"}},
        {{"--scale", "-3"}, 1, -1, -1, false, "",
         {"gralbex: --scale -3 is out of range (1 to 6); using 1"}},
        {{"--scale", "abc"}, 0, -1, -1, false, "",
         {"gralbex: --scale abc is not a number; the scale setting is kept"}},
        {{"--scale", "2x"}, 2, -1, -1, false, "", {"gralbex: --scale 2x is not a number; using 2"}},
        {{"--aspect", "21:9", "--fullscreen"}, 0, 4, 1, false, "", {}},
        {{"--aspect"}, 0, -1, -1, false, "", {"gralbex: --aspect needs a value"}},
        {{f, "--aspect", "5:4"}, 0, -1, -1, false, folder,
         {"gralbex: --aspect 5:4 is not a picture shape (auto, 4:3, 16:10, 16:9 or 21:9); the "
          "picture shape setting is kept"}},
        {{"a", "--interp", "b"}, 0, -1, -1, true, "",
         {"gralbex: a is not a folder; ignored as the data folder", "gralbex: b is not a folder"}},
        {{f, "not-a-folder"}, 0, -1, -1, false, folder, {"gralbex: not-a-folder is not a folder"}},
        {{"--fullscreen", "--window"}, 0, -1, 0, false, "", {}},
        {{f, "--fulscreen"}, 0, -1, -1, false, folder,
         {"gralbex: unknown option --fulscreen ignored (--help lists the options)"}},
        {{"-x", "--foo", "--interp"}, 0, -1, -1, true, "",
         {"gralbex: unknown option -x", "gralbex: unknown option --foo"}},
        {{f}, 0, -1, -1, false, folder, {}},
        {{other.c_str(), f}, 0, -1, -1, false, folder,
         {"gralbex: more than one data folder given; using " + folder + ", not " + other}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args[0]);
        std::vector<const char*> argv = {"gralbex"};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        // The program name is put first because the parser reads argv from index 1.
        command_line cl = parse_command_line(int(argv.size()), argv.data());
        EXPECT_EQ(cl.scale, r.scale);
        EXPECT_EQ(cl.picture_shape, r.shape);
        EXPECT_EQ(cl.fullscreen, r.fullscreen);
        EXPECT_EQ(cl.interp, r.interp);
        EXPECT_EQ(cl.data_folder, r.folder);
        EXPECT_FALSE(cl.help || cl.version);
        ASSERT_EQ(cl.warnings.size(), r.warnings.size());
        // Warnings are checked by prefix only, so text after e.g. "needs a value" may differ.
        for (size_t i = 0; i < r.warnings.size(); ++i)
            EXPECT_EQ(cl.warnings[i].find(r.warnings[i]), 0u) << cl.warnings[i];
    }
}
