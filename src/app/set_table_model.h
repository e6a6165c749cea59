#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <memory>

#include "base/set_table.h"

namespace sw {

// The sets of the last run, one row each: set, parent, description, status and what it lacks.
// A model over the run's table as it is: nothing per row is made until a view asks for it.
class SetTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column { SetColumn, ParentColumn, DescriptionColumn, StatusColumn, LackingColumn };
    static constexpr int kColumns = 5;
    // The row's status as a number, for the filter (Qt::UserRole).
    static constexpr int kStatusRole = Qt::UserRole;

    explicit SetTableModel(QObject* parent = nullptr);

    void SetTable(std::shared_ptr<const sw::SetTable> table);
    const sw::SetTable& Table() const { return *table_; }
    const SetRow& Row(int row) const { return table_->rows[static_cast<std::size_t>(row)]; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

  private:
    std::shared_ptr<const sw::SetTable> table_ = std::make_shared<const sw::SetTable>();
};

// The words of a status: "complete", "incomplete", "missing".
QString StatusText(SetStatus status);

// Which sets the table shows: all of them, those not complete, or the complete ones; and of
// those, the ones whose set, parent or description holds the search text (any letter case).
class SetFilter : public QSortFilterProxyModel {
    Q_OBJECT

  public:
    enum Shown { All, NotComplete, Complete };

    explicit SetFilter(QObject* parent = nullptr);

    void SetShown(Shown shown);
    void SetSearch(const QString& text);

  protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

  private:
    Shown shown_ = All;
    QString search_;
};

}  // namespace sw
