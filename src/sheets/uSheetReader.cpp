#include "uSheetReader.h"
#include "uGbk.h"
#include "uTextUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <cmath>

namespace {

// A workbook's part larger than this is refused rather than read: it would
// not fit in memory, and a small file that unpacks to it is no spreadsheet.
constexpr qint64 kMaxPartSize = qint64(1) << 30;
// The sheet size of the file format.
constexpr qint64 kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;
// Text files larger than this are no participant list.
constexpr qint64 kMaxTextFile = qint64(512) << 20;

QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

[[noreturn]] void Damaged(const QString& path)
{
    throw ESheetError(QStringLiteral("工作簿已损坏，无法读取：%1").arg(NameOf(path)));
}

// ------------------------------------------------------------------ zip parts

// Reads one part of the workbook; "" when it does not exist. A part that
// cannot be unpacked (damaged, or protected by a zip password) raises.
QByteArray ReadPart(QuaZip& zip, const QString& path, const QString& name, bool* found = nullptr)
{
    if (found)
        *found = false;
    if (!zip.setCurrentFile(name, QuaZip::csInsensitive))
        return {};
    if (found)
        *found = true;
    QuaZipFileInfo64 info;
    if (!zip.getCurrentFileInfo(&info))
        Damaged(path);
    if (info.flags & 0x1) // a zip password on the part
        throw ESheetError(QStringLiteral("该工作簿设置了密码，无法读取：%1。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。")
                              .arg(NameOf(path)));
    if (qint64(info.uncompressedSize) > kMaxPartSize)
        throw ESheetError(QStringLiteral("工作簿太大，无法读取：%1").arg(NameOf(path)));
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        Damaged(path);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0)
            Damaged(path);
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxPartSize)
            throw ESheetError(QStringLiteral("工作簿太大，无法读取：%1").arg(NameOf(path)));
    }
    file.close();
    // The check sum is tested when the part is closed.
    if (file.getZipError() != UNZ_OK)
        Damaged(path);
    return bytes;
}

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
QHash<QString, TRel> ReadRels(QuaZip& zip, const QString& path, const QString& part)
{
    const QString folder = FolderOf(part);
    const QString relsName = (folder.isEmpty() ? QString() : folder + u'/') + QStringLiteral("_rels/")
                             + part.mid(folder.isEmpty() ? 0 : folder.size() + 1) + QStringLiteral(".rels");
    QHash<QString, TRel> rels;
    QXmlStreamReader xml(ReadPart(zip, path, relsName));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Relationship")) {
            const QXmlStreamAttributes a = xml.attributes();
            if (a.value(QLatin1String("TargetMode")) == QLatin1String("External"))
                continue;
            rels.insert(a.value(QLatin1String("Id")).toString(),
                        TRel{a.value(QLatin1String("Type")).toString(),
                             ResolveTarget(folder, a.value(QLatin1String("Target")).toString())});
        }
    }
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        Damaged(path);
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
QString ReadStringItem(QXmlStreamReader& xml)
{
    QString text;
    int phonetic = 0;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr")) {
                ++phonetic;
                ++depth;
            } else if (xml.name() == QLatin1String("t")) {
                const QString t = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                if (!phonetic)
                    text += t;
            } else {
                ++depth;
            }
            break;
        case QXmlStreamReader::EndElement:
            if (xml.name() == QLatin1String("rPh") || xml.name() == QLatin1String("phoneticPr"))
                --phonetic;
            --depth;
            break;
        default:
            break;
        }
    }
    return Unescape(text);
}

QStringList ReadSharedStrings(QuaZip& zip, const QString& path, const QString& part)
{
    QStringList strings;
    if (part.isEmpty())
        return strings;
    QXmlStreamReader xml(ReadPart(zip, path, part));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("sst")) {
                const qint64 n = xml.attributes().value(QLatin1String("uniqueCount")).toLongLong();
                if (n > 0 && n < 10000000)
                    strings.reserve(n);
            } else if (xml.name() == QLatin1String("si")) {
                strings.append(ReadStringItem(xml));
            }
        }
    }
    if (xml.hasError())
        Damaged(path);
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

