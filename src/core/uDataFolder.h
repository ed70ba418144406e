#pragma once
// Which data folder the program uses. A copy run from a folder its user can
// write keeps Data/ beside the program, as it always has (a build folder, a
// USB stick, an unpacked archive). An installed copy, whose folder belongs
// to the system, gives each user a folder of their own, filled at first
// start with the built-in pictures and sound cues. --data DIR overrides both.

#include <QString>

// The package's name: the installed program, its shared files and the
// per-user folder are all called by it.
inline const QString kPackageName = QStringLiteral("chenchuan-raffle");

enum class TDataFolderKind {
    BesideProgram, // Data/ beside the program
    PerUser,       // Data/ inside the user's own application data folder
    CommandLine,   // the folder given with --data
};

// The built-in pictures and cues an installed copy ships, in the layout of
// a data folder: share/chenchuan-raffle/Data beside the program's bin/, or
// "" when this copy has none.
QString SharedDataTemplate();

// True for a copy that must not keep its data beside itself: one installed
// with its shared files (see SharedDataTemplate), or one whose folder and
// Data/ beside it cannot be written.
bool IsInstalledCopy();

// The user's own data folder, with a trailing separator: Data/ inside
// QStandardPaths::AppDataLocation, taken under the package's name.
QString PerUserDataFolder();

// Chooses the data folder before anything touches it, and makes it the one
// in use (SetDataFolder): CommandLineDir when it is not empty, otherwise
// Data/ beside the program, or for an installed copy the per-user folder,
// whose picture and cue folders are filled from the shared files when they
// are missing. Creates nothing else: the database and the empty folders are
// start-up's work (EnsureDataFolder).
TDataFolderKind ChooseDataFolder(const QString& CommandLineDir = QString());

// How the folder in use was chosen by the last ChooseDataFolder.
TDataFolderKind DataFolderKind();

// Start-up's work on the data folder in use: creates what it is missing
// (EnsureDataFolder). A folder met for the first time, without a database,
// starts with the draw order the prize list offers first, 小奖 -> 大奖
// (PrizeSort=desc), unless its settings file already names one; a sound
// folder made now gets the built-in cues, whichever way the folder was
// chosen. Raises as EnsureDataFolder does.
void OpenDataFolder();

// Writes the built-in sound cues into Folder, leaving alone any file of the
// same name already there. False when one could not be written.
bool LayOutBuiltInCues(const QString& Folder);
