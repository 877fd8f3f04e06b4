#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "host/host_app.h"
#include "host/region_files.h"
#include "host/save_files.h"
#include "zip_builder.h"

namespace fs = std::filesystem;

namespace {

// A regular file whose size says more than it holds (a kernel attribute file), or empty when
// the system has none.
std::string short_reading_file() {
    const char* path = "/sys/kernel/mm/transparent_hugepage/enabled";
    std::error_code ec;
    if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) == 0) return {};
    std::vector<uint8_t> whole;
    return read_whole_file(path, whole) ? std::string() : path;
}

struct data_folder {
    fs::path path;
    data_folder() {
        path = fs::temp_directory_path() /
               ("gralbex-regions-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~data_folder() { fs::remove_all(path); }
    void put(const std::string& name, std::vector<uint8_t> bytes) const {
        fs::create_directories((path / name).parent_path());
        ASSERT_TRUE(save_bytes((path / name).string(), bytes.data(), bytes.size()));
    }
};

const char* required[] = {"maincpu.bin", "copro_tables.bin", "polygons.bin",
                          "sndcpu.bin",  "pcm1.bin",         "pcm2.bin"};

} // namespace

TEST(RegionFiles, RequiredAndOptionalFiles) {
    data_folder d;
    for (int i = 0; i < 6; ++i) d.put(required[i], std::vector<uint8_t>(size_t(i + 1), uint8_t(i)));
    tavrin::regions_t r = load_region_files(d.path.string());
    EXPECT_EQ(r.maincpu.size(), 1u);
    EXPECT_EQ(r.pcm2, std::vector<uint8_t>(6, 5));
    EXPECT_TRUE(r.tgp_program.empty());
    EXPECT_TRUE(r.ioboard.empty());
    d.put("ioboard.bin", {1, 2, 3});
    EXPECT_EQ(load_region_files(d.path.string()).ioboard, (std::vector<uint8_t>{1, 2, 3}));
}

// An optional region file that opens but does not read whole ends the program like a
// required one, instead of handing the board a region of zeros.
TEST(RegionFilesDeathTest, OptionalFileThatDoesNotReadWholeEndsWithCode1) {
    const std::string source = short_reading_file();
    if (source.empty()) GTEST_SKIP() << "no file whose size exceeds its contents";
    std::vector<uint8_t> whole = {1, 2, 3};
    EXPECT_FALSE(read_whole_file(source, whole));
    EXPECT_TRUE(whole.empty()); // nothing partial is left behind
    data_folder d;
    for (int i = 0; i < 6; ++i) d.put(required[i], {uint8_t(i)});
    fs::create_symlink(source, d.path / "tgp_program.bin");
    const std::string folder = d.path.string();
    EXPECT_EXIT(load_region_files(folder), testing::ExitedWithCode(1),
                "missing " + folder + "/tgp_program.bin");
}

TEST(RegionFilesDeathTest, MissingRequiredFileEndsWithCode1) {
    data_folder d;
    for (int i = 0; i < 6; ++i)
        if (i != 3) d.put(required[i], {0});
    const std::string folder = d.path.string();
    EXPECT_EXIT(load_region_files(folder), testing::ExitedWithCode(1),
                "missing " + folder +
                    "/sndcpu.bin \\(give every region file, or remove them and put your qz.zip in "
                    "the \"roms\" folder instead\\)");
}

TEST(ImportRomset, CompleteSetInRomsFolderNeedsNoDialog) {
    data_folder d;
    d.put("roms/qz.zip", ziptest::complete_set(true));
    tavrin::regions_t r;
    ASSERT_TRUE(import_romset(d.path.string(), r));
    EXPECT_EQ(r.maincpu.size(), 0x2000000u);
    EXPECT_EQ(r.copro_tables.size(), 0x40000u);
    EXPECT_EQ(r.polygons.size(), 0x1000000u);
    EXPECT_EQ(r.sndcpu.size(), 0xC0000u);
    EXPECT_EQ(r.pcm1.size(), 0x400000u);
    EXPECT_TRUE(r.tgp_program.empty());
    EXPECT_EQ(r.ioboard.size(), 68u);
}

TEST(ImportRomset, NoDisplayExplainsInsteadOfEndingSilently) {
    data_folder d;
    d.put("roms/partial.zip", ziptest::build({{"x.bin", {1, 2, 3}}}));
    const char* old_driver = std::getenv("SDL_VIDEO_DRIVER");
    const std::string kept = old_driver ? old_driver : "";
    setenv("SDL_VIDEO_DRIVER", "dummy", 1);
    tavrin::regions_t r;
    bool no_display = false;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(import_romset(d.path.string(), r, &no_display));
    std::string err = testing::internal::GetCapturedStderr();
    SDL_Quit();
    old_driver ? setenv("SDL_VIDEO_DRIVER", kept.c_str(), 1) : unsetenv("SDL_VIDEO_DRIVER");
    EXPECT_TRUE(no_display);
    EXPECT_NE(err.find("qz.zip"), std::string::npos);
    EXPECT_NE(err.find("QZ_DATA"), std::string::npos);
}

TEST(ImportRomset, DialogCallbackCollectsPathsAndTellsCancelFromFailure) {
    const char* list[] = {"/a/qz.zip", "/b/tavrinio.zip", nullptr};
    dialog_state chosen;
    std::thread([&] { collect_dialog_paths(&chosen, list, 0); }).join();
    EXPECT_TRUE(chosen.done);
    EXPECT_FALSE(chosen.failed);
    EXPECT_EQ(chosen.paths, (std::vector<std::string>{"/a/qz.zip", "/b/tavrinio.zip"}));

    // A cancel: an empty list, or zenity's list holding one empty name.
    const char* none[] = {nullptr};
    const char* zenity_cancel[] = {"", nullptr};
    for (const char* const* list : {none, zenity_cancel}) {
        dialog_state cancelled;
        collect_dialog_paths(&cancelled, list, -1);
        EXPECT_TRUE(cancelled.done);
        EXPECT_FALSE(cancelled.failed);
        EXPECT_TRUE(cancelled.paths.empty());
    }

    dialog_state failed;
    collect_dialog_paths(&failed, nullptr, -1);
    EXPECT_TRUE(failed.done);
    EXPECT_TRUE(failed.failed);
}

TEST(ImportRomset, CopiesChosenZipsIntoRomsFolder) {
    data_folder d;
    auto game = ziptest::complete_set(false);
    d.put("picked/my-game.zip", game);
    d.put("picked/tavrinio.zip", ziptest::build({{"tavrinio-z80.bin", {9, 9}}}));
    d.put("other/io-set.zip", ziptest::build({{"tavrinio-z80.bin", {1}}}));
    const std::string roms = (d.path / "roms").string();
    copy_chosen_zips(
        {(d.path / "picked/my-game.zip").string(), (d.path / "other/io-set.zip").string()}, roms);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(roms + "/qz.zip", bytes));
    EXPECT_EQ(bytes, game);
    EXPECT_TRUE(fs::exists(roms + "/tavrinio.zip"));
    EXPECT_TRUE(fs::exists(roms + "/io-set.zip"));

