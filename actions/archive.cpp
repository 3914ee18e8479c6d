// SPDX-License-Identifier: GPL-3.0-or-later
// The export's archive. Every file is deflated on its own, on every core, into a one-entry
// archive in memory; the archive on disk then takes their compressed bytes as they are, in the
// order of the list. Most of an export's bytes are images, so this step would otherwise be a
// long single-threaded tail after the figures. Compression runs only a few files ahead of the
// writing, and each file's bytes are dropped once written, so an export of thousands of
// figures needs no more memory than one of ten.
#include "actions/archive.h"

#include <zip.h>

#include <array>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/output_folder.h"
#include "plots/task_pool.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using lifetable_core::Error;

// Images hardly shrink further at higher levels; the fastest level keeps nearly all the gain.
constexpr zip_uint32_t deflate_level = 1;
// Files compressed ahead of the writing, per worker: enough that no worker waits for the
// writer while the writer copies one file.
constexpr std::size_t files_ahead_per_worker = 2;
// Every entry carries the same time and permissions, so that two exports of the same data
// give the same archive bytes whenever and by whomever they are written.
constexpr int entry_year = 1980;
constexpr zip_uint32_t entry_attributes = 0100644u << 16;  // a plain file, rw-r--r--

std::string reason(zip_error_t* err) {
    return zip_error_strerror(err);
}
std::string reason(zip_t* za) {
    return zip_error_strerror(zip_get_error(za));
}

// The entry time, 1980-01-01 00:00, the earliest an archive can hold. The archive stores
// local time, so it is made from local time.
std::time_t entry_time() {
    std::tm tm{};
    tm.tm_year = entry_year - 1900;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// One file deflated into an archive of its own, held in memory.
class CompressedEntry {
  public:
    CompressedEntry(const fs::path& file, const std::string& name) : name_(name) {
        zip_error_t err;
        zip_error_init(&err);
        zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
        if (!buffer) throw Error("Cannot compress " + name + ": " + reason(&err) + ".");
        write_entry(buffer, file);
        archive_ = zip_open_from_source(buffer, ZIP_RDONLY, &err);
        if (!archive_) {
            zip_source_free(buffer);
            throw Error("Cannot compress " + name + ": " + reason(&err) + ".");
        }
    }
    ~CompressedEntry() { zip_discard(archive_); }
    CompressedEntry(const CompressedEntry&) = delete;
    CompressedEntry& operator=(const CompressedEntry&) = delete;

    // Sizes, checksum and method of the compressed bytes.
    bool stat(zip_stat_t* st) const { return zip_stat_index(archive_, 0, 0, st) == 0; }
    // The compressed bytes, to read with zip_fread.
    zip_file_t* open_raw() const { return zip_fopen_index(archive_, 0, ZIP_FL_COMPRESSED); }

  private:
    // Deflates `file` into `buffer`, which stays ours (and is freed on a failure).
    void write_entry(zip_source_t* buffer, const fs::path& file) {
        zip_error_t err;
        zip_error_init(&err);
        zip_t* part = zip_open_from_source(buffer, ZIP_TRUNCATE, &err);
        if (!part) {
            zip_source_free(buffer);
            throw Error("Cannot compress " + name_ + ": " + reason(&err) + ".");
        }
        zip_source_keep(buffer);  // the writing archive releases its hold when it closes
        zip_source_t* source = zip_source_file(part, file.c_str(), 0, -1);
        const zip_int64_t index =
            source ? zip_file_add(part, name_.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (source && index < 0) zip_source_free(source);
        if (index < 0 ||
            zip_set_file_compression(part, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                                     deflate_level) < 0 ||
            zip_close(part) < 0) {
            const std::string message = "Cannot read " + lifetable_core::shown_path(file).string() +
                                        ": " + reason(part) + ".";
            zip_discard(part);
            zip_source_free(buffer);
            throw Error(message);
        }
    }

    std::string name_;
    zip_t* archive_ = nullptr;
};

// Compresses the files on worker threads, a bounded number ahead of the one the archive
// writes; the writer takes them in order and gives each back once copied.
class CompressionQueue {
  public:
    CompressionQueue(const std::vector<fs::path>& files, unsigned workers)
        : files_(files),
          entries_(files.size()),
          errors_(files.size()),
          released_(files.size()),
          ahead_(files_ahead_per_worker * workers) {
        // Fewer threads than asked (the system has no room for more) only make it slower;
        // without any, no entry would ever be compressed.
        try {
            for (unsigned w = 0; w < workers; ++w) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            if (threads_.empty()) throw std::bad_alloc();
        }
    }
    ~CompressionQueue() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
        for (auto& t : threads_) t.join();
    }
    CompressionQueue(const CompressionQueue&) = delete;
    CompressionQueue& operator=(const CompressionQueue&) = delete;

    // Entry `i` once compressed; nothing when it failed (see first_error) or was released.
    const CompressedEntry* wait(std::size_t i) {
        std::unique_lock lock(mutex_);
        if (i + 1 > wanted_) {
            wanted_ = i + 1;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return entries_[i] || !errors_[i].empty() || released_[i]; });
        return entries_[i].get();
    }
    void release(std::size_t i) {
        std::unique_ptr<CompressedEntry> done;
        {
            std::lock_guard lock(mutex_);
            done = std::move(entries_[i]);
            released_[i] = true;
        }
        changed_.notify_all();
    }
    // The failure of the lowest index, or an empty text.
    std::string first_error() {
        std::lock_guard lock(mutex_);
        for (const auto& e : errors_)
            if (!e.empty()) return e;
        return {};
    }

  private:
    void work() {
        for (;;) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopped_ || next_ == files_.size() || next_ < wanted_ + ahead_;
                });
                if (stopped_ || next_ == files_.size()) return;
                i = next_++;
            }
            std::unique_ptr<CompressedEntry> entry;
            std::string error;
            try {
                entry = std::make_unique<CompressedEntry>(files_[i], files_[i].filename().string());
            } catch (const std::exception& e) {
                error = e.what();
            }
            {
                std::lock_guard lock(mutex_);
                entries_[i] = std::move(entry);
                errors_[i] = std::move(error);
            }
            changed_.notify_all();
        }
    }

    const std::vector<fs::path>& files_;
    std::vector<std::unique_ptr<CompressedEntry>> entries_;
    std::vector<std::string> errors_;
    std::vector<bool> released_;
    std::size_t ahead_;
    std::size_t next_ = 0;    // the next file a worker takes
    std::size_t wanted_ = 0;  // one past the highest file the writer asked for
    bool stopped_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::thread> threads_;
};

