// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A button that opens a list of file formats to tick, for exports that write every figure in
// each chosen format. Its text names the formats chosen ("PNG, PDF"); at least one stays chosen.
// The caller gives it the height of the controls beside it.
#include <QPushButton>
#include <QString>
#include <string>
#include <utility>
#include <vector>

class QAction;

namespace app {

class FormatChoice : public QPushButton {
    Q_OBJECT

  public:
    // `listed`: the key of each format ("tiff") and the name shown ("TIFF (LZW)"), in the order
    // listed; `chosen`: the keys ticked at first.
    FormatChoice(const std::vector<std::pair<std::string, QString>>& listed,
                 const std::vector<std::string>& chosen, const QString& object_name,
                 QWidget* parent = nullptr);

    // The keys ticked, in the order listed.
    std::vector<std::string> formats() const;
    // Ticks exactly the formats of `keys` that are listed (all listed ones stay when none is).
    void set_formats(const std::vector<std::string>& keys);
    // The entry of a format, for tests and screen readers; nullptr when not listed.
    QAction* entry(const std::string& key) const;

  private:
    void show_choice();

    std::vector<std::pair<std::string, QAction*>> entries_;
};

}  // namespace app
