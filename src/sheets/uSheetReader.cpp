#include "uSheetReader.h"
#include "uFileUtil.h"
#include "uGbk.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QXmlStreamReader>
#include <unzip.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

using namespace SheetLimits;

namespace {

// The sheet size of the file format.
constexpr qint64 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void Damaged(const QString& path)
{
    throw ESheetError(QStringLiteral("工作簿已损坏，无法读取：%1").arg(NameOf(path)));
}

[[noreturn]] void PasswordProtected(const QString& path)
{
    throw ESheetError(QStringLiteral("该工作簿设置了密码，无法读取：%1。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。")
                          .arg(NameOf(path)));
}

// A bound passed: "工作簿太大：" or "文件太大：", the bound in words, the file.
[[noreturn]] void TooBig(const QString& path, bool workbook, const QString& bound)
{
    throw ESheetError((workbook ? QStringLiteral("工作簿太大：") : QStringLiteral("文件太大："))
                      + bound + QStringLiteral("，无法读取：") + NameOf(path));
}

QString Megabytes(qint64 bytes) { return QStringLiteral("%1 MB").arg(bytes >> 20); }
// 6000000 -> "600 万"; the bounds are whole ten-thousands.
QString TenThousands(qint64 n) { return QStringLiteral("%1 万").arg(n / 10000); }

// True when the text has more than blanks and control characters.
bool HasText(QStringView s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() > 32; });
}

} // namespace

// ================================================================== storage

// The texts of a sheet, side by side in blocks that are never moved: a
// text's place is its block's number and its start in the block.
class TTextPool {
public:
    static constexpr int kBlockBits = 20;
    static constexpr qint64 kBlock = qint64(1) << kBlockBits;
    static_assert(kMaxCellCharacters <= kBlock, "a text fits into one block");

    struct TRef {
        quint32 Pos = 0;
        quint32 Length = 0;
    };

    qint64 Characters() const { return FCharacters; }
    // Length is at most kBlock (the caller checks).
    TRef Append(QStringView s)
    {
        if (s.isEmpty())
            return {};
        if (FUsed + s.size() > kBlock) {
            FBlocks.emplace_back(new char16_t[kBlock]);
            FUsed = 0;
        }
        char16_t* at = FBlocks.back().get() + FUsed;
        std::copy(s.utf16(), s.utf16() + s.size(), at);
        const TRef ref{quint32((FBlocks.size() - 1) << kBlockBits) | quint32(FUsed), quint32(s.size())};
        FUsed += s.size();
        FCharacters += s.size();
        return ref;
    }
    QStringView View(TRef r) const
    {
        if (!r.Length)
            return {};
        return QStringView(FBlocks[r.Pos >> kBlockBits].get() + (r.Pos & (kBlock - 1)), qsizetype(r.Length));
    }

private:
    std::vector<std::unique_ptr<char16_t[]>> FBlocks;
    qint64 FUsed = kBlock;
    qint64 FCharacters = 0;
};

struct TSheetData {
    struct TCell {
        qint32 Row;
        qint32 Column;
        TTextPool::TRef Text;
    };
    std::shared_ptr<const TTextPool> Pool;
    // Ordered by row, then column; one cell per place.
    std::deque<TCell> Cells;
    qsizetype Rows = 0;

    // The cells of the row looked at last: [Begin, End).
    mutable qsizetype CacheRow = -1, CacheBegin = 0, CacheEnd = 0;

    // Where the cells of Row are; walking the rows in order costs one step each.
    std::pair<qsizetype, qsizetype> RowRange(qsizetype row) const
    {
        if (row != CacheRow) {
            const qsizetype n = qsizetype(Cells.size());
            qsizetype begin;
            if (CacheRow >= 0 && row > CacheRow && (CacheEnd == n || Cells[CacheEnd].Row >= row))
                begin = CacheEnd;
            else
                begin = std::lower_bound(Cells.begin(), Cells.end(), row,
                                         [](const TCell& c, qsizetype r) { return c.Row < r; })
                        - Cells.begin();
            qsizetype end = begin;
            while (end < n && Cells[end].Row == row)
                ++end;
            CacheRow = row;
            CacheBegin = begin;
            CacheEnd = end;
        }
        return {CacheBegin, CacheEnd};
    }
    QStringView Find(qsizetype row, int column) const
    {
        const auto [begin, end] = RowRange(row);
        const auto it = std::lower_bound(Cells.begin() + begin, Cells.begin() + end, column,
                                         [](const TCell& c, int col) { return c.Column < col; });
        if (it == Cells.begin() + end || it->Column != column)
            return {};
        return Pool->View(it->Text);
    }
};

qsizetype TSheet::RowCount() const { return FData ? FData->Rows : 0; }

