#pragma once
// The commitments of verifiable draws, kept in a table of their own in the
// keyed database: the secret seed, its commitment, the fingerprints of the
// participants and prizes it was made over, the draw options it fixes, the
// hall's public value, and when it was shown, entered and revealed (or
// withdrawn).
//
// Version 2 (every new commitment): C binds the whole draw (see
// CommitmentRecord). The log has a commit entry from the moment C is shown,
// a public entry when the number is entered, and a reveal entry (the draw
// completed) or a withdraw entry (taken back at any other point), both with
// the seed. While a commitment is open the draw's inputs are frozen.
// Version 1 commitments (made by earlier versions) go on as they were made.

#include "uVerifiableDraw.h"

#include <QByteArray>
#include <QString>
#include <optional>

class TSQLiteDatabase;

struct TDrawCommitment {
    qint64 Id = 0;
    int Version = kCurrentDrawVersion;
    QByteArray Seed;
    QString Commitment;         // C
    QString ParticipantsSha256; // the participant fingerprint of Version
    QString PrizesSha256;       // the prize fingerprint of Version
    // The draw options in force when the commitment was made; the draw
    // keeps them until the seed is revealed, so that nothing can be steered
    // once the public value is known.
    QString PrizeSort; // "asc" or "desc"
    bool NotAllowRepeat = true;
    QString PublicValue;
    bool Entered = false;   // the public value has been entered
    bool Revealed = false;  // the seed is public: revealed or withdrawn
    bool Withdrawn = false; // taken back before the draw was complete

    TCommitmentTerms Terms() const;
};

inline const QString kCommitmentTable = QStringLiteral("tb_DrawCommitment");
// The log's events of a commitment, and the random source of its stops.
inline const QString kLogCommit = QStringLiteral("commit");
inline const QString kLogPublic = QStringLiteral("public");
inline const QString kLogWithdraw = QStringLiteral("withdraw");
inline const QString kLogReveal = QStringLiteral("reveal");
inline const QString kRandomCommitment = QStringLiteral("commitment");

// The participants and prizes as they are now, as the fingerprints of
// Version see them (on the active command's connection). Version 1 takes
// the prizes in the draw order of Direction ("asc"/"desc").
QStringList CurrentParticipantTitles();
QString CurrentParticipantsSha256(int Version = kCurrentDrawVersion);
QString CurrentPrizesSha256(int Version, const QString& Direction);
// The prizes as the draw takes them: by Sort in the direction ("asc" or
// "desc"), equal Sort by id.
QList<TPrizeLine> PrizesInDrawOrder(const QString& Direction);

// Makes a new commitment over the data as it is now and stores it with its
// commit entry in the draw log, in one transaction, not yet entered. Raises
// on a database failure, and (EConvertError) for a prize plan whose numbers
// are not whole numbers.
TDrawCommitment CreateCommitment(const QString& Direction, bool NotAllowRepeat);
// Stores the public value (already normalized, see NormalizedPublicValue)
// and the time it was entered, with the public entry of the draw log, in one
// transaction. Raises on a failure; the commitment is unchanged then.
void EnterPublicValue(TDrawCommitment& Commitment, const QString& PublicValue);
// Makes the seed public: a completed draw is revealed, anything else
// withdrawn; the log's reveal or withdraw entry (with the seed) goes in the
// same transaction. A version 1 commitment is revealed as version 1 did (an
// entry only when its public value was entered). Raises on a failure.
void EndCommitment(TDrawCommitment& Commitment, bool Completed);

// The commitment a draw runs under or that awaits its public value: not
// revealed, and entered or of version 2. Raises on a failing query.
std::optional<TDrawCommitment> OpenCommitment();
// The commitment revealed (or withdrawn) last, to show its seed again.
std::optional<TDrawCommitment> LastRevealedCommitment();

// Why a stop may not be stored under Commitment: the participants or the
// prizes differ from what it binds (changed by another program, say).
// Empty when both match. Runs on the active command's connection.
QString FingerprintsDiffer(const TDrawCommitment& Commitment);
inline const QString kParticipantsChanged = QStringLiteral("参选名单在公证后被修改（名单指纹与公证码不符）");
inline const QString kPrizesChanged = QStringLiteral("奖项设置在公证后被修改（奖项指纹与公证码不符）");

// ---------------------------------------------------------------- the freeze
// While a commitment is open (from the moment it is shown until its seed is
// revealed or it is withdrawn) the participant list, the imports, the number
// generator, the prize editor and every delete refuse changes.
inline const QString kDrawInputsFrozen = QStringLiteral(
    "公证抽奖进行中：名单和奖项已随公证码锁定，不能修改。抽奖结束、公布种子后即可修改；"
    "如需现在修改，请在抽奖界面的右键菜单中选择“公布种子”撤回本次公证抽奖（撤回会记入抽奖记录）。");
// True while a commitment is open. Raises on a failing query.
bool DrawInputsFrozen();
// For the windows and jobs that change the draw's inputs: true (and the
// error box says why, kDrawInputsFrozen) while they are frozen. A file that
// cannot be read is no reason to refuse: the change then fails on its own.
bool RefuseWhileDrawCommitted();
