#pragma once
// The line protocol between proof_driver and the tests that start it. The
// driver writes one line per event to its standard output, unbuffered, so
// that whatever it printed before being killed is there to read:
//
//   ready <facts>            the driver is set up and starts its work
//   names <prize>\t<name>... the names on show before a stop, each escaped
//   begin <operation> <facts> an operation starts
//   done <operation> <facts>  it has ended (for a write: it is committed)
//   step <name>              a scenario step starts
//   fact <key>=<value>       something the step ended with
//   error: / message: / done: / question: <text>
//                            what a message box was asked to show
//   fatal <text>             the driver met something it must not: it stops
//
// Texts are escaped so that every event stays on one line.
//
// It also holds the names the import loop pastes, so that a test can tell a
// whole batch from part of one.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Proof {

inline QString EscapeLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            out += c;
        }
    }
    return out;
}

inline QString UnescapeLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar n = text.at(++i);
        out += n == u'n'   ? QChar(u'\n')
            : n == u'r' ? QChar(u'\r')
            : n == u't' ? QChar(u'\t')
            : n == u'0' ? QChar(0)
                        : n;
    }
    return out;
}

// "key=value key2=value2" after the first word of a ready/begin/done line.
inline QMap<QString, QString> Facts(const QString& line)
{
    QMap<QString, QString> facts;
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype eq = words.at(i).indexOf(u'=');
        if (eq > 0)
            facts.insert(words.at(i).left(eq), words.at(i).mid(eq + 1));
    }
    return facts;
}

// What one scenario step showed and ended with.
struct TStepLog {
    QStringList Errors, Messages, Done, Questions;
    QMap<QString, QString> Facts;
    // Every box that reports a failure: error boxes and plain boxes.
    QStringList Failures() const { return Errors + Messages; }
};

// The steps of a scenario's output, by name, and the lines outside any step.
struct TScenarioLog {
    QMap<QString, TStepLog> Steps;
    QStringList Order;
    QStringList Fatal;

    static TScenarioLog Parse(const QString& output)
    {
        TScenarioLog log;
        TStepLog* step = nullptr;
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            if (line.startsWith(QStringLiteral("step "))) {
                const QString name = line.mid(5).trimmed();
                log.Order << name;
                step = &log.Steps[name];
            } else if (line.startsWith(QStringLiteral("fatal "))) {
                log.Fatal << UnescapeLine(line.mid(6));
            } else if (step) {
                auto text = [&](int prefix) { return UnescapeLine(line.mid(prefix)); };
                if (line.startsWith(QStringLiteral("error: ")))
                    step->Errors << text(7);
                else if (line.startsWith(QStringLiteral("message: ")))
                    step->Messages << text(9);
                else if (line.startsWith(QStringLiteral("done: ")))
                    step->Done << text(6);
                else if (line.startsWith(QStringLiteral("question: ")))
                    step->Questions << text(10);
                else if (line.startsWith(QStringLiteral("fact "))) {
                    const QString kv = line.mid(5);
                    const qsizetype eq = kv.indexOf(u'=');
                    if (eq > 0)
                        step->Facts.insert(kv.left(eq), UnescapeLine(kv.mid(eq + 1)));
                }
            }
        }
        return log;
    }
};

// The "names" line: the prize and the names on show, in order.
inline QString NamesLine(const QString& Prize, const QStringList& Names)
{
    QString line = QStringLiteral("names ") + Prize;
    for (const QString& n : Names)
        line += u'\t' + EscapeLine(n);
    return line;
}

inline void ParseNamesLine(const QString& Line, QString& Prize, QStringList& Names)
{
    const QStringList parts = Line.mid(6).split(u'\t');
    Prize = parts.value(0);
    Names.clear();
    for (qsizetype i = 1; i < parts.size(); ++i)
        Names << UnescapeLine(parts.at(i));
}

// New names per pasted batch of the import loop.
constexpr int kImportBatch = 1000;

// Name Index of batch Serial, as stored (the pasted line may carry blanks
// around it, and a copy in other letter case follows some lines).
inline QString ImportBatchName(qint64 Serial, int Index)
{
    QString name = QStringLiteral("Batch%1-Name%2").arg(Serial).arg(Index);
    if (Index % 7 == 0)
        name += QStringLiteral(" O'Neil \"张\" 50%");
    return name;
}

} // namespace Proof
