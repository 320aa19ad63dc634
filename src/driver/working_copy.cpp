/*
 * Keeps a long run from damaging its case file by letting the solver edit a sibling copy and
 * putting only complete files in the original's place by rename. begin fills and locks the copy,
 * publish_if_due duplicates it into a second sibling and renames that, and finish renames the copy
 * itself, while abandon deletes it. The descriptor lock_fd_ holds the lock and also marks the
 * object active, so at -1 the later calls return without doing anything. Being in one folder lets
 * each rename replace the target in a single step.
 */
#include "driver/working_copy.hpp"

#include <cgns_io.h>
#include <cgnslib.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/fatal.hpp"
#include "core/fortran_format.hpp"

namespace rivora::driver {

namespace {

std::string last_error(const std::string& what) { return fmt::format("{}: {}", what, std::strerror(errno)); }

// Copies the whole of `from` (read at explicit offsets, so the descriptor's position is not used) into `to`
// from its start; true on success.
bool copy_contents(int from, int to) {
    struct stat st {};
    if (fstat(from, &st) != 0) return false;
    loff_t in = 0, out = 0;
    while (in < st.st_size) {
        const ssize_t n = copy_file_range(from, &in, to, &out, static_cast<std::size_t>(st.st_size - in), 0);
        if (n > 0) continue;
        if (n == 0) return false;  // the file shrank under us
        // These codes mean the call cannot serve this pair of files; the fallback continues from
        // in and out, so bytes already copied are not repeated.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
        std::vector<char> buf(1 << 20);  // file systems without the call: plain reads and writes
        while (in < st.st_size) {
            const ssize_t r = pread(from, buf.data(), buf.size(), in);
            if (r <= 0) return false;
            // pwrite may take fewer bytes than asked, so the block is written in pieces and in
            // advances only once all of it is out.
            for (ssize_t done = 0; done < r;) {
                const ssize_t w = pwrite(to, buf.data() + done, static_cast<std::size_t>(r - done), out);
                if (w <= 0) return false;
                done += w, out += w;
            }
            in += r;
        }
    }
    return true;
}

// Makes a rename in the folder of `path` durable.
void sync_folder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

void notice(const std::string& text) { fmt::print("{}\n", fmtf::ld("Notice: " + text)); }

}  // namespace

WorkingCopy::~WorkingCopy() {
    if (lock_fd_ >= 0) close(lock_fd_);
}

std::string WorkingCopy::begin(const std::string& case_file) {
    std::error_code ec;
    // Renaming over a symbolic link would replace the link and leave the file it points to
    // unchanged.
    const auto resolved = std::filesystem::canonical(case_file, ec);  // a link is followed to the file itself
    if (ec) return case_file;  // opening it reports what is wrong
    target_ = resolved.string();
    work_ = target_ + ".rivora-work";
    part_ = target_ + ".rivora-part";

    const int src = open(target_.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (src < 0 || fstat(src, &st) != 0) {
        if (src >= 0) close(src);
        return case_file;
    }
    // No O_TRUNC here: the file may belong to a running computation, so it is emptied only once
    // the lock is held.
    const int fd = open(work_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, st.st_mode & 07777);
    if (fd < 0) {
        close(src);
        notice(fmt::format("{} cannot be created ({}); the case file is edited in place, and a run killed while it "
                           "writes may leave it damaged",
                           work_, std::strerror(errno)));
        return case_file;
    }
    // An open-file-description lock survives when other descriptors of the same file are closed in
    // this process, which would drop an ordinary POSIX lock.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        close(fd);
        close(src);
        fatal({fmtf::ld(fmt::format("Case file {} is being computed by another run (its working copy {} is in use)",
                                    case_file, work_))});
    }
    struct stat old {};
    if (fstat(fd, &old) == 0 && old.st_size > 0)
        notice(fmt::format("{} was left by a run that did not end; it is replaced", work_));
    // Truncation comes first because a longer leftover would keep its tail; fchmod is needed since
    // open applies the umask and ignores the mode of an existing file.
    const bool copied = ftruncate(fd, 0) == 0 && copy_contents(src, fd) && fchmod(fd, st.st_mode & 07777) == 0 &&
                        fsync(fd) == 0;
    const std::string why = copied ? "" : std::strerror(errno);
    close(src);
    if (!copied) {
        close(fd);
        std::remove(work_.c_str());
        notice(fmt::format("{} cannot be written ({}); the case file is edited in place, and a run killed while it "
                           "writes may leave it damaged",
                           work_, why));
        return case_file;
    }
    lock_fd_ = fd;
    last_publish_ = std::chrono::steady_clock::now();
    return work_;
}

std::string WorkingCopy::publish_if_due(int fn, double max_share) {
    if (lock_fd_ < 0) return {};
    const auto start = std::chrono::steady_clock::now();
    // With a last cost of 6 s and a share of 0.05, nothing happens until 120 s have passed; the
    // initial cost of 0 lets the first call through.
    if (last_cost_ > max_share * std::chrono::duration<double>(start - last_publish_).count()) return {};
    int cgio = 0;
    // The copy below reads through lock_fd_, so data still buffered in the library would be
    // missing from it.
    if (cg_get_cgio(fn, &cgio) != CG_OK || cgio_flush_to_disk(cgio) != CG_OK)
        return fmt::format("the working copy cannot be flushed: {}", cg_get_error());
    struct stat st {};
    fstat(lock_fd_, &st);
    const int out = open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) return last_error(part_);
    // The data must reach the disk before the rename, or a crash could leave the case name on an
    // incomplete file.
    const bool copied = copy_contents(lock_fd_, out) && fsync(out) == 0;
    // The text is built before close, which may overwrite errno.
    const std::string why = copied ? "" : last_error(part_);
    close(out);
    if (!copied || std::rename(part_.c_str(), target_.c_str()) != 0) {
        const std::string reason = copied ? last_error(target_) : why;
        std::remove(part_.c_str());
        return reason;
    }
    sync_folder(target_);
    last_publish_ = std::chrono::steady_clock::now();
    last_cost_ = std::chrono::duration<double>(last_publish_ - start).count();
    return {};
}

std::string WorkingCopy::finish() {
    if (lock_fd_ < 0) return {};
    std::string error;
    // On failure the working copy is kept, as it holds the only complete results.
    if (fsync(lock_fd_) != 0 || std::rename(work_.c_str(), target_.c_str()) != 0)
        error = fmt::format("the results stay in {}: {}", work_, std::strerror(errno));
    else
        sync_folder(target_);
    close(lock_fd_);
    lock_fd_ = -1;
    return error;
}

void WorkingCopy::abandon() {
    if (lock_fd_ < 0) return;
    // Removed while still locked: after the close another run could own a file of this name.
    std::remove(work_.c_str());
    close(lock_fd_);
    lock_fd_ = -1;
}

}  // namespace rivora::driver
