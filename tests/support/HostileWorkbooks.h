#pragma once
// Workbooks made to take a reader down, written when a test or a bench
// needs them instead of being kept as files: a million rows that each hold
// one cell in the last column, a gigabyte of tiny shared strings packed into
// a megabyte, parts whose declared size lies, a DTD. The parts are deflated
// here with zlib and the zip put together by hand: a part of a gigabyte of
// repeated text is deflated once per megabyte block and the block's bytes
// repeated, so it costs a fraction of a second, and the size the zip
// declares for it can be any number.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <zlib.h>

namespace HostileWorkbooks {

// One part of the zip, deflated as its text is added.
class TPart {
public:
    explicit TPart(const QByteArray& Name) : FName(Name)
    {
        deflateInit2(&FZ, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    }
    ~TPart() { deflateEnd(&FZ); }
    TPart(const TPart&) = delete;
    TPart& operator=(const TPart&) = delete;

    void Add(const QByteArray& Bytes)
    {
        Deflate(Bytes, Z_NO_FLUSH);
        FCrc = crc32(FCrc, reinterpret_cast<const Bytef*>(Bytes.constData()), uInt(Bytes.size()));
        FSize += quint64(Bytes.size());
    }
    // Times copies of Unit. A block of copies is deflated once, after a
    // full flush (so it refers to nothing before it), and its bytes repeated.
    void AddRepeated(const QByteArray& Unit, qint64 Times)
    {
        const qint64 perBlock = std::max<qint64>(1, (qint64(1) << 20) / std::max<qint64>(1, Unit.size()));
        if (Times < 2 * perBlock) {
            for (qint64 i = 0; i < Times; ++i)
                Add(Unit);
            return;
        }
        Deflate(QByteArray(), Z_FULL_FLUSH);
        const QByteArray block = Unit.repeated(perBlock);
        const qsizetype before = FOut.size();
        Deflate(block, Z_FULL_FLUSH);
        const QByteArray packed = FOut.mid(before);
        const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(block.constData()), uInt(block.size()));
        const qint64 blocks = Times / perBlock;
        for (qint64 b = 0; b < blocks; ++b) {
            if (b > 0)
                FOut += packed;
            FCrc = crc32_combine(FCrc, blockCrc, z_off_t(block.size()));
            FSize += quint64(block.size());
        }
        for (qint64 i = blocks * perBlock; i < Times; ++i)
            Add(Unit);
    }
    // The size the zip states for the part; by default the true one.
    void DeclareSize(quint64 Size) { FDeclared = Size; }
    // A check sum that does not match the text.
    void SpoilCrc() { FSpoilCrc = true; }

    const QByteArray& Name() const { return FName; }
    quint64 Size() const { return FSize; }
    quint64 DeclaredSize() const { return FDeclared ? FDeclared : FSize; }
    quint32 Crc() const { return quint32(FCrc) ^ (FSpoilCrc ? 0x5A5A5A5Au : 0u); }
    // The deflated bytes, once every text is added.
    const QByteArray& Finish()
    {
        if (!FFinished)
            Deflate(QByteArray(), Z_FINISH);
        FFinished = true;
        return FOut;
    }

private:
    void Deflate(const QByteArray& In, int Flush)
    {
        FZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.constData()));
        FZ.avail_in = uInt(In.size());
        char buffer[65536];
        // All output is out when deflate leaves room in the buffer.
        do {
            FZ.next_out = reinterpret_cast<Bytef*>(buffer);
            FZ.avail_out = sizeof buffer;
            deflate(&FZ, Flush);
            FOut.append(buffer, qsizetype(sizeof buffer - FZ.avail_out));
        } while (FZ.avail_out == 0);
    }

    QByteArray FName;
    z_stream FZ{};
    QByteArray FOut;
    uLong FCrc = crc32(0, nullptr, 0);
    quint64 FSize = 0;
    quint64 FDeclared = 0;
    bool FFinished = false;
    bool FSpoilCrc = false;
};

// Writes the parts as a zip of its own making (sizes below 4 GB, no zip64):
// the tests' writer shares no code with the reader's zip library. False
// when the file could not be written.
inline bool WriteZip(const QString& Path, const QList<TPart*>& Parts)
{
    auto le = [](QByteArray& out, quint64 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.append(char((value >> (8 * i)) & 0xFF));
    };
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray central;
    quint64 offset = 0;
    for (TPart* part : Parts) {
        const QByteArray& packed = part->Finish();
        if (part->DeclaredSize() >= 0xFFFFFFFFu || quint64(packed.size()) >= 0xFFFFFFFFu)
            return false;
        // The fields both headers share: version needed, flags, method
        // (deflate), time, date, check sum, sizes, name length.
        QByteArray common;
        le(common, 20, 2);
        le(common, 0, 2);
        le(common, 8, 2);
        le(common, 0, 2);
        le(common, 0x21, 2);
        le(common, part->Crc(), 4);
        le(common, quint64(packed.size()), 4);
        le(common, part->DeclaredSize(), 4);
        le(common, quint64(part->Name().size()), 2);
        QByteArray local;
        le(local, 0x04034b50, 4);
        local += common;
        le(local, 0, 2); // extra field
        local += part->Name();
        if (file.write(local) != local.size() || file.write(packed) != packed.size())
            return false;
        le(central, 0x02014b50, 4);
        le(central, 20, 2); // made by
        central += common;
        le(central, 0, 2); // extra field
        le(central, 0, 2); // comment
        le(central, 0, 2); // disk
        le(central, 0, 2); // internal attributes
        le(central, 0, 4); // external attributes
        le(central, offset, 4);
        central += part->Name();
        offset += quint64(local.size() + packed.size());
    }
    QByteArray end;
    le(end, 0x06054b50, 4);
    le(end, 0, 2);
    le(end, 0, 2);
    le(end, quint64(Parts.size()), 2);
    le(end, quint64(Parts.size()), 2);
    le(end, quint64(central.size()), 4);
    le(end, offset, 4);
    le(end, 0, 2);
    return file.write(central) == central.size() && file.write(end) == end.size() && file.flush();
}

