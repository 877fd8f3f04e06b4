#include <gtest/gtest.h>

#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <zlib.h>

#include "host/png_writer.h"
#include "host/save_files.h"

namespace fs = std::filesystem;

namespace {

uint32_t be32(const std::vector<uint8_t>& d, size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

struct chunk {
    std::string type;
    std::vector<uint8_t> data;
};

// Splits a PNG file into chunks, checking each chunk's CRC.
std::vector<chunk> chunks_of(const std::vector<uint8_t>& png) {
    std::vector<chunk> out;
    size_t at = 8;
    while (at + 12 <= png.size()) {
        uint32_t len = be32(png, at);
        chunk c{std::string(png.begin() + at + 4, png.begin() + at + 8),
                std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + len)};
        uint32_t crc = uint32_t(crc32(0L, png.data() + at + 4, 4 + len));
        EXPECT_EQ(crc, be32(png, at + 8 + len)) << c.type;
        out.push_back(std::move(c));
        at += 12 + len;
    }
    EXPECT_EQ(at, png.size());
    return out;
}

std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& in, size_t size) {
    std::vector<uint8_t> out(size);
    uLongf n = uLongf(size);
    EXPECT_EQ(uncompress(out.data(), &n, in.data(), uLong(in.size())), Z_OK);
    out.resize(n);
    return out;
}

fs::path temp_folder() {
    fs::path p = fs::temp_directory_path() /
                 ("gralbex-files-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(getpid()));
    fs::remove_all(p);
    fs::create_directories(p);
    return p;
}

} // namespace