QString TSheet::Cell(qsizetype Row, int Column) const
{
    if (!FData || Row < 0 || Row >= FData->Rows)
        return QString();
    return FData->Find(Row, Column).toString();
}

qsizetype TSheet::StoredCells() const { return FData ? qsizetype(FData->Cells.size()) : 0; }

TSheet TSheet::Mid(qsizetype First, qsizetype Count) const
{
    TSheet part;
    part.ColumnCount = ColumnCount;
    if (!FData)
        return part;
    First = std::clamp<qsizetype>(First, 0, FData->Rows);
    const qsizetype last = Count < 0 ? FData->Rows : std::min(FData->Rows, First + Count);
    auto data = std::make_shared<TSheetData>();
    data->Pool = FData->Pool;
    data->Rows = last - First;
    const qsizetype begin = FData->RowRange(First).first;
    for (qsizetype i = begin; i < qsizetype(FData->Cells.size()) && FData->Cells[i].Row < last; ++i) {
        TSheetData::TCell c = FData->Cells[i];
        c.Row -= qint32(First);
        data->Cells.push_back(c);
    }
    part.FData = std::move(data);
    return part;
}

// Collects the cells of one read within the bounds, and makes the sheet.
class TSheetBuilder {
public:
    TSheetBuilder(const QString& Path, bool Workbook, const QList<int>& Keep)
        : FPath(Path), FWorkbook(Workbook), FKeep(Keep), FPool(std::make_shared<TTextPool>()),
          FData(std::make_shared<TSheetData>())
    {
    }

    [[noreturn]] void TooBig(const QString& bound) const { ::TooBig(FPath, FWorkbook, bound); }

    // One text may not grow past a cell's bound, even while it is put together.
    void CheckLength(qsizetype characters) const
    {
        if (characters > kMaxCellCharacters)
            TooBig(QStringLiteral("一个单元格的文字超过 %1字").arg(TenThousands(kMaxCellCharacters)));
    }
    // Stores a text in the pool (a shared string, or a cell's own text).
    TTextPool::TRef AddText(QStringView text)
    {
        CheckLength(text.size());
        if (FPool->Characters() + text.size() > kMaxCharacters)
            TooBig(QStringLiteral("文字超过 %1字").arg(TenThousands(kMaxCharacters)));
        return FPool->Append(text);
    }
    QStringView View(TTextPool::TRef ref) const { return FPool->View(ref); }

    bool Keeps(int column) const { return FKeep.isEmpty() || FKeep.contains(column); }

    // A cell's text, kept when its column is; Text is in the pool already
    // (Ref) or not yet (Ref empty).
    void Put(qint64 row, int column, QStringView text, TTextPool::TRef ref = {})
    {
        if (text.isEmpty())
            return;
        FData->Rows = std::max<qsizetype>(FData->Rows, row + 1);
        FColumns = std::max(FColumns, column + 1);
        if (!FAnyText)
            FAnyText = HasText(text);
        if (!Keeps(column))
            return;
        if (qint64(FData->Cells.size()) >= kMaxCells)
            TooBig(QStringLiteral("单元格超过 %1个").arg(TenThousands(kMaxCells)));
        if (!ref.Length)
            ref = AddText(text);
        const TSheetData::TCell cell{qint32(row), qint32(column), ref};
        if (!FData->Cells.empty()) {
            const TSheetData::TCell& last = FData->Cells.back();
            if (last.Row > cell.Row || (last.Row == cell.Row && last.Column >= cell.Column))
                FSorted = false;
        }
        FData->Cells.push_back(cell);
    }
    // The extent of a text file, empty fields and records included.
    void SeeExtent(qint64 rows, int columns)
    {
        FData->Rows = std::max<qsizetype>(FData->Rows, rows);
        FColumns = std::max(FColumns, columns);
    }
    bool AnyText() const { return FAnyText; }

    TSheet Finish()
    {
        if (!FSorted) {
            // Out of order (some writers), or a place given twice: the last
            // text given for a place counts.
            std::stable_sort(FData->Cells.begin(), FData->Cells.end(), [](const auto& a, const auto& b) {
                return a.Row < b.Row || (a.Row == b.Row && a.Column < b.Column);
            });
            std::deque<TSheetData::TCell> unique;
            for (const TSheetData::TCell& c : FData->Cells) {
                if (!unique.empty() && unique.back().Row == c.Row && unique.back().Column == c.Column)
                    unique.back() = c;
                else
                    unique.push_back(c);
            }
            FData->Cells.swap(unique);
        }
        FData->Pool = FPool;
        TSheet sheet;
        sheet.ColumnCount = FColumns;
        sheet.FData = std::move(FData);
        return sheet;
    }

private:
    QString FPath;
    bool FWorkbook;
    QList<int> FKeep;
    std::shared_ptr<TTextPool> FPool;
    std::shared_ptr<TSheetData> FData;
    int FColumns = 0;
    bool FSorted = true;
    bool FAnyText = false;
};

