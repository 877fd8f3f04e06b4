// Plain file reads and safe replacement of the files the program writes (save files,
// settings, screenshots), and the writer that saves while the game runs.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Replaces the file with the bytes: written to a temporary file beside it, checked, then
// renamed over the old one. A path that is a symbolic link is followed: the file it leads to
// is replaced and the link stays; what the path leads to must be a regular file or nothing
// yet (a device or a FIFO is never replaced). On failure (a full disk, the file-size limit)
// the old file stays, a message goes to standard error (unless report is false) and the
// result is false. The first call makes SIGXFSZ ignored for the whole process, so that the
// file-size limit fails a write instead of ending the program.
bool save_bytes(const std::string& path, const void* data, size_t size, bool report = true);
// save_bytes without the message: why the save failed, or nullptr.
const char* save_problem(const std::string& path, const void* data, size_t size);

// Reads up to size bytes of the file into the buffer; a shorter file fills only its length,
// a missing file (or one that is not a regular file) changes nothing. Returns the count of
// bytes read.
size_t load_bytes(const std::string& path, void* buffer, size_t size);

// The most read_whole_file reads: larger files count as unreadable.
constexpr uint64_t max_whole_file_size = uint64_t(1) << 30;

// The whole file, or false (out then empty) when it is not a regular file, does not open or
// read whole, or is larger than max_size.
bool read_whole_file(const std::string& path, std::vector<uint8_t>& out,
                     uint64_t max_size = max_whole_file_size);

// Opens a regular file (symbolic links followed) for reading without ever blocking: a
// folder, FIFO or device counts as absent (null).
FILE* open_regular_file(const std::string& path);

// Why open_regular_file gives nothing for a path where something is ("is a folder", "is a
// FIFO", "is a device", "is a loop of symbolic links", "cannot be read (...)", ...); empty
// when nothing is there or the file opens. Never blocks.
std::string unreadable_file_reason(const std::string& path);

// Writes files on a thread of its own through save_bytes, so that the caller never waits for
// the disk. A newer copy of a file replaces one not yet written. The thread starts with the
// first write; finish() and the destructor wait until everything handed over is written.
// While playing, only the first of a file's failures in a row is reported. The last write of
// a file (at exit) is always reported when it fails, saying whether what it held differs from
// the file's last successful save (and so is lost), and when it succeeds after a failure, so
// that the last line about the file says whether it was written.
class background_saver {
public:
    background_saver() = default;
    ~background_saver();
    background_saver(const background_saver&) = delete;
    background_saver& operator=(const background_saver&) = delete;

    void write(const std::string& path, std::vector<uint8_t> bytes, bool last = false);
    void finish();
    // The file holds these bytes already (as read at start): they count as its last save.
    void saved_already(const std::string& path, std::vector<uint8_t> bytes);

private:
    struct job {
        std::vector<uint8_t> bytes;
        bool last = false;
    };
    // What is known of a write when it is reported.
    struct outcome {
        const char* problem; // why it failed, or nullptr
        bool last;
        bool failed_before; // the file's previous write failed
        bool changed;       // last, and the bytes differ from the last save (or it is unknown)
    };
    // Whether bytes differ from the file's last save, or nothing is known of it (under lock).
    bool differs(const std::string& path, const std::vector<uint8_t>& bytes) const;
    void work();
    static void report(const std::string& path, const outcome& o);

    std::mutex lock;
    std::condition_variable wake;
    std::map<std::string, job> pending;
    std::map<std::string, bool> reported; // paths whose last write failed (and was reported)
    std::map<std::string, std::vector<uint8_t>> last_saved; // each file's bytes, where known
    bool writing = false;
    bool stopping = false;
    std::thread thread;
};

// Saves memory areas (the backup RAM, the EEPROM image) to their files while the game runs:
// poll() hands an area whose contents changed since it was last handed over to a
// background_saver, at most once per period. The areas are read only by the caller's
// thread; the writer gets copies.
class periodic_saver {
public:
    explicit periodic_saver(uint64_t period_ns) : period_ns(period_ns) {}

    // Adds an area; its present contents count as saved (also for the message of a failed
    // save at exit).
    void track(const std::string& path, const uint8_t* bytes, size_t size);
    // At now (ns, any steady clock): hands the changed areas over when a period has passed
    // since the last look.
    void poll(uint64_t now_ns);
    // Writes every area now, changed or not, as the last writes (at exit), and waits until all
    // is written.
    void save_all();
    // Waits until everything handed over is written.
    void wait() { writer.finish(); }

private:
    struct area {
        std::string path;
        const uint8_t* bytes;
        size_t size;
        std::vector<uint8_t> saved;
    };
    uint64_t period_ns;
    bool started = false;
    uint64_t next_look_ns = 0;
    std::vector<area> areas;
    background_saver writer;
};