TEST(PngWriter, OnePixelFileLayout) {
    const uint32_t pixel = 0x00ff8000;
    auto png = encode_png(&pixel, 1, 1);
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png.begin(), png.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
    auto cs = chunks_of(png);
    ASSERT_EQ(cs.size(), 3u);
    EXPECT_EQ(cs[0].type, "IHDR");
    EXPECT_EQ(cs[0].data, (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
    EXPECT_EQ(cs[1].type, "IDAT");
    EXPECT_EQ(inflate_all(cs[1].data, 16), (std::vector<uint8_t>{0x00, 0xff, 0x80, 0x00}));
    EXPECT_EQ(cs[2].type, "IEND");
    EXPECT_TRUE(cs[2].data.empty());
}

TEST(PngWriter, RowsKeepOrderAndDropTopByte) {
    const int w = 3, h = 2;
    const uint32_t px[w * h] = {0xff010203, 0x00040506, 0x00070809,
                                0x000a0b0c, 0x000d0e0f, 0x00101112};
    auto cs = chunks_of(encode_png(px, w, h));
    ASSERT_EQ(cs.size(), 3u);
    auto raw = inflate_all(cs[1].data, 100);
    std::vector<uint8_t> expect = {0, 1,  2,  3,  4,  5,  6,  7,  8,  9,
                                   0, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    EXPECT_EQ(raw, expect);
}

TEST(SaveFiles, ReplaceAtomicallyAndReportFailure) {
    fs::path dir = temp_folder();
    std::string path = (dir / "nvram.sav").string();
    std::vector<uint8_t> a(65536, 0x11), b(100, 0x22);
    ASSERT_TRUE(save_bytes(path, a.data(), a.size()));
    ASSERT_TRUE(save_bytes(path, b.data(), b.size()));
    EXPECT_EQ(fs::file_size(path), 100u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // A folder that does not exist: the write fails and says so.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(save_bytes((dir / "missing" / "x.sav").string(), a.data(), a.size()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("couldn't write"), std::string::npos);
    // A target that cannot be replaced (a folder): the old contents stay.
    fs::create_directories(dir / "busy");
    EXPECT_FALSE(save_bytes((dir / "busy").string(), a.data(), a.size()));
    EXPECT_TRUE(fs::is_directory(dir / "busy"));
    fs::remove_all(dir);
}

TEST(SaveFiles, LoadBytesShortLongAndMissing) {
    fs::path dir = temp_folder();
    std::vector<uint8_t> ram(16, 0xff), three = {1, 2, 3}, big(40, 7);
    EXPECT_EQ(load_bytes((dir / "none").string(), ram.data(), ram.size()), 0u);
    EXPECT_EQ(ram, std::vector<uint8_t>(16, 0xff));

    ASSERT_TRUE(save_bytes((dir / "empty").string(), nullptr, 0));
    EXPECT_EQ(load_bytes((dir / "empty").string(), ram.data(), ram.size()), 0u);
    EXPECT_EQ(ram, std::vector<uint8_t>(16, 0xff));

    ASSERT_TRUE(save_bytes((dir / "short").string(), three.data(), three.size()));
    EXPECT_EQ(load_bytes((dir / "short").string(), ram.data(), ram.size()), 3u);
    EXPECT_EQ(ram[2], 3);
    EXPECT_EQ(ram[3], 0xff);

    ASSERT_TRUE(save_bytes((dir / "long").string(), big.data(), big.size()));
    EXPECT_EQ(load_bytes((dir / "long").string(), ram.data(), ram.size()), 16u);
    EXPECT_EQ(ram, std::vector<uint8_t>(16, 7));
    fs::remove_all(dir);
}

// A save file that is a symbolic link (relative or absolute, also through a chain of links)
// is written through: the file it leads to gets the new contents and the link stays.
TEST(SaveFiles, SymbolicLinksAreWrittenThrough) {
    fs::path dir = temp_folder();
    fs::create_directories(dir / "real");
    const std::vector<uint8_t> old_bytes(8, 1), new_bytes(16, 2);
    const struct {
        const char* name;
        std::vector<fs::path> links; // link, target, ... (each pointing at the next)
        fs::path file;               // where the chain ends
    } cases[] = {
        {"relative", {"nvram.sav", "real/nvram.sav"}, "real/nvram.sav"},
        {"absolute", {"eeprom.sav", dir / "real/eeprom.sav"}, "real/eeprom.sav"},
        {"chain", {"a.sav", "b.sav", "real/c.sav"}, "real/c.sav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_bytes((dir / c.file).string(), old_bytes.data(), old_bytes.size()));
        for (size_t i = 0; i + 1 < c.links.size(); ++i)
            fs::create_symlink(c.links[i + 1], dir / c.links[i]);
        ASSERT_TRUE(save_bytes((dir / c.links[0]).string(), new_bytes.data(), new_bytes.size()));
        EXPECT_TRUE(fs::is_symlink(dir / c.links[0]));
        std::vector<uint8_t> got;
        ASSERT_TRUE(read_whole_file((dir / c.file).string(), got));
        EXPECT_EQ(got, new_bytes);
        EXPECT_FALSE(fs::exists((dir / c.file).string() + ".tmp"));
    }
    // A link whose file does not exist yet: the file is created where it points.
    fs::create_symlink("real/new.sav", dir / "new.sav");
    ASSERT_TRUE(save_bytes((dir / "new.sav").string(), new_bytes.data(), new_bytes.size()));
    EXPECT_TRUE(fs::is_symlink(dir / "new.sav"));
    EXPECT_EQ(fs::file_size(dir / "real/new.sav"), new_bytes.size());
    fs::remove_all(dir);
}

// What a save file's link leads to must be a regular file or nothing yet: a FIFO, a device
// or a folder there is never replaced (as root, a link to /dev/zero would have replaced
// /dev/zero), and the write fails with its message.
TEST(SaveFiles, LinksToWhatIsNoRegularFileAreNotReplaced) {
    fs::path dir = temp_folder();
    const struct {
        const char* name;
        int (*make)(const char* path);
        fs::file_type type;
    } targets[] = {
        {"fifo", [](const char* p) { return mkfifo(p, 0600); }, fs::file_type::fifo},
        {"device", [](const char* p) { return mknod(p, S_IFCHR | 0600, makedev(1, 3)); },
         fs::file_type::character},
        {"folder", [](const char* p) { return mkdir(p, 0700); }, fs::file_type::directory},
    };
    const std::vector<uint8_t> bytes(64, 5);
    for (const auto& t : targets) {
        SCOPED_TRACE(t.name);
        const fs::path target = dir / t.name, link = dir / (std::string(t.name) + ".sav");
        if (t.make(target.c_str()) != 0) {
            std::printf("no %s here (%s): not tried\n", t.name, std::strerror(errno));
            continue;
        }
        fs::create_symlink(target, link);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(save_bytes(link.string(), bytes.data(), bytes.size()));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("couldn't write " + link.string() + ": "), std::string::npos) << err;
        EXPECT_EQ(fs::symlink_status(target).type(), t.type);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    }
    fs::remove_all(dir);
}

// Under a file-size limit (ulimit -f) a save fails as on a full disk: SIGXFSZ does not end
// the program, the message says why, the old file stays whole and no temporary file is left.
// While playing only the first failure is reported; the save at exit says whether it failed
// too or, once the limit is gone, that the file was written. (In a child process, which alone
// has the limit.)
TEST(SaveFilesDeathTest, FileSizeLimitFailsTheSaveAndTheProgramGoesOn) {
    fs::path dir = temp_folder();
    const std::string path = (dir / "nvram.sav").string();
    const std::vector<uint8_t> old_bytes(16, 1), new_bytes(65536, 2);
    ASSERT_TRUE(save_bytes(path, old_bytes.data(), old_bytes.size()));
    auto save_under_limit = [&] {
        rlimit limit = {4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        {
            background_saver saver; // as the game saves while it runs
            for (bool last : {false, false, true}) {
                saver.write(path, new_bytes, last);
                saver.finish();
            }
            std::vector<uint8_t> kept;
            if (read_whole_file(path, kept) && kept == old_bytes && !fs::exists(path + ".tmp"))
                std::fprintf(stderr, "kept\n");
            limit.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &limit);
            saver.write(path, new_bytes, true);
        }
        std::fprintf(stderr, "went on\n");
        std::_Exit(0);
    };
    EXPECT_EXIT(save_under_limit(), testing::ExitedWithCode(0),
                "couldn't write [^\n]*nvram.sav: File too large\n"
                "couldn't write [^\n]*nvram.sav at exit: File too large; what changed since "
                "its last save is lost\n"
                "kept\nwrote [^\n]*nvram.sav at exit\nwent on");
    std::vector<uint8_t> got;
    ASSERT_TRUE(read_whole_file(path, got));
    EXPECT_EQ(got, new_bytes);
    fs::remove_all(dir);
}

// A save at exit that fails says that something was lost only for a file whose bytes differ
// from what it last held: an area unchanged since it was read says nothing was lost; one
// changed during play, or one whose save while playing failed, says what changed is lost.
// (In a child process, which alone has the file-size limit, below the areas' size and above
// that of the messages, which the death test collects in a file.)
TEST(SaveFilesDeathTest, AFailedSaveAtExitSaysWhetherAnythingWasLost) {
    fs::path dir = temp_folder();
    const std::string base = (dir / "").string();
    const std::vector<uint8_t> same(65536, 1); // what the files hold and the areas as read
    std::vector<uint8_t> unchanged = same, changed = same, failed = same;
    for (const char* name : {"a.sav", "b.sav", "c.sav"})
        ASSERT_TRUE(save_bytes(base + name, same.data(), same.size()));
    auto save_under_limit = [&] {
        rlimit limit = {4096, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &limit);
        periodic_saver saver(1000);
        saver.track(base + "a.sav", unchanged.data(), unchanged.size());
        saver.track(base + "b.sav", changed.data(), changed.size());
        saver.track(base + "c.sav", failed.data(), failed.size());
        saver.poll(0);
        failed[0] = 9;
        saver.poll(1000); // c's save while playing fails
        saver.wait();
        changed[0] = 9;
        saver.save_all();
        std::_Exit(0);
    };
    const std::string why = ": File too large";
    const std::string lost = why + "; what changed since its last save is lost\n";
    std::string said = "couldn't write [^\n]*c.sav" + why + "\n";
    said += "couldn't write [^\n]*a.sav at exit" + why;
    said += "; nothing was lost: it had not changed since it was last read or saved\n";
    said += "couldn't write [^\n]*b.sav at exit" + lost;
    said += "couldn't write [^\n]*c.sav at exit" + lost;
    EXPECT_EXIT(save_under_limit(), testing::ExitedWithCode(0), said);
    for (const char* name : {"a.sav", "b.sav", "c.sav"}) {
        std::vector<uint8_t> kept;
        EXPECT_TRUE(read_whole_file(base + name, kept));
        EXPECT_EQ(kept, same) << name;
    }
    fs::remove_all(dir);
}

// What is not a regular file reads as missing, at once: a folder (whose size would read as
// huge) and a FIFO without a writer (which would block an ordinary open).
TEST(SaveFiles, FoldersAndFifosReadAsMissing) {
    fs::path dir = temp_folder();
    fs::create_directories(dir / "folder.bin");
    ASSERT_EQ(mkfifo((dir / "fifo.bin").c_str(), 0600), 0);
    for (const char* name : {"folder.bin", "fifo.bin"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        std::vector<uint8_t> whole = {9};
        EXPECT_FALSE(read_whole_file(path, whole));
        std::vector<uint8_t> ram(4, 0xff);
        EXPECT_EQ(load_bytes(path, ram.data(), ram.size()), 0u);
        EXPECT_EQ(ram, std::vector<uint8_t>(4, 0xff));
        EXPECT_EQ(open_regular_file(path), nullptr);
    }
    // A file larger than the limit is not read.
    const std::vector<uint8_t> ten(10, 3);
    ASSERT_TRUE(save_bytes((dir / "ten").string(), ten.data(), ten.size()));
    std::vector<uint8_t> got;
    EXPECT_FALSE(read_whole_file((dir / "ten").string(), got, 9));
    EXPECT_TRUE(read_whole_file((dir / "ten").string(), got, 10));
    fs::remove_all(dir);
}

// Areas saved while playing: written when they changed, at most once per period, by the
// writer thread; save_all writes everything and waits for it.
TEST(SaveFiles, PeriodicSaverWritesChangedAreasAtMostOncePerPeriod) {
    fs::path dir = temp_folder();
    const std::string a_path = (dir / "a.sav").string(), b_path = (dir / "b.sav").string();
    std::vector<uint8_t> a(64, 0), b(8, 0);
    auto contents = [](const std::string& path) {
        std::vector<uint8_t> out;
        read_whole_file(path, out);
        return out;
    };
    {
        periodic_saver saver(1000);
        saver.track(a_path, a.data(), a.size());
        saver.track(b_path, b.data(), b.size());
        const struct {
            uint64_t now;
            int change_a; // value written to a[5] before the look, or -1
            bool a_written, b_written;
        } steps[] = {
            {0, 1, false, false},    // the first look only starts the period
            {999, -1, false, false}, // within the period: nothing is looked at
            {1000, -1, true, false}, // a changed; b did not
            {1500, 2, false, false}, // changed again, but within the period
            {2000, -1, true, false}, {3000, -1, false, false}, // nothing changed since
        };
        std::vector<uint8_t> last_a;
        for (const auto& s : steps) {
            SCOPED_TRACE(s.now);
            if (s.change_a >= 0) a[5] = uint8_t(s.change_a);
            fs::remove(a_path);
            saver.poll(s.now);
            saver.wait();
            EXPECT_EQ(fs::exists(a_path), s.a_written);
            EXPECT_EQ(fs::exists(b_path), s.b_written);
            if (s.a_written) {
                EXPECT_EQ(contents(a_path), a);
            }
        }
        b[0] = 7;
        saver.save_all();
        EXPECT_EQ(contents(a_path), a);
        EXPECT_EQ(contents(b_path), b);
    }
    fs::remove_all(dir);
}
