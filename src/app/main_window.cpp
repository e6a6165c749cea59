/*
 * Lays out the main window, reads its controls into an Options value and shows what the controller
 * allows at the moment. The constructor builds the widgets first and the controller last, since
 * the first pass over the controls needs both. After that the click slots hand the work to the
 * controller or call ApplyControls, which passes it the current options and sets the enabled
 * states, the Pause caption, the tooltips and the timer from its answer. While Timer1 runs, it
 * refreshes the free space and the first-step hint once a second. The compression level alone
 * lives in options_ and is not read back from its widget.
 */
#include "app/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/logo.h"
#include "app/message_box.h"
#include "app/mnemonics.h"
#include "app/rom_folder_dialog.h"
#include "app/sets_panel.h"
#include "app/software_lists_box.h"
#include "app/summary_form.h"
#include "setwright_version.h"

namespace sw {

namespace {

constexpr int kLogoSize = 33;
// The least width of the free-space panel in pixels; BuildBottomRow goes wider when the font needs
// it.
constexpr int kFreeSpaceWidth = 89;

// Hands the same pointer back, so that a widget can be created, named and stored in one
// expression. Some names matter at run time: FixSize finds "OptionsScroll" and "OptionsColumn" by
// them.
template <typename T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = Named(new QPushButton(caption, parent), name);
    // Enter on a button that has the focus presses it, as on a dialog.
    button->setAutoDefault(true);
    return button;
}

QFrame* MakeSunkenPanel(QWidget* parent, const char* name) {
    auto* panel = Named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setLineWidth(1);
    return panel;
}

// Works on a copy of the label's palette, which has no effect until it is set back. All three
// colour groups get the same colour, so the text does not change when the window loses the focus
// or the label is disabled.
void SetTextColour(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::WindowText, colour);
    }
    label->setPalette(palette);
}

}  // namespace

// The order of the calls matters: GiveMnemonics and FixSize need the finished controls, and
// FormCreate fills and reads them. Until FormCreate has stored the controller, controller_ is null
// and ApplyControls does nothing.
TForm1::TForm1(const std::string& appDir, const std::string& homeDir)
    : QWidget(nullptr), window_(*this) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Setwright " SETWRIGHT_VERSION));
    // A fixed-size, dialog-style window: a close box, no minimise or maximise box.
    // The options keep their size; the table of sets takes what the window grows by.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    BuildControls();
    GiveMnemonics(this);
    FixSize();
    FormCreate(appDir, homeDir);
}

TForm1::~TForm1() = default;

// Call it after construction, because it asks the controller for the program's folder. The
// pointers are only kept here. Without a source-folder dialog (null), Button6Click does nothing.
void TForm1::SetDialogs(TRomFolderDialog* romFolderDialog, TSummaryForm* summaryForm) {
    romFolderDialog_ = romFolderDialog;
    summaryForm_ = summaryForm;
    if (romFolderDialog_ != nullptr) {
        romFolderDialog_->SetAppDir(controller_->AppDir());
    }
}

