#pragma once
// The commitments of verifiable draws, kept in a table of their own in the
// keyed database: the secret seed, its commitment, the fingerprints of the
// participants and prizes it was made over, the draw options it fixes, the
// hall's public value, and when it was shown, entered and revealed.

#include "uVerifiableDraw.h"

#include <QByteArray>
#include <QString>
#include <optional>

struct TDrawCommitment {
    qint64 Id = 0;
    QByteArray Seed;
    QString Commitment;         // lower-case hex SHA-256 of Seed
    QString ParticipantsSha256; // CandidateHash of every participant
    QString PrizesSha256;       // PrizesSha256 of the prizes in draw order
    // The draw options in force when the commitment was made; the draw
    // keeps them until the seed is revealed, so that nothing can be steered
    // once the public value is known.
    QString PrizeSort;
    bool NotAllowRepeat = true;
    QString PublicValue;
    bool Entered = false; // the public value has been entered
    bool Revealed = false;
};

inline const QString kCommitmentTable = QStringLiteral("tb_DrawCommitment");
// The log's events of a commitment, and the random source of its stops.
inline const QString kLogCommit = QStringLiteral("commit");
inline const QString kLogReveal = QStringLiteral("reveal");
inline const QString kRandomCommitment = QStringLiteral("commitment");

// The participant fingerprint of the database as it is: every title.
QString CurrentParticipantsSha256();
// The prizes as the draw takes them: by Sort in the direction PrizeSort
// gives ("asc"/"desc", see TDrawEngine::SortDirection), equal Sort by id.
QList<TPrizeLine> PrizesInDrawOrder(const QString& Direction);

// Makes a new commitment over the data as it is now and stores it, not yet
// entered. Raises on a database failure.
TDrawCommitment CreateCommitment(const QString& Direction, bool NotAllowRepeat);
// Stores the public value and the time it was entered, with the commit entry
// of the draw log (the commitment, both fingerprints, the public value) in
// the same transaction. Raises on a failure; the commitment is unchanged then.
void EnterPublicValue(TDrawCommitment& Commitment, const QString& PublicValue);
// Marks the commitment revealed; one whose public value was entered gets
// the reveal entry of the draw log (the seed in hex) in the same
// transaction. Raises on a failure.
void MarkRevealed(TDrawCommitment& Commitment);

// The commitment whose public value was entered and whose seed is not
// revealed yet: the draw runs under it. Raises on a failing query.
std::optional<TDrawCommitment> OpenCommitment();
// The commitment revealed last, to show its seed again.
std::optional<TDrawCommitment> LastRevealedCommitment();