TSheet TSheet::FromRows(const QList<QStringList>& Rows)
{
    TSheetBuilder builder(QString(), false, {});
    for (qsizetype r = 0; r < Rows.size(); ++r) {
        const QStringList& row = Rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c)
            builder.Put(r, int(c), row.at(c));
        builder.SeeExtent(r + 1, int(row.size()));
    }
    return builder.Finish();
}

namespace {

// ================================================================== zip parts

// minizip reads the workbook through these, from a file opened as a plain
// file (never a FIFO or a device), whatever characters its name holds.
voidpf ZCALLBACK ZipOpen(voidpf opaque, const void*, int mode)
{
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) ? nullptr : opaque;
}
uLong ZCALLBACK ZipRead(voidpf, voidpf stream, void* buf, uLong size)
{
    const qint64 n = static_cast<QFile*>(stream)->read(static_cast<char*>(buf), qint64(size));
    return n < 0 ? 0 : uLong(n);
}
uLong ZCALLBACK ZipWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf stream) { return ZPOS64_T(static_cast<QFile*>(stream)->pos()); }
long ZCALLBACK ZipSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* file = static_cast<QFile*>(stream);
    qint64 to = qint64(offset);
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        to += file->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        to += file->size();
    return file->seek(to) ? 0 : -1;
}
int ZCALLBACK ZipClose(voidpf, voidpf) { return 0; } // the file is closed by its owner
int ZCALLBACK ZipError(voidpf, voidpf stream) { return static_cast<QFile*>(stream)->error() != QFileDevice::NoError; }

// Files that are no zip at all: an encrypted workbook (a compound file
// holding "EncryptionInfo"), an old .xls (a compound file without it), or
// anything else.
[[noreturn]] void NotAZip(QFile& f, const QString& path)
{
    f.seek(0);
    const QByteArray head = f.read(8);
    static const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == compound) {
        f.seek(0);
        const QByteArray all = f.read(qint64(16) << 20);
        const QByteArray marker = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptionInfo"), 28);
        if (all.contains(marker))
            PasswordProtected(path);
        throw ESheetError(QStringLiteral("这是旧版的 .xls 工作簿，无法读取：%1。请在电子表格程序中另存为 .xlsx 或 .csv 后再导入。")
                              .arg(NameOf(path)));
    }
    if (head.startsWith("PK"))
        Damaged(path);
    throw ESheetError(QStringLiteral("该文件不是 .xlsx 工作簿，无法读取：%1").arg(NameOf(path)));
}

// Opens a plain file; anything else is refused in words that say what it is.
void OpenPlainFile(QFile& file, const QString& path)
{
    QString why;
    switch (OpenRegularFile(file, path, &why)) {
    case TFileRead::Read:
        return;
    case TFileRead::Missing:
        throw ESheetError(QStringLiteral("找不到文件：%1").arg(path));
    case TFileRead::NotRegular:
        throw ESheetError(QStringLiteral("不是普通文件：%1").arg(path));
    default:
        if (QFileInfo(path).isDir())
            throw ESheetError(QStringLiteral("不是普通文件：%1").arg(path));
        throw ESheetError(QStringLiteral("无法打开文件：%1（%2）").arg(NameOf(path), why));
    }
}

// An open workbook and the bytes unpacked from it so far, for one read.
class TZip {
public:
    explicit TZip(const QString& path) : FPath(path)
    {
        OpenPlainFile(FFile, path);
        zlib_filefunc64_def functions{};
        functions.zopen64_file = ZipOpen;
        functions.zread_file = ZipRead;
        functions.zwrite_file = ZipWrite;
        functions.ztell64_file = ZipTell;
        functions.zseek64_file = ZipSeek;
        functions.zclose_file = ZipClose;
        functions.zerror_file = ZipError;
        functions.opaque = &FFile;
        FZip = unzOpen2_64(QFile::encodeName(path).constData(), &functions);
        if (!FZip)
            NotAZip(FFile, path);
    }
    ~TZip()
    {
        if (FZip)
            unzClose(FZip);
    }
    TZip(const TZip&) = delete;
    TZip& operator=(const TZip&) = delete;

    const QString& Path() const { return FPath; }
    unzFile Handle() const { return FZip; }

