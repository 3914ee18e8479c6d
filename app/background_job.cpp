// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/background_job.h"

#include <QMetaObject>

namespace app {

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent) {}

// Joining before the QObject goes means no post can race with its destruction; what is
// still queued for it is then discarded with it.
BackgroundJob::~BackgroundJob() {
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::start(std::function<void()> work, std::function<void()> on_done) {
    if (running_) return;
    if (thread_.joinable()) thread_.join();
    thread_ = std::thread([this, work = std::move(work), on_done = std::move(on_done)]() mutable {
        work();
        post([this, on_done = std::move(on_done)] {
            if (thread_.joinable()) thread_.join();
            running_ = false;
            on_done();
        });
    });
    running_ = true;
}

void BackgroundJob::post(std::function<void()> fn) {
    QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

}  // namespace app
