#pragma once
// Start-up: the data folder, then the seven windows, created once each in
// their fixed order. The entry point and the start-up benchmark share it.

class TFrmMain;
class TFrmPrize;
class TfrmCreateNum;
class TfrmName;
class TfrmNameImport;
class TfrmPrizeEdit;
class TfrmSetting;

// The seven windows of the program.
struct TProgramWindows {
    TFrmMain* Stage = nullptr;
    TfrmNameImport* NameImport = nullptr;
    TfrmName* Names = nullptr;
    TfrmSetting* Setting = nullptr;
    TFrmPrize* Prizes = nullptr;
    TfrmPrizeEdit* PrizeEditor = nullptr;
    TfrmCreateNum* CreateNum = nullptr;
};

// Sets the application's names, loads the toolkit's own Chinese texts and
// installs the real message boxes.
void PrepareApplication();
// Loads the toolkit's Chinese translations, so that its standard buttons and
// dialogs (是/否, 确定/取消, the save dialog) speak the program's language
// whatever the system's language is. False when they are not installed.
bool LoadToolkitTranslations();
// Creates the data folder (reporting a failure) and the seven windows, and
// connects them; the stage owns the others.
TProgramWindows CreateProgramWindows();
// The same, for callers that need only the stage.
TFrmMain* CreateWindows();
// Connects what the windows ask of one another: the stage's menu opens the
// prize list, the name list and the settings and has the name list export
// the winners; the settings window applies its stores to the stage; the
// prize list opens the editor, which has the list show a stored prize; the
// name list opens the import and the number generator, whose runs have it
// reload. A window left null is left out.
void ConnectWindows(const TProgramWindows& Windows);
// Forgets the windows and destroys them.
void DestroyWindows(TFrmMain* Stage);