    // Makes Part the one read next; false when the workbook has no such
    // part. Its declared size is counted before anything is unpacked.
    bool Open(const QString& part)
    {
        if (part.isEmpty() || unzLocateFile(FZip, part.toUtf8().constData(), 2) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(FZip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            Damaged(FPath);
        if (info.flag & 0x1) // a zip password on the part
            PasswordProtected(FPath);
        FDeclared += qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(1) << 62));
        if (FDeclared > kMaxUnpackedBytes)
            TooBigUnpacked();
        if (unzOpenCurrentFile(FZip) != UNZ_OK)
            Damaged(FPath);
        return true;
    }
    // Counts bytes as they are unpacked: a declared size may lie.
    bool Count(qint64 n)
    {
        FUnpacked += n;
        return FUnpacked <= kMaxUnpackedBytes;
    }
    [[noreturn]] void TooBigUnpacked() const { TooBig(FPath, true, QStringLiteral("解压后超过 ") + Megabytes(kMaxUnpackedBytes)); }

private:
    QString FPath;
    QFile FFile;
    unzFile FZip = nullptr;
    qint64 FDeclared = 0;
    qint64 FUnpacked = 0;
};

// The part being read, unpacked as the XML reader asks for it. It stops
// giving bytes at a bound, at damage, and when one piece of XML (a tag, a
// text, a comment, a DTD) grows past kMaxXmlItemBytes: the XML reader
// holds such a piece whole.
class TPartDevice : public QIODevice {
public:
    enum class TFailure { None, Damaged, TooBig, ItemTooBig };

    explicit TPartDevice(TZip& zip) : FZip(zip) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }
    TFailure Failure() const { return FFailure; }
    // The XML reader has handed out a piece: the next one starts here.
    void Mark() { FSinceMark = 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (FEnded || FFailure != TFailure::None)
            return 0;
        if (FSinceMark > kMaxXmlItemBytes)
            return Fail(TFailure::ItemTooBig);
        const int n = unzReadCurrentFile(FZip.Handle(), data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0)
            return Fail(TFailure::Damaged);
        if (n == 0) {
            FEnded = true;
            // The check sum is tested when the part is closed.
            if (unzCloseCurrentFile(FZip.Handle()) != UNZ_OK)
                return Fail(TFailure::Damaged);
            return 0;
        }
        if (!FZip.Count(n))
            return Fail(TFailure::TooBig);
        FSinceMark += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The XML reader meets the end of its input, and is asked no more.
    qint64 Fail(TFailure failure)
    {
        FFailure = failure;
        return 0;
    }

    TZip& FZip;
    TFailure FFailure = TFailure::None;
    bool FEnded = false;
    qint64 FSinceMark = 0;
};

// One XML part of the workbook, read as it is unpacked. Every way of
// reading raises on a failure, and on a DTD: a workbook has none, and its
// entities would change the texts.
class TXmlPart {
public:
    explicit TXmlPart(TZip& zip) : FZip(zip), FDevice(zip), FXml(&FDevice) {}

    QXmlStreamReader& Xml() { return FXml; }

    QXmlStreamReader::TokenType Next()
    {
        FDevice.Mark();
        const QXmlStreamReader::TokenType token = FXml.readNext();
        if (token == QXmlStreamReader::DTD)
            throw ESheetError(QStringLiteral("工作簿含有不支持的 DTD，无法读取：%1").arg(NameOf(FZip.Path())));
        if (token == QXmlStreamReader::Invalid)
            Fail();
        if (token == QXmlStreamReader::EndDocument) {
            // To the part's end: what follows is counted too, and the check
            // sum is tested there.
            char rest[4096];
            while (FDevice.read(rest, sizeof rest) > 0) {
            }
            if (FDevice.Failure() != TPartDevice::TFailure::None)
                Fail();
        }
        return token;
    }
    // The text of the element the reader stands on, its children's included;
    // the reader stops on the element's end. (Most such texts are one piece:
    // taken whole, not grown piece by piece.)
    QString ElementText()
    {
        QString text;
        int depth = 1;
        while (depth > 0) {
            switch (Next()) {
            case QXmlStreamReader::StartElement:
                ++depth;
                break;
            case QXmlStreamReader::EndElement:
                --depth;
                break;
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::EntityReference:
                if (text.isEmpty())
                    text = FXml.text().toString();
                else
                    text += FXml.text();
                break;
            case QXmlStreamReader::EndDocument:
                Fail();
            default:
                break;
            }
        }
        return text;
    }
    void SkipElement()
    {
        FDevice.Mark();
        FXml.skipCurrentElement();
        if (FXml.hasError())
            Fail();
    }

