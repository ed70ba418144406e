/*
 * Turns pasted lines, or a .xlsx, .csv or .txt file that is chosen or dropped, into stored
 * participants, and shows the result in four red counters. Pasted lines and one-column files reach
 * ImportLines as titles. A file with several columns or worksheets first goes through the column
 * dialog, which yields either titles or person rows with their fields for ImportPeople. Both
 * imports run through RunTitleInsertion, which is handed FRunning, the import button and the
 * progress bar, refreshes the counters when the run is due and ends by emitting NamesChanged. The
 * clicks, ImportFile and the drag handlers all check FRunning, so none of them starts a second
 * import while it is set.
 */
#include "ufrmNameImport.h"
#include "uDrawCommitment.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uLongRun.h"
#include "uNameImport.h"
#include "uSheetReader.h"
#include "uSheetRoles.h"
#include "uTextUtil.h"
#include "uTitleIndex.h"
#include "uUiHelper.h"
#include "ufrmImportColumns.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// A bold red label at the given pixel size, used for the line counter (22 px) and the four import
// counters (20 px).
QLabel* RedNumber(QWidget* parent, const QString& text, int pixelSize)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    return l;
}

} // namespace

QString TfrmNameImport::SampleText()
{
    // Used only as the box's placeholder text, so it shows while the box is empty but is never
    // part of Lines() and is never imported.
    return QStringLiteral("王晓明\n张   三\n李   四\n刘雅琴");
}

TfrmNameImport::TfrmNameImport(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("导入名单"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    resize(982, 586);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);

    // Left: the instructions, the line counter and the text box.
    gbEdit = new QGroupBox(QStringLiteral("第一步：编辑名单"), this);
    auto* editLayout = new QVBoxLayout(gbEdit);
    auto* panel = new QWidget(gbEdit);
    panel->setFixedHeight(153);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(4, 0, 4, 0);
    lblNotice = new QLabel(panel);
    lblNotice->setText(QStringList{QStringLiteral("注意: "),
                                   QStringLiteral("1. 把 txt 或 Excel等等 里面的名单内容复制粘贴到左下侧的输入框中；"),
                                   QStringLiteral("2. 一个参选人占一行，抽奖时是随机抽取的，非顺序滚动，可以不打乱名单；"),
                                   QStringLiteral("3. 同名同姓的参选人请务必加以区分，如：李四（财务部） 、李四（人事部）；"),
                                   QStringLiteral("4.为了抽奖滚动时整齐好看，保存名单前建议进行名单等长处理。")}
                           .join(u'\n'));
    QPalette red = lblNotice->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblNotice->setPalette(red);
    panelLayout->addWidget(lblNotice);
    panelLayout->addStretch(1);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(QStringLiteral("当前总行数:"), panel));
    // The initial "4" does not last: the constructor's final mmNameChange call replaces it with
    // the count of the still empty box, which is 0.
    lblRowCount = RedNumber(panel, QStringLiteral("4"), 22);
    countRow->addWidget(lblRowCount);
    countRow->addStretch(1);
    panelLayout->addLayout(countRow);
    editLayout->addWidget(panel);

    mmName = new QPlainTextEdit(gbEdit);
    QFont memoFont(QStringLiteral("Tahoma"));
    memoFont.setPixelSize(23);
    memoFont.setBold(true);
    mmName->setFont(memoFont);
    mmName->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmName->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The sample shows the form of a list; it is no list of its own, so an
    // import right after opening stores none of it.
    mmName->setPlaceholderText(SampleText());
    editLayout->addWidget(mmName, 1);
    root->addWidget(gbEdit, 1);

    // Right: the counters and the two buttons.
    gbImport = new QGroupBox(QStringLiteral("第二步：导入名单"), this);
    gbImport->setFixedWidth(238);
    auto* importLayout = new QVBoxLayout(gbImport);
    auto* counters = new QGridLayout;
    lblSaveCount = RedNumber(gbImport, QStringLiteral("0"), 20);
    lblRepeatCount = RedNumber(gbImport, QStringLiteral("0"), 20);
    lblEmptyCount = RedNumber(gbImport, QStringLiteral("0"), 20);
    lblUpdateCount = RedNumber(gbImport, QStringLiteral("0"), 20);
    counters->addWidget(new QLabel(QStringLiteral("成功导入记录:"), gbImport), 0, 0);
    counters->addWidget(lblSaveCount, 0, 1);
    counters->addWidget(new QLabel(QStringLiteral("排除重复记录:"), gbImport), 1, 0);
    counters->addWidget(lblRepeatCount, 1, 1);
    counters->addWidget(new QLabel(QStringLiteral("排除空行记录:"), gbImport), 2, 0);
    counters->addWidget(lblEmptyCount, 2, 1);
    counters->addWidget(new QLabel(QStringLiteral("更新已有记录:"), gbImport), 3, 0);
    counters->addWidget(lblUpdateCount, 3, 1);
    counters->setColumnStretch(1, 1);
    importLayout->addLayout(counters);
    importLayout->addSpacing(16);
    btnImport = new QPushButton(GlyphIcon(TGlyph::Import), QStringLiteral("导入左侧名单"), gbImport);
    btnClean = new QPushButton(GlyphIcon(TGlyph::Clear), QStringLiteral("清空左侧名单"), gbImport);
    for (QPushButton* b : {btnImport, btnClean}) {
        b->setFixedSize(169, 42);
        b->setIconSize(QSize(20, 20));
        importLayout->addWidget(b, 0, Qt::AlignHCenter);
    }
    btnFileImport = new QPushButton(GlyphIcon(TGlyph::Folder), QStringLiteral("从文件导入…"), gbImport);
    btnFileImport->setFixedSize(169, 42);
    btnFileImport->setIconSize(QSize(20, 20));
    btnFileImport->setToolTip(QStringLiteral("导入 .xlsx、.csv 或 .txt 文件中的名单（也可以把文件拖到本窗口）"));
    importLayout->addWidget(btnFileImport, 0, Qt::AlignHCenter);
    lblFile = new QLabel(gbImport);
    lblFile->setWordWrap(true);
    importLayout->addWidget(lblFile);
    // Enter pressed outside the text box presses "导入左侧名单"; inside the box Enter still starts a new
    // line.
    btnImport->setDefault(true);
    pbImport = new QProgressBar(gbImport);
    pbImport->setTextVisible(false);
    pbImport->setFixedHeight(10);
    pbImport->setVisible(false);
    importLayout->addWidget(pbImport);
    importLayout->addStretch(1);
    root->addWidget(gbImport);

    // Each edit of the box recounts its lines through mmNameChange; like the other handlers it
    // runs inside RunGuarded.
    connect(mmName, &QPlainTextEdit::textChanged, this, [this] { RunGuarded([this] { mmNameChange(); }); });
    connect(btnImport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnImportClick(); }); });
    connect(btnClean, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCleanClick(); }); });
    connect(btnFileImport, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnFileImportClick(); }); });
    // A participant file dropped on the window or on the text box is
    // imported; dropped text still goes into the box.
    setAcceptDrops(true);
    // The text box's viewport receives drags over the box before the dialog does; the filter lets
    // eventFilter take file drags there instead of leaving them to the editor.
    mmName->viewport()->installEventFilter(this);
    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
    mmNameChange();
}

