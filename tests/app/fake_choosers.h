// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <optional>
#include <vector>

#include "app/choosers.h"

namespace app_test {

// Records what the window asked for and lets the test answer (or cancel) later, as a user
// would after the click handler has returned.
class FakeChoosers : public app::Choosers {
  public:
    struct FolderRequest {
        QString title;
        FolderAnswer answer;
    };

    void pick_workbook(FileAnswer on_answer) override {
        workbook_requests.push_back(std::move(on_answer));
    }
    void pick_folder(const QString& title, FolderAnswer on_answer) override {
        folder_requests.push_back({title, std::move(on_answer)});
    }
    void pick_records(FileAnswer on_answer) override {
        records_requests.push_back(std::move(on_answer));
    }
    void pick_save_workbook(FileAnswer on_answer) override {
        save_requests.push_back(std::move(on_answer));
    }

    // Answers the oldest open request of its kind.
    void answer_workbook(const app::FilePickResult& result) {
        auto answer = std::move(workbook_requests.front());
        workbook_requests.erase(workbook_requests.begin());
        answer(result);
    }
    void answer_folder(const std::optional<std::filesystem::path>& folder) {
        auto request = std::move(folder_requests.front());
        folder_requests.erase(folder_requests.begin());
        request.answer(folder);
    }

    void answer_records(const app::FilePickResult& result) {
        auto answer = std::move(records_requests.front());
        records_requests.erase(records_requests.begin());
        answer(result);
    }
    void answer_save(const app::FilePickResult& result) {
        auto answer = std::move(save_requests.front());
        save_requests.erase(save_requests.begin());
        answer(result);
    }

    std::vector<FileAnswer> workbook_requests;
    std::vector<FileAnswer> records_requests;
    std::vector<FileAnswer> save_requests;
    std::vector<FolderRequest> folder_requests;
};

}  // namespace app_test