    [[noreturn]] void Fail()
    {
        switch (FDevice.Failure()) {
        case TPartDevice::TFailure::TooBig:
            FZip.TooBigUnpacked();
        case TPartDevice::TFailure::ItemTooBig:
            TooBig(FZip.Path(), true, QStringLiteral("其中一项内容超过 ") + Megabytes(kMaxXmlItemBytes));
        default:
            Damaged(FZip.Path());
        }
    }

private:
    TZip& FZip;
    TPartDevice FDevice;
    QXmlStreamReader FXml;
};

// Resolves a relationship's target against the folder of the part that names it.
QString ResolveTarget(const QString& baseFolder, const QString& target)
{
    QString t = target;
    t.replace(u'\\', u'/');
    if (t.startsWith(u'/'))
        return QDir::cleanPath(t.mid(1));
    return QDir::cleanPath(baseFolder.isEmpty() ? t : baseFolder + u'/' + t);
}

QString FolderOf(const QString& part)
{
    const qsizetype slash = part.lastIndexOf(u'/');
    return slash < 0 ? QString() : part.left(slash);
}

// The relationships of a part: id -> (type, target resolved).
struct TRel {
    QString Type, Target;
};
QHash<QString, TRel> ReadRels(TZip& zip, const QString& part)
{
    const QString folder = FolderOf(part);
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
                             + part.mid(folder.isEmpty() ? 0 : folder.size() + 1) + QStringLiteral(".rels");
    QHash<QString, TRel> rels;
    if (!zip.Open(relsName))
        return rels;
    TXmlPart xml(zip);
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.Next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement && xml.Xml().name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.Xml().attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        TRel{a.value(QLatin1String("Type")).toString(),
                             ResolveTarget(folder, a.value(QLatin1String("Target")).toString())});
        }
    }
    return rels;
}

bool TypeIs(const QString& type, const QString& last) { return type.endsWith(u'/' + last); }

// The escapes of the file format: "_x000D_" stands for a carriage return,
// "_x005F_" for the underscore that would otherwise start an escape.
QString Unescape(const QString& s)
{
    if (!s.contains(QLatin1String("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = s.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                out += QChar(code);
                i += 6;
                continue;
            }
        }
        out += s.at(i);
    }
    return out;
}

// The text of a string item (<si> or <is>): its <t> and the <t> of its
// rich-text runs, leaving out the phonetic guides (<rPh>). The reader stands
// on the item's start element; it stops on the item's end element.
QString ReadStringItem(TXmlPart& part, const TSheetBuilder& builder)
{
    QXmlStreamReader& xml = part.Xml();
    QString text;
    int phonetic = 0;
    int depth = 1;
    while (depth > 0) {
        switch (part.Next()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr")) {
                ++phonetic;
                ++depth;
            } else if (xml.name() == QLatin1String("t")) {
                const QString t = part.ElementText();
                if (!phonetic) {
                    text += t;
                    // Runs without end must not grow one text without end.
                    builder.CheckLength(text.size());
                }
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr"))
                --phonetic;
            --depth;
            break;
        case QXmlStreamReader::EndDocument:
            part.Fail();
        default:
            break;
        }
    }
    return Unescape(text);
}

// The shared strings table, its texts in the builder's pool.
std::deque<TTextPool::TRef> ReadSharedStrings(TZip& zip, const QString& part, TSheetBuilder& builder,
                                              const std::function<void()>& tick)
{
    std::deque<TTextPool::TRef> strings;
    if (!zip.Open(part))
        return strings;
    TXmlPart xml(zip);
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.Next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement && xml.Xml().name() == QLatin1String("si")) {
            if (qint64(strings.size()) >= kMaxSharedStrings)
                builder.TooBig(QStringLiteral("不同的文字超过 %1条").arg(TenThousands(kMaxSharedStrings)));
            strings.push_back(builder.AddText(ReadStringItem(xml, builder)));
            if (tick && (strings.size() & 65535) == 0)
                tick();
        }
    }
    return strings;
}

// "B12" -> column 1 (0-based), row 11; false when the reference is no cell.
bool ParseCellRef(QStringView ref, int& column, qint64& row)
{
    qsizetype i = 0;
    qint64 col = 0;
    while (i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128) {
        col = col * 26 + (ref.at(i).toUpper().unicode() - 'A' + 1);
        if (col > kMaxColumns)
            return false;
        ++i;
    }
    if (i == 0 || i == ref.size())
        return false;
    bool ok = false;
    const qint64 r = ref.mid(i).toLongLong(&ok);
    if (!ok || r < 1)
        return false;
    column = int(col - 1);
    row = r - 1;
    return true;
}

[[noreturn]] void EmptySheet(const QString& path, const QString& sheet)
{
    if (sheet.isEmpty())
        throw ESheetError(QStringLiteral("文件中没有任何内容：%1").arg(NameOf(path)));
    throw ESheetError(QStringLiteral("工作表“%1”中没有任何内容：%2").arg(sheet, NameOf(path)));
}

