// A child program for the data-folder tests, on the program's own code.
//
//   data_folder_child create <data folder>
//       Makes the data folder as a first start does (without taking it), then
//       opens the database: prints "ok tables=<n>", or "error: <text>".
//   data_folder_child hold <data folder>
//       Takes the data folder as a command-line job does and prints "held",
//       "in-use" or "cannot-lock"; holding it, it waits until it is killed.

#include "uDataFolderLock.h"
#include "uDbHelper.h"

#include <QCoreApplication>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

int Say(const QByteArray& line, int code)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return Say("usage: data_folder_child create|hold <data folder>", 64);
    const QByteArray mode = argv[1];
    SetDataFolder(QString::fromLocal8Bit(argv[2]));
    if (mode == "create") {
        try {
            EnsureDataFolder();
            const TSQLiteTable tables = OpenTable(
                QStringLiteral("select count(*) from sqlite_master where name in ('tb_Prize', 'tb_Name', 'vb_Prize_HadNum')"));
            return Say("ok tables=" + tables.Cell(0, 0).toUtf8(), 0);
        } catch (const std::exception& e) {
            return Say(QByteArray("error: ") + e.what(), 1);
        }
    }
    if (mode == "hold") {
        switch (ClaimDataFolder()) {
        case TDataFolderClaim::Held:
            Say("held", 0);
            for (;;)
                ::pause();
        case TDataFolderClaim::InUse:
            return Say("in-use", 3);
        case TDataFolderClaim::CannotLock:
            return Say("cannot-lock", 4);
        }
    }
    return Say("unknown mode", 64);
}
