/*
 * Serves the rows of a shared, read-only table to a view, with a filter in between. The model
 * makes each cell's text when data is called, while the filter reads the SetRow itself and so does
 * not depend on the displayed words. A new table replaces the old one as a whole inside a model
 * reset, which makes the filter and the views start afresh. Row takes the model's own row numbers;
 * a row as the filter shows it has to be mapped back first.
 */
#include "app/set_table_model.h"

#include <QColor>

namespace sw {

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

QString StatusText(SetStatus status) {
    switch (status) {
        case SetStatus::Complete:
            return QStringLiteral("complete");
        case SetStatus::Incomplete:
            return QStringLiteral("incomplete");
        case SetStatus::Missing:
            break;
    }
    return QStringLiteral("missing");
}

SetTableModel::SetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void SetTableModel::SetTable(std::shared_ptr<const sw::SetTable> table) {
    beginResetModel();
    // A null table becomes an empty one, so table_ is never null and Row, Table and rowCount can
    // use it without a test.
    table_ = table ? std::move(table) : std::make_shared<const sw::SetTable>();
    endResetModel();
}

int SetTableModel::rowCount(const QModelIndex& parent) const {
    // A cell has no children: Qt asks with a valid parent too, and a table must then answer 0.
    return parent.isValid() ? 0 : static_cast<int>(table_->rows.size());
}

int SetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant SetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    const SetRow& row = Row(index.row());
    // Answered for any column, as the status belongs to the whole row.
    if (role == kStatusRole) {
        return static_cast<int>(row.status);
    }
    if (role == Qt::ForegroundRole && index.column() == StatusColumn) {
        switch (row.status) {
            case SetStatus::Complete:
                return QColor(0x1b, 0x7a, 0x1b);
            case SetStatus::Incomplete:
                return QColor(0xa8, 0x5c, 0x00);
            case SetStatus::Missing:
                return QColor(0xb0, 0x1c, 0x1c);
        }
    }
    // The tooltip repeats the cell's text, so one cut off by a narrow column can still be read.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    switch (index.column()) {
        case SetColumn:
            return Text(row.name);
        case ParentColumn:
            return Text(row.parent);
        case DescriptionColumn:
            return Text(row.description);
        case StatusColumn:
            return StatusText(row.status);
        case LackingColumn:
            return Text(row.lacking);
        default:
            return {};
    }
}

QVariant SetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headings and other roles, such as font or alignment, are left to Qt's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QAbstractTableModel::headerData(section, orientation, role);
    }
    static const char* const kTitles[kColumns] = {"Set", "Parent", "Description", "Status",
                                                  "Missing"};
    return section >= 0 && section < kColumns ? QString::fromLatin1(kTitles[section]) : QVariant();
}

SetFilter::SetFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortCaseSensitivity(Qt::CaseInsensitive);
}

void SetFilter::SetShown(Shown shown) {
    if (shown != shown_) {
        shown_ = shown;
        invalidateFilter();
    }
}

void SetFilter::SetSearch(const QString& text) {
    // Trimmed before the comparison, so a space typed at the end does not filter all rows again.
    const QString trimmed = text.trimmed();
    if (trimmed != search_) {
        search_ = trimmed;
        invalidateFilter();
    }
}

// A row must pass the status choice and the search, both. The cast holds only while the source
// model is a SetTableModel, so no other proxy may be put between them.
bool SetFilter::filterAcceptsRow(int sourceRow, const QModelIndex& /*sourceParent*/) const {
    const auto* model = static_cast<const SetTableModel*>(sourceModel());
    const SetRow& row = model->Row(sourceRow);
    if ((shown_ == Complete && row.status != SetStatus::Complete) ||
        (shown_ == NotComplete && row.status == SetStatus::Complete)) {
        return false;
    }
    if (search_.isEmpty()) {
        return true;
    }
    // Each field is searched alone, so a text cannot match across the end of one and the start of
    // the next.
    for (const std::string* text : {&row.name, &row.parent, &row.description}) {
        if (Text(*text).contains(search_, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

}  // namespace sw