// "Games", top left.
void TForm1::BuildGamesBox() {
    GroupBox1 = Named(new QGroupBox(QStringLiteral("Games"), this), "GroupBox1");
    CheckBox1 = Named(new QCheckBox(QStringLiteral("&Classic"), GroupBox1), "CheckBox1");
    CheckBox2 = Named(new QCheckBox(QStringLiteral("&NeoGeo"), GroupBox1), "CheckBox2");
    Button1 = MakeButton(GroupBox1, "Button1", QStringLiteral("create resource &file"));
    CheckBox1->setChecked(true);
    auto* games = new QVBoxLayout(GroupBox1);
    games->addWidget(CheckBox1);
    games->addWidget(CheckBox2);
    games->addStretch(1);
    games->addWidget(Button1);
    // The clicked signal comes from the user's click and not from setChecked, so setting a box in
    // code does not run its slot. Code that changes a box must call ApplyControls itself.
    connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
    connect(CheckBox2, &QCheckBox::clicked, this, &TForm1::CheckBox2Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
}

// "Output", top right.
void TForm1::BuildOutputBox() {
    RadioGroup1 = Named(new QGroupBox(QStringLiteral("Output"), this), "RadioGroup1");
    auto* output = new QVBoxLayout(RadioGroup1);
    // The button group gives each radio button a number and lets one be checked at a time; the
    // group box as its parent deletes it.
    auto* outputGroup = new QButtonGroup(RadioGroup1);
    const QString items[kOutputItemCount] = {QStringLiteral("N&ONE (scan only)"),
                                             QStringLiteral("Merged Spl&it"),
                                             QStringLiteral("&Merged"), QStringLiteral("Sp&lit"),
                                             QStringLiteral("Split with &BIOS and devices")};
    // The position in the list is the button's id and also the value of Options::outputItem.
    // Choosing "Split", for example, checks RadioGroup1Items[3] and ReadOptions reports 3.
    // Changing the order of the captions therefore changes what each number means, including the
    // place of kScanOnlyItem.
    for (int i = 0; i < kOutputItemCount; ++i) {
        RadioGroup1Items[i] = new QRadioButton(items[i], RadioGroup1);
        RadioGroup1Items[i]->setObjectName(QStringLiteral("RadioGroup1Item%1").arg(i));
        outputGroup->addButton(RadioGroup1Items[i], i);
        output->addWidget(RadioGroup1Items[i]);
    }
    RadioGroup1Items[kScanOnlyItem]->setChecked(true);
    output->addStretch(1);
    // The signal carries the id, but RadioGroup1Click takes no argument and Qt drops it; the
    // choice is read from the buttons again by RadioGroup1ItemIndex.
    connect(outputGroup, &QButtonGroup::idClicked, this, &TForm1::RadioGroup1Click);
}

// "Compression", middle left.
void TForm1::BuildCompressionBox() {
    GroupBox2 = Named(new QGroupBox(QStringLiteral("Compression"), this), "GroupBox2");
    ComboBox1 = Named(new QComboBox(GroupBox2), "ComboBox1");
    const QString pad(15, ' ');
    // An entry's index must equal its level, because ComboBox1Change stores the index as the
    // level. Entry 5 is "5", fifteen spaces and "(default)"; the levels without a remark are the
    // bare digit.
    for (int level = 0; level <= 9; ++level) {
        QString item = QString::number(level);
        if (level == 0) {
            item += pad + QStringLiteral("(store)");
        } else if (level == 5) {
            item += pad + QStringLiteral("(default)");
        } else if (level == 9) {
            item += pad + QStringLiteral("(max)");
        }
        ComboBox1->addItem(item);
    }
    // Ten rows show the levels 0 to 9 without scrolling.
    ComboBox1->setMaxVisibleItems(10);
    // Narrow, as designed: the box shows the digit, the dropped list the words as well.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(2);
    // The width is taken once the size policy and the minimum length are set, as both go into the
    // size hint. The longer entries then do not widen the box.
    ComboBox1->setFixedWidth(ComboBox1->sizeHint().width());
    auto* rows = new QVBoxLayout(GroupBox2);
    auto* compression = new QHBoxLayout;
    rows->addLayout(compression);
    compression->addWidget(ComboBox1);
    compression->addSpacing(4);
    compression->addWidget(BuildHint(), 0, Qt::AlignVCenter);
    compression->addSpacing(8);
    // Zips as the TorrentZip rules say (zlib at level 9 whatever the level chosen).
    TorrentZipBox = Named(new QCheckBox(QStringLiteral("Torrent&Zip"), GroupBox2), "TorrentZipBox");
    compression->addWidget(TorrentZipBox);
    compression->addStretch(1);
    // The level then applies only to what must be compressed: cut ROMs, stored sources.
    KeepDeflatedBox =
        Named(new QCheckBox(QStringLiteral("&Keep the compressed data of ROMs already deflated"),
                            GroupBox2),
              "KeepDeflatedBox");
    KeepDeflatedBox->setChecked(true);
    rows->addWidget(KeepDeflatedBox);
    ChangedOnlyBox =
        Named(new QCheckBox(QStringLiteral("Write only the sets whose zips change"), GroupBox2),
              "ChangedOnlyBox");
    ChangedOnlyBox->setToolTip(QStringLiteral(
        "A zip that already stands in the first source folder as the rebuild would write it "
        "(the same entry names, sizes and CRC-32s and nothing else, in TorrentZip form when "
        "TorrentZip is ticked) is counted \"Already right\" and not written, nor a CHD already "
        "in its place: New ROMs/ then holds only what to put in place."));
    rows->addWidget(ChangedOnlyBox);
    // The activated signal is sent for a choice by the user only. FormCreate can therefore set the
    // index without running ComboBox1Change.
    connect(ComboBox1, &QComboBox::activated, this, &TForm1::ComboBox1Change);
}

// "Source folders", middle right.
void TForm1::BuildSourceFoldersBox() {
    GroupBox5 = Named(new QGroupBox(QStringLiteral("Source folders"), this), "GroupBox5");
    Button6 = MakeButton(GroupBox5, "Button6", QStringLiteral("&add / remove"));
    auto* sources = new QHBoxLayout(GroupBox5);
    sources->addWidget(Button6);
    connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
}

// The four boxes above and the logo between them, in a grid.
QGridLayout* TForm1::BuildTopRows() {
    // The boxes come first, since the grid places them and measures two of them. The grid has no
    // parent yet; when BuildOptionsColumn adds it to its own layout, the widgets move from the
    // window to that column.
    BuildGamesBox();
    BuildOutputBox();
    BuildCompressionBox();
    BuildSourceFoldersBox();
    auto* top = new QGridLayout;
    top->setHorizontalSpacing(6);
    top->setVerticalSpacing(6);
    top->addWidget(GroupBox1, 0, 0);
    top->addWidget(BuildLogoColumn(), 0, 1);
    top->addWidget(RadioGroup1, 0, 2);
    // Spans two columns, so the compression box lies under both the games box and the logo.
    top->addWidget(GroupBox2, 1, 0, 1, 2);
    top->addWidget(GroupBox5, 1, 2);
    // The two outer columns share the width so that the group boxes line up.
    const int side = qMax(GroupBox1->sizeHint().width(), RadioGroup1->sizeHint().width());
    // Both sides get the larger of the two hints. With hints of 150 and 210 pixels each side is at
    // least 210 wide, and the equal stretch divides further room evenly between them.
    top->setColumnMinimumWidth(0, side);
    top->setColumnMinimumWidth(2, side);
    top->setColumnStretch(0, 1);
    top->setColumnStretch(2, 1);
    return top;
}

// "Miscellaneous", across the window.
void TForm1::BuildMiscellaneousBox() {
    GroupBox3 = Named(new QGroupBox(QStringLiteral("Miscellaneous"), this), "GroupBox3");
    CheckBox3 = Named(
        new QCheckBox(QStringLiteral("Bad &dumps must exist (required for earlier MAME builds)"),
                      GroupBox3),
        "CheckBox3");
    CheckBox6 =
        Named(new QCheckBox(QStringLiteral("Sa&ve the list of missing ROMs to 'Missing Games.txt'"),
                            GroupBox3),
              "CheckBox6");
    CheckBox5 =
        Named(new QCheckBox(QStringLiteral("Scan searches for missin&g split sets (not merged)"),
                            GroupBox3),
              "CheckBox5");
    CheckBox4 =
        Named(new QCheckBox(QStringLiteral("&Quick scan (check zip headers only)"), GroupBox3),
              "CheckBox4");
    CheckBox4->setChecked(true);
    RescanBox =
        Named(new QCheckBox(QStringLiteral("Read every file again"), GroupBox3), "RescanBox");
    RescanBox->setToolTip(QStringLiteral(
        "What a run reads of each source file is kept in Setwright.cache, and a file whose "
        "size, times and place on the disk have not changed is not read again. Tick to read "
        "every file anew; the cache is then written afresh."));
    CheckBox7 =
        Named(new QCheckBox(QStringLiteral("Check BIOS and d&evice sets"), GroupBox3), "CheckBox7");
    CheckBox10 = Named(new QCheckBox(QStringLiteral("Check C&HDs"), GroupBox3), "CheckBox10");
    CheckBox10->setChecked(true);
    LinkChdsBox = Named(
        new QCheckBox(QStringLiteral("Link CHDs: they stay one file &with the source"), GroupBox3),
        "LinkChdsBox");
    LinkChdsBox->setChecked(true);
    LinkChdsBox->setToolTip(QStringLiteral(
        "A rebuild puts each CHD into New ROMs/ by a hard link to the source where it can: the "
        "two names are then one file, so a tool that writes into one changes the other. "
        "Untick to copy each CHD instead (a reflink where the file system offers one)."));
    SamplesBox = Named(new QCheckBox(QStringLiteral("Check sam&ples"), GroupBox3), "SamplesBox");
    SamplesBox->setToolTip(QStringLiteral(
        "Also look for the machines' samples (recorded sounds) in the sample folders: "
        "'Missing Samples.txt' lists the sample sets missing or incomplete, and a rebuild "
        "writes each complete sample set into New Samples/."));
    CheckBox8 = Named(new QCheckBox(QStringLiteral("Save a fi&xdat of the missing ROMs to "
                                                   "'Missing Games.dat'"),
                                    GroupBox3),
                      "CheckBox8");
    CheckBox9 = Named(
        new QCheckBox(QStringLiteral("Report onl&y sets of which a ROM was found"), GroupBox3),
        "CheckBox9");
    auto* misc = new QVBoxLayout(GroupBox3);
    // The rows on screen follow this list and not the order of creation above. A new check box has
    // to be added here too, or no layout places it.
    for (QCheckBox* box : {CheckBox3, CheckBox6, CheckBox5, CheckBox4, RescanBox, CheckBox7,
                           CheckBox10, LinkChdsBox, SamplesBox, CheckBox8, CheckBox9}) {
        misc->addWidget(box);
    }
}

// "Progress", across the window.
void TForm1::BuildProgressBox() {
    GroupBox4 = Named(new QGroupBox(QStringLiteral("Progress"), this), "GroupBox4");
    Panel1 = MakeSunkenPanel(GroupBox4, "Panel1");
    Label5 = Named(new QLabel(Panel1), "Label5");
    Label6 = Named(new QLabel(Panel1), "Label6");
    Label4 = Named(new QLabel(Panel1), "Label4");
    // A long status text never widens the window.
    Label5->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Label6->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* status = new QHBoxLayout(Panel1);
    status->setContentsMargins(4, 2, 4, 2);
    status->setSpacing(0);
    // The status text takes all the spare width; the two right-hand labels keep the width of their
    // own text. Label5's ignored size hint lets a long text be cut off instead of pushing them
    // aside.
    status->addWidget(Label5, 1);
    status->addWidget(Label6);
    status->addWidget(Label4);
    // The height comes from the font and not from the texts, so it stays the same while the labels
    // are empty. A font 17 pixels high gives 25, of which 4 are the layout's top and bottom
    // margins.
    Panel1->setFixedHeight(fontMetrics().height() + 8);
    ProgressBar1 = Named(new QProgressBar(GroupBox4), "ProgressBar1");
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    auto* progress = new QVBoxLayout(GroupBox4);
    progress->addWidget(Panel1);
    progress->addWidget(ProgressBar1);
}

// The bottom row: free space, Stop, Pause, Start.
QHBoxLayout* TForm1::BuildBottomRow() {
    Panel2 = MakeSunkenPanel(this, "Panel2");
    Panel2Text = Named(new QLabel(Panel2), "Panel2Text");
    Panel2Text->setAlignment(Qt::AlignCenter);
    auto* freeSpace = new QHBoxLayout(Panel2);
    freeSpace->setContentsMargins(4, 2, 4, 2);
    freeSpace->addWidget(Panel2Text);
    // Wide enough for an eight-digit number of megabytes, so the row does not shift as the figure
    // changes. A text 110 pixels wide gives 122, made of the text, 8 pixels of margins and 4 to
    // spare; one of 70 gives 82, and the minimum of 89 applies.
    Panel2->setFixedWidth(qMax(
        kFreeSpaceWidth, fontMetrics().horizontalAdvance(QStringLiteral("99999999 MB free")) + 12));
    Button3 = MakeButton(this, "Button3", QStringLiteral("S&top"));
    Button4 = MakeButton(this, "Button4", QStringLiteral("Pa&use"));
    Button5 = MakeButton(this, "Button5", QStringLiteral("&Start"));
    // One width for the three, wide enough for "Resume".
    const int buttonWidth =
        qMax(75, Button4->fontMetrics().horizontalAdvance(QStringLiteral("Resume")) +
                     Button4->sizeHint().width() -
                     Button4->fontMetrics().horizontalAdvance(QStringLiteral("Pause")) + 4);
    for (QPushButton* button : {Button3, Button4, Button5}) {
        button->setFixedWidth(buttonWidth);
    }
    Button3->setEnabled(false);
    Button4->setEnabled(false);
    // Gives the panel the height of the buttons beside it, so that the row looks even.
    Panel2->setFixedHeight(Button5->sizeHint().height());
    PutButton = MakeButton(this, "PutButton", QStringLiteral("Put into co&llection\u2026"));
    PutButton->setToolTip(QStringLiteral(
        "Moves the zips of New ROMs/ into the first source folder; each zip they replace goes "
        "into Old ROMs/DATE TIME/. Nothing is deleted."));
    UndoPutButton = MakeButton(this, "UndoPutButton",
                               QStringLiteral("Undo the last put into collection\u2026"));
    UndoPutButton->setToolTip(QStringLiteral(
        "Puts the zips the last put into collection replaced back, and its new zips into New "
        "ROMs/."));
    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(6);
    bottom->addWidget(Panel2);
    bottom->addStretch(1);
    bottom->addWidget(UndoPutButton);
    bottom->addWidget(PutButton);
    connect(PutButton, &QPushButton::clicked, this, &TForm1::PutButtonClick);
    connect(UndoPutButton, &QPushButton::clicked, this, &TForm1::UndoPutButtonClick);
    bottom->addWidget(Button3);
    bottom->addWidget(Button4);
    bottom->addWidget(Button5);
    connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
    connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
    return bottom;
}

// The options stand on the left at a fixed width. The table of sets on the right has the only
// stretch factor, so it takes the extra width when the window grows.
void TForm1::BuildControls() {
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 8, 8, 8);
    columns->setSpacing(8);
    columns->addWidget(BuildOptionsScroll());
    SetsBox = new SetsPanel(this);
    SetsBox->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('m')) * 40);
    columns->addWidget(SetsBox, 1);

    // The timer is only prepared here. ApplyControls starts and stops it as the controller's state
    // requires, so nothing ticks before there is a controller to ask.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