    // Choosing the copy that already lies in the roms folder leaves it intact.
    copy_chosen_zips({roms + "/qz.zip"}, roms);
    ASSERT_TRUE(read_whole_file(roms + "/qz.zip", bytes));
    EXPECT_EQ(bytes, game);
}

namespace {

// Puts a folder or a FIFO where a file is expected.
void put_non_file(const fs::path& path, bool fifo) {
    fs::create_directories(path.parent_path());
    if (fifo)
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    else
        fs::create_directories(path);
}

} // namespace

// A folder or FIFO in place of a region file is a missing file: an optional one is left
// out, a required one ends the program with its message, and "maincpu.bin" does not count
// as region files being there. Nothing blocks or tries to read a huge file.
TEST(RegionFilesDeathTest, FoldersAndFifosAreMissingFiles) {
    for (bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        data_folder d;
        for (int i = 0; i < 6; ++i) d.put(required[i], {uint8_t(i)});
        put_non_file(d.path / "ioboard.bin", fifo);
        put_non_file(d.path / "tgp_program.bin", fifo);
        const std::string folder = d.path.string();
        EXPECT_TRUE(load_region_files(folder).ioboard.empty());
        EXPECT_TRUE(holds_region_files(folder));
        fs::remove(d.path / "pcm1.bin");
        put_non_file(d.path / "pcm1.bin", fifo);
        EXPECT_EXIT(load_region_files(folder), testing::ExitedWithCode(1),
                    "missing " + folder + "/pcm1.bin");
        fs::remove(d.path / "maincpu.bin");
        put_non_file(d.path / "maincpu.bin", fifo);
        EXPECT_FALSE(holds_region_files(folder));
    }
}

