#pragma once

#include <QGroupBox>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/software_lists.h"

class QLabel;
class QLineEdit;
class QListWidget;

namespace sw {

// The "Software lists" group: its title's check box makes the run check the software lists
// too, and the lists of the hash folders (name and description) can be picked from, filtered by
// what is typed. Picking none checks them all.
class SoftwareListsBox : public QGroupBox {
    Q_OBJECT

  public:
    explicit SoftwareListsBox(QWidget* parent);

    // Offers these lists, none picked.
    void Offer(const std::vector<SoftwareListTitle>& titles);
    bool Checked() const;
    // The names of the lists picked, in the offer's order; empty: every list.
    StringList Picked() const;
    // Only the lists whose name or description holds the text (any case) are shown.
    void Filter(const QString& text);

    QLineEdit* FilterEdit;
    QListWidget* Lists;
    QLabel* PickedLabel;  // "all 686 lists" / "3 of 686 lists"

  private:
    void ShowPicked();
};

}  // namespace sw
