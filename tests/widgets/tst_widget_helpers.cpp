// The shared window helpers: combo boxes, the general error handling, key
// preview, colours and pictures.

#include "TestSupport.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uUiHelper.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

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
        ListFolderFiles(pics, &box);
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.itemText(0), QStringLiteral("a.jpg"));
        QCOMPARE(box.currentIndex(), -1);
        ListFolderFiles(pics + QStringLiteral("missing/"), &box);
        QCOMPARE(box.count(), 0);
    }

    void guardedHandlersShowTheErrorAndGoOn()
    {
        TTestSinks sinks;
        int reached = 0;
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
        QVERIFY(window.isVisible());
        QCOMPARE(seen, (QList<int>{Qt::Key_Space, Qt::Key_A, Qt::Key_Escape}));
    }

    void colours()
    {
        QCOMPARE(ColorFromText(QStringLiteral("clYellow")), QColor(255, 255, 0));
        QCOMPARE(ColorFromText(QStringLiteral("clMaroon")), QColor(128, 0, 0));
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
        out.write(in.readAll().left(30));
        out.close();
        QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(truncated));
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
            target.write(bytes.left(bytes.size() / 2));
            target.close();
            QVERIFY_THROWS_EXCEPTION(EInvalidGraphic, LoadPicture(cut));
        }

        // A picture that claims to be enormous is refused before decoding.
        const QString huge = dir.path() + QStringLiteral("/huge.bmp");
        QFile h(huge);
        QVERIFY(h.open(QIODevice::WriteOnly));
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
