#include "uUiHelper.h"
#include "uAppWindows.h"
#include "uDataAccess.h"
#include "uErrors.h"
#include "uFileUtil.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QRegularExpression>
#include <QFileInfo>
#include <QImageReader>
#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <cmath>
#include <cstdio>

// ------------------------------------------------------------------ dialogs

namespace {

QWidget* DialogParent()
{
    // Over the modal box or window in front, else over the active window.
    // Right after a box closes no window may be active yet: a box without
    // an owner would then open below the stage, which stays above all other
    // windows in full screen, and the next key would answer it unseen.
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    QWidget* stage = AppWindows().frmMain;
    return stage && stage->isVisible() ? stage : nullptr;
}

TBoxPlacement g_boxPlacement;

// A message box that takes its place from the installed placement once its
// final size is known, before the system shows it.
class TPlacedMessageBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event);
        if (!g_boxPlacement)
            return;
        if (const std::optional<QPoint> at = g_boxPlacement(parentWidget(), size()))
            move(*at);
    }
};

// Captions are given in full: the windows of the program carry no suffix
// added by the system, so a box reads exactly "完成", "确认" or "错误".
int ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    TPlacedMessageBox box(icon, caption, text, buttons, DialogParent());
    box.setDefaultButton(defaultButton);
    KeepAboveOwner(&box);
    return box.exec();
}

class TWidgetMsgSink final : public TMsgSink {
public:
    void ShowDone(const QString& text) override
    {
        ShowBox(QMessageBox::Information, QStringLiteral("完成"), text, QMessageBox::Ok, QMessageBox::Ok);
    }
    bool AskConfirm(const QString& text, TDefaultButton Default) override
    {
        return ShowBox(QMessageBox::Question, QStringLiteral("确认"), text, QMessageBox::Yes | QMessageBox::No,
                       Default == TDefaultButton::Yes ? QMessageBox::Yes : QMessageBox::No)
            == QMessageBox::Yes;
    }
    void ShowError(const QString& text) override
    {
        ShowBox(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok, QMessageBox::Ok);
    }
    void ShowMessage(const QString& text) override
    {
        // The plain box: the program's title, the text and OK, no icon.
        ShowBox(QMessageBox::NoIcon, kProgramTitle, text, QMessageBox::Ok, QMessageBox::Ok);
    }
};

class TWidgetDialogSink final : public TDialogSink {
public:
    QString GetSaveFileName(const QString& filter, const QString& defaultSuffix, const QString& initialName) override
    {
        QFileDialog dialog(DialogParent());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(filter);
        dialog.setDefaultSuffix(defaultSuffix);
        // A name typed without extension takes the extension of the file
        // type chosen in the dialog.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& chosen) {
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(chosen);
            if (m.hasMatch())
                dialog.setDefaultSuffix(m.captured(1));
        });
        // The program asks its own overwrite question.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        dialog.selectFile(initialName);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    QString GetOpenFileName(const QString& caption, const QString& filter) override
    {
        QFileDialog dialog(DialogParent(), caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override
    {
        QInputDialog dialog(DialogParent());
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        KeepAboveOwner(&dialog);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        value = dialog.textValue();
        return true;
    }
};

TWidgetMsgSink g_widgetMessages;
TWidgetDialogSink g_widgetDialogs;
TDialogSink* g_dialogs = nullptr;

} // namespace

void SetDialogSink(TDialogSink* sink) { g_dialogs = sink; }
TDialogSink& DialogSink() { return g_dialogs ? *g_dialogs : g_widgetDialogs; }
void InstallWidgetMessageBoxes() { SetMsgSink(&g_widgetMessages); }
void KeepAboveOwner(QWidget* Dialog)
{
    bool above = false;
    for (QWidget* owner = Dialog->parentWidget(); owner && !above; owner = owner->parentWidget())
        above = owner->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    if (Dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    const bool visible = Dialog->isVisible();
    Dialog->setWindowFlag(Qt::WindowStaysOnTopHint, above);
    if (visible)
        Dialog->show();
}

void SetBoxPlacement(TBoxPlacement Placement) { g_boxPlacement = std::move(Placement); }

// ------------------------------------------------------------------ errors

void HandleException(const std::exception& e)
{
    if (const auto* re = dynamic_cast<const ERaffleError*>(&e)) {
        ShowError(re->Message());
        return;
    }
    ShowError(QString::fromLocal8Bit(e.what()));
}

TRaffleApplication::TRaffleApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TRaffleApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleException(e);
    } catch (...) {
        HandleException(ERaffleError(QStringLiteral("未知错误")));
    }
    return false;
}

