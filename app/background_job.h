// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QObject>
#include <functional>
#include <thread>

namespace app {

// Long work (a bootstrap run, a full export) on a thread of its own, so the window keeps
// serving events meanwhile. What the work reports reaches the window's thread through
// `post`; nothing the work posts runs once the job is gone.
class BackgroundJob : public QObject {
  public:
    explicit BackgroundJob(QObject* parent = nullptr);
    // Waits for the work to return; the caller stops it first (a cancel flag) if it must.
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // True from `start` until `on_done` has run.
    bool running() const { return running_; }

    // Runs `work` on a new thread and then, on this object's thread, `on_done`. Neither may
    // throw: a failure of the work is the work's to report. Ignored while running.
    void start(std::function<void()> work, std::function<void()> on_done);

    // From any thread: runs `fn` later on this object's thread, in posting order.
    void post(std::function<void()> fn);

  private:
    std::thread thread_;
    bool running_ = false;
};

}  // namespace app