// Escape closes the window; any other key returns false and goes on to the focused widget.
bool TfrmNameImport::FormKeyDown(QKeyEvent* Key)
{
    if (Key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// Counts the lines the import will take. QTextBlock::length includes the block separator, so an
// empty block has length 1. "a\nb\n" gives 3 blocks whose last one is empty, so 2 lines; "a\nb"
// gives 2 blocks with a last length of 2, so 2 lines; an empty box gives 1 block of length 1, so
// 0.
int TfrmNameImport::LineCount() const
{
    const QTextDocument* doc = mmName->document();
    const int blocks = doc->blockCount();
    // An empty last block follows a final line break and is no line; an
    // empty text is one empty block and so no line at all.
    return doc->lastBlock().length() <= 1 ? blocks - 1 : blocks;
}

// Walks only the first LineCount blocks. The empty block after a final line break is left out,
// while blank lines in the middle are kept as empty strings. Each line keeps its spaces as typed,
// e.g. "张   三".
QStringList TfrmNameImport::Lines() const
{
    QStringList lines;
    const int n = LineCount();
    lines.reserve(n);
    QTextBlock block = mmName->document()->begin();
    for (int i = 0; i < n && block.isValid(); ++i, block = block.next())
        lines << block.text();
    return lines;
}

// Runs on every textChanged, so the counter follows each keystroke, paste and clear.
void TfrmNameImport::mmNameChange() { lblRowCount->setText(QString::number(LineCount())); }

void TfrmNameImport::btnCleanClick()
{
    mmName->clear();
    lblRowCount->setText(QStringLiteral("0"));
}

void TfrmNameImport::btnImportClick()
{
    if (FRunning)
        return;
    ImportLines(Lines()); // taken once: the box stays editable
}

// Copies all four counts into their labels; the imports call it at their start, during the run and
// at the end.
void TfrmNameImport::ShowCounts(const TImportCounts& Counts)
{
    lblSaveCount->setText(QString::number(Counts.Saved));
    lblRepeatCount->setText(QString::number(Counts.Repeated));
    lblEmptyCount->setText(QString::number(Counts.Empty));
    lblUpdateCount->setText(QString::number(Counts.Updated));
}

// A refusal by RefuseWhileDrawCommitted comes before any counter changes. After that, counts
// starts at zero and is shown at once, so the previous run's numbers disappear. The callbacks
// capture counts and lines by reference, so they are only valid while this call runs.
void TfrmNameImport::ImportLines(const QStringList& lines)
{
    if (RefuseWhileDrawCommitted())
        return;
    TImportCounts counts;
    auto showCounts = [&] { ShowCounts(counts); };
    showCounts();

    // RunTitleInsertion receives FRunning, btnImport and pbImport with the line count as the
    // total. The insertion work, the end callback, the NamesChanged emitter and the ImportLostText
    // mapping follow as callbacks.
    RunTitleInsertion(
        FRunning, btnImport, pbImport, lines.size(),
        [&](TTitleIndex& titles, TLongRun& run, TDbCommand& command) {
            ImportTitleLines(
                lines, titles, command, counts,
                [&](qsizetype i) {
                    // The counters are repainted and run.Pump is given the line index i only when
                    // run.Due() is true, not after every line of a long list.
                    if (run.Due()) {
                        showCounts();
                        run.Pump(i);
                    }
                },
                ShowSqlFailure);
        },
        [&](bool nothingStored) {
            // When the end callback reports that nothing was stored, Saved drops to 0 so the
            // counter does not claim lines that were counted but not kept; Repeated and Empty stay
            // as counted.
            if (nothingStored)
                counts.Saved = 0;
            showCounts();
        },
        [this](bool failed) { Q_EMIT NamesChanged(failed); }, [](const QString& Cause) { return ImportLostText(Cause); });
}

// There is no RefuseWhileDrawCommitted check here: its caller ImportFile makes that check before
// it reads the file.
void TfrmNameImport::ImportPeople(const QList<TPersonRow>& Rows, const TPeopleFields& Fields)
{
    TImportCounts counts;
    auto showCounts = [&] { ShowCounts(counts); };
    showCounts();

    RunTitleInsertion(
        FRunning, btnImport, pbImport, Rows.size(),
        [&](TTitleIndex& titles, TLongRun& run, TDbCommand& command) {
            ImportPersonRows(Rows, Fields, titles, command, counts, [&](qsizetype done) {
                if (run.Due()) {
                    showCounts();
                    run.Pump(done);
                }
            });
        },
        [&](bool nothingStored) {
            // A person import can also change stored rows, so when nothing was stored both Saved
            // and Updated go back to 0.
            if (nothingStored) {
                counts.Saved = 0;
                counts.Updated = 0;
            }
            showCounts();
        },
        [this](bool failed) { Q_EMIT NamesChanged(failed); }, [](const QString& Cause) { return ImportLostText(Cause); });
}

// ================================================================== files

std::function<bool(TfrmImportColumns&)> TfrmNameImport::RunColumnDialog = [](TfrmImportColumns& Dialog) {
    // The default runs the dialog modally and is true only when the operator accepts it.
    return Dialog.exec() == QDialog::Accepted;
};

QString TfrmNameImport::FileTypes()
{
    // The first filter accepts all three types; each of the others narrows the choice to one type.
    return QStringLiteral("名单文件(*.xlsx *.csv *.txt);;xlsx文件(*.xlsx);;csv文件(*.csv);;txt文件(*.txt)");
}

void TfrmNameImport::btnFileImportClick()
{
    if (FRunning)
        return;
    // An empty path means the open dialog was cancelled, and nothing is imported.
    const QString path = DialogSink().GetOpenFileName(QStringLiteral("从文件导入名单"), FileTypes());
    if (!path.isEmpty())
        ImportFile(path);
}

void TfrmNameImport::ImportFile(const QString& Path)
{
    // Both checks are made again because a drop reaches this point only after a zero timer, and an
    // import or a draw commitment may have begun since the drop.
    if (FRunning || RefuseWhileDrawCommitted())
        return;
    QStringList titles;
    QList<TPersonRow> people;
    TPeopleFields fields;
    bool byRoles = false;
    // The file name shown in lblFile; for a workbook, the chosen sheet's name is appended in
    // full-width brackets.
    QString source = QFileInfo(Path).fileName();
    {
        // Reading a large workbook takes a moment: the window keeps painting.
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // TRestore pops the wait cursor on every exit from this block, including the early return
        // after a declined column choice and an exception thrown while reading.
        struct TRestore {
            ~TRestore() { QGuiApplication::restoreOverrideCursor(); }
        } restore;
        const TSheetFile file(Path);
        // Reads the first worksheet; the callback keeps the event loop turning while a large file
        // is read.
        const TSheet sheet = file.Read(0, [] { ProcessMessages(); });
        // The column dialog opens when the file has more than one worksheet or the first sheet has
        // more than one column. A one-column .csv skips it; a two-sheet workbook with one column
        // each still opens it.
        if (file.SheetNames().size() > 1 || sheet.ColumnCount > 1) {
            // The override cursor is a stack: it is popped so the dialog shows the normal cursor,
            // then pushed again after the dialog so that TRestore's pop still balances.
            QGuiApplication::restoreOverrideCursor();
            TfrmImportColumns dialog(file, sheet, this);
            const bool accepted = RunColumnDialog(dialog);
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            // Nothing is imported when the dialog was declined, when no column was chosen or when
            // the chosen sheet has no columns; lblFile and the counters stay as they were.
            if (!accepted || dialog.Columns().isEmpty() || dialog.Sheet().ColumnCount == 0)
                return;
            const TImportRoles roles = dialog.Roles();
            // With person fields among the roles, the rows, given the file's folder, go to
            // ImportPeople with their fields; otherwise only titles are taken, like pasted lines.
            byRoles = roles.HasPersonFields();
            if (byRoles) {
                people = dialog.Rows(QFileInfo(Path).absolutePath());
                fields = FieldsOf(roles);
            } else {
                titles = dialog.Titles();
            }
            if (file.IsWorkbook())
                source += QStringLiteral("（") + file.SheetNames().value(dialog.SheetIndex()) + QStringLiteral("）");
        } else {
            // A single column: the values of column 0 of the first sheet become the titles.
            titles = NamesFromSheet(sheet, {0}, false);
        }
    }
    lblFile->setText(QStringLiteral("文件：") + source);
    // The wait cursor is already restored here; the import shows its own progress.
    if (byRoles)
        ImportPeople(people, fields);
    else
        ImportLines(titles);
}

// Accepts exactly one local file ending in xlsx, csv or txt in any letter case. "名单.XLSX" passes;
// two files, a remote link or a .doc give "".
QString TfrmNameImport::DroppedFile(const QMimeData* Data)
{
    if (!Data || !Data->hasUrls() || Data->urls().size() != 1)
        return QString();
    const QUrl url = Data->urls().constFirst();
    if (!url.isLocalFile())
        return QString();
    const QString path = url.toLocalFile();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv") && suffix != QLatin1String("txt"))
        return QString();
    return path;
}

void TfrmNameImport::dragEnterEvent(QDragEnterEvent* Event)
{
    // Left unaccepted while an import runs, or when the drag carries anything other than one such
    // file, so the drop is refused.
    if (!FRunning && !DroppedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

void TfrmNameImport::dropEvent(QDropEvent* Event)
{
    const QString path = DroppedFile(Event->mimeData());
    // Checked again because an import may have begun after the drag was accepted.
    if (path.isEmpty() || FRunning)
        return;
    Event->acceptProposedAction();
    // Imported once the drop is over: a long import or the column choice
    // must not run inside the drag and drop of the desktop.
    QPointer<TfrmNameImport> self(this);
    QTimer::singleShot(0, this, [self, path] {
        if (self)
            RunGuarded([&] { self->ImportFile(path); });
    });
}

// File drags over the text box are handled here and kept from the editor: accepted when no import
// runs, ignored while one runs, and a drop is passed to dropEvent. Any other drag, such as plain
// text, falls through to the editor.
bool TfrmNameImport::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == mmName->viewport()) {
        switch (Event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // The cast also covers DragEnter, because QDragEnterEvent derives from QDragMoveEvent.
            auto* e = static_cast<QDragMoveEvent*>(Event);
            if (!DroppedFile(e->mimeData()).isEmpty()) {
                if (FRunning)
                    e->ignore();
                else
                    e->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto* e = static_cast<QDropEvent*>(Event);
            if (!DroppedFile(e->mimeData()).isEmpty()) {
                dropEvent(e);
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(Watched, Event);
}
