#pragma once
// Start-up: the data folder, then the seven windows, created once each in
// their fixed order. The entry point and the start-up benchmark share it.

class TFrmMain;

// Sets the application's names and installs the real message boxes.
void PrepareApplication();
// Creates the data folder (reporting a failure) and the seven windows, and
// registers them; returns the stage, which owns the others.
TFrmMain* CreateWindows();
// Forgets the windows and destroys them.
void DestroyWindows(TFrmMain* Stage);