// Files that are no zip at all: an encrypted workbook (a compound file
// holding "EncryptionInfo"), an old .xls (a compound file without it), or
// anything else.
[[noreturn]] void NotAZip(const QString& path)
{
    QFile f(path);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly))
        head = f.read(8);
    static const QByteArray compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    if (head == compound) {
        f.seek(0);
        const QByteArray all = f.read(qint64(16) << 20);
        const QByteArray marker = QByteArray::fromRawData(reinterpret_cast<const char*>(u"EncryptionInfo"), 28);
        if (all.contains(marker))
            throw ESheetError(QStringLiteral("该工作簿设置了密码，无法读取：%1。请在电子表格程序中取消密码，另存为 .xlsx 后再导入。")
                                  .arg(NameOf(path)));
        throw ESheetError(QStringLiteral("这是旧版的 .xls 工作簿，无法读取：%1。请在电子表格程序中另存为 .xlsx 或 .csv 后再导入。")
                              .arg(NameOf(path)));
    }
    if (head.startsWith("PK"))
        Damaged(path);
    throw ESheetError(QStringLiteral("该文件不是 .xlsx 工作簿，无法读取：%1").arg(NameOf(path)));
}

[[noreturn]] void EmptySheet(const QString& path, const QString& sheet)
{
    if (sheet.isEmpty())
        throw ESheetError(QStringLiteral("文件中没有任何内容：%1").arg(NameOf(path)));
    throw ESheetError(QStringLiteral("工作表“%1”中没有任何内容：%2").arg(sheet, NameOf(path)));
}

// Puts a cell's text into the sheet; empty texts take no room.
void PutCell(TSheet& sheet, qint64 row, int column, const QString& text)
{
    if (text.isEmpty())
        return;
    if (sheet.Rows.size() <= row)
        sheet.Rows.resize(row + 1);
    QStringList& cells = sheet.Rows[row];
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = text;
    sheet.ColumnCount = std::max(sheet.ColumnCount, column + 1);
}

QString BoolText(const QString& v) { return v.trimmed() == QLatin1String("0") ? QStringLiteral("FALSE") : QStringLiteral("TRUE"); }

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
    QList<QStringList> rows;
    const qsizetype n = Text.size();
    const bool quoting = !Separator.isNull();
    qsizetype i = 0;
    while (i < n) {
        QStringList fields;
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
            while (i < n) {
                const QChar c = Text.at(i);
                if (quoting && c == Separator) {
                    ++i;
                    fields << field;
                    field.clear();
                    break;
                }
                if (c == u'\r' || c == u'\n') {
                    i += (c == u'\r' && i + 1 < n && Text.at(i + 1) == u'\n') ? 2 : 1;
                    endOfRecord = true;
                    break;
                }
                field += c;
                ++i;
            }
            if (i >= n)
                endOfRecord = true;
            if (endOfRecord) {
                fields << field;
                break;
            }
        }
        rows << fields;
    }
    return rows;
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
    if (!info.exists() || !info.isFile())
        throw ESheetError(QStringLiteral("找不到文件：%1").arg(Path));
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("txt")) {
        FSheetNames << QString();
        return;
    }
    if (suffix != QLatin1String("xlsx"))
        throw ESheetError(QStringLiteral("不支持的文件类型：%1。请选择 .xlsx、.csv 或 .txt 文件。").arg(NameOf(Path)));

    FWorkbook = true;
    QuaZip zip(Path);
    if (!zip.open(QuaZip::mdUnzip))
        NotAZip(Path);
    // The package's relationships name the workbook part; older writers
    // are found at the usual place.
    QString workbook = QStringLiteral("xl/workbook.xml");
    const QHash<QString, TRel> root = ReadRels(zip, Path, QString());
    for (const TRel& rel : root)
        if (TypeIs(rel.Type, QStringLiteral("officeDocument")))
            workbook = rel.Target;
    bool found = false;
    const QByteArray workbookXml = ReadPart(zip, Path, workbook, &found);
    if (!found)
        throw ESheetError(QStringLiteral("该文件不是 .xlsx 工作簿，无法读取：%1").arg(NameOf(Path)));
    const QHash<QString, TRel> rels = ReadRels(zip, Path, workbook);
    for (const TRel& rel : rels)
        if (TypeIs(rel.Type, QStringLiteral("sharedStrings")))
            FSharedStrings = rel.Target;

    QXmlStreamReader xml(workbookXml);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("sheet"))
            continue;
        QString id;
        const QXmlStreamAttributes attributes = xml.attributes();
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
    if (xml.hasError())
        Damaged(Path);
    if (FSheetNames.isEmpty())
        throw ESheetError(QStringLiteral("工作簿中没有工作表：%1").arg(NameOf(Path)));
}