inline const QByteArray kXmlHead = QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
inline const QByteArray kMain = QByteArrayLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
inline const QByteArray kRel = QByteArrayLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");

// A workbook of one worksheet ("名单"): Sheet and Strings fill the parts of
// the worksheet and the shared strings, each given its part to add text to
// (Strings may be empty: no shared strings). Before runs on every part
// just before it is written (to lie about a size, say).
inline bool WriteWorkbook(const QString& Path, const std::function<void(TPart&)>& Sheet,
                          const std::function<void(TPart&)>& Strings = {},
                          const std::function<void(TPart&)>& Before = {})
{
    TPart types("[Content_Types].xml");
    types.Add(kXmlHead
              + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
                "<Override PartName=\"/xl/sharedStrings.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
                "</Types>");
    TPart root("_rels/.rels");
    root.Add(kXmlHead
             + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\""
             + kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    TPart book("xl/workbook.xml");
    book.Add(kXmlHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel
             + "\"><sheets><sheet name=\"名单\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    TPart rels("xl/_rels/workbook.xml.rels");
    rels.Add(kXmlHead
             + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
               "<Relationship Id=\"rId1\" Type=\""
             + kRel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             + (Strings ? "<Relationship Id=\"rId2\" Type=\"" + kRel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                        : QByteArray())
             + "</Relationships>");
    TPart sheet("xl/worksheets/sheet1.xml");
    Sheet(sheet);
    TPart strings("xl/sharedStrings.xml");
    QList<TPart*> parts{&types, &root, &book, &rels, &sheet};
    if (Strings) {
        Strings(strings);
        parts << &strings;
    }
    if (Before)
        for (TPart* part : parts)
            Before(*part);
    return WriteZip(Path, parts);
}

// The start and end of a worksheet part around its rows.
inline QByteArray SheetHead() { return kXmlHead + "<worksheet xmlns=\"" + kMain + "\"><sheetData>"; }
inline QByteArray SheetTail() { return QByteArrayLiteral("</sheetData></worksheet>"); }

// Rows rows, each holding one cell in the last column of the file format
// (XFD), the shared string "远方". About 5 MB for the 1,048,576 rows a
// worksheet can have.
inline bool WriteFarColumnRows(const QString& Path, qint64 Rows)
{
    return WriteWorkbook(
        Path,
        [&](TPart& p) {
            p.Add(SheetHead());
            QByteArray chunk;
            for (qint64 r = 1; r <= Rows; ++r) {
                const QByteArray n = QByteArray::number(r);
                chunk += "<row r=\"" + n + "\"><c r=\"XFD" + n + "\" t=\"s\"><v>0</v></c></row>";
                if (chunk.size() > (1 << 20)) {
                    p.Add(chunk);
                    chunk.clear();
                }
            }
            p.Add(chunk + SheetTail());
        },
        [](TPart& p) {
            p.Add(kXmlHead + "<sst xmlns=\"" + kMain + "\" count=\"1\" uniqueCount=\"1\"><si><t>远方</t></si></sst>");
        });
}

// Count shared strings of one letter each (17 bytes apiece: a gigabyte is
// about 63 million), and one cell that shows the first.
inline bool WriteTinySharedStrings(const QString& Path, qint64 Count, quint64 DeclaredSize = 0)
{
    return WriteWorkbook(
        Path,
        [](TPart& p) { p.Add(SheetHead() + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>" + SheetTail()); },
        [&](TPart& p) {
            p.Add(kXmlHead + "<sst xmlns=\"" + kMain + "\">");
            p.AddRepeated("<si><t>a</t></si>", Count);
            p.Add("</sst>");
            if (DeclaredSize)
                p.DeclareSize(DeclaredSize);
        });
}

// A worksheet with a DTD that declares an entity, and a cell that uses it:
// "A&e;B", which a reader that drops the entity reads as "AB".
inline bool WriteDtdEntity(const QString& Path)
{
    return WriteWorkbook(Path, [](TPart& p) {
        p.Add(kXmlHead + "<!DOCTYPE worksheet [<!ENTITY e \"X\">]>\n<worksheet xmlns=\"" + kMain
              + "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>A&e;B</t></is></c></row>"
                "</sheetData></worksheet>");
    });
}

} // namespace HostileWorkbooks