// The options column scrolls on a screen too short for it (a 768-pixel laptop screen, say), so
// that Start and the progress stay in reach; on a taller one it stands whole.
QWidget* TForm1::BuildOptionsScroll() {
    // The column must be complete before it is measured below. setWidget then makes it a child of
    // the scroll area, which owns it from there on.
    QWidget* options = BuildOptionsColumn();
    auto* scroll = Named(new QScrollArea(this), "OptionsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column grow to the height of the view, so that the stretch inside it can push the
    // bottom row down to the window's foot.
    scroll->setWidgetResizable(true);
    scroll->setWidget(options);
    scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // The horizontal bar is switched off, so the width must hold the column and the vertical bar
    // together. A column of 420 and a bar of 16 pixels need 436; with less, the bar would hide the
    // right edge of the options as soon as it appears.
    scroll->setMinimumWidth(options->sizeHint().width() +
                            scroll->verticalScrollBar()->sizeHint().width());
    return scroll;
}

// Builds the parts as children of the window and then gathers them in one column widget, whose
// layout becomes their new parent. FixSize measures this widget, found by its object name, to
// learn the height the options need.
QWidget* TForm1::BuildOptionsColumn() {
    QGridLayout* top = BuildTopRows();
    BuildMiscellaneousBox();
    SoftwareBox = new SoftwareListsBox(this);
    BuildProgressBox();
    QHBoxLayout* bottom = BuildBottomRow();

    auto* column = Named(new QWidget(this), "OptionsColumn");
    auto* root = new QVBoxLayout(column);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);
    root->addLayout(top);
    root->addWidget(GroupBox3);
    root->addWidget(SoftwareBox);
    root->addWidget(GroupBox4);
    // Takes up spare height above the buttons, so the boxes keep together at the top and the
    // bottom row stays at the bottom.
    root->addStretch(1);
    root->addLayout(bottom);
    column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return column;
}

