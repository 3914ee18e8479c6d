// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/origin_line.h"

#include <QTime>

#include "app/path_text.h"

namespace app {

// Tells which workbook load and which run a result view shows. A run's origin pairs its name with
// the file and load serial the state held. On refresh that serial is compared with the state's
// present one, and a difference turns the line into a bold, coloured warning to run again.
std::string clock_time() {
    return QTime::currentTime().toString("HH:mm:ss").toStdString();
}

ResultOrigin current_origin(const AppState& state, std::string run) {
    return {state.workbook_file, state.load_serial, std::move(run)};
}

QString origin_text(const QString& view, const ResultOrigin& shown, const AppState& state) {
    const QString run = QString::fromStdString(shown.run);
    const QString name = path_text(shown.file.filename());
    // Loads are told apart by serial, not by file name: with load 3 shown and load 4 current, both
    // of a.xlsx, the text speaks of an earlier load of a.xlsx.
    if (shown.load == state.load_serial) return view + ": the " + run + " on " + name + ".";
    const QString now = path_text(state.workbook_file.filename());
    const QString warning = QString::fromUtf8("⚠ Earlier workbook. ") + view + ": the " + run;
    if (now == name)
        return warning + " on an earlier load of " + name +
               ". Run it again for the workbook as loaded now.";
    return warning + " on " + name + ", not on " + now + " loaded since. Run it again for " + now +
           ".";
}

OriginLine::OriginLine(const QString& object_name, const QString& view, Source source,
                       QWidget* parent)
    : QLabel(parent), view_(view), source_(std::move(source)) {
    setObjectName(object_name);
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAccessibleDescription("Workbook and run shown");
    hide();
}

void OriginLine::refresh(const AppState& state) {
    const std::optional<ResultOrigin> shown = source_();
    // Without a result the line is not stale, whatever the serial.
    stale_ = shown && shown->load != state.load_serial;
    if (!shown) {
        clear();
        hide();
        return;
    }
    setText(origin_text(view_, *shown, state));
    QFont f = font();
    // Set on both outcomes, so a fresh run also takes the bold off again.
    f.setBold(stale_);
    setFont(f);
    // An amber that reads on the light and on the dark ground.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    setStyleSheet(stale_ ? (dark ? "color: #ffb74d;" : "color: #a04000;") : QString());
    show();
}

}  // namespace app