// What the archive reads for one entry: the compressed bytes of file `index`, taken from the
// queue when the archive gets to it.
struct EntrySource {
    CompressionQueue* queue = nullptr;
    std::size_t index = 0;
    const CompressedEntry* entry = nullptr;
    zip_file_t* open = nullptr;
    std::optional<zip_stat_t> stat;  // asked for again after the bytes are gone
    zip_error_t error{};

    zip_int64_t fail(int code) {
        zip_error_set(&error, code, 0);
        return -1;
    }
    bool ready() {
        if (!entry) entry = queue->wait(index);
        return entry != nullptr;
    }
    zip_int64_t handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        switch (cmd) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_STAT: {
                if (!stat) {
                    zip_stat_t st;
                    if (!ready() || !entry->stat(&st)) return fail(ZIP_ER_READ);
                    stat.emplace();
                    zip_stat_init(&*stat);
                    stat->valid =
                        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
                    stat->size = st.size;
                    stat->comp_size = st.comp_size;
                    stat->comp_method = st.comp_method;
                    stat->crc = st.crc;
                }
                *static_cast<zip_stat_t*>(data) = *stat;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_OPEN:
                if (!ready() || (open = entry->open_raw()) == nullptr) return fail(ZIP_ER_READ);
                return 0;
            case ZIP_SOURCE_READ: {
                const zip_int64_t n = zip_fread(open, data, len);
                return n < 0 ? fail(ZIP_ER_READ) : n;
            }
            case ZIP_SOURCE_CLOSE:
                zip_fclose(open);
                open = nullptr;
                entry = nullptr;
                queue->release(index);
                return 0;
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error, data, len);
            default:
                return 0;
        }
    }
    static zip_int64_t callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        return static_cast<EntrySource*>(state)->handle(data, len, cmd);
    }
};

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// An archive without entries: libzip writes no file at all for it.
void write_empty_zip(lifetable_core::AtomicFile& out) {
    static constexpr std::array<char, 22> end_record{'P', 'K', 5, 6};
    out.write(end_record.data(), end_record.size());
}

struct ArchiveCloser {
    void operator()(zip_t* za) const { zip_discard(za); }
};

void write_entries(lifetable_core::AtomicFile& out, const std::vector<fs::path>& files,
                   unsigned threads) {
    CompressionQueue queue(files, plot_utils::worker_count(threads, files.size(), 0));
    std::vector<EntrySource> sources(files.size());
    int code = 0;
    // Declared after the queue and the sources, which it reads until it is gone.
    std::unique_ptr<zip_t, ArchiveCloser> za(
        zip_open(out.temp_path().c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const std::string message =
            "Cannot write the archive " + out.path().string() + ": " + reason(&err) + ".";
        zip_error_fini(&err);
        throw Error(message);
    }
    auto fail = [&](const std::string& what) {
        const std::string queued = queue.first_error();
        throw Error(queued.empty() ? what + ": " + reason(za.get()) + "." : queued);
    };
    const std::time_t mtime = entry_time();
    for (std::size_t i = 0; i < files.size(); ++i) {
        sources[i].queue = &queue;
        sources[i].index = i;
        zip_error_init(&sources[i].error);
        const std::string name = files[i].filename().string();
        zip_source_t* source = zip_source_function(za.get(), &EntrySource::callback, &sources[i]);
        if (!source) fail("Cannot add " + name + " to the archive");
        const zip_int64_t index = zip_file_add(za.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            fail("Cannot add " + name + " to the archive");
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_file_set_mtime(za.get(), at, mtime, 0) < 0 ||
            zip_file_set_external_attributes(za.get(), at, 0, ZIP_OPSYS_UNIX, entry_attributes) < 0)
            fail("Cannot add " + name + " to the archive");
    }
    if (zip_close(za.get()) < 0) fail("Cannot write the archive " + out.path().string());
    static_cast<void>(za.release());
}

}  // namespace

std::string zip_outputs(const fs::path& zip_path, const std::vector<std::string>& files,
                        unsigned threads) {
    std::vector<fs::path> present;
    for (const auto& file : files) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec) && !same_file(file, zip_path)) present.emplace_back(file);
    }
    lifetable_core::AtomicFile out(zip_path);
    if (present.empty())
        write_empty_zip(out);
    else
        write_entries(out, present, threads);
    out.commit();
    return zip_path.string();
}

}  // namespace actions
