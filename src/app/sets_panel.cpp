/*
 * Joins a table view, a status choice and a search box over the sets of a run. Data goes from the
 * model through the filter to the view, so the rows the view speaks of are the filter's and must
 * be mapped back before the model is asked. Changes to the table, the choice or the search each
 * end in ShowCount, which reads the rows left after the change. Opening a set fills the one detail
 * dialog and runs it modally.
 */
#include "app/sets_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

#include "app/set_detail.h"
#include "app/set_table_model.h"

namespace sw {

SetsPanel::SetsPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Sets"), parent),
      model_(new SetTableModel(this)),
      filter_(new SetFilter(this)) {
    setObjectName(QStringLiteral("SetsBox"));
    filter_->setSourceModel(model_);
    auto* showLabel = new QLabel(QStringLiteral("Filte&r:"), this);
    ShownBox = new QComboBox(this);
    ShownBox->setObjectName(QStringLiteral("ShownBox"));
    // The order must follow SetFilter::Shown, because ShownChanged casts the index: 1 is
    // NotComplete, 2 is Complete.
    ShownBox->addItems({QStringLiteral("all sets"), QStringLiteral("missing and incomplete"),
                        QStringLiteral("complete")});
    showLabel->setBuddy(ShownBox);
    auto* searchLabel = new QLabel(QStringLiteral("Search:"), this);
    SearchBox = new QLineEdit(this);
    SearchBox->setObjectName(QStringLiteral("SearchBox"));
    SearchBox->setPlaceholderText(QStringLiteral("set, parent or description (Ctrl+F)"));
    SearchBox->setClearButtonEnabled(true);
    searchLabel->setBuddy(SearchBox);
    // Every Alt letter of the window is taken by its buttons and check boxes.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        SearchBox->setFocus(Qt::ShortcutFocusReason);
        // With the old search selected, the next key typed replaces it.
        SearchBox->selectAll();
    });
    CountLabel = new QLabel(this);
    CountLabel->setObjectName(QStringLiteral("CountLabel"));
    Table = new QTableView(this);
    Table->setObjectName(QStringLiteral("SetTable"));
    Table->setModel(filter_);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSortingEnabled(true);
    // Must come after setSortingEnabled, which sorts at once by the heading's current section.
    Table->sortByColumn(-1, Qt::AscendingOrder);  // the run's order until a heading is clicked
    Table->setWordWrap(false);
    Table->verticalHeader()->setVisible(false);
    // Rows of one height: the view never measures 45,000 rows.
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Taken from the font, with 6 pixels to spare, since a fixed height does not adapt to the
    // text.
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QHeaderView* header = Table->horizontalHeader();
    header->setStretchLastSection(true);
    const QFontMetrics metrics = fontMetrics();
    // Widths are measured in letters, so they grow with the font. The last column gets none, as it
    // takes the space left over.
    header->resizeSection(SetTableModel::SetColumn, metrics.horizontalAdvance("mmmmmmmmmm"));
    header->resizeSection(SetTableModel::ParentColumn, metrics.horizontalAdvance("mmmmmmmmm"));
    header->resizeSection(SetTableModel::DescriptionColumn, metrics.horizontalAdvance('m') * 22);
    header->resizeSection(SetTableModel::StatusColumn, metrics.horizontalAdvance("incomplete__"));
    Table->setToolTip(QStringLiteral("Double-click a set, or press Enter, to see it in full"));
    Detail = new SetDetailDialog(this);

    auto* controls = new QHBoxLayout;
    controls->addWidget(showLabel);
    controls->addWidget(ShownBox);
    controls->addSpacing(8);
    controls->addWidget(searchLabel);
    controls->addWidget(SearchBox, 1);
    controls->addSpacing(8);
    controls->addWidget(CountLabel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(Table, 1);

    // Connected only now: adding the items to ShownBox already changes its index, and ShownChanged
    // would then use CountLabel before it is made.
    connect(ShownBox, &QComboBox::currentIndexChanged, this, &SetsPanel::ShownChanged);
    connect(SearchBox, &QLineEdit::textChanged, this, &SetsPanel::SearchChanged);
    connect(Table, &QAbstractItemView::activated, this, &SetsPanel::Activated);
    ShowCount();
}

void SetsPanel::Show(std::shared_ptr<const sw::SetTable> table) {
    // Only the table is replaced; the choice, the search and the sorting stay and apply to the new
    // sets.
    model_->SetTable(std::move(table));
    ShowCount();
}

void SetsPanel::ShowSet(int row) {
    const QModelIndex index = filter_->index(row, 0);
    // A row outside those now shown gives an invalid index, and nothing opens.
    if (!index.isValid()) {
        return;
    }
    // If the filter hides the model's rows 0 and 1 and nothing is sorted, shown row 0 is the
    // model's row 2.
    const int source = filter_->mapToSource(index).row();
    // The texts are copied into the dialog's widgets before exec starts its event loop, so a table
    // that arrives while the dialog is open does not disturb it.
    Detail->Show(model_->Row(source), model_->Table().rebuild);
    Detail->exec();
}

void SetsPanel::ShownChanged(int index) {
    filter_->SetShown(static_cast<SetFilter::Shown>(index));
    ShowCount();
}

void SetsPanel::SearchChanged(const QString& text) {
    filter_->SetSearch(text);
    ShowCount();
}

void SetsPanel::Activated(const QModelIndex& index) {
    ShowSet(index.row());
}

void SetsPanel::ShowCount() {
    const int all = model_->rowCount();
    // Looks at the model, not the filter: a search that matches nothing gives "0 of 12 sets", not
    // "no sets yet".
    if (all == 0) {
        CountLabel->setText(QStringLiteral("no sets yet"));
        return;
    }
    CountLabel->setText(QStringLiteral("%1 of %2 sets").arg(filter_->rowCount()).arg(all));
}

}  // namespace sw
