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

QLabel* PanelLabel(QWidget* parent, int pixels, bool bold, const QColor& color, bool fixed)
{
    auto* label = new QLabel(parent);
    QFont f = fixed ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : parent->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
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
    hide();
}

QString TCommitmentPanel::TwoLineHex(const QString& Hex)
{
    const QString grouped = GroupHex(Hex, 4);
    // 64 hex digits are 16 groups: eight a line.
    const qsizetype middle = grouped.size() / 2;
    return grouped.size() > 40 ? grouped.left(middle) + u'\n' + grouped.mid(middle + 1) : grouped;
}

void TCommitmentPanel::SetQr(const QString& Text)
{
    const QImage code = QrCodeImage(Text, kQrModulePixels);
    FQrText = code.isNull() ? QString() : Text;
    FQr->setPixmap(code.isNull() ? QPixmap() : QPixmap::fromImage(code));
    FQr->setVisible(!code.isNull());
}

void TCommitmentPanel::ShowCommitment(const TDrawCommitment& Commitment)
{
    FHeading->setText(QStringLiteral("公证码（抽奖种子的 SHA-256，请拍照或记录）"));
    FHex->setText(TwoLineHex(Commitment.Commitment));
    SetQr(Commitment.Commitment);
    FDetails->setText(QStringLiteral("名单指纹 ") + GroupHex(Commitment.ParticipantsSha256) + u'\n'
                      + QStringLiteral("奖项指纹 ") + GroupHex(Commitment.PrizesSha256));
    adjustSize();
}

void TCommitmentPanel::ShowRevealedSeed(const TDrawCommitment& Commitment)
{
    FHeading->setText(QStringLiteral("公布抽奖种子：SHA-256(种子) 应等于抽奖前公布的公证码"));
    const QString seed = QString::fromLatin1(Commitment.Seed.toHex());
    FHex->setText(TwoLineHex(seed));
    SetQr(seed);
    FDetails->setText(QStringLiteral("公证码   ") + GroupHex(Commitment.Commitment) + u'\n'
                      + QStringLiteral("现场随机数 ") + Commitment.PublicValue + u'\n'
                      + QStringLiteral("用导出的抽奖记录和全部名单，任何人都能复核每一轮的中奖名单"));
    adjustSize();
}

QString TCommitmentPanel::Heading() const { return FHeading->text(); }
QString TCommitmentPanel::HexText() const { return FHex->text(); }
QString TCommitmentPanel::Details() const { return FDetails->text(); }
