// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/atomic_file.h"
#include "core/error.h"
#include "core/output_folder.h"

namespace {

namespace fs = std::filesystem;
using lifetable_core::OutputFolder;

// Starts from an empty folder, because the tests create folders and links that would already exist
// on a second run.
fs::path fresh(const std::string& name) {
    const fs::path dir = fs::path(VANTORA_TEST_TMP) / "output_folder" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

TEST(OutputFolder, FilesGoThroughTheHeldFolderEvenWhenItsNameIsSwappedForALink) {
    const fs::path dir = fresh("swapped");
    const OutputFolder chosen = OutputFolder::chosen(dir / "out");
    // Neither "out" nor "figures" exists yet; opening them creates them, and the rename below
    // relies on that.
    const OutputFolder figures = chosen.sub("figures");
    fs::create_directory(dir / "elsewhere");
    fs::rename(dir / "out" / "figures", dir / "moved");
    // The old name now leads to "elsewhere". A writer that looked the path up again would land
    // there, while one that holds the folder itself follows it to "moved".
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "figures");

    lifetable_core::AtomicFile file(figures.file("a.png"));
    file.write("x", 1);
    file.commit();
    EXPECT_TRUE(fs::exists(dir / "moved" / "a.png"));
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
    // The path shown to the user is where the folder is now, not the name it was opened by.
    EXPECT_EQ(lifetable_core::shown_path(figures.file("a.png")), dir / "moved" / "a.png");
    EXPECT_EQ(figures.file_names(), std::vector<std::string>{"a.png"});
    figures.remove_file("a.png");
    // Removing a file that is already gone is not an error.
    figures.remove_file("a.png");
    EXPECT_FALSE(fs::exists(dir / "moved" / "a.png"));
}

TEST(OutputFolder, ALinkOrAFileBelowTheChosenFolderIsRefused) {
    const fs::path dir = fresh("refused");
    fs::create_directories(dir / "out");
    fs::create_directory(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "out" / "linked");
    std::ofstream(dir / "out" / "plain") << "x";
    const OutputFolder chosen = OutputFolder::chosen(dir / "out");
    struct Case {
        const char* name;
        const char* message;
    };
    // Only the end of each message is listed, since the path before it depends on the test folder.
    const Case cases[] = {
        {"linked", " is a link; an export writes only into real folders inside the chosen one."},
        {"plain", ": a file of that name exists."},
    };
    for (const auto& c : cases) {
        try {
            // Neither name may be opened or replaced: the link would lead out of the chosen
            // folder, and the plain file is not a folder.
            chosen.sub(c.name);
            ADD_FAILURE() << c.name;
        } catch (const lifetable_core::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // The chosen folder itself may be a link: that is where the user sent the files.
    EXPECT_NO_THROW(OutputFolder::chosen(dir / "out" / "linked").sub("figures"));
    // Shows that the link was followed: the new subfolder is in its target.
    EXPECT_TRUE(fs::is_directory(dir / "elsewhere" / "figures"));
}

}  // namespace
