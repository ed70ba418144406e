#pragma once
// What the prize window tests share: a program folder with both prize
// windows registered as at start-up, rows put straight into the database,
// pictures in the picture folder, and a way to act inside the modal editor.

#include "TestSupport.h"
#include "uStartUp.h"
#include "uDbHelper.h"
#include "uVirtualTreeHelper.h"
#include "ufrmPrize.h"
#include "ufrmPrizeEdit.h"

#include <QColor>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

namespace PrizeKit {

// Inserts a prize row as a hand-made or earlier database would hold it.
inline QString AddPrize(const QString& title, int all, int per, int sort, const QString& item = QString(),
                        const QString& pic = QString())
{
    ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, PrizeTitle, PicName, Sort)"
                              " values(?, ?, ?, ?, ?, ?)"),
               {title, all, per, item, pic, sort});
    return QueryColumn(QStringLiteral("select max(id) from tb_Prize")).value(0);
}

// A participant; an empty prize id leaves them undrawn.
inline void AddParticipant(const QString& title, const QString& prizeId = QString())
{
    ExecOrFail(QStringLiteral("insert into tb_Name(Title, PrizeID) values(?, ?)"),
               {title, prizeId.isEmpty() ? QVariant() : QVariant(prizeId.toLongLong())});
}

// Every prize as "Title|AllNum|PerNum|PrizeTitle|PicName|Sort", in draw order.
inline QStringList StoredPrizes()
{
    return QueryColumn(QStringLiteral(
        "select Title || '|' || AllNum || '|' || PerNum || '|' || ifnull(PrizeTitle, '<null>') || '|'"
        " || ifnull(PicName, '<null>') || '|' || Sort from tb_Prize order by Sort, id"));
}

// Every participant as "Title>prize title or -".
inline QStringList StoredWinners()
{
    return QueryColumn(QStringLiteral("select n.Title || '>' || ifnull(p.Title, ifnull(n.PrizeID, '-'))"
                                      " from tb_Name n left join tb_Prize p on p.id = n.PrizeID order by n.id"));
}

// The texts of one list column, top to bottom.
inline QStringList ListColumn(const TFrmPrize& list, int column)
{
    QStringList out;
    for (int i = 0; i < list.VST()->RowCount(); ++i)
        out << list.VST()->GetRowNode(i)->value[column];
    return out;
}

inline QString IniValue(const QString& key)
{
    return ReadIniString(kMainSection, key, QStringLiteral("<missing>"));
}

inline QString PictureFolder() { return GetExePath(kPrizePicFolder); }

// A one-colour picture in the picture folder (or under another relative
// name of the program folder).
inline void WritePicture(const QString& name, const QColor& colour, const char* format = "PNG")
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY2(image.save(PictureFolder() + name, format), qPrintable(name));
}

inline void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// The colour in the middle of the preview, or an invalid colour when the
// preview is empty.
inline QColor PreviewColour(const TfrmPrizeEdit& editor)
{
    const QPixmap pm = editor.imgPrize->pixmap();
    if (pm.isNull())
        return QColor();
    const QImage img = pm.toImage();
    return img.pixelColor(img.width() / 2, img.height() / 2);
}

inline QStringList ComboItems(const QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

// Runs a handler from the event loop each time a widget is shown: when the
// widget runs a modal loop of its own, the handler runs inside it.
class TOnShow : public QObject {
public:
    TOnShow(QWidget* widget, std::function<void()> handler) : FWidget(widget), FHandler(std::move(handler))
    {
        widget->installEventFilter(this);
    }
    ~TOnShow() override { FWidget->removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWidget && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, FHandler, Qt::QueuedConnection);
        return false;
    }

private:
    QWidget* FWidget;
    std::function<void()> FHandler;
};

// A program folder with the two prize windows made in start-up order and
// registered where they find each other.
struct TPrizeWindows {
    TTestSinks Sinks;
    TTempProgramFolder Folder;
    std::unique_ptr<TFrmPrize> List;
    std::unique_ptr<TfrmPrizeEdit> Editor;

    // Prepare runs on the fresh folder before the windows are made (settings
    // file, rows, pictures): the windows read what is there when created.
    explicit TPrizeWindows(const std::function<void()>& Prepare = {})
    {
        if (Prepare) {
            // One connection for all of it: a keyed open is slow on purpose.
            TDbCommand command;
            Prepare();
        }
        List = std::make_unique<TFrmPrize>();
        Editor = std::make_unique<TfrmPrizeEdit>();
        ConnectWindows({.Prizes = List.get(), .PrizeEditor = Editor.get()});
    }
    ~TPrizeWindows()
    {
        Editor.reset();
        List.reset();
    }

    // Makes the click Open and, once the editor's modal loop runs, Act.
    // True when the editor came up modal. An editor Act left open is closed,
    // so a failing check never hangs the test.
    bool WhileEditorOpen(const std::function<void()>& Open, const std::function<void()>& Act)
    {
        bool sawModal = false;
        TOnShow onShow(Editor.get(), [&] {
            sawModal = Editor->isVisible() && Editor->isModal();
            if (sawModal && Act)
                Act();
            if (Editor->isVisible())
                Editor->close();
        });
        Open();
        QCoreApplication::processEvents();
        return sawModal;
    }

    // Focuses and selects one list row as a click on it would.
    void FocusRow(int row) { List->VST()->SelectNodeByIndex(quint32(row), true); }
};

} // namespace PrizeKit
