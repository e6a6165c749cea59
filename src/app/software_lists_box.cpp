/*
 * Offers software lists with a tick box each and reports the names of those ticked. Offer fills
 * the list widget, which from then on is the only store of the picks: Picked reads them from the
 * items each time. Filter merely hides items, so a pick outlives a filter that no longer shows it.
 * The tick in the group's title is separate, so a caller has to ask Checked as well as Picked.
 */
#include "app/software_lists_box.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace sw {

SoftwareListsBox::SoftwareListsBox(QWidget* parent)
    : QGroupBox(QStringLiteral("Software lists"), parent) {
    setObjectName(QStringLiteral("SoftwareListsBox"));
    // The title's box ticks the check; unticked, the lists below are greyed.
    setCheckable(true);
    // Needed because setCheckable(true) leaves the box ticked.
    setChecked(false);
    setToolTip(QStringLiteral(
        "Also check the software lists of the hash folders (cartridges, discs, tapes): "
        "'Missing Software.txt' lists their items missing or incomplete, and a rebuild writes "
        "each complete item into New ROMs/LIST/ITEM.zip. Pick lists below to check only those; "
        "with none picked, every list is checked."));
    FilterEdit = new QLineEdit(this);
    FilterEdit->setObjectName(QStringLiteral("SoftwareListsFilter"));
    FilterEdit->setPlaceholderText(QStringLiteral("Filter the lists"));
    FilterEdit->setClearButtonEnabled(true);
    Lists = new QListWidget(this);
    Lists->setObjectName(QStringLiteral("SoftwareListsList"));
    Lists->setMaximumHeight(fontMetrics().height() * 7);
    PickedLabel = new QLabel(this);
    PickedLabel->setObjectName(QStringLiteral("SoftwareListsPicked"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FilterEdit);
    layout->addWidget(Lists);
    layout->addWidget(PickedLabel);
    connect(FilterEdit, &QLineEdit::textChanged, this, &SoftwareListsBox::Filter);
    // Sent when an item is ticked or unticked, and for other changes to it too, so the count is
    // simply taken anew.
    connect(Lists, &QListWidget::itemChanged, this, [this] { ShowPicked(); });
    // Gives the label its words before the first Offer.
    ShowPicked();
}

void SoftwareListsBox::Offer(const std::vector<SoftwareListTitle>& titles) {
    // Each setting of an item below would send itemChanged, and ShowPicked would go through the
    // whole list every time. The label is brought up to date once at the end instead.
    const QSignalBlocker blocker(Lists);
    Lists->clear();
    for (const SoftwareListTitle& title : titles) {
        QString text = QString::fromStdString(title.name);
        if (!title.description.empty()) {
            text += QStringLiteral(" - ") + QString::fromStdString(title.description);
        }
        auto* item = new QListWidgetItem(text, Lists);
        // The bare name is kept apart from the shown text, as Picked must return it without the
        // description.
        item->setData(Qt::UserRole, QString::fromStdString(title.name));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // New items start visible, so a filter typed earlier has to be applied again.
    Filter(FilterEdit->text());
    ShowPicked();
}

bool SoftwareListsBox::Checked() const {
    return isChecked();
}

StringList SoftwareListsBox::Picked() const {
    StringList names;
    // Goes through hidden items too, so lists ticked under one filter stay picked under the next.
    for (int i = 0; i < Lists->count(); ++i) {
        if (Lists->item(i)->checkState() == Qt::Checked) {
            names.push_back(Lists->item(i)->data(Qt::UserRole).toString().toStdString());
        }
    }
    return names;
}

void SoftwareListsBox::Filter(const QString& text) {
    for (int i = 0; i < Lists->count(); ++i) {
        QListWidgetItem* item = Lists->item(i);
        item->setHidden(!text.isEmpty() && !item->text().contains(text, Qt::CaseInsensitive));
    }
}

void SoftwareListsBox::ShowPicked() {
    const auto picked = static_cast<int>(Picked().size());
    const int count = Lists->count();
    // The empty list is tested first, as it would otherwise read "all 0 lists".
    PickedLabel->setText(count == 0 ? QStringLiteral("no software list in the hash folders")
                         : picked == 0
                             ? QStringLiteral("all %1 lists").arg(count)
                             : QStringLiteral("%1 of %2 lists picked").arg(picked).arg(count));
}

}  // namespace sw
