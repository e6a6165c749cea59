/*
 * Shows the figures of a finished run, with buttons that open what the run wrote. The constructor
 * makes and places all the widgets; Fill then sets the texts and hides the lines that do not
 * apply, so it has to be called before the form is shown. Fill also stores the paths that the
 * click slots hand to OpenIfThere, which looks at the disk at the moment of the click. Escape
 * reaches FormKeyPress by two ways, through a button's event filter or the form's own key handler,
 * and closes the form.
 */
#include "app/summary_form.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace sw {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, bool value) {
    // A label made with no text shows its own name until Fill gives it one, so each label made
    // with {} needs a setText there.
    auto* label = new QLabel(text.isEmpty() ? QString::fromLatin1(name) : text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Figures stand at the right so that their digits line up; captions stand at the left.
    label->setAlignment((value ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return label;
}

QFrame* MakeRule(QWidget* parent, const char* name) {
    auto* rule = new QFrame(parent);
    rule->setObjectName(QString::fromLatin1(name));
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    return rule;
}

}  // namespace

TSummaryForm::TSummaryForm(QWidget* parent)
    : QDialog(parent), OpenUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("SummaryForm"));
    setWindowTitle(QStringLiteral("Summary"));
    // Qt::CustomizeWindowHint drops the usual set of title bar parts, so only those named here
    // remain: the title, the system menu and the close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    Label7 = MakeLabel(this, "Label7", QStringLiteral("Games :"), false);
    Label14 = MakeLabel(this, "Label14", QStringLiteral("neogeo"), true);
    Label1 = MakeLabel(this, "Label1", QStringLiteral("classic"), true);
    Label8 = MakeLabel(this, "Label8", QStringLiteral("Total :"), false);
    Label13 = MakeLabel(this, "Label13", {}, true);
    Label2 = MakeLabel(this, "Label2", {}, true);
    Label9 = MakeLabel(this, "Label9", QStringLiteral("Found :"), false);
    Label5 = MakeLabel(this, "Label5", {}, true);
    Label3 = MakeLabel(this, "Label3", {}, true);
    Label10 = MakeLabel(this, "Label10", QStringLiteral("Missing :"), false);
    Label11 = MakeLabel(this, "Label11", {}, true);
    Label4 = MakeLabel(this, "Label4", {}, true);
    Label16 = MakeLabel(this, "Label16", QStringLiteral("Processed :"), false);
    Label15 = MakeLabel(this, "Label15", {}, true);
    Label12 = MakeLabel(this, "Label12", QStringLiteral("Elapsed time :"), false);
    Label6 = MakeLabel(this, "Label6", {}, true);
    ZipsLabel = MakeLabel(this, "ZipsLabel", QStringLiteral("Zips written :"), false);
    ZipsValue = MakeLabel(this, "ZipsValue", {}, true);
    AlreadyRightLabel =
        MakeLabel(this, "AlreadyRightLabel", QStringLiteral("Already right :"), false);
    AlreadyRightValue = MakeLabel(this, "AlreadyRightValue", {}, true);
    FixdatLabel = MakeLabel(this, "FixdatLabel", {}, false);
    // The path in this text can be long, and it can be selected with the mouse to be copied.
    FixdatLabel->setWordWrap(true);
    FixdatLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    NoteLabel = MakeLabel(this, "NoteLabel", {}, false);
    NoteLabel->setWordWrap(true);
    ElsewhereLabel =
        MakeLabel(this, "ElsewhereLabel", QStringLiteral("ROMs from elsewhere :"), false);
    ElsewhereValue = MakeLabel(this, "ElsewhereValue", {}, true);
    SampleSetsLabel = MakeLabel(this, "SampleSetsLabel", QStringLiteral("Sample sets :"), false);
    SampleSetsValue = MakeLabel(this, "SampleSetsValue", {}, true);
    SoftwareItemsLabel =
        MakeLabel(this, "SoftwareItemsLabel", QStringLiteral("Software items :"), false);
    SoftwareItemsValue = MakeLabel(this, "SoftwareItemsValue", {}, true);
    Bevel1 = MakeRule(this, "Bevel1");
    Bevel2 = MakeRule(this, "Bevel2");
    Bevel3 = MakeRule(this, "Bevel3");
    Bevel4 = MakeRule(this, "Bevel4");
    OwnedOnlyLabel = MakeLabel(this, "OwnedOnlyLabel", {}, false);
    OwnedOnlyLabel->setWordWrap(true);
    Button1 = new QPushButton(QStringLiteral("show &missing game list"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    NewRomsButton = new QPushButton(QStringLiteral("open &New ROMs/"), this);
    NewRomsButton->setObjectName(QStringLiteral("NewRomsButton"));
    FixdatButton = new QPushButton(QStringLiteral("open the &fixdat"), this);
    FixdatButton->setObjectName(QStringLiteral("FixdatButton"));
    UnreadableButton = new QPushButton(QStringLiteral("open &Unreadable Files.txt"), this);
    UnreadableButton->setObjectName(QStringLiteral("UnreadableButton"));
    // A key press goes to the button with the focus before the form gets it, so the filter is put
    // on each button to see Escape first.
    for (QPushButton* button : {Button1, NewRomsButton, FixdatButton, UnreadableButton}) {
        button->installEventFilter(this);
    }
    connect(Button1, &QPushButton::clicked, this, &TSummaryForm::Button1Click);
    connect(NewRomsButton, &QPushButton::clicked, this, &TSummaryForm::NewRomsButtonClick);
    connect(FixdatButton, &QPushButton::clicked, this, &TSummaryForm::FixdatButtonClick);
    connect(UnreadableButton, &QPushButton::clicked, this, &TSummaryForm::UnreadableButtonClick);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(9, 9, 9, 9);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(3);
    // "++row" begins a new line and a plain "row" stays on it, so the order of these calls is the
    // order on screen. Column 0 holds captions, column 1 the neogeo figures and column 2 the
    // classic ones.
    int row = 0;
    grid->addWidget(Label7, row, 0);
    grid->addWidget(Label14, row, 1);
    grid->addWidget(Label1, row, 2);
    grid->addWidget(Bevel2, ++row, 0, 1, 3);
    grid->addWidget(Label8, ++row, 0);
    grid->addWidget(Label13, row, 1);
    grid->addWidget(Label2, row, 2);
    grid->addWidget(Label9, ++row, 0);
    grid->addWidget(Label5, row, 1);
    grid->addWidget(Label3, row, 2);
    // This rule runs under the two columns of figures only, not under the caption.
    grid->addWidget(Bevel3, ++row, 1, 1, 2);
    grid->addWidget(Label10, ++row, 0);
    grid->addWidget(Label11, row, 1);
    grid->addWidget(Label4, row, 2);
    grid->addWidget(Bevel4, ++row, 0, 1, 3);
    grid->addWidget(Label16, ++row, 0);
    // Figures that are not split in two go into the last column, with the middle one left empty.
    grid->addWidget(Label15, row, 2);
    grid->addWidget(Label12, ++row, 0);
    grid->addWidget(Label6, row, 2);
    grid->addWidget(ZipsLabel, ++row, 0);
    grid->addWidget(ZipsValue, row, 2);
    grid->addWidget(AlreadyRightLabel, ++row, 0);
    grid->addWidget(AlreadyRightValue, row, 2);
    // A column span of -1 reaches to the right edge of the grid, which gives wrapped text the full
    // width.
    grid->addWidget(NoteLabel, ++row, 0, 1, -1);
    grid->addWidget(FixdatLabel, ++row, 0, 1, -1);
    grid->addWidget(OwnedOnlyLabel, ++row, 0, 1, -1);
    grid->addWidget(ElsewhereLabel, ++row, 0);
    grid->addWidget(ElsewhereValue, row, 2);
    grid->addWidget(SampleSetsLabel, ++row, 0);
    grid->addWidget(SampleSetsValue, row, 2);
    grid->addWidget(SoftwareItemsLabel, ++row, 0);
    grid->addWidget(SoftwareItemsValue, row, 2);
    grid->addWidget(Bevel1, ++row, 0, 1, 3);
    grid->addWidget(Button1, ++row, 0, 1, 3);
    grid->addWidget(NewRomsButton, ++row, 0, 1, 3);
    grid->addWidget(FixdatButton, ++row, 0, 1, 3);
    grid->addWidget(UnreadableButton, ++row, 0, 1, 3);
    // The value columns are wide enough for a large collection's figures.
    const int valueWidth = fontMetrics().horizontalAdvance(QStringLiteral("0000000"));
    grid->setColumnMinimumWidth(1, valueWidth);
    grid->setColumnMinimumWidth(2, valueWidth);
    // The form keeps to the size its layout asks for and cannot be resized by hand, so it also
    // follows when Fill hides or shows lines.
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

// The figures come as finished texts. For the optional lines an empty text means "does not apply",
// and caption and value are hidden together; a "0" is a figure and is shown. The totals at the top
// are shown in any case.
void TSummaryForm::Fill(const SummaryFigures& figures, const std::string& unreadableList) {
    Label2->setText(QString::fromStdString(figures.classicTotal));
    Label3->setText(QString::fromStdString(figures.classicFound));
    Label4->setText(QString::fromStdString(figures.classicMissing));
    Label13->setText(QString::fromStdString(figures.neoGeoTotal));
    Label5->setText(QString::fromStdString(figures.neoGeoFound));
    Label11->setText(QString::fromStdString(figures.neoGeoMissing));
    Label15->setText(QString::fromStdString(figures.processed));
    Label6->setText(QString::fromStdString(figures.elapsed));
    ZipsValue->setText(QString::fromStdString(figures.zipsWritten));
    ZipsLabel->setVisible(!figures.zipsWritten.empty());
    ZipsValue->setVisible(!figures.zipsWritten.empty());
    AlreadyRightValue->setText(QString::fromStdString(figures.alreadyRight));
    AlreadyRightLabel->setVisible(!figures.alreadyRight.empty());
    AlreadyRightValue->setVisible(!figures.alreadyRight.empty());
    NoteLabel->setText(QString::fromStdString(figures.note));
    NoteLabel->setVisible(!figures.note.empty());
    FixdatLabel->setText(
        QString::fromStdString("A fixdat of the missing ROMs was written: " + figures.fixdatPath));
    // The sentence above is put together even without a path, but is then hidden.
    FixdatLabel->setVisible(!figures.fixdatPath.empty());
    // Here "0" hides the line as well as an empty text, as there is nothing to tell. "1" gives "1
    // set of which nothing was found was left out", and "12" gives "12 sets of which nothing was
    // found were left out".
    const bool leftOut = !figures.ownedOnlyLeftOut.empty() && figures.ownedOnlyLeftOut != "0";
    const bool one = figures.ownedOnlyLeftOut == "1";
    OwnedOnlyLabel->setText(QString::fromStdString(
        figures.ownedOnlyLeftOut + (one ? " set" : " sets") + " of which nothing was found " +
        (one ? "was" : "were") +
        " left out of the report's lists"
        " (\"Report only sets of which a ROM was found\"); the counts include them."));
    OwnedOnlyLabel->setVisible(leftOut);
    // Kept for the click slots, which run long after Fill has returned.
    newRomsPath_ = figures.newRomsPath;
    fixdatPath_ = figures.fixdatPath;
    unreadablePath_ = unreadableList;
    // A button is shown when its path was given; whether the file is still there is tested at the
    // click.
    NewRomsButton->setVisible(!newRomsPath_.empty());
    FixdatButton->setVisible(!fixdatPath_.empty());
    UnreadableButton->setVisible(!unreadablePath_.empty());
    ElsewhereValue->setText(QString::fromStdString(figures.romsFromElsewhere));
    ElsewhereLabel->setVisible(!figures.romsFromElsewhere.empty());
    ElsewhereValue->setVisible(!figures.romsFromElsewhere.empty());
    SampleSetsValue->setText(QString::fromStdString(figures.sampleSets));
    SampleSetsLabel->setVisible(!figures.sampleSets.empty());
    SampleSetsValue->setVisible(!figures.sampleSets.empty());
    SoftwareItemsValue->setText(QString::fromStdString(figures.softwareItems));
    QString perList;
    for (const auto& [list, figure] : figures.softwareLists) {
        // The line break goes before each list but the first, so the tooltip does not end in an
        // empty line. Two lists give "a : 3" and "b : 5" on a line each.
        perList += (perList.isEmpty() ? QString() : QStringLiteral("\n")) +
                   QString::fromStdString(list + " : " + figure);
    }
    // With no lists the text is empty, which takes away the tooltip of an earlier Fill.
    SoftwareItemsValue->setToolTip(perList);
    SoftwareItemsLabel->setVisible(!figures.softwareItems.empty());
    SoftwareItemsValue->setVisible(!figures.softwareItems.empty());
    reportPath_ = figures.reportPath;
    // Unlike the other buttons, this one stays visible and is greyed when there is no report.
    Button1->setEnabled(figures.reportExists);
    // Comes last, as the size depends on which lines are visible.
    adjustSize();
}

void TSummaryForm::Button1Click() {
    OpenIfThere(reportPath_);
}

void TSummaryForm::NewRomsButtonClick() {
    OpenIfThere(newRomsPath_);
}

void TSummaryForm::FixdatButtonClick() {
    OpenIfThere(fixdatPath_);
}

void TSummaryForm::UnreadableButtonClick() {
    OpenIfThere(unreadablePath_);
}

void TSummaryForm::OpenIfThere(const std::string& path) {
    // A file may have been deleted while the summary is open: then nothing happens.
    const QFileInfo info(QString::fromStdString(path));
    // Folders count as well as files, because NewRomsButtonClick passes a folder.
    if (!path.empty() && (info.isFile() || info.isDir())) {
        // A relative path is first made absolute against the current folder, as a file address
        // needs the full path. cleanPath then resolves the dots: "/a/../b/list.txt" becomes
        // "/b/list.txt".
        OpenUrl(QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath())));
    }
}

bool TSummaryForm::eventFilter(QObject* watched, QEvent* e) {
    // The type is tested before the cast, since a filter is handed events of all kinds and only a
    // key press is a QKeyEvent.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        FormKeyPress(static_cast<QKeyEvent*>(e));
        // Returning true ends the event here, so the button does not get the Escape and the form
        // is not asked to close twice.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

// Takes Escape when the focus is not on a button; other keys keep QDialog's handling, such as
// Enter for the default button.
void TSummaryForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        FormKeyPress(e);
        return;
    }
    QDialog::keyPressEvent(e);
}

void TSummaryForm::FormKeyPress(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Closes the form with the result QDialog::Rejected.
        reject();
    }
}

}  // namespace sw
