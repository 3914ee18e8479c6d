// SPDX-License-Identifier: GPL-3.0-or-later
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/atomic_file.h"
#include "core/error.h"
#include "full_disk.h"

namespace {

namespace fs = std::filesystem;
using lifetable_core::AtomicFile;
using lifetable_core::Error;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StartsWith;

// Clears whatever an earlier run left, because the tests compare the complete listing of the
// folder. Each caller needs a name of its own: a second call with the same name deletes the first
// one's files.
fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "atomic_file" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A file that cannot be opened reads as an empty string, so comparing with a non-empty text also
// fails when the file is missing.
std::string slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists every entry, temporary files included, which is how the tests notice one left behind. The
// order of a directory iterator is unspecified, hence the sort before the lists are compared.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void write_whole(const fs::path& file, const std::string& bytes) {
    AtomicFile out(file);
    // Small and large pieces take different ways through the buffer.
    out.write(bytes.data(), bytes.size() / 2);
    // The second piece takes the remainder, so odd sizes lose nothing: "image" goes out as 2 bytes
    // and then 3.
    out.write(bytes.data() + bytes.size() / 2, bytes.size() - bytes.size() / 2);
    out.commit();
}

TEST(AtomicFile, ReplacesTheFileOnlyWhenCommitted) {
    const fs::path dir = fresh_dir("replace");
    const fs::path file = dir / "results.xlsx";
    // The unnamed stream closes at the end of this statement, so the text is on file before the
    // mode is changed and the content compared.
    std::ofstream(file) << "earlier";
    ::chmod(file.c_str(), 0640);
    for (const std::string& bytes : {std::string("short"), std::string(300000, 'x')}) {
        {
            // The inner block ends without a commit, so the destructor alone must discard the
            // temporary file; the listing after the block shows that it did.
            AtomicFile out(file);
            out.write(bytes.data(), bytes.size());
            EXPECT_EQ(slurp(file), "earlier") << "nothing shows before the commit";
            // A name can be replaced in one step only within one file system, so the temporary
            // file has to sit in the folder of its target.
            EXPECT_EQ(out.temp_path().parent_path(), dir);
        }
        EXPECT_EQ(slurp(file), "earlier") << "a write never committed leaves the file";
        EXPECT_THAT(names_in(dir), ElementsAre("results.xlsx"));
    }
    write_whole(file, std::string(300000, 'y'));
    EXPECT_EQ(slurp(file), std::string(300000, 'y'));
    // The replacement is a new file with a mode of its own; the 0640 set above must be carried
    // over to it.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0640)) << "who may read it stays";
    EXPECT_THAT(names_in(dir), ElementsAre("results.xlsx"));
}