QWidget* TForm1::BuildLogoColumn() {
    auto* column = new QWidget(this);
    QFont nameFont = font();
    nameFont.setBold(true);
    Label1 = Named(new QLabel(QStringLiteral("Set"), column), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("wright"), column), "Label2");
    Image1 = Named(new QLabel(column), "Image1");
    Label3 = Named(new QLabel(QStringLiteral(SETWRIGHT_VERSION), column), "Label3");
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    Label1->setFont(nameFont);
    Label2->setFont(nameFont);
    Image1->setPixmap(DrawLogo(kLogoSize));
    Image1->setFixedSize(kLogoSize, kLogoSize);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addSpacing(4);
    layout->addWidget(Image1, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(Label3);
    layout->addStretch(1);
    return column;
}

// Needs GroupBox2, so BuildCompressionBox calls it after creating the box. Only the positions are
// set here; the colours, and whether Label7 is seen, come from ShowHint.
QWidget* TForm1::BuildHint() {
    // Two copies of the text: Label7 in the light bevel colour 1 pixel right of and below
    // Label8, behind it, gives the engraved look of a disabled text.
    auto* hint = new QWidget(GroupBox2);
    const QString text = QStringLiteral("0=store / 9=max");
    Label7 = Named(new QLabel(text, hint), "Label7");
    Label8 = Named(new QLabel(text, hint), "Label8");
    // No layout manages the two labels, as one would set them side by side. Both get the size of
    // the same text, and the parent is one pixel larger each way for the shifted copy: a text of
    // 90 by 15 needs 91 by 16.
    const QSize size = Label8->sizeHint();
    Label8->setGeometry(0, 0, size.width(), size.height());
    Label7->setGeometry(1, 1, size.width(), size.height());
    Label8->raise();
    hint->setFixedSize(size + QSize(1, 1));
    return hint;
}

