/*
 * Reads files without blocking on FIFOs or devices, and replaces files through a temporary copy
 * that is flushed, synced and renamed into place. save_problem follows symbolic links to the file
 * they end at and hands that path to replace_file. save_bytes and background_saver both write
 * through it. background_saver shares a map of pending writes with its worker thread under one
 * mutex. periodic_saver compares tracked memory areas with their last handed-over copies and
 * passes the changed ones to it.
 */
#include "host/save_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The file a path finally names: symbolic links followed (a relative target from the
// link's own folder), at most 40 of them. A link to a file not yet there names that file.
std::string final_target(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p(path);
    // After 40 hops p may still be a link; replace_file's lstat then sees no regular file and
    // refuses the save.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(p, ec)) break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        // A relative target is read from the link's folder: a link a/b pointing to ../x gives
        // a/../x.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.string();
}

// Writes the bytes to a temporary file beside target and renames that over target, which
// must be a regular file or none yet. The reason of the first failure, or nullptr; after a
// failure target is as it was and the temporary file is gone.
const char* replace_file(const std::string& target, const void* data, size_t size) {
    struct stat st {};
    // lstat does not follow links, so a folder, FIFO, device, or a link left by a cut-short chain
    // is refused before anything is written.
    if (lstat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return "not a regular file";
    const std::string temp = target + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return std::strerror(errno);
    int error = 0;
    // Only the first failing step's errno is kept, and EIO is used when a step failed without
    // setting errno. errno is cleared first so that a value left by an earlier call is not taken
    // for this one.
    auto check = [&error](bool ok) {
        if (!ok && error == 0) error = errno ? errno : EIO;
    };
    errno = 0;
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    check(std::fflush(f) == 0);
    // fsync puts the bytes on disk before the rename makes them the file's contents.
    check(fsync(fileno(f)) == 0);
    check(std::fclose(f) == 0);
    // Every check runs even after a failure, so fclose always closes the stream; the rename
    // happens only when all four steps succeeded.
    if (error == 0) check(std::rename(temp.c_str(), target.c_str()) == 0);
    if (error == 0) return nullptr;
    std::remove(temp.c_str());
    return std::strerror(error);
}

// A write beyond the file-size limit (ulimit -f) then fails with EFBIG, as on a full disk,
// instead of ending the program with SIGXFSZ.
void ignore_file_size_signal() {
    static const bool ignored = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

} // namespace

const char* save_problem(const std::string& path, const void* data, size_t size) {
    ignore_file_size_signal();
    return replace_file(final_target(path), data, size);
}

bool save_bytes(const std::string& path, const void* data, size_t size, bool report) {
    const char* problem = save_problem(path, data, size);
    if (problem && report) std::fprintf(stderr, "couldn't write %s: %s\n", path.c_str(), problem);
    return problem == nullptr;
}

FILE* open_regular_file(const std::string& path) {
    // Non-blocking, so that a FIFO without a writer cannot hold the program up.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // Once fstat shows a regular file, O_NONBLOCK is cleared so reads behave as on an ordinary
    // blocking stream.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE* f = fdopen(fd, "rb");
    if (!f) close(fd);
    return f;
}

std::string unreadable_file_reason(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return ""; // nothing there
    // lstat succeeded, so something is there; if stat then fails, the path is a link whose chain
    // loops or ends at nothing.
    if (stat(path.c_str(), &st) != 0)
        return errno == ELOOP ? "is a loop of symbolic links" : "is a link to nothing";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    if (S_ISFIFO(st.st_mode)) return "is a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device";
    if (!S_ISREG(st.st_mode)) return "is no regular file";
    FILE* f = open_regular_file(path);
    if (!f) return std::string("cannot be read (") + std::strerror(errno) + ")";
    std::fclose(f);
    return "";
}

size_t load_bytes(const std::string& path, void* buffer, size_t size) {
    FILE* f = open_regular_file(path);
    if (!f) return 0;
    size_t n = size ? std::fread(buffer, 1, size, f) : 0;
    std::fclose(f);
    return n;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>& out, uint64_t max_size) {
    FILE* f = open_regular_file(path);
    if (!f) return false;
    struct stat st {};
    // The size comes from fstat on the open file, and a read that comes up short of it counts as a
    // failure.
    bool ok = fstat(fileno(f), &st) == 0 && st.st_size >= 0 && uint64_t(st.st_size) <= max_size;
    if (ok) {
        out.resize(size_t(st.st_size));
        ok = out.empty() || std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    if (!ok) out.clear(); // never a partial file
    return ok;
}

background_saver::~background_saver() {
    {
        std::lock_guard<std::mutex> hold(lock);
        // stopping is set under the lock so the worker cannot miss it between its check and its
        // wait.
        stopping = true;
    }
    wake.notify_all();
    // work returns only once pending is empty, so join waits for every write handed over.
    if (thread.joinable()) thread.join();
}

void background_saver::write(const std::string& path, std::vector<uint8_t> bytes, bool last) {
    {
        std::lock_guard<std::mutex> hold(lock);
        // A job still pending for the path is replaced, so only a file's newest bytes are written.
        pending[path] = {std::move(bytes), last};
        if (!thread.joinable()) thread = std::thread([this] { work(); });
    }
    wake.notify_all();
}

void background_saver::finish() {
    std::unique_lock<std::mutex> hold(lock);
    // writing covers a file that is being written outside the lock while pending is already empty.
    wake.wait(hold, [this] { return pending.empty() && !writing; });
}

void background_saver::saved_already(const std::string& path, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> hold(lock);
    last_saved[path] = std::move(bytes);
}

bool background_saver::differs(const std::string& path, const std::vector<uint8_t>& bytes) const {
    const auto saved = last_saved.find(path);
    return saved == last_saved.end() || saved->second != bytes;
}

void background_saver::work() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        wake.wait(hold, [this] { return stopping || !pending.empty(); });
        if (pending.empty()) return; // stopping, with everything written
        // Extracting the node keeps its key and bytes owned here while the lock is released for
        // the write.
        auto next = pending.extract(pending.begin());
        writing = true;
        bool& failed_before = reported[next.key()];
        std::vector<uint8_t>& bytes = next.mapped().bytes;
        const bool last = next.mapped().last;
        // changed is judged under the lock, against the last successful save, before last_saved is
        // touched.
        outcome o{nullptr, last, failed_before, last && differs(next.key(), bytes)};
        hold.unlock();
        o.problem = save_problem(next.key(), bytes.data(), bytes.size());
        report(next.key(), o);
        hold.lock();
        failed_before = o.problem != nullptr;
        // Only a successful write becomes the last save, so at exit a file that failed earlier is
        // compared with what is really on disk.
        if (!o.problem) last_saved[next.key()] = std::move(bytes);
        writing = false;
        wake.notify_all();
    }
}