QString BoolText(const QString& v) { return v.trimmed() == QLatin1String("0") ? QStringLiteral("FALSE") : QStringLiteral("TRUE"); }

// Splits a delimited text into fields, handing each to Sink as
// Sink.Field(QString&&) and the end of each record as Sink.EndRecord().
template <typename Sink>
void SplitDelimited(const QString& Text, QChar Separator, Sink& sink)
{
    const qsizetype n = Text.size();
    const bool quoting = !Separator.isNull();
    qsizetype i = 0;
    while (i < n) {
        QString field;
        bool endOfRecord = false;
        while (!endOfRecord) {
            if (quoting && i < n && Text.at(i) == u'"') {
                // A quoted field: up to the closing quote, "" standing for one.
                ++i;
                while (i < n) {
                    const QChar c = Text.at(i);
                    if (c == u'"') {
                        if (i + 1 < n && Text.at(i + 1) == u'"') {
                            field += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    field += c;
                    ++i;
                }
            }
            // Unquoted text, or what stands after a closing quote, up to the
            // separator or the line end.
            const qsizetype start = i;
            while (i < n) {
                const QChar c = Text.at(i);
                if ((quoting && c == Separator) || c == u'\r' || c == u'\n')
                    break;
                ++i;
            }
            field += QStringView(Text).mid(start, i - start);
            if (i < n && quoting && Text.at(i) == Separator) {
                ++i;
                sink.Field(std::move(field));
                field = QString();
                continue;
            }
            if (i < n) // a line end
                i += (Text.at(i) == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n') ? 2 : 1;
            endOfRecord = true;
        }
        sink.Field(std::move(field));
        sink.EndRecord();
    }
}

} // namespace

// ================================================================== numbers

QString PlainNumberText(const QString& Stored)
{
    const QString s = Stored.trimmed();
    bool ok = false;
    const double d = s.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return Stored;
    if (d == 0)
        return QStringLiteral("0");
    if (std::fabs(d) < 1e15 && d == std::trunc(d))
        return QString::number(qint64(d));
    // Fifteen significant digits, as the cell shows them; the exponent of a
    // very large or small number is written out.
    const QString g = QString::number(d, 'g', 15);
    const qsizetype e = g.indexOf(u'e');
    if (e < 0)
        return g;
    QString mantissa = g.left(e);
    const int exponent = g.mid(e + 1).toInt();
    const bool negative = mantissa.startsWith(u'-');
    if (negative)
        mantissa.remove(0, 1);
    qsizetype point = mantissa.indexOf(u'.');
    QString digits = mantissa;
    if (point < 0)
        point = digits.size();
    else
        digits.remove(point, 1);
    qsizetype newPoint = point + exponent;
    QString out;
    if (newPoint <= 0)
        out = QStringLiteral("0.") + QString(-newPoint, u'0') + digits;
    else if (newPoint >= digits.size())
        out = digits + QString(newPoint - digits.size(), u'0');
    else
        out = digits.left(newPoint) + u'.' + digits.mid(newPoint);
    if (out.contains(u'.')) {
        while (out.endsWith(u'0'))
            out.chop(1);
        if (out.endsWith(u'.'))
            out.chop(1);
    }
    return negative ? u'-' + out : out;
}

// ================================================================== text files

QList<QStringList> ParseDelimited(const QString& Text, QChar Separator)
{
    struct TListSink {
        QList<QStringList> Rows;
        QStringList Fields;
        void Field(QString&& f) { Fields << std::move(f); }
        void EndRecord()
        {
            Rows << Fields;
            Fields.clear();
        }
    } sink;
    SplitDelimited(Text, Separator, sink);
    return sink.Rows;
}

QChar DetectSeparator(const QString& Text)
{
    // Judged on the first records: the separator that splits most of the
    // non-empty lines into the same number (two or more) of fields. On a
    // tie TAB goes first, then the semicolon: files separated by semicolons
    // are the ones whose numbers carry decimal commas.
    const QString sample = Text.left(256 * 1024);
    QChar best;
    qsizetype bestScore = 0;
    for (const QChar sep : {QChar(u'\t'), QChar(u';'), QChar(u',')}) {
        if (!sample.contains(sep))
            continue;
        QList<QStringList> rows = ParseDelimited(sample, sep);
        if (rows.size() > 1 && sample.size() < Text.size())
            rows.removeLast(); // may be cut short
        if (rows.size() > 200)
            rows.resize(200);
        QHash<qsizetype, qsizetype> counts;
        qsizetype nonEmpty = 0;
        for (const QStringList& r : std::as_const(rows)) {
            if (r.size() == 1 && r.at(0).trimmed().isEmpty())
                continue;
            ++nonEmpty;
            if (r.size() > 1)
                ++counts[r.size()];
        }
        qsizetype score = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            score = std::max(score, it.value());
        if (score * 2 >= nonEmpty && score > bestScore) {
            best = sep;
            bestScore = score;
        }
    }
    return best;
}

// ================================================================== files

TSheetFile::TSheetFile(const QString& Path) : FPath(Path)
{
    const QFileInfo info(Path);
    if (!info.exists())
        throw ESheetError(QStringLiteral("找不到文件：%1").arg(Path));
    // A folder, a FIFO or a device under a list's name: never opened (a
    // FIFO would hold the import until something wrote into it).
    if (!IsRegularFile(Path))
        throw ESheetError(QStringLiteral("不是普通文件：%1").arg(Path));
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) {
        FSheetNames << QString();
        return;
    }
    if (suffix != QLatin1String("xlsx"))
        throw ESheetError(QStringLiteral("不支持的文件类型：%1。请选择 .xlsx、.csv 或 .txt 文件。").arg(NameOf(Path)));

    FWorkbook = true;
    TZip zip(Path);
    // The package's relationships name the workbook part; older writers
    // are found at the usual place.
    QString workbook = QStringLiteral("xl/workbook.xml");
    const QHash<QString, TRel> root = ReadRels(zip, QString());
    for (const TRel& rel : root)
        if (TypeIs(rel.Type, QStringLiteral("officeDocument")))
            workbook = rel.Target;
    if (unzLocateFile(zip.Handle(), workbook.toUtf8().constData(), 2) != UNZ_OK)
        throw ESheetError(QStringLiteral("该文件不是 .xlsx 工作簿，无法读取：%1").arg(NameOf(Path)));
    const QHash<QString, TRel> rels = ReadRels(zip, workbook);
    for (const TRel& rel : rels)
        if (TypeIs(rel.Type, QStringLiteral("sharedStrings")))
            FSharedStrings = rel.Target;

    if (!zip.Open(workbook))
        Damaged(Path);
    TXmlPart xml(zip);
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.Next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement || xml.Xml().name() != QLatin1String("sheet"))
            continue;
        QString id;
        const QXmlStreamAttributes attributes = xml.Xml().attributes();
        for (const QXmlStreamAttribute& a : attributes)
            if (a.name() == QLatin1String("id") && !a.prefix().isEmpty())
                id = a.value().toString();
        const TRel rel = rels.value(id);
        // Chart sheets and dialog sheets hold no cells.
        if (!TypeIs(rel.Type, QStringLiteral("worksheet")))
            continue;
        FSheetNames << attributes.value(QLatin1String("name")).toString();
        FSheetEntries << rel.Target;
    }
    if (FSheetNames.isEmpty())
        throw ESheetError(QStringLiteral("工作簿中没有工作表：%1").arg(NameOf(Path)));
}

