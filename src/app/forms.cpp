/*
 * Creates the main window, then the dialogs under it, and wires them together.
 */
#include "app/forms.h"

#include "app/add_folder_dialog.h"
#include "app/main_window.h"
#include "app/rom_folder_dialog.h"
#include "app/summary_form.h"

namespace sw {

Forms::Forms(const std::string& appDir, const std::string& homeDir)
    : Form1(std::make_unique<TForm1>(appDir, homeDir)) {
    RomFolderDialog = new TRomFolderDialog(Form1.get());
    AddFolderDialog = new TAddFolderDialog(RomFolderDialog);
    SummaryForm = new TSummaryForm(Form1.get());
    RomFolderDialog->SetAddFolderDialog(AddFolderDialog);
    Form1->SetDialogs(RomFolderDialog, SummaryForm);
}

// Defaulted here because the unique_ptr can only delete TForm1 where its type is complete.
Forms::~Forms() = default;

}  // namespace sw
