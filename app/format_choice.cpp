// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/format_choice.h"

#include <QAction>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>
namespace app {

// Offers formats as checkable menu entries, whose ticks are the only record of the choice; formats
// reads them back in listed order. A click runs the toggled handler, which restores the last tick
// if needed and has show_choice rewrite the button's text. set_formats changes the ticks with
// signals blocked and refreshes the text once at the end.
FormatChoice::FormatChoice(const std::vector<std::pair<std::string, QString>>& listed,
                           const std::vector<std::string>& chosen, const QString& object_name,
                           QWidget* parent)
    : QPushButton(parent) {
    setObjectName(object_name);
    auto* menu = new QMenu(this);
    menu->setObjectName(object_name + "_menu");
    for (const auto& [key, name] : listed) {
        QAction* action = menu->addAction(name);
        action->setCheckable(true);
        action->setChecked(std::find(chosen.begin(), chosen.end(), key) != chosen.end());
        action->setObjectName(object_name + "_" + QString::fromStdString(key));
        entries_.emplace_back(key, action);
        connect(action, &QAction::toggled, this, [this, action](bool on) {
            // Unticking the last format would leave the export without figures: it stays.
            if (!on && formats().empty()) {
                // Ticking the entry again would otherwise emit toggled and run this handler a
                // second time from within itself.
                const QSignalBlocker quiet(action);
                action->setChecked(true);
            }
            show_choice();
        });
    }
    setMenu(menu);
    show_choice();
}

std::vector<std::string> FormatChoice::formats() const {
    std::vector<std::string> out;
    for (const auto& [key, action] : entries_)
        if (action->isChecked()) out.push_back(key);
    return out;
}

void FormatChoice::set_formats(const std::vector<std::string>& keys) {
    bool any = false;
    for (const auto& [key, action] : entries_) {
        // Blocked because the ticks may pass through an empty state. Going from "png" to "pdf"
        // with "png" listed first, the handler would see nothing ticked and put "png" back,
        // leaving both chosen.
        const QSignalBlocker quiet(action);
        const bool on = std::find(keys.begin(), keys.end(), key) != keys.end();
        action->setChecked(on);
        any = any || on;
    }
    // No key matched, or `keys` was empty: every entry is ticked, so the choice does not end up
    // empty.
    if (!any)
        for (const auto& [key, action] : entries_) {
            const QSignalBlocker quiet(action);
            action->setChecked(true);
        }
    show_choice();
}

QAction* FormatChoice::entry(const std::string& key) const {
    for (const auto& [k, action] : entries_)
        if (k == key) return action;
    return nullptr;
}

void FormatChoice::show_choice() {
    QStringList names;
    // Shows the upper-cased key, not the longer menu name: "tiff" appears as "TIFF".
    for (const auto& [key, action] : entries_)
        if (action->isChecked()) names << QString::fromStdString(key).toUpper();
    setText(names.join(", "));
    setAccessibleDescription("Figure files written as " + names.join(", "));
}

}  // namespace app
