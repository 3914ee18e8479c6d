#pragma once
#include <QScrollArea>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace app {

class AppContext;
class ToggleSwitch;

// The Statistics tab: bootstrap settings, the run with its progress and Cancel, the note
// describing the settings, and the pairwise, letter and means ± SE tables.
class StatsTab : public QScrollArea {
    Q_OBJECT
public:
    StatsTab(AppContext& ctx, QWidget* parent = nullptr);

    // The α drop-down read as a number; 0.05 when nothing is chosen.
    double alpha() const;
    // Rewrites the note from the fields as they are now.
    void update_boot_note();

    // A table holding a single "—" column with a single "—" row.
    static void show_placeholder(QTableWidget* table);

private:
    QWidget* build_settings_row();
    QWidget* build_progress_row();
    QWidget* build_button_row();
    QWidget* build_note_box();
    QTableWidget* make_result_table(const QString& object_name, const QString& accessible_name);

    AppContext& ctx_;
    QLineEdit* boot_iters_ = nullptr;
    QLineEdit* seed_tf_ = nullptr;
    QComboBox* alpha_dd_ = nullptr;
    QComboBox* param_dd_ = nullptr;
    ToggleSwitch* reuse_sw_ = nullptr;
    QProgressBar* prog_bar_ = nullptr;
    QLabel* prog_label_ = nullptr;
    QPushButton* cancel_btn_ = nullptr;
    QPushButton* run_boot_btn_ = nullptr;
    QPushButton* btn_update_view_ = nullptr;
    QLabel* boot_note_ = nullptr;
    QTableWidget* pairs_table_ = nullptr;
    QTableWidget* letters_table_ = nullptr;
    QTableWidget* means_se_table_ = nullptr;
};

}  // namespace app
