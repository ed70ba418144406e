#pragma once
// The window program's side of "one program per data folder": a second start
// on a folder that a running program holds asks that program to bring its
// stage to the front and ends; the running program answers such requests.

#include <optional>

// Takes the data folder in use for the window program. Nothing (go on) when
// this program now holds it, or when no lock can be made there; otherwise the
// exit status of this run, which must end at once without touching anything:
// 0 when the running program brought its stage to the front, 1 when it could
// not be reached and the operator was told that it runs.
std::optional<int> TakeDataFolder();
