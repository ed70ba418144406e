#pragma once
// The files that both the command line's import and the import window must
// refuse before they read a byte too many: a gigabyte of tiny shared
// strings, a DTD, a FIFO and a folder under a list's name. One table for
// both, the message each must show.

#include "HostileWorkbooks.h"
#include "TestSupport.h"

#include <QDir>
#include <QtTest>
#include <memory>

namespace RefusedFiles {

// The table's columns: kind, name, message ("%1" stands for the file's path).
inline void AddRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("1 GB of tiny shared strings") << "tiny" << "tiny.xlsx"
                                                 << "工作簿太大：解压后超过 512 MB，无法读取：tiny.xlsx";
    QTest::newRow("an entity declared in a DTD") << "dtd" << "dtd.xlsx" << "工作簿含有不支持的 DTD，无法读取：dtd.xlsx";
    QTest::newRow("FIFO named .xlsx") << "fifo" << "pipe.xlsx" << "不是普通文件：%1";
    QTest::newRow("folder named .xlsx") << "folder" << "folder.xlsx" << "不是普通文件：%1";
    QTest::newRow("folder named .csv") << "folder" << "folder.csv" << "不是普通文件：%1";
}

// Makes the file of a row; for a FIFO, Watch is set to see whether anything
// opened it. False when it could not be made.
inline bool Make(const QString& kind, const QString& path, std::unique_ptr<TFifoWatch>& watch)
{
    if (kind == QLatin1String("tiny"))
        return HostileWorkbooks::WriteTinySharedStrings(path, 63000000);
    if (kind == QLatin1String("dtd"))
        return HostileWorkbooks::WriteDtdEntity(path);
    if (kind == QLatin1String("fifo")) {
        if (!MakeFifo(path))
            return false;
        watch = std::make_unique<TFifoWatch>(path);
        return true;
    }
    return QDir().mkpath(path);
}

} // namespace RefusedFiles