TSheet TSheetFile::ReadTextFile(const QList<int>& Columns, const std::function<void()>& Tick) const
{
    QByteArray bytes;
    {
        QFile file;
        OpenPlainFile(file, FPath);
        // The file may grow while it is read: never more than the bound.
        if (file.size() <= kMaxTextFileBytes)
            bytes = file.read(kMaxTextFileBytes + 1);
        if (file.size() > kMaxTextFileBytes || bytes.size() > kMaxTextFileBytes)
            TooBig(FPath, false, QStringLiteral("超过 ") + Megabytes(kMaxTextFileBytes));
        if (file.error() != QFileDevice::NoError)
            throw ESheetError(QStringLiteral("无法读取文件：%1（%2）").arg(NameOf(FPath), file.errorString()));
    }
    QString text = DecodeTextFile(bytes);
    bytes = QByteArray();
    if (Tick)
        Tick();
    QChar sep = DetectSeparator(text);
    // A .csv without a separator is one column, still with its quotes;
    // in a .txt without one every line is a participant as it stands.
    if (sep.isNull() && QFileInfo(FPath).suffix().toLower() == QLatin1String("csv"))
        sep = u',';

    // A .csv may be one this program wrote: its cells carry the formula
    // guard, taken off again here.
    const bool guarded = QFileInfo(FPath).suffix().toLower() == QLatin1String("csv");

    struct TSheetSink {
        TSheetBuilder& Builder;
        const std::function<void()>& Tick;
        bool Guarded = false;
        qint64 Row = 0;
        int Column = 0;
        void Field(QString&& f)
        {
            if (Column >= kMaxColumns)
                Builder.TooBig(QStringLiteral("一行超过 %1 列").arg(kMaxColumns));
            if (Guarded)
                f = CsvUnguardedField(f);
            Builder.Put(Row, Column, f);
            ++Column;
        }
        void EndRecord()
        {
            Builder.SeeExtent(Row + 1, Column);
            ++Row;
            Column = 0;
            if (Row > kMaxTextRows)
                Builder.TooBig(QStringLiteral("超过 %1行").arg(TenThousands(kMaxTextRows)));
            if (Tick && (Row & 65535) == 0)
                Tick();
        }
    };
    TSheetBuilder builder(FPath, false, Columns);
    TSheetSink sink{builder, Tick, guarded};
    SplitDelimited(text, sep, sink);
    if (!builder.AnyText())
        EmptySheet(FPath, QString());
    return builder.Finish();
}

