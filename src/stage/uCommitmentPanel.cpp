/*
 * Builds and sizes the stage panel for a verifiable draw: a heading, the commitment or seed as
 * large two-line hex with an optional QR code beside it, and a details block below. ShowCommitment
 * and ShowRevealedSeed fill the labels and store the QR text in FQrText. They record in FShowsSeed
 * which of the two is shown, then lay the panel out at full size through ApplySize. FitTo reads
 * FShowsSeed to choose the base sizes and shrinks them step by step through ApplySize until the
 * size hint fits the room. The panel starts hidden.
 */
#include "uCommitmentPanel.h"
#include "uDrawCommitment.h"
#include "uQrCode.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Pixels per module of the QR code: a phone across the hall reads it.
constexpr int kQrModulePixels = 5;
// The revealed seed shares the stage with the last winners.
constexpr int kSeedQrModulePixels = 3;
// Hex text size in pixels at full size, for the commitment and for the seed; ApplySize scales the
// other parts from the commitment figure.
constexpr int kCommitmentHexPixels = 38;
constexpr int kSeedHexPixels = 26;

QLabel* PanelLabel(QWidget* parent, int pixels, bool bold, const QColor& color, bool fixed)
{
    auto* label = new QLabel(parent);
    // Either a fixed-width font or the parent's font, set to an exact pixel size.
    QFont f = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : parent->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // Plain text, so label contents are never read as rich text markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TCommitmentPanel::TCommitmentPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("pnlCommitment"));
    // Dark and a little see-through, so the stage's background still shows.
    setStyleSheet(QStringLiteral("#pnlCommitment { background-color: rgba(0, 0, 0, 190);"
                                 " border: 2px solid rgba(255, 215, 0, 200); border-radius: 12px; }"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(28, 20, 28, 20);
    root->setSpacing(14);
    FHeading = PanelLabel(this, 30, true, QColor(255, 215, 0), false);
    FHex = PanelLabel(this, 38, true, Qt::white, true);
    FQr = new QLabel(this);
    FDetails = PanelLabel(this, 18, false, QColor(235, 235, 235), false);
    // The details then take the system fixed-width font at 18 pixels, replacing the font
    // PanelLabel gave them.
    FDetails->setFont([this] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(18);
        return f;
    }());
    auto* middle = new QHBoxLayout;
    middle->setSpacing(28);
    middle->addWidget(FHex, 1, Qt::AlignVCenter);
    middle->addWidget(FQr, 0, Qt::AlignVCenter);
    root->addWidget(FHeading);
    root->addLayout(middle);
    root->addWidget(FDetails);
    // Hidden until a Show method fills it.
    hide();
}

QString TCommitmentPanel::TwoLineHex(const QString& Hex)
{
    const QString grouped = GroupHex(Hex, 4);
    // 64 hex digits are 16 groups: eight a line.
    const qsizetype middle = grouped.size() / 2;
    // Texts of 40 characters or fewer stay on one line. If GroupHex joins groups with one
    // character, 64 digits give 79 characters and middle is 39: the first line takes characters 0
    // to 38, the separator at 39 is dropped, and the second line starts at 40.
    return grouped.size() > 40 ? grouped.left(middle) + u'\n' + grouped.mid(middle + 1) : grouped;
}

void TCommitmentPanel::ApplySize(int HexPixels, int QrModulePixels)
{
    // The heading and details follow the size of the hex lines.
    const auto resize = [](QLabel* label, int pixels) {
        QFont f = label->font();
        f.setPixelSize(pixels);
        label->setFont(f);
    };
    resize(FHex, HexPixels);
    // At hex 38 this gives heading 30, details 18, spacing 14 and margins 28 by 20; at the seed's
    // 26 it gives heading 20, details 17, spacing 9 and margins 19 by 13.
    resize(FHeading, HexPixels * 30 / kCommitmentHexPixels);
    resize(FDetails, qBound(11, HexPixels * 2 / 3, 18));
    layout()->setSpacing(HexPixels * 14 / kCommitmentHexPixels);
    // The margins shrink with the text on a small stage.
    const int side = qBound(10, HexPixels * 28 / kCommitmentHexPixels, 28);
    const int edge = qBound(8, HexPixels * 20 / kCommitmentHexPixels, 20);
    layout()->setContentsMargins(side, edge, side, edge);
    // The QR image is rebuilt at the given module size on each call; with no QR text, or a null
    // image, the label is emptied and hidden.
    const QImage code = FQrText.isEmpty() ? QImage() : QrCodeImage(FQrText, QrModulePixels);
    FQr->setPixmap(code.isNull() ? QPixmap() : QPixmap::fromImage(code));
    FQr->setVisible(!code.isNull());
    // The layout takes the new sizes now, not at the next event loop pass,
    // so FitTo measures what it has just set.
    layout()->invalidate();
    layout()->activate();
    adjustSize();
}

void TCommitmentPanel::FitTo(QSize Room)
{
    const int baseHex = FShowsSeed ? kSeedHexPixels : kCommitmentHexPixels;
    const int baseModule = FShowsSeed ? kSeedQrModulePixels : kQrModulePixels;
    int hex = baseHex;
    ApplySize(hex, baseModule);
    // The hex shrinks by 2 pixels per step while the size hint is too big, down to 10 at the
    // least; the module size follows in proportion but stays at least 2, so commitment hex 30
    // gives 5*30/38 = 3.
    while ((sizeHint().width() > Room.width() || sizeHint().height() > Room.height()) && hex > 10) {
        hex -= 2;
        ApplySize(hex, qMax(2, baseModule * hex / baseHex));
    }
    resize(sizeHint());
}

// Only the exact value desc gives the reverse order; any other value, empty included, reads as
// first prize first.
QString TCommitmentPanel::OrderInWords(const QString& PrizeSort)
{
    // The captions of the prize list's draw order.
    return PrizeSort == u"desc" ? QStringLiteral("从后面奖项开始抽奖（小奖 -> 大奖）")
                                : QStringLiteral("从前面奖项开始抽奖（大奖 -> 小奖）");
}

QString TCommitmentPanel::OptionInWords(bool NotAllowRepeat)
{
    return NotAllowRepeat ? QStringLiteral("不允许重复中奖（每人只能中奖一次）") : QStringLiteral("允许重复中奖");
}

void TCommitmentPanel::ShowCommitment(const TDrawCommitment& Commitment)
{
    // Cleared first so that a later FitTo sizes the panel as a commitment, not as a seed.
    FShowsSeed = false;
    FHex->setText(TwoLineHex(Commitment.Commitment));
    QString details = QStringLiteral("名单指纹 ") + GroupHex(Commitment.ParticipantsSha256) + u'\n'
        + QStringLiteral("奖项指纹 ") + GroupHex(Commitment.PrizesSha256);
    // qr starts as the bare commitment, which is the QR text of a draw before version 2.
    QString qr = Commitment.Commitment;
    // From version 2 on, the panel also states the order and the repeat rule, and the QR carries
    // the commitment with its terms.
    if (Commitment.Version >= kDrawVersion2) {
        FHeading->setText(QStringLiteral("公证码（请拍照）：抽奖种子连同名单、奖项和抽奖规则的 SHA-256"));
        details += u'\n' + QStringLiteral("抽奖顺序 ") + OrderInWords(Commitment.PrizeSort) + u'\n'
            + QStringLiteral("重复中奖 ") + OptionInWords(Commitment.NotAllowRepeat);
        // Everything the commitment binds but the seed, and the commitment.
        qr = CommitmentQrText(Commitment.Commitment, Commitment.Terms());
    } else {
        FHeading->setText(QStringLiteral("公证码（抽奖种子的 SHA-256，请拍照或记录）"));
    }
    // What cannot be encoded shows no code.
    FQrText = QrCodeModules(qr) > 0 ? qr : QString();
    FDetails->setText(details);
    ApplySize(kCommitmentHexPixels, kQrModulePixels);
}

void TCommitmentPanel::ShowRevealedSeed(const TDrawCommitment& Commitment, const QString& LogHead)
{
    if (Commitment.Version < kDrawVersion2)
        FHeading->setText(QStringLiteral("公布抽奖种子：SHA-256(种子) 应等于抽奖前公布的公证码"));
    else if (Commitment.Withdrawn)
        FHeading->setText(QStringLiteral("公布抽奖种子：本次公证抽奖已撤回"));
    else
        FHeading->setText(QStringLiteral("公布抽奖种子：本次公证抽奖已完成"));
    // The seed bytes are shown as hex, and the same hex string becomes the QR text.
    const QString seed = QString::fromLatin1(Commitment.Seed.toHex());
    FShowsSeed = true;
    FHex->setText(TwoLineHex(seed));
    FQrText = QrCodeModules(seed) > 0 ? seed : QString();
    // The public value appears only when it was entered; otherwise a placeholder says it was not.
    QString details = QStringLiteral("公证码     ") + GroupHex(Commitment.Commitment) + u'\n'
        + QStringLiteral("现场随机数 ") + (Commitment.Entered ? Commitment.PublicValue : QStringLiteral("（未输入）"));
    // The chain-head line is added only when a head is given.
    if (!LogHead.isEmpty())
        details += u'\n' + QStringLiteral("记录链头   ") + GroupHex(LogHead);
    details += u'\n' + QStringLiteral("用导出的抽奖记录、全部名单和奖项，任何人都能复核每一轮的中奖名单");
    FDetails->setText(details);
    ApplySize(kSeedHexPixels, kSeedQrModulePixels);
}

// Read straight from the labels, so they return whatever the last Show call set.
QString TCommitmentPanel::Heading() const { return FHeading->text(); }
QString TCommitmentPanel::HexText() const { return FHex->text(); }
QString TCommitmentPanel::Details() const { return FDetails->text(); }
