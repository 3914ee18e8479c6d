// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace app {

// What a file chooser reports: the files picked, or a path of its own; both empty when the
// user cancelled.
struct FilePickResult {
    std::vector<std::filesystem::path> files;
    std::optional<std::filesystem::path> path;
};

// The file and folder choosers of the window. Both answer asynchronously: the request
// returns at once and the answer arrives later, on the window's thread, through the callback
// (at most once; never when the window goes away first).
class Choosers {
  public:
    using FileAnswer = std::function<void(const FilePickResult&)>;
    // An empty optional means the user cancelled.
    using FolderAnswer = std::function<void(const std::optional<std::filesystem::path>&)>;

    virtual ~Choosers() = default;
    // One existing workbook, extension "xlsx" only.
    virtual void pick_workbook(FileAnswer on_answer) = 0;
    // One or more existing records files (.csv, .tsv, .txt or .xlsx), in any order.
    virtual void pick_records(FileAnswer on_answer) = 0;
    // The name of an .xlsx workbook to write, existing or not.
    virtual void pick_save_workbook(FileAnswer on_answer) = 0;
    // One folder; `title` is the dialog's title.
    virtual void pick_folder(const QString& title, FolderAnswer on_answer) = 0;
};

}  // namespace app