TSheet TSheetFile::Read(int SheetIndex, const std::function<void()>& Tick, const QList<int>& Columns) const
{
    if (SheetIndex < 0 || SheetIndex >= FSheetNames.size())
        throw ESheetError(QStringLiteral("工作簿中没有第 %1 个工作表：%2").arg(SheetIndex + 1).arg(NameOf(FPath)));
    if (!FWorkbook)
        return ReadTextFile(Columns, Tick);

    TZip zip(FPath);
    TSheetBuilder builder(FPath, true, Columns);
    const std::deque<TTextPool::TRef> shared = ReadSharedStrings(zip, FSharedStrings, builder, Tick);
    if (!zip.Open(FSheetEntries.at(SheetIndex)))
        Damaged(FPath);
    if (Tick)
        Tick();

    TXmlPart part(zip);
    QXmlStreamReader& xml = part.Xml();
    qint64 row = -1;
    int column = -1;
    qint64 rowsSeen = 0;
    for (;;) {
        const QXmlStreamReader::TokenType token = part.Next();
        if (token == QXmlStreamReader::EndDocument)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (name == QLatin1String("row")) {
            const QStringView r = xml.attributes().value(QLatin1String("r"));
            bool ok = false;
            const qint64 number = r.toLongLong(&ok);
            row = ok ? number - 1 : row + 1;
            if (row < 0 || row >= kMaxRows)
                Damaged(FPath);
            column = -1;
            if (Tick && (++rowsSeen & 4095) == 0)
                Tick();
            continue;
        }
        if (name != QLatin1String("c"))
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QStringView ref = a.value(QLatin1String("r"));
        if (ref.isEmpty()) {
            ++column;
            if (row < 0)
                row = 0;
        } else {
            qint64 refRow = 0;
            if (!ParseCellRef(ref, column, refRow) || refRow >= kMaxRows)
                Damaged(FPath);
            row = refRow;
        }
        if (column >= kMaxColumns)
            Damaged(FPath);
        const QString type = a.value(QLatin1String("t")).toString();
        QString value;
        bool haveValue = false;
        // The cell's children: its value, an inline string, a formula.
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType child = part.Next();
            if (child == QXmlStreamReader::EndElement) {
                --depth;
            } else if (child == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    value = part.ElementText();
                    haveValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    value = ReadStringItem(part, builder);
                    haveValue = true;
                } else {
                    part.SkipElement();
                }
            } else if (child == QXmlStreamReader::EndDocument) {
                part.Fail();
            }
        }
        if (!haveValue)
            continue;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qint64 index = value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= qint64(shared.size()))
                Damaged(FPath);
            const TTextPool::TRef text = shared[size_t(index)];
            builder.Put(row, column, builder.View(text), text);
            continue;
        }
        QString text;
        if (type == QLatin1String("inlineStr"))
            text = value;
        else if (type == QLatin1String("str"))
            text = Unescape(value);
        else if (type == QLatin1String("b"))
            text = BoolText(value);
        else if (type == QLatin1String("e") || type == QLatin1String("d"))
            text = value;
        else
            text = PlainNumberText(value);
        builder.Put(row, column, text);
    }
    if (!builder.AnyText())
        EmptySheet(FPath, FSheetNames.at(SheetIndex));
    return builder.Finish();
}

QStringList TitlesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header)
{
    QStringList titles;
    if (!Sheet.FData)
        return titles;
    const TSheetData& data = *Sheet.FData;
    const qsizetype first = Header ? 1 : 0;
    titles.reserve(std::max<qsizetype>(0, data.Rows - first));
    QStringList parts;
    for (qsizetype r = first; r < data.Rows; ++r) {
        parts.clear();
        for (int c : Columns) {
            const QStringView cell = data.Find(r, c);
            if (HasText(cell))
                parts << TrimControl(cell.toString());
        }
        titles << parts.join(u' ');
    }
    return titles;
}
