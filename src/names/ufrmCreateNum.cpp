/*
 * Generates numbered participants from a start–end range, with prefix, suffix, zero filling to a
 * fixed width and an optional exclusion text. Text changes in the range, prefix, suffix and width
 * fields redraw a red preview of the first and last entries. Key presses in the digit fields pass
 * through the dialog's event filter, which drops printable non-digits. Saving reads and checks
 * every field, then hands a loop over the range to RunTitleInsertion, which disables the save
 * button, shows progress, runs the loop in one transaction and lets the cancel button stop it. The
 * saved, repeated and excluded counters are redrawn during the run and at its end, and
 * NamesChanged is emitted afterwards.
 */
#include "ufrmCreateNum.h"
#include "uDrawCommitment.h"
#include "uAppWindows.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uLongRun.h"
#include "uTextUtil.h"
#include "uTitleIndex.h"
#include "uUiHelper.h"
#include "uUpDown.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// A large bold red label, owned by parent; it is used for the preview and the three counters.
QLabel* RedNumber(QWidget* parent, const QString& text)
{
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(22);
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    return l;
}

// A field's text as an integer; a text that is none ends the command with
// a message that names the field.
qint32 FieldNumber(const QString& text, const QString& caption)
{
    // Only a text that TryStrToInt accepts gives a value. A text that TrimControl leaves empty
    // gets the "cannot be empty" message; any other, such as "12a", gets the message that quotes
    // it.
    if (const auto value = TryStrToInt(text))
        return *value;
    if (TrimControl(text).isEmpty())
        throw EConvertError(QStringLiteral("%1不能为空，请输入一个整数。").arg(caption));
    throw EConvertError(QStringLiteral("%1“%2”不是有效的整数，请输入 0 到 2147483647 之间的整数。").arg(caption, text));
}

// Widths up to kMaxWidth (1000) narrow to int without loss; 1001 or more ends the command with an
// EConvertError.
int CheckedWidth(qint64 width)
{
    if (width > TfrmCreateNum::kMaxWidth)
        throw EConvertError(QStringLiteral("固定位数不能超过 %1 位。").arg(TfrmCreateNum::kMaxWidth));
    return int(width);
}

// Counts the decimal digits of the magnitude, with no place for a sign: 0 gives 1, 100 gives 3 and
// -2147483648 gives 10.
int DigitCount(qint64 n)
{
    quint64 v = n < 0 ? quint64(-n) : quint64(n);
    int digits = 1;
    while (v >= 10) {
        v /= 10;
        ++digits;
    }
    return digits;
}

// The failure when the engine gave up the whole run; Cause says why in the
// operator's words, when it is known.
QString GenerationLostText(const QString& Cause)
{
    // Used both as the run's LostText and by AddNew. A known Cause is written into the message;
    // without one, the message points to the problem reported before it.
    if (!Cause.isEmpty())
        return QStringLiteral("生成已中断：%1。数据库撤销了本次生成的全部号码，名单没有改变。"
                              "请排除这个问题后重新生成。")
            .arg(Cause);
    return QStringLiteral("生成已中断：数据库撤销了本次生成的全部号码，名单没有改变。"
                          "请排除上面报告的问题后重新生成。");
}

} // namespace

QString TfrmCreateNum::FormatEntry(const QString& Prefix, qint64 Number, int Width, const QString& Suffix)
{
    // The negation is done in unsigned arithmetic so that even the smallest qint64 has a
    // magnitude. Zeros pad only the digits, and a sign goes between Prefix and them: ("A", -7, 3,
    // "B") gives "A-007B". A longer number is never cut: 1234 at width 3 stays "1234".
    const quint64 magnitude = Number < 0 ? quint64(0) - quint64(Number) : quint64(Number);
    QString digits = QString::number(magnitude);
    if (digits.size() < Width)
        digits.prepend(QString(Width - digits.size(), u'0'));
    return Number < 0 ? Prefix + u'-' + digits + Suffix : Prefix + digits + Suffix;
}