// Sets the smallest size first and then the opening size. The smallest can be lower than the
// options column because that column scrolls. Both lookups by name must succeed, as their results
// are used without a check.
void TForm1::FixSize() {
    adjustSize();
    setMinimumSize(minimumSizeHint());
    // Room for the table's columns and the whole options column from the start, as far as the
    // screen allows (the title bar and the panel take some of its height).
    const QWidget* scroll = findChild<QWidget*>(QStringLiteral("OptionsScroll"));
    const QWidget* options = findChild<QWidget*>(QStringLiteral("OptionsColumn"));
    const int margins = 2 * 8;
    // The width is the options with their scroll bar, the outer margins and 62 letters for the
    // table, more than the 40 it is guaranteed. The gap between the two columns comes out of those
    // 62.
    QSize wanted(
        scroll->minimumWidth() + margins + fontMetrics().horizontalAdvance(QLatin1Char('m')) * 62,
        options->sizeHint().height() + margins);
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    // With no screen known, the wanted size is used as it is.
    if (screen != nullptr) {
        const QSize room = screen->availableGeometry().size() - QSize(0, 40);
        // The order lets the minimum win over the screen. A wanted 1000 by 900 with 1366 by 728
        // available is cut to 1000 by 688; were the minimum height 700, the result would be 1000
        // by 700.
        wanted = wanted.boundedTo(room).expandedTo(minimumSize());
    }
    resize(wanted);
}

