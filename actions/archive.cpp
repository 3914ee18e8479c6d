// The export's archive. Every file is deflated on its own, on every core, into a one-entry
// archive in memory; the archive on disk then takes their compressed bytes as they are, in the
// order of the list. Most of an export's bytes are images, so this step would otherwise be a
// long single-threaded tail after the figures.
#include "actions/archive.h"

#include <zip.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "plots/task_pool.h"

namespace actions {
namespace {

namespace fs = std::filesystem;
using lifetable_core::Error;

// Images hardly shrink further at higher levels; the fastest level keeps nearly all the gain.
constexpr zip_uint32_t deflate_level = 1;

std::string reason(zip_error_t* err) {
    return zip_error_strerror(err);
}
std::string reason(zip_t* za) {
    return zip_error_strerror(zip_get_error(za));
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

    const std::string& name() const { return name_; }
    // The compressed bytes as a source for `out`; this entry must outlive `out`'s closing.
    zip_source_t* raw_source(zip_t* out) const {
        return zip_source_zip(out, archive_, 0, ZIP_FL_COMPRESSED, 0, -1);
    }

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
            const std::string message = "Cannot read " + file.string() + ": " + reason(part) + ".";
            zip_discard(part);
            zip_source_free(buffer);
            throw Error(message);
        }
    }

    std::string name_;
    zip_t* archive_ = nullptr;
};

bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// An archive without entries: libzip writes no file at all for it.
void write_empty_zip(const fs::path& zip_path) {
    static constexpr std::array<char, 22> end_record{'P', 'K', 5, 6};
    std::ofstream out(zip_path, std::ios::binary | std::ios::trunc);
    out.write(end_record.data(), end_record.size());
    if (!out.flush()) throw Error("Cannot write the archive " + zip_path.string() + ".");
}

std::vector<std::unique_ptr<CompressedEntry>> compress_all(const std::vector<fs::path>& files,
                                                           unsigned threads) {
    std::vector<std::unique_ptr<CompressedEntry>> entries(files.size());
    plot_utils::run_tasks(
        files.size(), plot_utils::worker_count(threads, files.size(), 0), [&](std::size_t i) {
            entries[i] = std::make_unique<CompressedEntry>(files[i], files[i].filename().string());
        });
    return entries;
}

}  // namespace

std::string zip_outputs(const fs::path& zip_path, const std::vector<std::string>& files,
                        unsigned threads) {
    std::vector<fs::path> present;
    for (const auto& file : files) {
        std::error_code ec;
        if (fs::is_regular_file(file, ec) && !same_file(file, zip_path)) present.emplace_back(file);
    }
    const auto entries = compress_all(present, threads);

    int code = 0;
    zip_t* za = zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za) {
        zip_error_t err;
        zip_error_init_with_code(&err, code);
        const std::string message =
            "Cannot write the archive " + zip_path.string() + ": " + reason(&err) + ".";
        zip_error_fini(&err);
        throw Error(message);
    }
    auto fail = [&](const std::string& what) {
        const std::string message = what + ": " + reason(za) + ".";
        zip_discard(za);
        throw Error(message);
    };
    for (const auto& entry : entries) {
        zip_source_t* source = entry->raw_source(za);
        if (!source) fail("Cannot add " + entry->name() + " to the archive");
        if (zip_file_add(za, entry->name().c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail("Cannot add " + entry->name() + " to the archive");
        }
    }
    if (zip_close(za) < 0) fail("Cannot write the archive " + zip_path.string());
    if (entries.empty()) write_empty_zip(zip_path);
    return zip_path.string();
}

}  // namespace actions