TfrmCreateNum::TfrmCreateNum(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("自动生成号码"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(730, 384);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(10, 10, 10, 10);
    root->addWidget(BuildParamsGroup());
    // The bar starts hidden; TLongRun shows it only for a run whose Total is above zero and hides
    // it again at the end.
    pbRun = new QProgressBar(this);
    pbRun->setTextVisible(false);
    pbRun->setFixedHeight(10);
    pbRun->setVisible(false);
    root->addWidget(pbRun);
    root->addLayout(BuildButtonRow());
    ConnectHandlers();
}

QLineEdit* TfrmCreateNum::DigitField(const QString& Text, int MaxLength)
{
    auto* e = new QLineEdit(Text, gbParams);
    // MaxLength 0 keeps QLineEdit's default limit.
    if (MaxLength > 0)
        e->setMaxLength(MaxLength);
    e->setFixedWidth(120);
    // Digits only: an input method would slip other characters past the
    // key filter, and a paste or a drop is refused whole unless it is digits.
    e->setAttribute(Qt::WA_InputMethodEnabled, false);
    // The validator is parented to the field and so is deleted with it. "[0-9]*" also accepts an
    // empty text, so a cleared field is allowed and FieldNumber reports it later.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
    // Routes the field's key presses to this dialog's eventFilter before the field handles them.
    e->installEventFilter(this);
    return e;
}

QWidget* TfrmCreateNum::WithSpinner(QLineEdit* Edit, TUpDown* Spin)
{
    auto* box = new QWidget(gbParams);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    h->addWidget(Edit);
    h->addWidget(Spin);
    h->addStretch(1);
    return box;
}

QGroupBox* TfrmCreateNum::BuildParamsGroup()
{
    gbParams = new QGroupBox(QStringLiteral("参数设置"), this);
    gbParams->setFixedSize(710, 290);
    auto* grid = new QGridLayout(gbParams);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    edtStartNum = DigitField(QStringLiteral("1"), 10);
    udStartNum = new TUpDown(edtStartNum, 1, 100000, 1, gbParams);
    edtEndNum = DigitField(QStringLiteral("100"), 10);
    udEndNum = new TUpDown(edtEndNum, 1, 100000, 100, gbParams);
    edtPrefix = new QLineEdit(gbParams);
    edtPrefix->setFixedWidth(160);
    edtSuffix = new QLineEdit(gbParams);
    edtSuffix->setFixedWidth(160);
    chkRemoveStr = new QCheckBox(QStringLiteral("排除包含的数字:"), gbParams);
    chkRemoveStr->setChecked(true);
    // The exclusion text may be as long as the operator needs.
    edtRemoveStr = DigitField(QStringLiteral("4"), 0);
    edtFixLong = DigitField(QStringLiteral("3"), 10);
    udFixLong = new TUpDown(edtFixLong, 1, 20, 3, gbParams);

    grid->addWidget(new QLabel(QStringLiteral("起始数字:"), gbParams), 0, 0, Qt::AlignRight);
    grid->addWidget(WithSpinner(edtStartNum, udStartNum), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("结束数字:"), gbParams), 0, 2, Qt::AlignRight);
    grid->addWidget(WithSpinner(edtEndNum, udEndNum), 0, 3);
    grid->addWidget(new QLabel(QStringLiteral("前缀(可选):"), gbParams), 1, 0, Qt::AlignRight);
    grid->addWidget(edtPrefix, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("后缀(可选):"), gbParams), 1, 2, Qt::AlignRight);
    grid->addWidget(edtSuffix, 1, 3);
    grid->addWidget(chkRemoveStr, 2, 0, Qt::AlignRight);
    grid->addWidget(edtRemoveStr, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("固定位数(不足补0):"), gbParams), 2, 2, Qt::AlignRight);
    grid->addWidget(WithSpinner(edtFixLong, udFixLong), 2, 3);

    // Matches the defaults: start 1 and end 100 at width 3 give "001 - 100".
    lblPreviewData = RedNumber(gbParams, QStringLiteral("001 - 100"));
    grid->addWidget(new QLabel(QStringLiteral("生成数据:"), gbParams), 3, 0, Qt::AlignRight);
    grid->addWidget(lblPreviewData, 3, 1, 1, 3);
    grid->addLayout(BuildCounters(), 4, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    return gbParams;
}

