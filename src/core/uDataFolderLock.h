#pragma once
// One running program per data folder. Two programs drawing from one
// database would each record their own winners for the same places; the
// window program and the command-line jobs therefore hold a lock file in
// the data folder for their whole run. A lock left by a program that was
// killed, or by a computer that went down, is taken over.

#include <QString>

enum class TDataFolderClaim {
    Held,       // this program holds the data folder until it ends
    InUse,      // another program holds it: this one must end, touching nothing
    CannotLock, // no lock file can be made there (a read-only folder): nothing
                // can be written there either, so the run goes on without one
};

// Takes the data folder in use (DataFolder(), made when missing) for the
// rest of the run. The window program and every command-line job call it
// once the data folder is chosen, before anything reads or writes there.
TDataFolderClaim ClaimDataFolder();
// Lets the data folder go before the end of the run (tests).
void ReleaseDataFolder();

// The lock file's name inside the data folder.
QString DataFolderLockName();
// What the window program says when another program holds Folder and could
// not be asked to show its stage.
QString DataFolderInUseText(const QString& Folder);
// The line a command-line job prints on standard error in that case.
QString DataFolderInUseLine(const QString& Folder);
// The name of the local server by which the program holding Folder is
// asked to bring its stage to the front: derived from the folder's
// canonical path, so every spelling of one folder gives one name.
QString RunningCopyServerName(const QString& Folder);