// Uses the size the window has now, so it belongs after FixSize. Without a screen the window stays
// where it is.
void TForm1::CentreOnScreen() {
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // The area's own left and top are added because it need not begin at 0, for instance beside a
    // panel or on a second screen. A frame 1000 wide in an area 1366 wide starts 183 pixels from
    // the area's left edge.
    move(area.left() + (area.width() - frame.width()) / 2,
         area.top() + (area.height() - frame.height()) / 2);
}

// The controller comes first, as every later step here asks it something or leads to
// ApplyControls. Calls that reach ApplyControls while it is still being constructed find
// controller_ null and return.
void TForm1::FormCreate(const std::string& appDir, const std::string& homeDir) {
    // The controller derives the program's folders and fills the source folders.
    controller_ = std::make_unique<Controller>(window_, appDir, homeDir);
    controller_->SetJobs(Controller::DefaultJobs());
    SoftwareBox->Offer(SoftwarePass::Titles(controller_->HashPaths));
    ComboBox1->setCurrentIndex(5);  // no ComboBox1Change: the level is already 5
    // Keeps the level that options_ already holds, since ReadOptions copies it over, and takes the
    // rest from the controls' first state.
    options_ = ReadOptions();
    RadioGroup1Click();
    // Does the first tick by hand, so that the free space and the hint are there at once and not a
    // second later.
    Timer1Timer();
    Button5->setFocus(Qt::OtherFocusReason);
}

// Returns the first checked button. If none is checked, it falls back to the scan-only item, so an
// unclear state does not ask for a rebuild.
int TForm1::RadioGroup1ItemIndex() const {
    for (int i = 0; i < kOutputItemCount; ++i) {
        if (RadioGroup1Items[i]->isChecked()) {
            return i;
        }
    }
    return kScanOnlyItem;
}

// A box counts as ticked even while it is disabled, so what applies to a run is for the controller
// to decide. A new option box has to be read here, or its tick has no effect.
Options TForm1::ReadOptions() const {
    Options options;
    options.classic = CheckBox1->isChecked();
    options.neoGeo = CheckBox2->isChecked();
    options.badDumpsMustExist = CheckBox3->isChecked();
    options.quickScan = CheckBox4->isChecked();
    options.splitScan = CheckBox5->isChecked();
    options.saveMissingList = CheckBox6->isChecked();
    options.biosSets = CheckBox7->isChecked();
    options.checkChds = CheckBox10->isChecked();
    options.linkChds = LinkChdsBox->isChecked();
    options.checkSamples = SamplesBox->isChecked();
    options.softlists = SoftwareBox->Checked();
    options.softlistNames = SoftwareBox->Picked();
    options.saveFixdat = CheckBox8->isChecked();
    options.ownedOnly = CheckBox9->isChecked();
    options.outputItem = RadioGroup1ItemIndex();
    // Comes from options_, where ComboBox1Change puts it. Leaving this line out would lose the
    // chosen level when Button5Click replaces options_ with the result.
    options.compressionLevel = options_.compressionLevel;
    options.torrentZip = TorrentZipBox->isChecked();
    options.keepDeflated = KeepDeflatedBox->isChecked();
    options.changedOnly = ChangedOnlyBox->isChecked();
    options.rescan = RescanBox->isChecked();
    return options;
}

// Engraved, the light copy shows behind a dark text; otherwise the copy is hidden and the text has
// the normal colour. The colours come from the window's active group, so they do not depend on
// whether the window has the focus.
void TForm1::ShowHint(bool engraved) {
    const QPalette& p = palette();
    Label7->setVisible(engraved);
    SetTextColour(Label7, p.color(QPalette::Active, QPalette::Light));
    SetTextColour(Label8,
                  p.color(QPalette::Active, engraved ? QPalette::Dark : QPalette::WindowText));
}