void ProcessMessages()
{
    static QElapsedTimer last;
    if (last.isValid() && last.elapsed() < 16)
        return;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    last.start();
}

// ------------------------------------------------------------------ keys

TKeyPreview::TKeyPreview(QWidget* window, std::function<bool(QKeyEvent*)> handler)
    : QObject(window), FWindow(window), FHandler(std::move(handler))
{
    qApp->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w->window() != FWindow)
        return false;
    // A key that nobody takes travels on to the parents; look at it once,
    // where it first arrives: the focus widget, or the window itself.
    QWidget* focus = QApplication::focusWidget();
    const bool first = (w == focus) || ((!focus || focus->window() != FWindow) && w == FWindow);
    if (!first)
        return false;
    bool used = false;
    RunGuarded([&] { used = FHandler(static_cast<QKeyEvent*>(event)); });
    return used;
}

// ------------------------------------------------------------------ combo boxes and folders

void ListFolderFiles(const QString& Folder, QComboBox* Box)
{
    Box->clear();
    Box->addItems(ListFolderEntries(Folder));
    Box->setCurrentIndex(-1);
}

void SelectComboText(QComboBox* Box, const QString& Text)
{
    for (int i = 0; i < Box->count(); ++i) {
        if (Box->itemText(i) == Text) {
            Box->setCurrentIndex(i);
            return;
        }
    }
}

void OpenFolder(const QString& Path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(Path));
}

void OpenUrl(const QString& Address)
{
    QDesktopServices::openUrl(QUrl(Address));
}

// ------------------------------------------------------------------ colours and pictures

