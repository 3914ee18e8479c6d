// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A folder an export writes into, held open for the whole export. Folders below the chosen
// one are opened without following links, and the files in them are reached through the held
// folder, so a link put in a folder's place, before or during an export, never sends a file
// elsewhere.
#include <filesystem>
#include <string>
#include <vector>

namespace lifetable_core {

class OutputFolder {
  public:
    // The folder the user chose, created with its parents when missing. A link there is the
    // user's own choice and is followed. Throws Error when it cannot be created or opened.
    static OutputFolder chosen(const std::filesystem::path& folder);

    OutputFolder(OutputFolder&& other) noexcept;
    OutputFolder& operator=(OutputFolder&& other) noexcept;
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;
    ~OutputFolder();

    // The folder `name` inside this one, created when missing. Throws Error, before anything
    // is written into it, when it is a link or not a folder.
    OutputFolder sub(const std::string& name) const;

    // The folder as the user names it, for messages and file lists.
    const std::filesystem::path& path() const { return path_; }
    // `name` in this folder, reached through the held folder: hand this to a writer.
    std::filesystem::path file(const std::string& name) const;

    // The names of the regular files in the folder, sorted.
    std::vector<std::string> file_names() const;
    // Removes the file `name` of the folder; a name that is no longer there is no failure.
    // Throws Error naming the file when it cannot be removed.
    void remove_file(const std::string& name) const;

  private:
    OutputFolder(int fd, std::filesystem::path path);

    int fd_ = -1;
    std::filesystem::path path_;
};

// A path as the user reads it: a file reached through a held folder is named by that
// folder's own path; any other path is unchanged.
std::filesystem::path shown_path(const std::filesystem::path& path);

}  // namespace lifetable_core