void TForm1::PaintComboBox(bool enabled) {
    // White while it applies (a rebuild output), the button face while it does not.
    QPalette palette = ComboBox1->palette();
    // The window's palette must be called through "this", because the local variable of the same
    // name hides the function.
    const QColor face = this->palette().color(QPalette::Active, QPalette::Button);
    const QColor window = this->palette().color(QPalette::Active, QPalette::Base);
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // The Button role is the one changed, because a combo box that cannot be edited is drawn
        // like a button.
        palette.setColor(group, QPalette::Button, enabled ? window : face);
    }
    ComboBox1->setPalette(palette);
}

// The one place that brings the controls into line with the controller's state. It may be called
// at any time and any number of times: it works out everything anew from the current options and
// keeps nothing between calls.
void TForm1::ApplyControls() {
    if (!controller_) {
        return;
    }
    const ControlStates s = controller_->Controls(ReadOptions());
    CheckBox1->setEnabled(s.classic);
    CheckBox2->setEnabled(s.neoGeo);
    CheckBox3->setEnabled(s.badDumps);
    CheckBox6->setEnabled(s.saveMissing);
    CheckBox7->setEnabled(s.biosSets);
    CheckBox10->setEnabled(s.checkChds);
    LinkChdsBox->setEnabled(s.linkChds);
    SamplesBox->setEnabled(s.checkSamples);
    SoftwareBox->setEnabled(s.checkSamples);  // the options' own rule
    CheckBox8->setEnabled(s.saveFixdat);
    CheckBox9->setEnabled(s.ownedOnly);
    CheckBox5->setEnabled(s.splitScan);
    CheckBox4->setEnabled(s.quickScan);
    RescanBox->setEnabled(s.rescan);
    ComboBox1->setEnabled(s.compression);
    TorrentZipBox->setEnabled(s.compression);
    KeepDeflatedBox->setEnabled(s.compression);
    ChangedOnlyBox->setEnabled(s.changedOnly);
    PaintComboBox(s.compression);
    ShowHint(s.hintEngraved);
    RadioGroup1->setEnabled(s.output);
    Button6->setEnabled(s.addRemove);
    Button1->setEnabled(s.createResourceFile);
    Button5->setEnabled(s.start);
    // Both buttons need more than a zip to move or to restore: they are also off whenever the
    // controller wants the timer stopped.
    PutButton->setEnabled(s.timerRunning && controller_->RebuildToPutInPlace());
    UndoPutButton->setEnabled(s.timerRunning && controller_->CanUndoPut());
    Button3->setEnabled(s.stop);
    Button4->setEnabled(s.pause);
    // The controller names the caption in plain text; here it gets its mnemonic letter. Any
    // caption other than "Resume" shows as Pause.
    Button4->setText(s.pauseCaption == "Resume" ? QStringLiteral("Res&ume")
                                                : QStringLiteral("Pa&use"));
    // Must follow the setEnabled calls above, as it picks each tooltip by whether the widget is
    // enabled now.
    ExplainDisabled(controller_->Reasons(ReadOptions()));
    if (!s.timerRunning) {
        Timer1->stop();
    } else if (!Timer1->isActive()) {
        // Starting a running timer would begin its second anew. With calls coming more often than
        // that, it would never fire, hence the check for an active timer.
        Timer1->start();
    }
}

// Shows the reason as the tooltip of a disabled control and the control's own tooltip while it is
// enabled. Each group of widgets shares one reason, so a control belongs in the list whose rule
// disables it.
void TForm1::ExplainDisabled(const ControlReasons& reasons) {
    const char* const kOwn = "ownToolTip";
    const auto explain = [kOwn](QWidget* widget, const std::string& reason) {
        // The own tooltip is saved on the first call only; a later call could find a reason in its
        // place and save that. LinkChdsBox, for example, keeps its text about hard links in the
        // property while it shows why it is off, and gets it back when enabled. A tooltip set in
        // code after the first call is overwritten.
        if (!widget->property(kOwn).isValid()) {
            widget->setProperty(kOwn, widget->toolTip());
        }
        widget->setToolTip(widget->isEnabled() ? widget->property(kOwn).toString()
                                               : QString::fromStdString(reason));
    };
    for (QWidget* widget : std::initializer_list<QWidget*>{
             CheckBox1, CheckBox2, RadioGroup1, CheckBox3, CheckBox6, CheckBox7, CheckBox10,
             SamplesBox, CheckBox8, CheckBox9, Button6}) {
        explain(widget, reasons.options);
    }
    for (QWidget* widget : std::initializer_list<QWidget*>{CheckBox4, CheckBox5}) {
        explain(widget, reasons.scanOption);
    }
    for (QWidget* widget :
         std::initializer_list<QWidget*>{ComboBox1, TorrentZipBox, KeepDeflatedBox, LinkChdsBox}) {
        explain(widget, reasons.rebuildOption);
    }
    explain(Button5, reasons.start);
    explain(Button1, reasons.createResourceFile);
    explain(Button3, reasons.stopPause);
    explain(Button4, reasons.stopPause);
}

