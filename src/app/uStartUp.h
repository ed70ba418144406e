#pragma once
// Start-up: the data folder, then the seven windows, created once each in
// their fixed order. The entry point and the start-up benchmark share it.

class TFrmMain;

// Sets the application's names, loads the toolkit's own Chinese texts and
// installs the real message boxes.
void PrepareApplication();
// Loads the toolkit's Chinese translations, so that its standard buttons and
// dialogs (是/否, 确定/取消, the save dialog) speak the program's language
// whatever the system's language is. False when they are not installed.
bool LoadToolkitTranslations();
// Creates the data folder (reporting a failure) and the seven windows, and
// registers them; returns the stage, which owns the others.
TFrmMain* CreateWindows();
// Forgets the windows and destroys them.
void DestroyWindows(TFrmMain* Stage);
