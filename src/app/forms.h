#pragma once

#include <memory>
#include <string>

namespace sw {

class TForm1;
class TRomFolderDialog;
class TAddFolderDialog;
class TSummaryForm;

// The program's four windows, created once in this order and kept to the end: the main window
// and, owned by it, the two source-folder dialogs and the summary dialog.
struct Forms {
    // `appDir` and `homeDir` end in "/" (homeDir may be empty).
    Forms(const std::string& appDir, const std::string& homeDir);
    ~Forms();

    std::unique_ptr<TForm1> Form1;
    TRomFolderDialog* RomFolderDialog = nullptr;
    TAddFolderDialog* AddFolderDialog = nullptr;
    TSummaryForm* SummaryForm = nullptr;
};

}  // namespace sw