namespace {

// A roms folder and the zips offered to it.
struct roms_case : data_folder {
    std::string roms() const { return (path / "roms").string(); }
    std::vector<uint8_t> read(const std::string& name) const {
        std::vector<uint8_t> bytes;
        read_whole_file(roms() + "/" + name, bytes);
        return bytes;
    }
    // The roms folder's files (hidden ones included) with their bytes.
    std::map<std::string, std::vector<uint8_t>> listing() const {
        std::map<std::string, std::vector<uint8_t>> out;
        for (const auto& e : fs::directory_iterator(roms()))
            out[e.path().filename()] = read(e.path().filename());
        return out;
    }
    // The names in the roms folder, hidden ones included.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(roms())) out.push_back(e.path().filename());
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A zip under the name "qz.zip" that is not the game's.
std::vector<uint8_t> wrong_zip() { return ziptest::build({{"readme.txt", {'h', 'i'}}}); }

} // namespace

// A chosen zip never replaces a complete set with an incomplete one, whatever its name;
// it does replace an incomplete one; and copies go through a temporary name that does not
// stay behind.
TEST(ImportRomset, ChosenZipsNeverReplaceACompleteSet) {
    const auto game = ziptest::complete_set(false);
    {
        SCOPED_TRACE("a wrong qz.zip after the set is in place");
        roms_case d;
        d.put("roms/qz.zip", game);
        d.put("elsewhere/qz.zip", wrong_zip());
        copy_chosen_zips({(d.path / "elsewhere/qz.zip").string()}, d.roms());
        EXPECT_EQ(d.read("qz.zip"), game);
        EXPECT_EQ(d.names(), (std::vector<std::string>{"qz.zip"}));
    }
    {
        SCOPED_TRACE("the set and a wrong qz.zip chosen together");
        roms_case d;
        d.put("picked/game.zip", game);
        d.put("other/qz.zip", wrong_zip());
        copy_chosen_zips(
            {(d.path / "picked/game.zip").string(), (d.path / "other/qz.zip").string()}, d.roms());
        EXPECT_EQ(d.read("qz.zip"), game);
    }
    {
        SCOPED_TRACE("an incomplete qz.zip is replaced");
        roms_case d;
        d.put("roms/qz.zip", wrong_zip());
        d.put("picked/mine.zip", game);
        copy_chosen_zips({(d.path / "picked/mine.zip").string()}, d.roms());
        EXPECT_EQ(d.read("qz.zip"), game);
        EXPECT_EQ(d.names(), (std::vector<std::string>{"qz.zip"}));
    }
}

namespace {

// Dialogs that record what they show and answer from a script.
struct scripted_dialogs {
    bool boxes = true;                             // message boxes can be shown
    bool dialog = true;                            // the file dialog can be shown
    std::vector<std::vector<std::string>> answers; // the chosen paths, one list per dialog
    std::vector<std::string> shown;
    import_dialogs dialogs() {
        return {[this](const std::string& m) {
                    if (boxes) shown.push_back(m);
                    return boxes;
                },
                [this](bool& failed) {
                    failed = !dialog;
                    std::vector<std::string> next;
                    if (dialog && !answers.empty()) {
                        next = answers.front();
                        answers.erase(answers.begin());
                    }
                    return next;
                }};
    }
};

// The set's identifying member damaged in the zip's bytes.
std::vector<uint8_t> damaged_game() {
    std::vector<uint8_t> image = ziptest::complete_set(false);
    zip_archive z;
    EXPECT_TRUE(z.parse(image));
    for (const zip_entry& e : z.entries)
        if (e.crc32 == romset_game_crc)
            image[e.local_header_offset + 30 + 4 + e.name.size() + 2] ^= 0xff;
    return image;
}

} // namespace

// When no dialog can ask for the zip, the reason the set in the roms folder was refused and
// the explanation (where to put the zip, QZ_DATA) reach standard error, and the message
// box too when boxes can be shown.
TEST(ImportRomset, WithoutADialogTheReasonAndTheExplanationAreShown) {
    const struct {
        const char* name;
        std::vector<uint8_t> zip;
        std::string reason; // expected in what is said ("" for no zip at all)
    } sets[] = {
        {"damaged", damaged_game(), "is damaged."},
        {"not a zip", {1, 2, 3}, "as a zip file."},
        {"incomplete", wrong_zip(), "This isn't a complete Gralbex set"},
        {"none", {}, ""},
    };
    for (const auto& s : sets) {
        for (bool boxes : {true, false}) {
            SCOPED_TRACE(std::string(s.name) + (boxes ? ", boxes" : ", no boxes"));
            data_folder d;
            if (!s.zip.empty()) d.put("roms/qz.zip", s.zip);
            scripted_dialogs ui;
            ui.boxes = boxes;
            ui.dialog = false;
            tavrin::regions_t r;
            bool no_display = false;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(import_romset(d.path.string(), r, ui.dialogs(), &no_display));
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_TRUE(no_display);
            const std::string roms = (d.path / "roms").string();
            EXPECT_NE(err.find(no_dialog_explanation(roms)), std::string::npos) << err;
            EXPECT_NE(err.find("QZ_DATA"), std::string::npos) << err;
            if (!s.reason.empty()) {
                EXPECT_NE(err.find(s.reason), std::string::npos) << err;
            }
            // With boxes: the request, then the explanation with the reason.
            ASSERT_EQ(ui.shown.size(), boxes ? 2u : 0u);
            if (boxes) {
                EXPECT_NE(ui.shown[1].find(no_dialog_explanation(roms)), std::string::npos);
                EXPECT_NE(ui.shown[1].find(s.reason), std::string::npos);
            }
        }
    }
}

// The dialog's loop: a wrong zip brings the box back with the reason; the right one ends it;
// a cancel gives up.
TEST(ImportRomset, DialogLoopCopiesTheChosenZipAndAsksAgainWhenItIsWrong) {
    data_folder d;
    d.put("picked/wrong.zip", wrong_zip());
    d.put("picked/game.zip", ziptest::complete_set(false));
    scripted_dialogs ui;
    ui.answers = {{(d.path / "picked/wrong.zip").string()},
                  {(d.path / "picked/game.zip").string()}};
    tavrin::regions_t r;
    ASSERT_TRUE(import_romset(d.path.string(), r, ui.dialogs()));
    EXPECT_EQ(r.maincpu.size(), 0x2000000u);
    ASSERT_EQ(ui.shown.size(), 2u);
    EXPECT_EQ(ui.shown[1].find("Couldn't use " + (d.path / "picked/wrong.zip").string() +
                               ": it holds no file of the set.\n\nThis isn't a complete "
                               "Gralbex set"),
              0u)
        << ui.shown[1];
    EXPECT_TRUE(fs::exists(d.path / "roms/qz.zip"));
    EXPECT_FALSE(fs::exists(d.path / "roms/wrong.zip"));

    // The box names the roms folder, which is made for the zip before the user is asked.
    data_folder cancelled;
    scripted_dialogs cancel;
    EXPECT_FALSE(import_romset(cancelled.path.string(), r, cancel.dialogs()));
    EXPECT_EQ(cancel.shown.size(), 1u);
    EXPECT_NE(cancel.shown[0].find((cancelled.path / "roms").string()), std::string::npos);
    EXPECT_TRUE(fs::is_directory(cancelled.path / "roms"));
}

// A chosen file that adds nothing to the set (no zip, a zip without a file of the set) is not
// left in the roms folder under any name, where it would be named at every later start; the
// message names the chosen file, which stays as it was, and a file of that name in the roms
// folder is kept. A zip with a member of the set, even another version of it, is copied, and
// nothing else.
TEST(ImportRomset, ChosenFilesThatAddNothingAreNotKept) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* said; // "" when copied
    } cases[] = {
        {"bad.zip", {1, 2, 3}, ": it isn't a zip file."},
        {"empty.zip", {}, ": it isn't a zip file."},
        {"readme.zip", wrong_zip(), ": it holds no file of the set."},
        {"older.zip", ziptest::build({{"qz-copro-a.bin", {1, 2}}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        roms_case d;
        const std::vector<uint8_t> kept = {7, 7, 7};
        d.put(std::string("roms/") + c.name, kept);
        d.put(std::string("picked/") + c.name, c.bytes);
        d.put("picked/tavrinio.zip", {4, 4});
        const std::string chosen = (d.path / "picked" / c.name).string();
        auto want = d.listing(); // nothing else comes into roms, under any name
        scripted_dialogs ui;
        ui.answers = {{chosen}};
        tavrin::regions_t r;
        EXPECT_FALSE(import_romset(d.path.string(), r, ui.dialogs())); // then cancelled
        ASSERT_EQ(ui.shown.size(), 2u);
        const std::string said = "Couldn't use " + chosen + c.said;
        if (*c.said) {
            EXPECT_EQ(ui.shown[1].find(said + "\n\n"), 0u) << ui.shown[1];
        } else {
            EXPECT_EQ(ui.shown[1].find("Couldn't use"), std::string::npos) << ui.shown[1];
            EXPECT_NE(ui.shown[1].find("qz-copro-a.bin (a different version)"), std::string::npos)
                << ui.shown[1];
            want[c.name] = c.bytes;
        }
        EXPECT_EQ(d.listing(), want); // no tavrinio.zip either
        std::vector<uint8_t> original;
        EXPECT_TRUE(read_whole_file(chosen, original));
        EXPECT_EQ(original, c.bytes);
    }
}

// After the import the signals are handled as before it (the game then catches them).
TEST(ImportRomset, SignalsAreAsBeforeAfterTheImport) {
    data_folder d;
    const char* old_driver = std::getenv("SDL_VIDEO_DRIVER");
    const std::string kept = old_driver ? old_driver : "";
    setenv("SDL_VIDEO_DRIVER", "dummy", 1); // video starts, but no box can be shown
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before[3] {}, after[3] {};
    for (int i = 0; i < 3; ++i) sigaction(signals[i], nullptr, &before[i]);
    tavrin::regions_t r;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(import_romset(d.path.string(), r));
    testing::internal::GetCapturedStderr();
    for (int i = 0; i < 3; ++i) {
        sigaction(signals[i], nullptr, &after[i]);
        EXPECT_EQ(after[i].sa_handler, before[i].sa_handler) << strsignal(signals[i]);
    }
    SDL_Quit();
    old_driver ? setenv("SDL_VIDEO_DRIVER", kept.c_str(), 1) : unsetenv("SDL_VIDEO_DRIVER");
}