QColor ToQColor(TColor color)
{
    const quint32 bgr = ColorToRGB(color);
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

QColor ColorFromText(const QString& text) { return ToQColor(StringToColor(text)); }

namespace {

// The decoders draw what they have of a cut-off JPEG and only warn; the
// warnings of one read are collected here so the cut can be reported.
thread_local QStringList* g_decoderWarnings = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void CollectDecoderWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (g_decoderWarnings && type == QtWarningMsg)
        g_decoderWarnings->append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// A BMP file shorter than its header says: its pixels were cut off.
bool BitmapIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray header = file.read(54);
    if (header.size() < 54 || !header.startsWith("BM"))
        return false;
    auto u32 = [&](int at) {
        return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8
            | quint32(quint8(header[at + 2])) << 16 | quint32(quint8(header[at + 3])) << 24;
    };
    auto u16 = [&](int at) { return quint32(quint8(header[at])) | quint32(quint8(header[at + 1])) << 8; };
    const quint32 infoSize = u32(14);
    const quint32 compression = u32(30);
    if (infoSize < 40 || (compression != 0 && compression != 3))
        return false; // packed pixels: their length is not known from the header
    const qint64 width = qint32(u32(18));
    const qint64 height = qAbs(qint64(qint32(u32(22))));
    const qint64 bits = u16(28);
    const qint64 rowBytes = ((width * bits + 31) / 32) * 4;
    return qint64(u32(10)) + rowBytes * height > file.size();
}

bool LooksCut(const QStringList& warnings)
{
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("premature end"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool OverAllocationLimit(const QStringList& warnings)
{
    for (const QString& w : warnings)
        if (w.contains(QStringLiteral("exceeds the current allocation limit"), Qt::CaseInsensitive))
            return true;
    return false;
}

// A GIF ends with its trailer byte after the last block: walk the blocks and
// see whether the file reaches it. The decoder draws what it has of a
// cut-off file and leaves the rest black.
bool GifIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray bytes = file.readAll();
    qsizetype at = 13; // signature, version, screen descriptor
    if (bytes.size() < at)
        return true;
    auto colourTable = [&](quint8 flags) { return (flags & 0x80) ? 3 * (qsizetype(1) << ((flags & 0x07) + 1)) : 0; };
    at += colourTable(quint8(bytes.at(10)));
    auto skipSubBlocks = [&] {
        while (at < bytes.size()) {
            const quint8 length = quint8(bytes.at(at));
            at += 1 + length;
            if (length == 0)
                return true;
        }
        return false;
    };
    while (at < bytes.size()) {
        switch (quint8(bytes.at(at))) {
        case 0x3B: // the trailer
            return false;
        case 0x21: // an extension: its label, then its sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return true;
            break;
        case 0x2C: { // an image: its descriptor, colour table, code size, data
            if (at + 10 > bytes.size())
                return true;
            at += 10 + colourTable(quint8(bytes.at(at + 9)));
            at += 1;
            if (!skipSubBlocks())
                return true;
            break;
        }
        default: // not a block: what follows is no GIF any more
            return true;
        }
    }
    return true;
}

// An X bitmap is C source: its pixel array ends with a closing brace.
bool BitmapSourceIsCut(QIODevice& file)
{
    file.seek(0);
    const QByteArray text = file.readAll();
    const qsizetype open = text.indexOf('{');
    return open < 0 || text.indexOf('}', open) < 0;
}

QString DamagedText(const QString& path) { return QStringLiteral("无法读取图片：%1（文件不完整，已损坏）").arg(path); }

QString TooLargeText(const QString& path, const QSize& size)
{
    if (!size.isValid())
        return QStringLiteral("图片太大，无法显示：%1（超出了程序能载入的大小）。请换一张较小的图片。").arg(path);
    return QStringLiteral("图片太大，无法显示：%1（%2 × %3 像素，超出了程序能载入的大小）。请换一张较小的图片。")
        .arg(path)
        .arg(size.width())
        .arg(size.height());
}

} // namespace

QImage LoadPicture(const QString& path)
{
    // A picture this large would take the stage's memory, not its looks.
    // Beyond the toolkit's allocation limit the decoder would refuse it in
    // words of its own: it is refused here first, in the operator's words.
    constexpr qint64 kMaxPixels = 40'000'000;
    QFile file;
    QString openError;
    switch (OpenRegularFile(file, path, &openError)) {
    case TFileRead::Read:
        break;
    case TFileRead::NotRegular:
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是普通文件）").arg(path));
    default:
        if (QFileInfo(path).isDir())
            throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是普通文件）").arg(path));
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（%2）").arg(path, openError));
    }
    if (file.size() == 0)
        throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（文件是空的）").arg(path));
    // The head of the file tells the formats whose decoders draw a cut-off
    // file without a word, whatever the file's name says.
    const QByteArray head = file.peek(16);
    // The name's format first, then whatever the content shows: a few
    // formats have no mark of their own, and another decoder would take them.
    QImageReader reader(&file, QFileInfo(path).suffix().toLatin1());
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    qint64 maxPixels = kMaxPixels;
    if (const int limitMB = QImageReader::allocationLimit(); limitMB > 0)
        maxPixels = qMin(maxPixels, qint64(limitMB) * 1024 * 1024 / 4);
    if (size.isValid() && qint64(size.width()) * size.height() > maxPixels)
        throw EInvalidGraphic(TooLargeText(path, size));

    QStringList warnings;
    g_decoderWarnings = &warnings;
    g_previousHandler = qInstallMessageHandler(CollectDecoderWarning);
    QImage image = reader.read();
    qInstallMessageHandler(g_previousHandler);
    g_decoderWarnings = nullptr;

    if (image.isNull()) {
        if (OverAllocationLimit(warnings))
            throw EInvalidGraphic(TooLargeText(path, size));
        // A file whose head reads as a picture (by its content, or, for the
        // formats without a mark of their own such as WBMP, as the format its
        // name gives) was cut or damaged; any other is no picture the
        // program knows.
        if (!size.isValid()) {
            file.seek(0);
            if (QImageReader::imageFormat(&file).isEmpty()) {
                file.seek(0);
                QImageReader bySuffix(&file, QFileInfo(path).suffix().toLower().toLatin1());
                if (QFileInfo(path).suffix().isEmpty() || !bySuffix.size().isValid())
                    throw EInvalidGraphic(QStringLiteral("无法读取图片：%1（不是图片文件，或是不支持的图片格式）").arg(path));
            }
        }
        // The decoders give up on a file that ends too soon or holds bad
        // data: to the operator both are a damaged file.
        throw EInvalidGraphic(DamagedText(path));
    }
    const QByteArray format = reader.format();
    const bool bmp = head.startsWith("BM");
    const bool gif = head.startsWith("GIF8");
    const bool xbm = format == "xbm" || head.startsWith("#define");
    if (LooksCut(warnings) || (bmp && BitmapIsCut(file)) || (gif && GifIsCut(file)) || (xbm && BitmapSourceIsCut(file)))
        throw EInvalidGraphic(DamagedText(path));
    return image;
}

// ------------------------------------------------------------------ icons

namespace {

QColor GlyphColor(TGlyph g)
{
    switch (g) {
    case TGlyph::Add: case TGlyph::Save: case TGlyph::Play:
        return QColor(0x2E, 0x9E, 0x4F);
    case TGlyph::Delete: case TGlyph::Clear: case TGlyph::Exit: case TGlyph::Cancel:
        return QColor(0xC8, 0x3A, 0x32);
    case TGlyph::Up: case TGlyph::Down: case TGlyph::Refresh: case TGlyph::Back:
        return QColor(0x2F, 0x6D, 0xB5);
    case TGlyph::Star: case TGlyph::Picture:
        return QColor(0xD9, 0x8E, 0x04);
    default:
        return QColor(0x5B, 0x5F, 0x97);
    }
}

void DrawGlyph(QPainter& p, TGlyph g)
{
    // Drawn on a 20 x 20 grid; the painter is scaled to the icon size.
    QPen pen(Qt::white, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto arrow = [&](QPointF from, QPointF to) {
        p.drawLine(from, to);
        const QPointF d = (to - from) / std::hypot((to - from).x(), (to - from).y());
        const QPointF n(-d.y(), d.x());
        p.drawLine(to, to - d * 4 + n * 3.5);
        p.drawLine(to, to - d * 4 - n * 3.5);
    };
    switch (g) {
    case TGlyph::Add:
        p.drawLine(QPointF(10, 5), QPointF(10, 15));
        p.drawLine(QPointF(5, 10), QPointF(15, 10));
        break;
    case TGlyph::Edit:
        p.drawLine(QPointF(6, 14), QPointF(14, 6));
        p.drawLine(QPointF(5, 15), QPointF(8, 15));
        break;
    case TGlyph::Delete:
    case TGlyph::Cancel:
        p.drawLine(QPointF(6, 6), QPointF(14, 14));
        p.drawLine(QPointF(14, 6), QPointF(6, 14));
        break;
    case TGlyph::Up:
        arrow(QPointF(10, 15), QPointF(10, 5));
        break;
    case TGlyph::Down:
        arrow(QPointF(10, 5), QPointF(10, 15));
        break;
    case TGlyph::Back:
        arrow(QPointF(15, 10), QPointF(5, 10));
        break;
    case TGlyph::Refresh:
        p.drawArc(QRectF(5, 5, 10, 10), 30 * 16, 280 * 16);
        p.drawLine(QPointF(14.3, 7.5), QPointF(15, 4));
        p.drawLine(QPointF(14.3, 7.5), QPointF(11, 7));
        break;
    case TGlyph::Clear:
        p.drawEllipse(QRectF(5, 5, 10, 10));
        p.drawLine(QPointF(6.5, 13.5), QPointF(13.5, 6.5));
        break;
    case TGlyph::Search:
        p.drawEllipse(QRectF(5, 5, 7, 7));
        p.drawLine(QPointF(11, 11), QPointF(15, 15));
        break;
    case TGlyph::List:
        for (int y : {6, 10, 14})
            p.drawLine(QPointF(5, y), QPointF(15, y));
        break;
    case TGlyph::Star: {
        QPainterPath path;
        for (int i = 0; i < 10; ++i) {
            const double r = (i % 2) ? 2.5 : 6.0;
            const double a = -M_PI / 2 + i * M_PI / 5;
            const QPointF pt(10 + r * std::cos(a), 10.5 + r * std::sin(a));
            i ? path.lineTo(pt) : path.moveTo(pt);
        }
        path.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(path);
        break;
    }
    case TGlyph::Numbers:
        p.drawLine(QPointF(8, 5), QPointF(7, 15));
        p.drawLine(QPointF(13, 5), QPointF(12, 15));
        p.drawLine(QPointF(5, 8), QPointF(15, 8));
        p.drawLine(QPointF(5, 12), QPointF(15, 12));
        break;
    case TGlyph::Import:
        arrow(QPointF(10, 4), QPointF(10, 12));
        p.drawLine(QPointF(5, 15), QPointF(15, 15));
        break;
    case TGlyph::Export:
        arrow(QPointF(10, 13), QPointF(10, 5));
        p.drawLine(QPointF(5, 15), QPointF(15, 15));
        break;
    case TGlyph::Save:
        p.drawPolyline(QPolygonF({QPointF(5, 10), QPointF(9, 14), QPointF(15, 6)}));
        break;
    case TGlyph::Folder:
        p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(8, 6), QPointF(9.5, 8), QPointF(16, 8), QPointF(16, 15),
                                 QPointF(4, 15)}));
        break;
    case TGlyph::Picture:
        p.drawRect(QRectF(4.5, 5.5, 11, 9));
        p.drawPolyline(QPolygonF({QPointF(5, 14), QPointF(9, 10), QPointF(12, 13), QPointF(15, 10)}));
        break;
    case TGlyph::Settings:
        p.drawEllipse(QRectF(7, 7, 6, 6));
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            p.drawLine(QPointF(10 + 4.5 * std::cos(a), 10 + 4.5 * std::sin(a)),
                       QPointF(10 + 6.5 * std::cos(a), 10 + 6.5 * std::sin(a)));
        }
        break;
    case TGlyph::Play:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(7, 5), QPointF(15, 10), QPointF(7, 15)}));
        break;
    case TGlyph::FullScreen:
        p.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(5, 5), QPointF(8, 5)}));
        p.drawPolyline(QPolygonF({QPointF(12, 5), QPointF(15, 5), QPointF(15, 8)}));
        p.drawPolyline(QPolygonF({QPointF(15, 12), QPointF(15, 15), QPointF(12, 15)}));
        p.drawPolyline(QPolygonF({QPointF(8, 15), QPointF(5, 15), QPointF(5, 12)}));
        break;
    case TGlyph::Exit:
        p.drawArc(QRectF(5, 5.5, 10, 10), 120 * 16, 300 * 16);
        p.drawLine(QPointF(10, 4), QPointF(10, 10));
        break;
    case TGlyph::Web:
        p.drawEllipse(QRectF(4.5, 4.5, 11, 11));
        p.drawEllipse(QRectF(7.5, 4.5, 5, 11));
        p.drawLine(QPointF(4.5, 10), QPointF(15.5, 10));
        break;
    case TGlyph::Shortcut:
        p.drawRect(QRectF(4.5, 4.5, 11, 11));
        arrow(QPointF(7, 13), QPointF(13, 7));
        break;
    }
}

} // namespace

QIcon GlyphIcon(TGlyph glyph, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 20.0, size / 20.0);
    p.setPen(Qt::NoPen);
    p.setBrush(GlyphColor(glyph));
    p.drawRoundedRect(QRectF(0.5, 0.5, 19, 19), 4, 4);
    DrawGlyph(p, glyph);
    p.end();
    return QIcon(pm);
}
