#pragma once
// The panel on the stage that shows the commitment of a verifiable draw
// before its first name (large grouped hex, a QR code of everything it binds,
// the fingerprints of the participants and prizes, the draw order and the
// no-repeat option in words), and later the revealed seed beside it with the
// public value and the draw log's chain head.

#include <QFrame>
#include <QString>
#include <QStringList>

class QLabel;
struct TDrawCommitment;

class TCommitmentPanel : public QFrame {
    Q_OBJECT
public:
    explicit TCommitmentPanel(QWidget* parent);

    void ShowCommitment(const TDrawCommitment& Commitment);
    // LogHead: the draw log's chain head once the seed is in it.
    void ShowRevealedSeed(const TDrawCommitment& Commitment, const QString& LogHead);
    // The draw order and the no-repeat option as the panel says them.
    static QString OrderInWords(const QString& PrizeSort);
    static QString OptionInWords(bool NotAllowRepeat);
    // Takes the largest look that fits in Room (a small window, a small
    // screen) and resizes to it.
    void FitTo(QSize Room);

    // What is on show, as text.
    QString Heading() const;
    QString HexText() const;
    QString Details() const;
    // The text the QR code holds; empty when no code is shown.
    const QString& QrText() const { return FQrText; }
    // True while a revealed seed is on show: a smaller panel that leaves
    // the last winners in view.
    bool ShowsSeed() const { return FShowsSeed; }

    // The commitment or seed in two lines of eight groups of four.
    static QString TwoLineHex(const QString& Hex);

private:
    void ApplySize(int HexPixels, int QrModulePixels);

    QLabel* FHeading = nullptr;
    QLabel* FHex = nullptr;
    QLabel* FQr = nullptr;
    QLabel* FDetails = nullptr;
    QString FQrText;
    bool FShowsSeed = false;
};
