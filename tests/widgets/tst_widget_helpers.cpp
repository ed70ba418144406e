// The shared window helpers: combo boxes, the general error handling, key
// preview, colours and pictures.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uUiHelper.h"

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>


namespace {

// A picture of 200 x 150 with something in every pixel.
QImage Gradient()
{
    // Width 200 and height 150 keep x and y within a byte for the red and green channels.
    QImage image(200, 150, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
    return image;
}

// Encodes into memory. A format Qt cannot write gives empty bytes, which cutOffPictures_data
// rejects.
QByteArray Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// An uncompressed true-colour TGA of Width x Height, with the footer of the
// second version of the format.
QByteArray TgaBytes(int width, int height)
{
    // The 18-byte header: byte 2 is image type 2 (uncompressed true colour), bytes 12 to 15 hold
    // width and height little-endian, and byte 16 is 24 bits per pixel. Every other field stays
    // zero.
    QByteArray tga(18, '\0');
    tga[2] = 2;
    tga[12] = char(width & 0xFF);
    tga[13] = char(width >> 8);
    tga[14] = char(height & 0xFF);
    tga[15] = char(height >> 8);
    tga[16] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // Three bytes per pixel, each wrapping at 256, so 200 × 150 pixels give 90000 bytes of
            // pixel data.
            tga += char(x);
            tga += char(y);
            tga += char(x + y);
        }
    // Footer: two zero 4-byte offsets, then the 17-character signature with its terminating NUL,
    // 18 bytes.
    tga += QByteArray(8, '\0');
    tga += QByteArray("TRUEVISION-XFILE.", 18);
    return tga;
}

// Takes a real 200 x 150 PNG and rewrites only the IHDR width and height, at offsets 16 and 20
// (after the 8-byte signature and the chunk's length and type). Only the header claims the new
// size.
QByteArray PngOfSize(quint32 width, quint32 height)
{
    QByteArray png = Encoded(Gradient(), "PNG");
    auto putBE32 = [&](qsizetype at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    putBE32(16, width);
    putBE32(20, height);
    // The header chunk's check sum over its type and data.
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : png.mid(12, 17)) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    putBE32(29, ~crc);
    return png;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // true only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What loading a picture says, or "" when it loads.
QString LoadFailure(const QString& path)
{
    // Only EInvalidGraphic is turned into its message; any other exception leaves the test and
    // fails it.
    try {
        LoadPicture(path);
        return QString();
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
}

} // namespace

class TestWidgetHelpers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void selectComboText()
    {
        QComboBox box;
        box.addItems({QStringLiteral("a.png"), QStringLiteral("B.png"), QStringLiteral("a.png")});
        box.setCurrentIndex(1);
        SelectComboText(&box, QStringLiteral("b.png")); // case-sensitive: no match
        QCOMPARE(box.currentIndex(), 1);
        SelectComboText(&box, QStringLiteral("a.png")); // first of two equal items
        QCOMPARE(box.currentIndex(), 0);
    }

    void listFolderFiles()
    {
        TTempProgramFolder folder;
        const QString pics = GetExePath(kPrizePicFolder);
        for (const QString& name : {QStringLiteral("b.png"), QStringLiteral("a.jpg")}) {
            QFile f(pics + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QComboBox box;
        box.addItems({QStringLiteral("old")});
        // The old item is replaced. Here the files come sorted by name (a.jpg first, though
        // created second), and no item is left current.
        ListFolderFiles(pics, &box);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QStringLiteral("a.jpg"));
        QCOMPARE(box.currentIndex(), -1);
        // A folder that does not exist empties the box.
        ListFolderFiles(pics + QStringLiteral("missing/"), &box);
        QCOMPARE(box.count(), 0);
    }

    void guardedHandlersShowTheErrorAndGoOn()
    {
        TTestSinks sinks;
        int reached = 0;
        // RunGuarded catches the exception and puts its message in sinks.Errors, and the next
        // guarded call still runs.
        RunGuarded([&] {
            ++reached;
            throw EConvertError(QStringLiteral("'' is not a valid integer value"));
        });
        RunGuarded([&] { ++reached; });
        QCOMPARE(reached, 2);
        QCOMPARE(sinks.Errors, QStringList{"'' is not a valid integer value"});

        // Through a connected button as well.
        QPushButton button;
        struct THandler {
            int calls = 0;
            void Click()
            {
                ++calls;
                throw EInOutError(QStringLiteral("disk full"));
            }
        } handler;
        // The handler runs inside RunGuarded, so its exception is caught there and does not leave
        // the signal dispatch.
        QObject::connect(&button, &QPushButton::clicked, &button, [&] { RunGuarded([&] { handler.Click(); }); });
        button.click();
        QCOMPARE(handler.calls, 1);
        QCOMPARE(sinks.Errors.last(), QStringLiteral("disk full"));
    }

    void keyPreviewSeesKeysFirst()
    {
        QDialog window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new QLineEdit(&window);
        auto* button = new QPushButton(QStringLiteral("按钮"), &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        int clicks = 0;
        QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
        QList<int> seen;
        // The preview is parented to the window, which owns it. Returning true takes the key;
        // false passes it on to the focused widget.
        new TKeyPreview(&window, [&](QKeyEvent* e) {
            seen << e->key();
            return e->key() == Qt::Key_Space || e->key() == Qt::Key_Escape;
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks, 0); // the window took the key before the button
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A);
        QCOMPARE(edit->text(), QStringLiteral("a")); // an unused key passes on
        QTest::keyClick(edit, Qt::Key_Escape);
        // Escape was taken, so the dialog's own Escape handling never ran and the window stays
        // open.
        QVERIFY(window.isVisible());
        QCOMPARE(seen, (QList<int>{Qt::Key_Space, Qt::Key_A, Qt::Key_Escape}));
    }

    void colours()
    {
        QCOMPARE(ColorFromText(QStringLiteral("clYellow")), QColor(255, 255, 0));
        QCOMPARE(ColorFromText(QStringLiteral("clMaroon")), QColor(128, 0, 0));
        // Read as $00BBGGRR: blue FF, green 80, red 00, giving QColor(0, 128, 255).
        QCOMPARE(ColorFromText(QStringLiteral("$00FF8000")), QColor(0, 128, 255));
        QVERIFY_THROWS_EXCEPTION(EConvertError, ColorFromText(QStringLiteral("nope")));
    }

    void pictures()
    {
        QTemporaryDir dir;
        const QString good = dir.path() + QStringLiteral("/good.png");
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(good));
        QCOMPARE(LoadPicture(good).size(), QSize(8, 6));

        const QString truncated = dir.path() + QStringLiteral("/bad.png");
        QFile in(good), out(truncated);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        // Only the first 30 bytes of the PNG are kept.
        out.write(in.readAll().left(30));
        out.close();
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(truncated));
        // A missing file raises the same exception as a damaged one.
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(dir.path() + QStringLiteral("/missing.png")));

        // JPEG and BMP decoders draw what they have of a cut-off file; the
        // cut is reported all the same.
        QImage photo(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
        for (const char* format : {"jpg", "bmp"}) {
            const QString whole = dir.path() + QStringLiteral("/whole.") + QLatin1String(format);
            QVERIFY(photo.save(whole));
            QCOMPARE(LoadPicture(whole).size(), photo.size());
            QFile source(whole);
            QVERIFY(source.open(QIODevice::ReadOnly));
            const QByteArray bytes = source.readAll();
            const QString cut = dir.path() + QStringLiteral("/cut.") + QLatin1String(format);
            QFile target(cut);
            QVERIFY(target.open(QIODevice::WriteOnly));
            // Half of the file, which these decoders would still partly draw.
            target.write(bytes.left(bytes.size() / 2));
            target.close();
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(cut));
        }

        // A picture that claims to be enormous is refused before decoding.
        const QString huge = dir.path() + QStringLiteral("/huge.bmp");
        QFile h(huge);
        QVERIFY(h.open(QIODevice::WriteOnly));
        // 14-byte file header plus 40-byte info header: pixel data at offset 54, width and height
        // 60000 each (3.6 billion pixels), one plane, 24 bits. No pixel data follows.
        QByteArray header(54, '\0');
        header[0] = 'B';
        header[1] = 'M';
        auto put32 = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i)
                header[at + i] = char((v >> (8 * i)) & 0xFF);
        };
        put32(10, 54);
        put32(14, 40);
        put32(18, 60000);
        put32(22, 60000);
        header[26] = 1;
        header[28] = 24;
        h.write(header);
        h.close();
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(huge));
    }

    // Every picture format the toolkit reads says the same of a file that
    // was cut off: some decoders would draw what they have and fill the rest
    // with black, without a word.
    void cutOffPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("whole");
        QTest::addColumn<qsizetype>("kept"); // bytes of the cut file; negative: bytes cut from the end
        const QImage image = Gradient();
        const QList<QByteArray> readable = QImageReader::supportedImageFormats();
        for (const char* format : {"bmp", "jpg", "png", "ppm", "pgm", "pbm", "xbm", "xpm", "tif", "webp", "ico",
                                   "cur", "wbmp"}) {
            // Formats this Qt build cannot read are skipped rather than failed.
            if (!readable.contains(QByteArray(format)))
                continue;
            const QByteArray bytes = Encoded(image, format);
            QVERIFY2(!bytes.isEmpty(), format);
            QTest::addRow("%s, half", format) << QStringLiteral("cut.") + QLatin1String(format) << bytes
                                              << bytes.size() / 2;
            QTest::addRow("%s, 90 %%", format) << QStringLiteral("cut.") + QLatin1String(format) << bytes
                                               << bytes.size() * 9 / 10;
        }
        const QByteArray gif = GifBytes(200, 150);
        // GIF and TGA come from their own byte builders rather than from Encoded.
        QTest::newRow("gif, half") << "cut.gif" << gif << gif.size() / 2;
        QTest::newRow("gif, 90 %") << "cut.gif" << gif << gif.size() * 9 / 10;
        // A negative value keeps all but the last three bytes.
        QTest::newRow("gif, without its last bytes") << "cut.gif" << gif << qsizetype(-3);
        // The bytes decide the format, not the file name.
        QTest::newRow("gif named as a png") << "cut.png" << gif << gif.size() / 2;
        const QByteArray tga = TgaBytes(200, 150);
        QTest::newRow("tga, half") << "cut.tga" << tga << tga.size() / 2;
    }
    void cutOffPictures()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, whole);
        QFETCH(qsizetype, kept);
        QTemporaryDir dir;
        // The whole file gets the same suffix as the cut one, so both go through the same reader.
        const QString wholePath = dir.filePath(QStringLiteral("whole.") + QFileInfo(name).suffix());
        QVERIFY(WriteBytes(wholePath, whole));
        // The whole file is a picture the program shows.
        QCOMPARE(LoadFailure(wholePath), QString());
        QCOMPARE(LoadPicture(wholePath).size(), QSize(200, 150));

        const QString path = dir.filePath(name);
        // kept -3 on a file of n bytes keeps n - 3.
        QVERIFY(WriteBytes(path, whole.left(kept < 0 ? whole.size() + kept : kept)));
        QCOMPARE(LoadFailure(path), QStringLiteral("无法读取图片：%1（文件不完整，已损坏）").arg(path));
    }

    // What is not a picture, or is too large to show, is named as such.
    void picturesThatCannotBeShown_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // after the path
        const QString unknown = QStringLiteral("（不是图片文件，或是不支持的图片格式）");
        QTest::newRow("empty file") << "empty.png" << QByteArray() << "（文件是空的）";
        QTest::newRow("text named as a picture") << "note.jpg" << QByteArray("not a picture\r\n") << unknown;
        QTest::newRow("text without a suffix") << "note" << QByteArray("not a picture\r\n") << unknown;
        // Beyond what the toolkit may allocate for one picture (its limit),
        // though below the program's own limit of pixels.
        QTest::newRow("png of 6000 x 6000") << "large.png" << PngOfSize(6000, 6000)
                                            << "（6000 × 6000 像素，超出了程序能载入的大小）。请换一张较小的图片。";
        QTest::newRow("png of 60000 x 60000") << "huge.png" << PngOfSize(60000, 60000)
                                              << "（60000 × 60000 像素，超出了程序能载入的大小）。请换一张较小的图片。";
    }
    void picturesThatCannotBeShown()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QVERIFY(WriteBytes(path, bytes));
        // The heading depends on the reason: one for a picture that is too large, another for one
        // that cannot be read.
        const QString head = reason.contains(QStringLiteral("像素")) ? QStringLiteral("图片太大，无法显示：")
                                                                     : QStringLiteral("无法读取图片：");
        QCOMPARE(LoadFailure(path), head + path + reason);
    }

    // A FIFO or a device under a picture's name is never opened: opening a
    // FIFO waits for a writer, and a device reads without end.
    void picturesThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("folder") << "folder";
    }
    void picturesThatAreNoFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pic.png"));
        if (kind == u"fifo")
            QVERIFY(MakeFifo(path));
        else if (kind == u"zero")
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else
            QVERIFY(QDir().mkdir(path));
        TFifoWatch watch(kind == u"fifo" ? path : QString());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(LoadFailure(path), QStringLiteral("无法读取图片：%1（不是普通文件）").arg(path));
        // Well under two seconds: opening the FIFO would have blocked, waiting for a writer.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!watch.ReaderSeen());
    }

    void icons()
    {
        const QIcon icon = GlyphIcon(TGlyph::Add, 20);
        QVERIFY(!icon.isNull());
        const QImage img = icon.pixmap(20, 20).toImage();
        QCOMPARE(img.size(), QSize(20, 20));
        QVERIFY(img.pixelColor(10, 10) != img.pixelColor(2, 2)); // a glyph on a tile
    }
};

QTEST_MAIN(TestWidgetHelpers)
#include "tst_widget_helpers.moc"