// Runs on each tick, and is also called directly by FormCreate and Button1Click when the display
// should follow at once.
void TForm1::Timer1Timer() {
    // The controller shows the free space and has the controls follow MAME and the resource
    // file (through ControlsChanged).
    controller_->RefreshFreeSpaceAndControls();
    ShowWhatToDoFirst();
}

// Label5 also carries other status texts, so the hint is recognised by comparing the label with
// the two constants. It is written only over an empty label or over itself, and cleared only when
// it is still there. If MAME turns up while the first text shows, the next tick changes it to the
// second.
void TForm1::ShowWhatToDoFirst() {
    static const QString withoutMame =
        QStringLiteral("Put MAME's listing in Setwright.res or MAME in this folder");
    static const QString withMame =
        QStringLiteral("No database yet: press \"create resource file\"");
    const Controller& core = *controller_;
    // The hint is needed only while nothing runs, there is no resource file and none is being
    // made. When one of these changes, the next call removes it.
    const bool needed = core.State() == RunState::Idle && !core.ResourceFileExists() &&
                        !core.ResourceFileBeingCreated();
    const QString text = core.MameExists() ? withMame : withoutMame;
    const QString shown = Label5->text();
    if (needed && (shown.isEmpty() || shown == withMame || shown == withoutMame)) {
        Label5->setText(text);
        Label5->setToolTip(
            QStringLiteral("Put MAME's listing (mame -listxml > Setwright.res) in %1, or put "
                           "MAME there or on the PATH and press \"create resource file\".")
                .arg(QString::fromStdString(core.AppDir())));
    } else if (!needed && (shown == withMame || shown == withoutMame)) {
        Label5->clear();
        Label5->setToolTip(QString());
    }
}

void TForm1::RadioGroup1Click() {
    ApplyControls();
}

void TForm1::CheckBox1Click() {
    ApplyControls();
}

void TForm1::CheckBox2Click() {
    ApplyControls();
}

void TForm1::ComboBox1Change(int index) {
    // The level of the output zips of the next run.
    options_.compressionLevel = index;
}

// The dialog works on its own copy of the lines, loaded afresh each time. Cancelling leaves the
// controller's folders as they were, and the next opening starts from those again.
void TForm1::Button6Click() {
    if (romFolderDialog_ == nullptr) {
        return;
    }
    romFolderDialog_->SetLines(controller_->RomPaths);
    CentreOn(romFolderDialog_, this);
    if (romFolderDialog_->exec() == QDialog::Accepted) {
        controller_->RomPaths = romFolderDialog_->Lines();
    }
    ApplyControls();
}

// Refreshes directly afterwards, so that the hint to press this button goes away as soon as the
// creation is under way.
void TForm1::Button1Click() {
    controller_->CreateResourceFile();
    Timer1Timer();
}

// Takes the options at the moment of the click. They are stored first, so options_ holds what the
// last start was given.
void TForm1::Button5Click() {
    options_ = ReadOptions();
    controller_->Start(options_);
}

void TForm1::PutButtonClick() {
    controller_->PutIntoCollection({});
    // The move can change what may be put in place or undone next, so both buttons are worked out
    // again.
    ApplyControls();
}

void TForm1::UndoPutButtonClick() {
    controller_->UndoLastPut();
    ApplyControls();
}

void TForm1::Button3Click() {
    controller_->Stop();
}

void TForm1::Button4Click() {
    controller_->PauseResume();
}

// Qt sends this event each time the window is shown, not only at the start; the flag keeps the
// warning to the first time.
void TForm1::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Told once the window is up, so that the box has a window to stand over.
        QTimer::singleShot(0, this, &TForm1::ReportRomPathsReadError);
    }
}

void TForm1::ReportRomPathsReadError() {
    // A "mame.cfg" or "mame.ini" that exists but cannot be read: the source folders fell back
    // to the next source, and the user should know why.
    const std::string& error = controller_->RomPathsReadError();
    if (!error.empty()) {
        ShowMessageBox(this, "Warning", error, MessageIcon::Warning, MessageButtons::Ok);
    }
}

// Covers every way of closing the window, including the title bar's close box, and leaves the
// decision to FormCloseQuery.
void TForm1::closeEvent(QCloseEvent* e) {
    FormCloseQuery(e);
}

void TForm1::FormCloseQuery(QCloseEvent* e) {
    // Always allowed; a run in progress finishes the block in hand and ends without a report.
    controller_->Close();
    // The controller is told before the event is accepted. With Qt's usual setting, closing the
    // last window ends the event loop, so a run has to hear of it first.
    e->accept();
}

}  // namespace sw