void background_saver::report(const std::string& path, const outcome& o) {
    // For one file, a failed write during play is reported, a second failure in a row is not, and
    // a successful last write after that prints "wrote ... at exit".
    if (o.problem && o.last)
        std::fprintf(stderr, "couldn't write %s at exit: %s; %s\n", path.c_str(), o.problem,
                     o.changed
                         ? "what changed since its last save is lost"
                         : "nothing was lost: it had not changed since it was last read or saved");
    else if (o.problem && !o.failed_before)
        std::fprintf(stderr, "couldn't write %s: %s\n", path.c_str(), o.problem);
    else if (!o.problem && o.last && o.failed_before)
        std::fprintf(stderr, "wrote %s at exit\n", path.c_str());
}

void periodic_saver::track(const std::string& path, const uint8_t* bytes, size_t size) {
    // bytes is kept as a pointer and read on every poll and save_all, so the area must stay valid
    // for as long as it is tracked.
    areas.push_back({path, bytes, size, std::vector<uint8_t>(bytes, bytes + size)});
    writer.saved_already(path, areas.back().saved);
}

void periodic_saver::poll(uint64_t now_ns) {
    if (!started) {
        started = true;
        // The first call only arms the timer; nothing is saved until a full period has passed.
        next_look_ns = now_ns + period_ns;
        return;
    }
    if (now_ns < next_look_ns) return;
    // The next look counts from now, not from the missed deadline, so a late poll never triggers
    // several looks in a row.
    next_look_ns = now_ns + period_ns;
    for (area& a : areas) {
        if (std::equal(a.saved.begin(), a.saved.end(), a.bytes)) continue;
        a.saved.assign(a.bytes, a.bytes + a.size);
        writer.write(a.path, a.saved);
    }
}

void periodic_saver::save_all() {
    for (area& a : areas) {
        a.saved.assign(a.bytes, a.bytes + a.size);
        writer.write(a.path, a.saved, true);
    }
    writer.finish();
}
