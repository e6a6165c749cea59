#pragma once

#include <QDialog>
#include <QString>

#include "base/set_table.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace sw {

// The words the detail of a set gives one of its files: how it stands, and where it was found
// or what MAME loads in its place.
QString FileStatusText(const SetFile& file);
QString FileWhereText(const SetRow& row, const SetFile& file);
// "0000abcd", or "none" for a ROM of which no good dump is known; a disk's SHA-1.
QString FileChecksumText(const SetRow& row, const SetFile& file);

// One set in full: its ROMs (its devices' too) and disks, each with its size, its CRC-32 (a
// disk's SHA-1), how it stands and where it was found; a missing or wrong file with what MAME
// would load instead.
class SetDetailDialog : public QDialog {
    Q_OBJECT

  public:
    explicit SetDetailDialog(QWidget* parent = nullptr);

    void Show(const SetRow& row, bool rebuild);

    enum Column { FileColumn, OfColumn, SizeColumn, ChecksumColumn, StatusColumn, WhereColumn };

    QLabel* Heading;
    QTableWidget* Files;
    QPushButton* CloseButton;
};

}  // namespace sw
