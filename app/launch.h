// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QStringList>

namespace app {

class MainWindow;

// Loads the workbook named on the window's command line, as a desktop launcher passes it (the
// arguments left once Qt took its own options, the program's name first). Options are skipped;
// without a workbook nothing happens.
void open_from_arguments(MainWindow& window, const QStringList& arguments);

}  // namespace app
