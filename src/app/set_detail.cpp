/*
 * Turns one SetRow into a heading and a table with one line for each file of the set. A SetFile
 * keeps its place, origin, device and SHA-1 as numbers that row.Text resolves, so a file can be
 * worded only together with the row it belongs to. The wording functions read status and those
 * numbers and keep no state. Show overwrites the heading and all the cells on each call, so one
 * dialog serves set after set; it does not open the window, which is left to the caller.
 */
#include "app/set_detail.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/set_table_model.h"

namespace sw {

namespace {

// Leading zeros are filled in to eight lowercase digits: 0x1f2e becomes "00001f2e".
QString Hex(std::uint32_t crc) {
    return QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0'));
}

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// A file that is not needed counts as no lack, so only missing, wrong and damaged files make a
// line red in Show.
bool Lacks(const SetFile& file) {
    return file.status != FileStatus::Good && file.status != FileStatus::NotNeeded;
}

// What MAME opens: "PATH" for a loose file or a CHD, "ENTRY in ZIP" for a zip entry.
QString OpenedText(const SetRow& row, const SetFile& file) {
    // A loose file or a disk is opened itself, so its place says it all; only a zip entry needs
    // two names.
    const QString place = Text(row.Text(file.place));
    if (file.disk || file.loose) {
        return place;
    }
    // An entry name that is empty falls back to the file's own name. Both texts go into one arg
    // call, which fills the markers in a single pass, so a "%2" inside a file name is left as it
    // is.
    return QStringLiteral("\"%1\" in %2")
        .arg(Text(file.entry.empty() ? file.name : file.entry), place);
}

QString FoundFacts(const SetRow& row, const SetFile& file) {
    if (file.disk) {
        return QStringLiteral("SHA-1 %1").arg(Text(row.Text(file.foundSha1)));
    }
    // Chained arg calls work here because hex digits and a number cannot bring in a new % marker.
    return QStringLiteral("CRC-32 %1, %2 bytes").arg(Hex(file.foundCrc)).arg(file.foundSize);
}

QTableWidgetItem* Item(const QString& text, bool right = false) {
    auto* item = new QTableWidgetItem(text);
    // Qt::ItemIsEditable is left out, so the cell can be selected but not typed in.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (right) {
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    return item;
}

}  // namespace

QString FileStatusText(const SetFile& file) {
    switch (file.status) {
        case FileStatus::Good:
            return QStringLiteral("good");
        case FileStatus::NotNeeded:
            // A CRC of 0 marks a ROM without a good dump. A disk is tested first because it is
            // known by SHA-1 and its CRC says nothing.
            return file.disk || file.crc != 0 ? QStringLiteral("not needed (optional)")
                                              : QStringLiteral("not needed (no good dump)");
        case FileStatus::Missing:
            return QStringLiteral("missing");
        case FileStatus::WrongLength:
            return QStringLiteral("wrong length");
        case FileStatus::WrongFile:
            return file.disk ? QStringLiteral("wrong disk") : QStringLiteral("wrong file");
        case FileStatus::Damaged:
            break;
    }
    return QStringLiteral("damaged");
}

// The order of the tests matters: good files first, then those with no place at all, and what
// remains has a place but is not good. That last group includes a file that is not needed but was
// found with other contents.
QString FileWhereText(const SetRow& row, const SetFile& file) {
    if (file.status == FileStatus::Good) {
        QString text = OpenedText(row, file);
        // Number 0 means "none" for both from and place, so neither is looked up in that case.
        if (file.from != 0) {
            text += QStringLiteral(", from elsewhere: ") + Text(row.Text(file.from));
        }
        return text;
    }
    // An optional file that was not found leaves the cell empty, since nothing is wrong.
    if (file.place == 0) {
        return file.status == FileStatus::NotNeeded ? QString()
                                                    : QStringLiteral("MAME finds no file for it");
    }
    // For a ROM this reads, for example: MAME loads "a.bin" in x.zip instead (CRC-32 00001f2e,
    // 4096 bytes).
    return QStringLiteral("MAME loads %1 instead (%2)")
        .arg(OpenedText(row, file), FoundFacts(row, file));
}

QString FileChecksumText(const SetRow& row, const SetFile& file) {
    if (file.disk) {
        const std::string& sha1 = row.Text(file.sha1);
        return sha1.empty() ? QStringLiteral("none") : Text(sha1);
    }
    return file.crc == 0 ? QStringLiteral("none") : Hex(file.crc);
}

// The widgets are made once, as children that the dialog deletes with itself; they stay empty
// until Show fills them.
SetDetailDialog::SetDetailDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SetDetailDialog"));
    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("Heading"));
    Heading->setWordWrap(true);
    Heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Files = new QTableWidget(this);
    Files->setObjectName(QStringLiteral("Files"));
    Files->setColumnCount(6);
    Files->setHorizontalHeaderLabels({QStringLiteral("File"), QStringLiteral("Of"),
                                      QStringLiteral("Size"), QStringLiteral("CRC-32 / SHA-1"),
                                      QStringLiteral("Status"),
                                      QStringLiteral("Where found, or what MAME loads instead")});
    Files->verticalHeader()->setVisible(false);
    Files->setSelectionBehavior(QAbstractItemView::SelectRows);
    Files->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Files->horizontalHeader()->setStretchLastSection(true);
    Files->setWordWrap(false);
    CloseButton = new QPushButton(QStringLiteral("&Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Heading);
    layout->addWidget(Files, 1);
    layout->addLayout(buttons);
    resize(900, 420);
}

void SetDetailDialog::Show(const SetRow& row, bool rebuild) {
    setWindowTitle(QStringLiteral("Set %1").arg(Text(row.name)));
    // The tags make the label read its text as HTML, so each text from the set is escaped; a "<"
    // or "&" in a description would otherwise be taken as markup.
    QString heading = QStringLiteral("<b>%1</b>").arg(Text(row.name).toHtmlEscaped());
    if (!row.description.empty()) {
        heading += QStringLiteral(": ") + Text(row.description).toHtmlEscaped();
    }
    if (!row.parent.empty()) {
        heading += QStringLiteral("<br>Parent: ") + Text(row.parent).toHtmlEscaped();
    }
    heading += QStringLiteral("<br>Status: %1").arg(StatusText(row.status));
    if (!row.lacking.empty()) {
        heading += QStringLiteral(" (missing: %1)").arg(Text(row.lacking).toHtmlEscaped());
    }
    heading += rebuild ? QStringLiteral("<br>As the rebuilt zips in New ROMs/ hold it.")
                       : QStringLiteral("<br>As MAME finds it in the source folders.");
    Heading->setText(heading);
    // Surplus lines of the set shown before are dropped here, and setItem below replaces and
    // deletes the old items of the lines that stay.
    Files->setRowCount(static_cast<int>(row.files.size()));
    const QColor lacking(0xb0, 0x1c, 0x1c);
    for (int r = 0; r < Files->rowCount(); ++r) {
        const SetFile& file = row.files[static_cast<std::size_t>(r)];
        // The first match wins: a BIOS file or disk that belongs to a device is shown under the
        // device. A plain ROM of the set itself gets an empty cell.
        const QString of = file.device != 0
                               ? QStringLiteral("device ") + Text(row.Text(file.device))
                           : file.bios ? QStringLiteral("BIOS")
                           : file.disk ? QStringLiteral("disk")
                                       : QString();
        Files->setItem(r, FileColumn, Item(Text(file.name) + (file.disk ? ".chd" : "")));
        Files->setItem(r, OfColumn, Item(of));
        Files->setItem(r, SizeColumn,
                       Item(file.disk ? QString() : QString::number(file.size), true));
        Files->setItem(r, ChecksumColumn, Item(FileChecksumText(row, file)));
        Files->setItem(r, StatusColumn, Item(FileStatusText(file)));
        Files->setItem(r, WhereColumn, Item(FileWhereText(row, file)));
        if (Lacks(file)) {
            for (int c = 0; c < Files->columnCount(); ++c) {
                // The item is there because the calls above fill all six columns; a new column
                // needs its own setItem, or item returns null here.
                Files->item(r, c)->setForeground(lacking);
            }
        }
    }
    Files->resizeColumnsToContents();
    Files->horizontalHeader()->setStretchLastSection(true);
}

}  // namespace sw
