// The verifiable draw's algorithm: fingerprints, the commitment record, the
// public value, the round key, the stream, uniform integers with rejection,
// the winners of a round and its whole order. The expected values were
// computed once, independently of this code, and are kept here as literals.

#include "uErrors.h"
#include "uDrawLog.h"
#include "uVerifiableDraw.h"

#include <QCryptographicHash>
#include <QTest>
#include <deque>

namespace {
// Sorts a copy with QStringList::sort, which compares UTF-16 units case-sensitively; it only
// checks that two lists hold the same titles, so its order is not the code-point order under test.
QStringList Sorted(QStringList l)
{
    l.sort();
    return l;
}
} // namespace

namespace {

// Builds the 32-byte seed 00 01 .. 1f, one byte per index. Every expected hash, key and winner
// list below is tied to these exact bytes, so changing the bound or the byte values breaks them
// all.
QByteArray CountingSeed()
{
    QByteArray seed;
    for (int i = 0; i < 32; ++i)
        seed.append(char(i));
    return seed;
}

// Mixes CJK, ASCII in both cases, an emoji outside the BMP and a full-width mark, listed out of
// code-point order so sorting visibly moves them; kCandidatesHash is the expected CandidateHash of
// this set.
const QStringList kCandidates = {
    QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("Alice"),
    QStringLiteral("bob"), QStringLiteral("😀派对"), QStringLiteral("！感叹"),
};
const QString kCandidatesHash = QStringLiteral("5111e4e0e54ecbfa56663d41413f57d601d8f573381fc7b08f096bec092570f2");
// The tests expect the fingerprint of an empty list, in every version, to equal this constant;
// everyInputCounts also uses it as a second, different candidate hash.
const QString kEmptySha256 = QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

// A stream that gives the integers it was handed, and counts what was taken.
struct TCraftedStream {
    std::deque<quint64> Values;
    int Taken = 0;
    quint64 operator()()
    {
        // Running dry throws instead of inventing a value, so a case that consumes more integers
        // than it lists fails at once.
        if (Values.empty())
            throw std::runtime_error("the crafted stream ran dry");
        const quint64 x = Values.front();
        Values.pop_front();
        ++Taken;
        return x;
    }
};

} // namespace