QHBoxLayout* TfrmCreateNum::BuildCounters()
{
    lblSaveCount = RedNumber(gbParams, QStringLiteral("0"));
    lblRepeatCount = RedNumber(gbParams, QStringLiteral("0"));
    lblRemoveCount = RedNumber(gbParams, QStringLiteral("0"));
    auto* counters = new QHBoxLayout;
    // Each caption is paired with its counter label; the UTF-16 literals become QStrings through
    // fromUtf16.
    const std::pair<const char16_t*, QLabel*> counterRow[] = {
        {u"已保存:", lblSaveCount}, {u"已重复:", lblRepeatCount}, {u"已排除:", lblRemoveCount}};
    for (const auto& [caption, label] : counterRow) {
        counters->addWidget(new QLabel(QString::fromUtf16(caption), gbParams));
        counters->addWidget(label);
        counters->addSpacing(24);
    }
    counters->addStretch(1);
    return counters;
}

QHBoxLayout* TfrmCreateNum::BuildButtonRow()
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(GlyphIcon(TGlyph::Save), QStringLiteral("保存"), this);
    btnCancel = new QPushButton(GlyphIcon(TGlyph::Cancel), QStringLiteral("取消"), this);
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setFixedSize(100, 34);
        b->setIconSize(QSize(20, 20));
        buttons->addWidget(b);
        buttons->addStretch(1);
    }
    // Enter in the dialog clicks Save unless another button takes it.
    btnOK->setDefault(true);
    return buttons;
}

void TfrmCreateNum::ConnectHandlers()
{
    // Prefix and suffix share the range fields' handler, because every one of them changes the
    // preview.
    for (QLineEdit* e : {edtStartNum, edtEndNum, edtPrefix, edtSuffix})
        connect(e, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { edtStartNumChange(); }); });
    connect(edtFixLong, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { edtFixLongChange(); }); });
    connect(chkRemoveStr, &QCheckBox::clicked, this, [this] { RunGuarded([this] { chkRemoveStrClick(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnCancelClick(); }); });
    // FormKeyDown closes the dialog on Esc.
    new TKeyPreview(this, [this](QKeyEvent* e) { return FormKeyDown(e); });
}

