#pragma once

#include <QGroupBox>
#include <memory>

#include "base/set_table.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTableView;

namespace sw {

class SetDetailDialog;
class SetFilter;
class SetTableModel;

// "Sets": every set of the last run in a table (set, parent, description, status, what it
// lacks), a filter (all, missing and incomplete, complete) and a search box; a double-click or
// Enter on a set shows it in full.
class SetsPanel : public QGroupBox {
    Q_OBJECT

  public:
    explicit SetsPanel(QWidget* parent = nullptr);

    // Shows the run's sets (none: the table is emptied).
    void Show(std::shared_ptr<const sw::SetTable> table);
    // Shows the set of the table's row `row` (as the view shows it) in full.
    void ShowSet(int row);

    SetTableModel& Model() const { return *model_; }
    SetFilter& Filter() const { return *filter_; }

    QComboBox* ShownBox;  // "Show": all, missing and incomplete, complete
    QLineEdit* SearchBox;
    QLabel* CountLabel;  // "N of M sets"
    QTableView* Table;
    SetDetailDialog* Detail;

  private slots:
    void ShownChanged(int index);
    void SearchChanged(const QString& text);
    void Activated(const QModelIndex& index);

  private:
    void ShowCount();

    SetTableModel* model_;
    SetFilter* filter_;
};

}  // namespace sw