// QTest runs each private slot as a test; a slot named X_data fills a table, and QTest runs X once
// per row, reading columns by name through QFETCH.
class TestVerifiableDraw : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Code-point order, not UTF-16 order: U+FF01 is one unit FF01, an emoji
    // is the pair D83D DE00 and sorts before it in UTF-16 but after it here.
    void sortByCodePoint_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("sorted");
        // U+1F600 is above U+FF01 as a code point, but its UTF-16 high surrogate D83D is below
        // FF01, so a plain UTF-16 sort would get this row backwards.
        QTest::newRow("emoji after fullwidth !")
            << QStringList{QStringLiteral("😀"), QStringLiteral("！")}
            << QStringList{QStringLiteral("！"), QStringLiteral("😀")};
        // U+20000 is stored as D840 DC00, which a UTF-16 sort puts before 张 (U+5F20) and U+FFFD;
        // by code point it comes last.
        QTest::newRow("emoji after U+FFFD and CJK")
            << QStringList{QStringLiteral("𠀀"), QStringLiteral("\uFFFD"), QStringLiteral("张")}
            << QStringList{QStringLiteral("张"), QStringLiteral("\uFFFD"), QStringLiteral("𠀀")};
        // 'B' is 0x42, 'a' 0x61, 'b' 0x62, so no case folding means Bob, alice, bob.
        QTest::newRow("ASCII case: upper before lower, no folding")
            << QStringList{QStringLiteral("bob"), QStringLiteral("Bob"), QStringLiteral("alice")}
            << QStringList{QStringLiteral("Bob"), QStringLiteral("alice"), QStringLiteral("bob")};
        QTest::newRow("prefix first")
            << QStringList{QStringLiteral("张三丰"), QStringLiteral("张三")}
            << QStringList{QStringLiteral("张三"), QStringLiteral("张三丰")};
        // ASCII first (A before b), then 张 U+5F20, 李 U+674E, 王 U+738B, then ！ U+FF01, and the
        // emoji last.
        QTest::newRow("the round's candidates")
            << kCandidates
            << QStringList{QStringLiteral("Alice"), QStringLiteral("bob"), QStringLiteral("张三"),
                           QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("！感叹"),
                           QStringLiteral("😀派对")};
    }
    void sortByCodePoint()
    {
        QFETCH(QStringList, titles);
        QFETCH(QStringList, sorted);
        QCOMPARE(SortedByCodePoint(titles), sorted);
    }

    // The hash is over the sorted titles, so the order handed in plays no part.
    void titlesHash_data()
    {
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("hash");
        // The reversed list is expected to give the same hash, which holds only if CandidateHash
        // sorts before hashing.
        QTest::newRow("candidates") << kCandidates << kCandidatesHash;
        QStringList reversed(kCandidates.rbegin(), kCandidates.rend());
        QTest::newRow("same candidates, other order") << reversed << kCandidatesHash;
        QTest::newRow("one title") << QStringList{QStringLiteral("甲")}
                                   << QStringLiteral("33e3580c093111e1c4cac922872c40371f7896bb3fa4e23be5840bd1834fc622");
        QTest::newRow("no titles") << QStringList{} << kEmptySha256;
    }
    void titlesHash()
    {
        QFETCH(QStringList, titles);
        QFETCH(QString, hash);
        QCOMPARE(CandidateHash(titles), hash);
    }

    // Version 1's prize fingerprint, which logs of that version carry.
    void prizesHash()
    {
        // Fields run Id, Title, AllNum, PerNum, Sort, Item, as the field table in
        // fingerprintsOfVersion2 shows; the second title holds a space and double quotes, so those
        // must reach the hash unchanged.
        const QList<TPrizeLine> prizes = {
            {QStringLiteral("3"), QStringLiteral("一等奖"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"),
             QString()},
            {QStringLiteral("7"), QStringLiteral("特等奖 \"A\""), QStringLiteral("1"), QStringLiteral("1"),
             QStringLiteral("2"), QString()},
        };
        QCOMPARE(PrizesSha256(prizes), QStringLiteral("36811be9193910f493a682d30db9ec48c6f9f6e11141e46f1453099716038534"));
        // An empty list hashes like no input at all.
        QCOMPARE(PrizesSha256({}), kEmptySha256);
        // Draw order is part of the fingerprint.
        QVERIFY(PrizesSha256({prizes.at(1), prizes.at(0)}) != PrizesSha256(prizes));
    }

    // The rows show that only TAB, CR, LF and backslash are escaped; other controls and zero-width
    // characters pass through as they are.
    void escapeField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("plain") << QStringLiteral("张三 A-1") << QStringLiteral("张三 A-1");
        QTest::newRow("TAB") << QStringLiteral("a\tb") << QStringLiteral("a\\tb");
        QTest::newRow("LF and CR") << QStringLiteral("a\r\nb") << QStringLiteral("a\\r\\nb");
        // The input is a backslash and a letter t; the backslash is doubled, so it stays distinct
        // from an escaped TAB, which is also backslash t.
        QTest::newRow("backslash first") << QStringLiteral("\\t") << QStringLiteral("\\\\t");
        QTest::newRow("other controls stay") << QStringLiteral("a\u0001\u200Bb") << QStringLiteral("a\u0001\u200Bb");
        QTest::newRow("empty") << QString() << QString();
    }
    void escapeField()
    {
        QFETCH(QString, field);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeField(field), escaped);
    }

    // Version 2's fingerprints: records escaped, lines sorted by UTF-8 bytes.
    // A title holding a LF is one participant, not two.
    void fingerprintsOfVersion2()
    {
        // Each hard case appears once: TAB, backslash, an embedded LF, an emoji and a full-width
        // mark.
        const QStringList people = {QStringLiteral("张三"),      QStringLiteral("李四"),       QStringLiteral("a\tb"),
                                    QStringLiteral("back\\slash"), QStringLiteral("多行\n名字"), QStringLiteral("😀派对"),
                                    QStringLiteral("！感叹")};
        const QString hash = QStringLiteral("60f4e972f24a248a1450e909ae195c29f663b42b11b430c767727f41a1c21ea3");
        QCOMPARE(ParticipantsFingerprint(kDrawVersion2, people), hash);
        QStringList reversed(people.rbegin(), people.rend());
        QCOMPARE(ParticipantsFingerprint(kDrawVersion2, reversed), hash);
        // The embedded LF is escaped, so one two-line title cannot be mistaken for two titles.
        QVERIFY(ParticipantsFingerprint(kDrawVersion2, {QStringLiteral("多行"), QStringLiteral("名字")})
                != ParticipantsFingerprint(kDrawVersion2, {QStringLiteral("多行\n名字")}));
        // Every row counts: a title stored twice is two lines.
        QCOMPARE(ParticipantsFingerprint(kDrawVersion2, {QStringLiteral("甲"), QStringLiteral("甲")}),
                 QStringLiteral("0985ad2a5e3586ba34d399ab4496806ce6bd60ec00380d7b823f455d8169d246"));
        QCOMPARE(ParticipantsFingerprint(kDrawVersion2, {}), kEmptySha256);
        // Version 1 keeps its own making.
        QCOMPARE(ParticipantsFingerprint(kDrawVersion1, kCandidates), kCandidatesHash);

        // Unlike prizesHash, two items are filled in, one with a TAB, so Item and its escaping
        // reach the hash.
        const QList<TPrizeLine> prizes = {
            {QStringLiteral("3"), QStringLiteral("一等奖"), QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"),
             QStringLiteral("游戏机")},
            {QStringLiteral("7"), QStringLiteral("特等奖 \"A\""), QStringLiteral("1"), QStringLiteral("1"),
             QStringLiteral("2"), QString()},
            {QStringLiteral("10"), QStringLiteral("三等奖"), QStringLiteral("10"), QStringLiteral("5"),
             QStringLiteral("3"), QStringLiteral("杯子\t一个")},
        };
        const QString prizeHash = QStringLiteral("ad639559c18441b1276aaaba6aaec58f0fd0ce34798d3a90fbd260be920a3abc");
        QCOMPARE(PrizesFingerprint(kDrawVersion2, prizes), prizeHash);
        // A shuffled list gives the same hash in version 2, while in version 1 the draw order
        // changes the hash (prizesHash).
        QCOMPARE(PrizesFingerprint(kDrawVersion2, {prizes.at(2), prizes.at(0), prizes.at(1)}), prizeHash);
        // Each field counts, the prize item too.
        for (int field = 0; field < 6; ++field) {
            // Each pass copies the prizes and appends '0' to one field of the first prize; the
            // message names the field index if that change leaves the hash unchanged.
            QList<TPrizeLine> changed = prizes;
            // The pointers are taken after the copy and the list is not resized afterwards, so
            // they stay valid while in use.
            QString* fields[] = {&changed[0].Id,     &changed[0].Title, &changed[0].AllNum,
                                 &changed[0].PerNum, &changed[0].Sort,  &changed[0].Item};
            *fields[field] += u'0';
            QVERIFY2(PrizesFingerprint(kDrawVersion2, changed) != prizeHash, qPrintable(QString::number(field)));
        }
        // Fixes the names and order of the prize file's columns.
        QCOMPARE(PrizeFileColumns(), (QStringList{QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("places"),
                                                  QStringLiteral("per_round"), QStringLiteral("sort"),
                                                  QStringLiteral("item")}));
    }

    // C binds the seed with the fingerprints, the order and the option.
    void commitmentRecord()
    {
        // The four terms are the participants fingerprint, the prizes fingerprint, the order and
        // the no-repeat option, as the expected record spells out.
        const TCommitmentTerms terms{QString(64, u'a'), QString(64, u'b'), QStringLiteral("desc"), false};
        // The seed enters the record as lowercase hex of the counting seed, 64 characters.
        const QByteArray record = CommitmentRecord(QString::fromLatin1(CountingSeed().toHex()), terms);
        // One key=value per line after the header, no newline after the last line, and false
        // written as 0.
        QCOMPARE(record, QByteArray("chenchuan-raffle verifiable draw v2\n"
                                    "seed=000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f\n"
                                    "participants_sha256=")
                     + QByteArray(64, 'a') + "\nprizes_sha256=" + QByteArray(64, 'b') + "\norder=desc\nno_repeat=0");
        const QString c = QStringLiteral("f8a8c0cf2e7a7029f41bcef05da12e4f95a6388add9c13340ac58dac0211dbe5");
        // CommitmentV2 takes the raw seed bytes rather than hex; C is the expected result for
        // these terms.
        QCOMPARE(CommitmentV2(CountingSeed(), terms), c);
        // The QR text repeats the record without its seed line and ends with commitment=C, so the
        // seed stays hidden while C is published.
        QCOMPARE(CommitmentQrText(c, terms),
                 QStringLiteral("chenchuan-raffle verifiable draw v2\nparticipants_sha256=") + QString(64, u'a')
                     + QStringLiteral("\nprizes_sha256=") + QString(64, u'b')
                     + QStringLiteral("\norder=desc\nno_repeat=0\ncommitment=") + c);
        // Every term changes C.
        QVERIFY(CommitmentV2(CountingSeed(), {QString(64, u'a'), QString(64, u'b'), QStringLiteral("asc"), false}) != c);
        QVERIFY(CommitmentV2(CountingSeed(), {QString(64, u'a'), QString(64, u'b'), QStringLiteral("desc"), true}) != c);
        QVERIFY(CommitmentV2(CountingSeed(), {QString(64, u'c'), QString(64, u'b'), QStringLiteral("desc"), false}) != c);
        QVERIFY(CommitmentV2(CountingSeed(), {QString(64, u'a'), QString(64, u'c'), QStringLiteral("desc"), false}) != c);
    }

    // The 现场随机数: NFKC, blanks around dropped, then 1 to 40 ASCII digits.
    void publicValue_data()
    {
        QTest::addColumn<QString>("typed");
        // A null QString marks a refused input; an accepted value is never empty, so null and
        // "refused" line up.
        QTest::addColumn<QString>("value"); // null: refused
        QTest::newRow("digits") << QStringLiteral("20260126") << QStringLiteral("20260126");
        QTest::newRow("leading zeros kept") << QStringLiteral("0042") << QStringLiteral("0042");
        QTest::newRow("blanks around") << QStringLiteral(" 8527\t") << QStringLiteral("8527");
        // NFKC folds full-width digits to ASCII.
        QTest::newRow("full-width digits") << QStringLiteral("２０２６") << QStringLiteral("2026");
        // U+3000 becomes a plain space under NFKC and is then dropped at the ends.
        QTest::newRow("ideographic space around") << QStringLiteral("\u30002026\u3000") << QStringLiteral("2026");
        // NFKC turns superscript two and zero into 2 and 0.
        QTest::newRow("superscripts") << QStringLiteral("²⁰") << QStringLiteral("20");
        QTest::newRow("40 digits") << QString(40, u'7') << QString(40, u'7');
        // 40 digits is the longest accepted value; one more is refused.
        QTest::newRow("41 digits") << QString(41, u'7') << QString();
        // Zero-width characters and the BOM are neither blanks nor digits after NFKC, so each is
        // refused.
        QTest::newRow("zero-width space after") << QStringLiteral("2026\u200B") << QString();
        QTest::newRow("zero-width joiner inside") << QStringLiteral("20\u200D26") << QString();
        QTest::newRow("BOM before") << QStringLiteral("\uFEFF2026") << QString();
        QTest::newRow("blank inside") << QStringLiteral("8527 0126") << QString();
        QTest::newRow("letters") << QStringLiteral("12ab") << QString();
        QTest::newRow("minus") << QStringLiteral("-5") << QString();
        // Arabic-Indic digits stay non-ASCII under NFKC and are refused.
        QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢٠٢٦") << QString();
        QTest::newRow("nothing") << QStringLiteral("  ") << QString();
    }
    void publicValue()
    {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        // The result must be refused exactly when the row expects null, and any accepted value
        // must also pass IsPublicValue.
        const std::optional<QString> normalized = NormalizedPublicValue(typed);
        QCOMPARE(normalized.has_value(), !value.isNull());
        if (normalized) {
            QCOMPARE(*normalized, value);
            QVERIFY(IsPublicValue(*normalized));
        }
    }

    // The whole order: its first k are the draw of k, and it is a
    // permutation of the candidates, worked out as far as it is read.
    void wholeOrder()
    {
        const QStringList sorted = SortedByCodePoint(kCandidates);
        // Prize 3, round 2, redraw 0, the same as the drawRound row "round 2", so the expected
        // order equals that row's winners.
        const QByteArray key = RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 2, 0, kCandidatesHash);
        const QStringList expected = {QStringLiteral("😀派对"), QStringLiteral("！感叹"), QStringLiteral("Alice"),
                                      QStringLiteral("李四"),   QStringLiteral("王五"),   QStringLiteral("张三"),
                                      QStringLiteral("bob")};
        // TDrawOrder is built from the code-point-sorted titles, as DrawRound's Sorted field holds
        // them.
        TDrawOrder order(key, sorted);
        QCOMPARE(order.Size(), 7);
        // Read out of turn: the reserves first, then the winners again.
        QCOMPARE(order.At(5), expected.at(5));
        QStringList all;
        for (qsizetype j = 0; j < order.Size(); ++j)
            all << order.At(j);
        QCOMPARE(all, expected);
        // k runs 0 to 7 inclusive; k = 0 must give an empty list.
        for (int k = 0; k <= 7; ++k)
            QCOMPARE(DrawRound(CountingSeed(), QStringLiteral("8527"), 3, 2, 0, kCandidates, k).Winners, all.mid(0, k));
        // 2,000 candidates: a permutation, and the prefix of the partial draw.
        QStringList many;
        for (int i = 0; i < 2000; ++i)
            many << QStringLiteral("P%1").arg(i);
        const TSortedCandidates manySorted = SortCandidates(many);
        // The big order is built from the sorted list and its hash, while DrawRound below gets the
        // unsorted list; agreeing on the first 50 shows DrawRound sorts and hashes the same way.
        TDrawOrder big(RoundKey(CountingSeed(), QStringLiteral("1"), 1, 1, 0, manySorted.CandidateHash), manySorted.Sorted);
        QStringList drawn;
        for (qsizetype j = 0; j < big.Size(); ++j)
            drawn << big.At(j);
        // Comparing sorted copies shows every one of the 2,000 titles appears exactly once.
        QCOMPARE(Sorted(drawn), Sorted(many));
        QCOMPARE(DrawRound(CountingSeed(), QStringLiteral("1"), 1, 1, 0, many, 50).Winners, drawn.mid(0, 50));
    }

    void seedAndCommitment()
    {
        QCOMPARE(CommitmentHex(CountingSeed()),
                 QStringLiteral("630dcd2966c4336691125448bbb25b4ff412a49c732db2c8abc1b8581bd710dd"));
        // Two fresh seeds are expected to differ; with 32 random bytes a collision is negligibly
        // unlikely.
        const QByteArray a = NewSeed();
        const QByteArray b = NewSeed();
        QCOMPARE(a.size(), 32);
        QCOMPARE(b.size(), 32);
        QVERIFY(a != b);
        QCOMPARE(CommitmentHex(a).size(), 64);
        // Seventeen hex digits give four groups of four and a last group of one, separated by
        // single spaces.
        QCOMPARE(GroupHex(QStringLiteral("0123456789abcdef0")),
                 QStringLiteral("0123 4567 89ab cdef 0"));
    }

    void roundKeyAndStream()
    {
        // The message joins public value, prize id, round, redraw and candidate hash with LF, with
        // no LF after the hash.
        QCOMPARE(RoundMessage(QStringLiteral("8527"), 3, 1, 0, kCandidatesHash),
                 QByteArray("8527\n3\n1\n0\n") + kCandidatesHash.toLatin1());
        const QByteArray key = RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 1, 0, kCandidatesHash);
        QCOMPARE(key.toHex(), QByteArray("fa3ed0c7dd9220e5b8a803c43928d3bc88400dab8746e6a80ff7d78071396571"));
        // Four integers per block; the fifth is the first of block 1.
        TDrawStream stream(key);
        const QList<quint64> expected = {0xee3ae3183a595e7aULL, 0xca9d04011daad660ULL, 0x3817331529514d90ULL,
                                         0x00e0630f3d279cbfULL, 0x2602054392cb59f1ULL, 0xcaca3cb9cef0c6edULL};
        for (quint64 x : expected)
            QCOMPARE(stream.Next(), x);
        // Taken counts integers, not blocks: six, across the boundary into block 1.
        QCOMPARE(stream.Taken(), quint64(6));
    }

    void uniformBelow_data()
    {
        QTest::addColumn<quint64>("m");
        QTest::addColumn<QList<quint64>>("stream");
        QTest::addColumn<quint64>("result");
        QTest::addColumn<int>("taken");
        // top is 2^64 - 1, the largest value the stream can give.
        const quint64 top = ~quint64(0);
        // m = 1 still takes one integer, so later draws stay in step.
        QTest::newRow("m 1") << quint64(1) << QList<quint64>{top, 9} << quint64(0) << 1;
        // A power of two divides 2^64: nothing is ever rejected.
        QTest::newRow("m 8, top kept") << quint64(8) << QList<quint64>{top, 9} << quint64(7) << 1;
        // top mod 2^63 = 2^63 - 1, which is top >> 1.
        QTest::newRow("m 2^63, top kept") << (quint64(1) << 63) << QList<quint64>{top} << (top >> 1) << 1;
        // 2^64 mod 3 = 1: only 2^64 - 1 is rejected; 2^64 - 2 is kept.
        QTest::newRow("m 3, top rejected") << quint64(3) << QList<quint64>{top, 5} << quint64(2) << 2;
        // 2^64 - 2 mod 3: 2^64 mod 3 is 1, so 1 - 2 ≡ 2.
        QTest::newRow("m 3, below limit kept") << quint64(3) << QList<quint64>{top - 1, 5} << quint64(2) << 1;
        // 2^64 mod 10 = 6: 2^64 - 6 .. 2^64 - 1 are rejected, 2^64 - 7 kept.
        QTest::newRow("m 10, two rejected")
            << quint64(10) << QList<quint64>{top - 5, top, 123} << quint64(3) << 3;
        // 2^64 - 7 mod 10: 6 - 7 ≡ 9, kept.
        QTest::newRow("m 10, last kept") << quint64(10) << QList<quint64>{top - 6} << quint64(9) << 1;
        // m = 2^64 - 1: 2^64 mod m = 1, only the top value is rejected.
        QTest::newRow("m 2^64-1") << top << QList<quint64>{top, top - 1} << (top - 1) << 2;
        // m = 2^63 + 1: 2^64 mod m = 2^63 - 1, so every x >= m is rejected:
        // almost half of all values.
        const quint64 half = (quint64(1) << 63) + 1;
        // 2^63 + 5 and m itself are rejected; m - 1 = 2^63 is kept and returned unchanged.
        QTest::newRow("m 2^63+1")
            << half << QList<quint64>{quint64(1) << 63 | 5, half, half - 1} << (half - 1) << 3;
    }
    void uniformBelow()
    {
        QFETCH(quint64, m);
        QFETCH(QList<quint64>, stream);
        QFETCH(quint64, result);
        QFETCH(int, taken);
        // std::ref makes UniformBelow call this object rather than a copy, so crafted.Taken
        // records the integers it actually consumed.
        TCraftedStream crafted{std::deque<quint64>(stream.begin(), stream.end())};
        QCOMPARE(UniformBelow(m, std::ref(crafted)), result);
        QCOMPARE(crafted.Taken, taken);
    }

    void uniformBelowZeroRaises()
    {
        // The stream still holds values, so a throw can only be the ERaffleError for m = 0, never
        // the crafted stream running dry.
        TCraftedStream crafted{{1, 2}};
        QVERIFY_THROWS_EXCEPTION(ERaffleError, UniformBelow(0, std::ref(crafted)));
    }

    // Winners computed once by hand, from the counting seed 00 01 .. 1f.
    void drawRound_data()
    {
        QTest::addColumn<QString>("publicValue");
        QTest::addColumn<qint64>("prizeId");
        QTest::addColumn<qint64>("roundNo");
        QTest::addColumn<qint64>("redrawNo");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<int>("k");
        QTest::addColumn<QStringList>("winners");
        QTest::newRow("round 1, three of seven")
            << QStringLiteral("8527") << qint64(3) << qint64(1) << qint64(0) << kCandidates << 3
            << QStringList{QStringLiteral("！感叹"), QStringLiteral("bob"), QStringLiteral("😀派对")};
        // Round 0 with redraw 1 gives a different key from round 1, so the winners differ.
        QTest::newRow("first redraw of the prize")
            << QStringLiteral("8527") << qint64(3) << qint64(0) << qint64(1) << kCandidates << 2
            << QStringList{QStringLiteral("Alice"), QStringLiteral("bob")};
        QTest::newRow("round 2, all seven in order")
            << QStringLiteral("8527") << qint64(3) << qint64(2) << qint64(0) << kCandidates << 7
            << QStringList{QStringLiteral("😀派对"), QStringLiteral("！感叹"), QStringLiteral("Alice"),
                           QStringLiteral("李四"), QStringLiteral("王五"), QStringLiteral("张三"),
                           QStringLiteral("bob")};
        // k = 10 with seven candidates returns all seven, in the order of prize 12's key, without
        // an error.
        QTest::newRow("more places than candidates")
            << QStringLiteral("8527") << qint64(12) << qint64(1) << qint64(0) << kCandidates << 10
            << QStringList{QStringLiteral("！感叹"), QStringLiteral("王五"), QStringLiteral("Alice"),
                           QStringLiteral("bob"), QStringLiteral("李四"), QStringLiteral("😀派对"),
                           QStringLiteral("张三")};
        // DrawRound accepts an empty public value here; the one candidate must win.
        QTest::newRow("one candidate, empty public value")
            << QString() << qint64(1) << qint64(1) << qint64(0) << QStringList{QStringLiteral("甲")} << 1
            << QStringList{QStringLiteral("甲")};
        // No candidates and k = 2 give no winners and no error.
        QTest::newRow("no candidates") << QStringLiteral("8527") << qint64(1) << qint64(1) << qint64(0)
                                       << QStringList{} << 2 << QStringList{};
    }
    void drawRound()
    {
        QFETCH(QString, publicValue);
        QFETCH(qint64, prizeId);
        QFETCH(qint64, roundNo);
        QFETCH(qint64, redrawNo);
        QFETCH(QStringList, candidates);
        QFETCH(int, k);
        QFETCH(QStringList, winners);
        // Each row checks the hash and the sorted list along with the winners.
        const TRoundDraw draw = DrawRound(CountingSeed(), publicValue, prizeId, roundNo, redrawNo, candidates, k);
        QCOMPARE(draw.Winners, winners);
        QCOMPARE(draw.CandidateHash, CandidateHash(candidates));
        QCOMPARE(draw.Sorted, SortedByCodePoint(candidates));
        // WinnerPositions index the caller's list as passed, not the sorted one; each position
        // must point at the winner of the same index.
        QCOMPARE(draw.WinnerPositions.size(), winners.size());
        for (qsizetype i = 0; i < winners.size(); ++i)
            QCOMPARE(candidates.at(draw.WinnerPositions.at(i)), winners.at(i));
        // The order the candidates come in plays no part.
        QStringList reversed(candidates.rbegin(), candidates.rend());
        // The reversed input must give the same winners, since the draw works on the sorted
        // titles.
        QCOMPARE(DrawRound(CountingSeed(), publicValue, prizeId, roundNo, redrawNo, reversed, k).Winners, winners);
    }

    // A round's winners do not depend on how many are drawn: the first k of
    // a larger draw are the draw of k.
    void prefixOfLargerDraw()
    {
        // Uses the round-2 key; any k up to 7 must read the same first places.
        const QStringList seven =
            DrawRound(CountingSeed(), QStringLiteral("8527"), 3, 2, 0, kCandidates, 7).Winners;
        for (int k = 0; k <= 7; ++k)
            QCOMPARE(DrawRound(CountingSeed(), QStringLiteral("8527"), 3, 2, 0, kCandidates, k).Winners,
                     seven.mid(0, k));
    }

    // Every input of the round key changes the winners' stream.
    void everyInputCounts()
    {
        // Each later key changes exactly one input from this base; any input left out of the key
        // would give an equal key.
        const QByteArray base = RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 1, 0, kCandidatesHash);
        QByteArray otherSeed = CountingSeed();
        // Changes only the seed's last byte, from 0x1f to 0x20.
        otherSeed[31] = char(0x20);
        QVERIFY(RoundKey(otherSeed, QStringLiteral("8527"), 3, 1, 0, kCandidatesHash) != base);
        QVERIFY(RoundKey(CountingSeed(), QStringLiteral("8528"), 3, 1, 0, kCandidatesHash) != base);
        QVERIFY(RoundKey(CountingSeed(), QStringLiteral("8527"), 4, 1, 0, kCandidatesHash) != base);
        QVERIFY(RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 2, 0, kCandidatesHash) != base);
        QVERIFY(RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 1, 1, kCandidatesHash) != base);
        QVERIFY(RoundKey(CountingSeed(), QStringLiteral("8527"), 3, 1, 0, kEmptySha256) != base);
    }
};

// Builds a main with a QCoreApplication that runs every slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestVerifiableDraw)
#include "tst_verifiable_draw.moc"