bool TfrmCreateNum::eventFilter(QObject* watched, QEvent* event)
{
    // Only the four digit fields are filtered; prefix and suffix take any text. A true result
    // drops the key.
    if (event->type() == QEvent::KeyPress
        && (watched == edtStartNum || watched == edtEndNum || watched == edtRemoveStr || watched == edtFixLong)) {
        bool drop = false;
        RunGuarded([&] { drop = edtStartNumKeyPress(static_cast<QKeyEvent*>(event)); });
        return drop;
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmCreateNum::edtStartNumKeyPress(QKeyEvent* Key)
{
    // Only typed characters are filtered: editing keys and shortcuts such as
    // Ctrl+C / Ctrl+V carry no printable character and pass.
    const QString text = Key->text();
    // Navigation keys carry no text, and keys with Ctrl, Alt or Meta are shortcuts; both pass
    // unchanged.
    if (text.isEmpty() || (Key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // A single printable non-digit drops the whole key; control characters such as Backspace's
    // pass.
    for (const QChar c : text)
        if (c.isPrint() && !(c >= u'0' && c <= u'9'))
            return true;
    return false;
}

bool TfrmCreateNum::FormKeyDown(QKeyEvent* Key)
{
    // While a run with a cancel button goes on, the run's gate takes Esc as the cancel before it
    // gets here.
    if (Key->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return false;
}

// btnOKClick checks the box again, so the text of a disabled field is ignored.
void TfrmCreateNum::chkRemoveStrClick() { edtRemoveStr->setEnabled(chkRemoveStr->isChecked()); }

void TfrmCreateNum::btnCancelClick() { close(); }

void TfrmCreateNum::edtStartNumChange() { ShowPreviewData(); }

void TfrmCreateNum::edtFixLongChange() { ShowPreviewData(); }

void TfrmCreateNum::ShowPreviewData()
{
    // Writing the widened width below changes the width field, which asks
    // for this preview again; the outer call finishes with the same result,
    // and a field that does not convert is reported once, not twice.
    if (FInPreview)
        return;
    FInPreview = true;
    struct TReset {
        bool& flag;
        // Clears the guard however the preview ends, including when FieldNumber throws.
        ~TReset() { flag = false; }
    } reset{FInPreview};

    const QString startText = edtStartNum->text();
    const QString endText = edtEndNum->text();
    const QString prefix = ReplaceLoneSurrogates(TrimControl(edtPrefix->text()));
    const QString suffix = ReplaceLoneSurrogates(TrimControl(edtSuffix->text()));
    // The raw character count of the end field is the narrowest width shown: end "1000" with width
    // 3 rewrites the width field to 4.
    const int endLength = int(endText.size());
    const qint32 w = FieldNumber(TrimControl(edtFixLong->text()), QStringLiteral("固定位数"));
    int width;
    if (w < endLength) {
        // setText raises textChanged and re-enters this method, which returns at the guard above.
        edtFixLong->setText(QString::number(endLength));
        width = endLength;
    } else {
        width = CheckedWidth(w);
    }
    // Unlike btnOKClick, these texts are not trimmed before conversion.
    const qint32 first = FieldNumber(startText, QStringLiteral("起始数字"));
    const qint32 last = FieldNumber(endText, QStringLiteral("结束数字"));
    lblPreviewData->setText(FormatEntry(prefix, first, width, suffix) + QStringLiteral(" - ")
                            + FormatEntry(prefix, last, width, suffix));
}

void TfrmCreateNum::btnOKClick()
{
    // A click that arrives while a run goes on cannot start a second run inside it.
    if (FRunning || RefuseWhileDrawCommitted())
        return;
    const qint32 first = FieldNumber(TrimControl(edtStartNum->text()), QStringLiteral("起始数字"));
    const qint32 last = FieldNumber(TrimControl(edtEndNum->text()), QStringLiteral("结束数字"));
    const QString prefix = ReplaceLoneSurrogates(TrimControl(edtPrefix->text()));
    const QString suffix = ReplaceLoneSurrogates(TrimControl(edtSuffix->text()));
    const QString exclude = TrimControl(edtRemoveStr->text());
    const qint32 w = FieldNumber(TrimControl(edtFixLong->text()), QStringLiteral("固定位数"));
    // The width is at least the digit count of last: width 3 with last 12345 gives 5. A result
    // above 1000 stops the command before any run begins.
    const int width = CheckedWidth(qMax<qint64>(w, DigitCount(last)));
    // Excluding needs both the box checked and a non-empty text.
    const bool excluding = chkRemoveStr->isChecked() && !exclude.isEmpty();

    qint64 saved = 0, repeated = 0, removed = 0;
    // Captures the counters by reference, so the loop and the final callback show the same values.
    auto showCounts = [&] {
        lblSaveCount->setText(QString::number(saved));
        lblRepeatCount->setText(QString::number(repeated));
        lblRemoveCount->setText(QString::number(removed));
    };
    showCounts();

    // An inverted range gives 0, so the loop never runs and the bar stays hidden; 1 to 100 gives
    // 100.
    const qint64 total = first <= last ? qint64(last) - first + 1 : 0;
    RunTitleInsertion(
        FRunning, btnOK, pbRun, total,
        [&](TTitleIndex& titles, TLongRun& run, TDbCommand& command) {
            // 64 bits: a range that ends at the largest integer must still end.
            for (qint64 k = first; k <= last; ++k) {
                // At most about every 16 ms the counters are redrawn and the bar shows k - first
                // done. Cancellation is tested only after Pump, which is where the gate takes the
                // click.
                if (run.Due()) {
                    showCounts();
                    run.Pump(k - first);
                    if (run.Cancelled())
                        throw ERunCancelled();
                }
                // An entry that AddNew does not store is counted nowhere.
                const QString entry = FormatEntry(prefix, k, width, suffix);
                // The existence test comes first: an entry that exists and
                // holds the exclusion text counts as repeated.
                if (titles.Exists(entry))
                    ++repeated;
                else if (excluding && entry.contains(exclude))
                    ++removed;
                else if (titles.AddNew(entry, command, GenerationLostText, ShowSqlFailure))
                    ++saved;
            }
        },
        [&](bool nothingStored) {
            // The commit failed, so nothing this run counted as saved stays in the database.
            if (nothingStored)
                saved = 0;
            showCounts();
        },
        [this](bool failed) { Q_EMIT NamesChanged(failed); }, GenerationLostText, btnCancel);
}
