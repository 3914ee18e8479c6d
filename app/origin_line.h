// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QLabel>
#include <functional>
#include <optional>

#include "app/app_state.h"

namespace app {

// The clock time of now as "14:05:09", for naming a run.
std::string clock_time();

// The workbook load the window holds now, for a run about to start on it.
ResultOrigin current_origin(const AppState& state, std::string run);

// A line above a result view saying which workbook and run it shows. Once another workbook has
// been loaded it says so, in the warning colour and with a sign, since the view then shows
// results of data no longer loaded.
class OriginLine : public QLabel {
    Q_OBJECT
  public:
    // What the view shows; none hides the line.
    using Source = std::function<std::optional<ResultOrigin>()>;
    // `view` names the view in the line ("Results").
    OriginLine(const QString& object_name, const QString& view, Source source,
               QWidget* parent = nullptr);

    // Rewrites the line against the load the state holds now.
    void refresh(const AppState& state);
    // True while the view shows results of a workbook loaded before the current one.
    bool stale() const { return stale_; }

  private:
    QString view_;
    Source source_;
    bool stale_ = false;
};

// The line of `view`: what it shows against the load the state holds now.
QString origin_text(const QString& view, const ResultOrigin& shown, const AppState& state);

}  // namespace app
