// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <exception>
#include <string>
#include <vector>

#include "app/app_paths.h"
#include "app/app_state.h"
#include "app/choosers.h"
#include "core/error.h"
#include "plots/charts.h"

namespace app {

// What a tab of the window may use: the shared state, the console, the choosers and the
// settings that live on another tab. The main window implements it.
class AppContext {
  public:
    virtual ~AppContext() = default;

    virtual AppState& state() = 0;
    // Makes `msg` the console's whole text.
    virtual void log(const QString& msg) = 0;
    virtual Choosers& choosers() = 0;
    virtual const AppPaths& paths() const = 0;
    // The significance level chosen on the Statistics tab (0.05 when none is chosen).
    virtual double current_alpha() const = 0;
    // The ticked treatments of the Charts tab, in list order.
    virtual std::vector<std::string> selected_treatments() const = 0;
    // The figure size typed on the Charts tab, in inches (8 x 6 on a bad field).
    virtual plot_utils::FigSize chart_figsize() const = 0;
    // Results or the loaded workbook changed: every view's line of what it shows is rewritten.
    virtual void results_changed() = 0;
};

// Runs `action`; a failure is written to the console as `prefix` + its message. Event
// handlers go through this so that no exception ever leaves a slot.
template <class F>
void run_guarded(AppContext& ctx, const QString& prefix, F&& action) noexcept {
    try {
        try {
            action();
        } catch (const std::exception& e) {
            const char* doing = prefix.startsWith(QStringLiteral("Export")) ? "writing the export"
                                : prefix.startsWith(QStringLiteral("Analysis"))
                                    ? "running the analysis"
                                    : "doing this";
            ctx.log(prefix + QString::fromStdString(lifetable_core::failure_message(e, doing)));
        } catch (...) {
            ctx.log(prefix + QStringLiteral("unexpected failure."));
        }
    } catch (...) {
        // The console itself failed (out of memory): nothing more can be shown.
    }
}

// Runs `action` for a control that reports nothing: a failure is dropped, never escapes.
template <class F>
void run_quietly(F&& action) noexcept {
    try {
        action();
    } catch (...) {
        // Theme, dialogs, clipboard and the note have no message of their own to show.
    }
}

}  // namespace app