TSheet TSheetFile::Read(int SheetIndex, const std::function<void()>& Tick) const
{
    if (SheetIndex < 0 || SheetIndex >= FSheetNames.size())
        throw ESheetError(QStringLiteral("工作簿中没有第 %1 个工作表：%2").arg(SheetIndex + 1).arg(NameOf(FPath)));
    TSheet sheet;
    if (!FWorkbook) {
        QFile file(FPath);
        if (!file.open(QIODevice::ReadOnly))
            throw ESheetError(QStringLiteral("无法打开文件：%1（%2）").arg(NameOf(FPath), file.errorString()));
        if (file.size() > kMaxTextFile)
            throw ESheetError(QStringLiteral("文件太大，无法读取：%1").arg(NameOf(FPath)));
        const QString text = DecodeTextFile(file.readAll());
        if (Tick)
            Tick();
        QChar sep = DetectSeparator(text);
        // A .csv without a separator is one column, still with its quotes;
        // in a .txt without one every line is a participant as it stands.
        if (sep.isNull() && QFileInfo(FPath).suffix().toLower() == QLatin1String("csv"))
            sep = u',';
        sheet.Rows = ParseDelimited(text, sep);
        bool any = false;
        for (const QStringList& row : std::as_const(sheet.Rows)) {
            sheet.ColumnCount = std::max(sheet.ColumnCount, int(row.size()));
            if (!any)
                for (const QString& cell : row)
                    if (!TrimControl(cell).isEmpty()) {
                        any = true;
                        break;
                    }
        }
        if (!any)
            EmptySheet(FPath, QString());
        return sheet;
    }

    QuaZip zip(FPath);
    if (!zip.open(QuaZip::mdUnzip))
        NotAZip(FPath);
    const QStringList shared = ReadSharedStrings(zip, FPath, FSharedStrings);
    bool found = false;
    const QByteArray bytes = ReadPart(zip, FPath, FSheetEntries.at(SheetIndex), &found);
    if (!found)
        Damaged(FPath);
    if (Tick)
        Tick();

    QXmlStreamReader xml(bytes);
    qint64 row = -1;
    int column = -1;
    qint64 rowsSeen = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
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
        while (depth > 0 && !xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (token == QXmlStreamReader::StartElement) {
                if (xml.name() == QLatin1String("v")) {
                    value = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                    haveValue = true;
                } else if (xml.name() == QLatin1String("is")) {
                    value = ReadStringItem(xml);
                    haveValue = true;
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
        if (!haveValue)
            continue;
        QString text;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const qsizetype index = value.trimmed().toLongLong(&ok);
            if (!ok || index < 0 || index >= shared.size())
                Damaged(FPath);
            text = shared.at(index);
        } else if (type == QLatin1String("inlineStr")) {
            text = value;
        } else if (type == QLatin1String("str")) {
            text = Unescape(value);
        } else if (type == QLatin1String("b")) {
            text = BoolText(value);
        } else if (type == QLatin1String("e") || type == QLatin1String("d")) {
            text = value;
        } else {
            text = PlainNumberText(value);
        }
        PutCell(sheet, row, column, text);
    }
    if (xml.hasError())
        Damaged(FPath);
    bool any = false;
    for (const QStringList& r : std::as_const(sheet.Rows)) {
        for (const QString& cell : r)
            if (!TrimControl(cell).isEmpty()) {
                any = true;
                break;
            }
        if (any)
            break;
    }
    if (!any)
        EmptySheet(FPath, FSheetNames.at(SheetIndex));
    return sheet;
}

QStringList TitlesFromSheet(const TSheet& Sheet, const QList<int>& Columns, bool Header)
{
    QStringList titles;
    const qsizetype first = Header ? 1 : 0;
    titles.reserve(std::max<qsizetype>(0, Sheet.Rows.size() - first));
    QStringList parts;
    for (qsizetype r = first; r < Sheet.Rows.size(); ++r) {
        const QStringList& row = Sheet.Rows.at(r);
        parts.clear();
        for (int c : Columns) {
            const QString cell = TrimControl(row.value(c));
            if (!cell.isEmpty())
                parts << cell;
        }
        titles << parts.join(u' ');
    }
    return titles;
}