TEST(AtomicFile, ReplacesAPlantedLinkInsteadOfFollowingIt) {
    const fs::path dir = fresh_dir("link");
    const fs::path target = dir / "precious.txt";
    std::ofstream(target) << "keep";
    fs::create_symlink(target, dir / "figure.png");
    // A link whose target does not exist: a writer that followed it would create "nowhere", which
    // the last check rules out.
    fs::create_symlink(dir / "nowhere", dir / "dangling.png");
    for (const char* name : {"figure.png", "dangling.png"}) {
        write_whole(dir / name, "image");
        // symlink_status looks at the name itself. A plain is_regular_file on the path would
        // follow the link and pass for figure.png even if the link were still there.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / name))) << name;
        EXPECT_EQ(slurp(dir / name), "image");
    }
    EXPECT_EQ(slurp(target), "keep");
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(AtomicFile, AFailureInTheMiddleLeavesTheEarlierFile) {
    const fs::path dir = fresh_dir("middle");
    std::ofstream(dir / "kept.pdf") << "earlier";
    // The exception leaves the block while the file is open, so unwinding runs the destructor
    // without a commit. The first case has an earlier file to keep; the second has none, and its
    // name must not appear at all.
    try {
        AtomicFile out(dir / "kept.pdf");
        out.write("partial", 7);
        throw std::runtime_error("the writer gave up");
    } catch (const std::runtime_error&) {
    }
    try {
        AtomicFile out(dir / "new.pdf");
        out.write("partial", 7);
        throw std::runtime_error("the writer gave up");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(slurp(dir / "kept.pdf"), "earlier");
    EXPECT_THAT(names_in(dir), ElementsAre("kept.pdf"));
}

// A full disk fails the write or the commit with the system's reason; the name keeps its
// earlier file and no temporary file is left, whichever piece filled the disk.
void expect_full_disk_keeps_earlier_file(const fs::path& dir, const std::string& reason,
                                         const std::function<void()>& fill = {}) {
    const fs::path file = dir / "figure.jpg";
    { std::ofstream(file) << "earlier"; }
    // Runs only after the earlier file is written, since a disk already full would have no room
    // for it. Without a filler, 1000 and 40000 bytes would both fit on a disk of 64 KiB (65536
    // bytes).
    if (fill) fill();
    for (std::size_t size : {std::size_t{1000}, std::size_t{40000}, std::size_t{2000000}}) {
        try {
            write_whole(file, std::string(size, 'z'));
            // This records the failure without leaving the function, so the checks on the folder
            // still run for this size.
            ADD_FAILURE() << size << " bytes fitted";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), StartsWith("Cannot write " + file.string() + ": "));
            EXPECT_THAT(e.what(), HasSubstr(reason));
        }
        EXPECT_EQ(slurp(file), "earlier") << size;
        std::vector<std::string> names = names_in(dir);
        // The filler exists only in the small-disk run; erasing a name that is not in the list
        // changes nothing.
        std::erase(names, "filler");
        EXPECT_THAT(names, ElementsAre("figure.jpg")) << size;
    }
}

TEST(AtomicFile, AFullDiskLeavesTheEarlierFile) {
    {
        const fs::path dir = fresh_dir("fsize");
        // The limit covers the whole process, so it must end with this block, before the small
        // disk is filled. The 7 bytes of "earlier" fit below 500, while the smallest test size,
        // 1000, does not.
        const full_disk::FileSizeLimit limit(500);
        expect_full_disk_keeps_earlier_file(dir, "File too large");
    }
    const fs::path mount_point = fresh_dir("tmpfs");
    const full_disk::SmallDisk disk(mount_point);
    // The skip returns from the test here, but the file-size half above has already run and its
    // failures still count.
    if (!disk.mounted()) GTEST_SKIP() << "no small disk can be mounted here";
    expect_full_disk_keeps_earlier_file(mount_point, "No space left on device", [&] {
        // Every block of the small disk taken, so that even the smallest file cannot fit.
        std::ofstream(mount_point / "filler") << std::string(100000, 'f');
    });
}

TEST(AtomicFile, DevicesAreWrittenInPlaceAndFoldersRefused) {
    // Replacing the name, as for ordinary files, would turn the device into a regular file; the
    // next check shows that it is still a character device.
    write_whole("/dev/null", "gone");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    // Each write to /dev/full fails as on a full disk. Not every system has this device, so its
    // absence is no failure.
    if (fs::exists("/dev/full")) {
        EXPECT_THROW(write_whole("/dev/full", "x"), Error);
        EXPECT_TRUE(fs::is_character_file("/dev/full"));
    }
    const fs::path dir = fresh_dir("folder");
    fs::create_directory(dir / "taken.xlsx");
    try {
        // The refusal must come from the constructor, before anything is written; reaching the
        // next line is already a failure.
        AtomicFile out(dir / "taken.xlsx");
        ADD_FAILURE() << "a folder was taken for a file";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write " + (dir / "taken.xlsx").string() + ": Is a directory.");
    }
    // A missing parent folder is an error and is not created: the listing below still shows only
    // the one folder.
    EXPECT_THROW(AtomicFile(dir / "missing" / "x.png"), Error);
    EXPECT_THAT(names_in(dir), ElementsAre("taken.xlsx"));
}

}  // namespace
