/*
 * Keeps participants' person details in tb_Person, keyed by tb_Name's id, along with the import
 * column guess, the masking rules and the people settings. The loaders return empty results while
 * tb_Person does not exist. LoadPeople, AnyDept and PersonWithEmpNo join to tb_Name, so they skip
 * persons without a participant. LoadPeopleById reads the table as it is, sorted for FindPerson's
 * binary search. Every save or delete bumps a generation counter that callers compare to tell
 * whether their copy is stale.
 */
#include "uPeople.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>

// ------------------------------------------------------------------ the person

QString TPerson::ExtraValue(const QString& Field) const
{
    // Returns the first pair whose field equals Field exactly, with case counting. An absent field
    // gives an empty string.
    for (const auto& [field, value] : Extra)
        if (field == Field)
            return value;
    return QString();
}

void TPerson::SetExtra(const QString& Field, const QString& Value)
{
    for (auto& [field, value] : Extra) {
        if (field == Field) {
            value = Value;
            return;
        }
    }
    // A new field goes at the end, so fields keep the order in which they were first set.
    Extra.append({Field, Value});
}

// ------------------------------------------------------------------ roles

bool TImportRoles::HasPersonFields() const
{
    // This is true when only KeepOthers is set, even if no column has a role.
    return IdColumn >= 0 || GroupColumn >= 0 || PhoneColumn >= 0 || PhotoColumn >= 0 || KeepOthers;
}

namespace {

// A header cell as the guess compares it.
QString HeaderKey(const QString& Cell)
{
    QString s;
    s.reserve(Cell.size());
    // Every space and control character is dropped anywhere in the cell, not only at the ends, so
    // "手 机" matches "手机".
    for (QChar c : Cell)
        if (!c.isSpace() && c.unicode() > 32)
            s += c;
    // Trailing colons and stars, ASCII or full-width, are stripped repeatedly, then leading stars,
    // so "*姓名：" becomes "姓名". Only ASCII letters are folded.
    while (!s.isEmpty()
           && (s.endsWith(u':') || s.endsWith(u'：') || s.endsWith(u'*') || s.endsWith(u'＊')))
        s.chop(1);
    while (!s.isEmpty() && (s.startsWith(u'*') || s.startsWith(u'＊')))
        s.remove(0, 1);
    return AsciiLower(s);
}

} // namespace

TRoleGuess GuessRoles(const QStringList& FirstRow)
{
    QStringList keys;
    keys.reserve(FirstRow.size());
    for (const QString& cell : FirstRow)
        keys << HeaderKey(cell);
    QSet<int> taken;
    // Each role tries its texts in order and takes the first column not yet claimed whose key
    // matches. A claimed column is never offered again, so the order of the calls below decides
    // which role gets a shared header. No match gives -1.
    auto find = [&](std::initializer_list<const char16_t*> texts) {
        for (const char16_t* text : texts) {
            const QString wanted = QString::fromUtf16(text);
            for (int c = 0; c < keys.size(); ++c) {
                if (!taken.contains(c) && keys.at(c) == wanted) {
                    taken.insert(c);
                    return c;
                }
            }
        }
        return -1;
    };
    TRoleGuess g;
    g.Name = find({u"姓名", u"名字"});
    g.Id = find({u"工号", u"员工编号", u"编号"});
    g.Group = find({u"部门", u"团队", u"单位"});
    g.Phone = find({u"手机", u"手机号", u"手机号码", u"电话"});
    g.Photo = find({u"照片", u"头像"});
    return g;
}

TImportRoles DefaultRoles(const TRoleGuess& Guess, int ColumnCount)
{
    TImportRoles r;
    r.IdColumn = Guess.Id;
    r.GroupColumn = Guess.Group;
    r.PhoneColumn = Guess.Phone;
    r.PhotoColumn = Guess.Photo;
    if (Guess.Name >= 0) {
        r.NameColumns = {Guess.Name};
    } else {
        // Without a name header, the first column not used by another role becomes the name. For
        // example, with Id at 0 and Phone at 1 in a three-column row, the name is column 2.
        for (int c = 0; c < ColumnCount; ++c) {
            if (c != r.IdColumn && c != r.GroupColumn && c != r.PhoneColumn && c != r.PhotoColumn) {
                r.NameColumns = {c};
                break;
            }
        }
        // When every column already has a role, column 0 serves as the name as well. With no
        // columns at all, NameColumns stays empty.
        if (r.NameColumns.isEmpty() && ColumnCount > 0)
            r.NameColumns = {0};
    }
    return r;
}

// ------------------------------------------------------------------ text rules

bool IsBlankName(const QString& Text)
{
    // A text is blank when every character is a space or at most U+0020, so an empty text is blank
    // too.
    for (QChar c : Text)
        if (!c.isSpace() && c.unicode() > 32)
            return false;
    return true;
}

QString CleanField(const QString& Text)
{
    qsizetype from = 0, to = Text.size();
    // Uses the same blank test as IsBlankName, but only the ends are trimmed; inner spaces stay.
    auto blank = [](QChar c) { return c.unicode() <= 32 || c.isSpace(); };
    while (from < to && blank(Text.at(from)))
        ++from;
    while (to > from && blank(Text.at(to - 1)))
        --to;
    return ReplaceLoneSurrogates(Text.mid(from, to - from));
}

QString ToldApartTitle(const QString& Name, const QString& Detail)
{
    return Name + QStringLiteral("（") + Detail + QStringLiteral("）");
}

namespace {

// A name counts as Latin only when it has at least one letter and every letter is Latin script.
// Digits and punctuation are ignored, so "123" is not Latin.
bool IsLatinName(const QList<uint>& Points)
{
    bool anyLetter = false;
    for (uint cp : Points) {
        if (!QChar::isLetter(cp))
            continue;
        anyLetter = true;
        if (QChar::script(cp) != QChar::Script_Latin)
            return false;
    }
    return anyLetter;
}

QString FromPoints(const QList<uint>& Points)
{
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(Points.constData()), Points.size());
}

bool IsBlankPoint(uint cp) { return cp <= 32 || QChar::isSpace(cp); }

} // namespace

QString MaskName(const QString& Name)
{
    QList<uint> points = Name.toUcs4();
    // Latin names are masked word by word. "John O'Neil" becomes "J*** O'****", because the
    // apostrophe does not end the word.
    if (IsLatinName(points)) {
        // Each word keeps its first letter or digit.
        bool inWord = false;
        for (uint& cp : points) {
            if (QChar::isLetterOrNumber(cp)) {
                if (inWord)
                    cp = u'*';
                inWord = true;
            } else if (cp == u'\'' || cp == 0x2019) {
                // O'Neil is one word
            } else {
                inWord = false;
            }
        }
        return FromPoints(points);
    }
    // Positions count only non-blank characters, so blanks are never starred and stay where they
    // are.
    QList<qsizetype> shown; // positions of the characters that are no blank
    for (qsizetype i = 0; i < points.size(); ++i)
        if (!IsBlankPoint(points.at(i)))
            shown << i;
    const qsizetype n = shown.size();
    if (n == 0)
        return Name;
    if (n == 1) {
        points[shown.at(0)] = u'*';
        return FromPoints(points);
    }
    // Two characters keep the first; more keep the first and the last.
    const qsizetype keepLast = n == 2 ? -1 : shown.at(n - 1);
    for (qsizetype k = 1; k < n; ++k)
        if (shown.at(k) != keepLast)
            points[shown.at(k)] = u'*';
    return FromPoints(points);
}

QString MaskTitle(const QString& Title)
{
    // A title of the form "name（detail）" masks only the name and keeps the bracket part. A title
    // that starts with "（" (open is 0) is masked whole.
    if (Title.endsWith(QStringLiteral("）"))) {
        const qsizetype open = Title.lastIndexOf(QStringLiteral("（"));
        if (open > 0)
            return MaskName(Title.left(open)) + Title.mid(open);
    }
    return MaskName(Title);
}

QString MaskPhone(const QString& Phone)
{
    QList<qsizetype> digits;
    for (qsizetype i = 0; i < Phone.size(); ++i)
        if (Phone.at(i) >= u'0' && Phone.at(i) <= u'9')
            digits << i;
    const qsizetype n = digits.size();
    qsizetype head = 0, tail = 0;
    // Eleven or more digits keep the first three and the last four: "13812345678" becomes
    // "138****5678". Five to ten digits keep two at each end, and fewer than five are all starred.
    // Non-digits are never touched.
    if (n >= 11) {
        head = 3;
        tail = 4;
    } else if (n >= 5) {
        head = 2;
        tail = 2;
    }
    QString out = Phone;
    for (qsizetype k = head; k < n - tail; ++k)
        out[digits.at(k)] = u'*';
    return out;
}

// ------------------------------------------------------------------ settings

namespace {
const QString kSubLineKey = QStringLiteral("NameSubLine");
const QString kPrivacyKey = QStringLiteral("Privacy");
const QString kPhotosKey = QStringLiteral("Photos");
} // namespace

QString SubLineKeyText(TSubLine Value)
{
    switch (Value) {
    case TSubLine::Dept:
        return QStringLiteral("Dept");
    case TSubLine::EmpNo:
        return QStringLiteral("EmpNo");
    case TSubLine::None:
        break;
    }
    // None, and any value outside the enum, is written as "None".
    return QStringLiteral("None");
}

std::optional<TSubLine> StoredSubLine()
{
    // Case and surrounding spaces are ignored when reading. An unknown or missing value gives
    // nullopt, so the caller picks the default.
    const QString v = AsciiLower(ReadIniString(kPeopleSection, kSubLineKey, QString()).trimmed());
    if (v == u"dept")
        return TSubLine::Dept;
    if (v == u"empno")
        return TSubLine::EmpNo;
    if (v == u"none")
        return TSubLine::None;
    return std::nullopt;
}

TSubLine ReadSubLineSetting()
{
    if (const auto stored = StoredSubLine())
        return *stored;
    // With no stored choice, the department line is shown when any participant has a non-empty
    // department.
    return AnyDept() ? TSubLine::Dept : TSubLine::None;
}

bool WriteSubLineSetting(TSubLine Value) { return WriteIniString(kPeopleSection, kSubLineKey, SubLineKeyText(Value)); }

bool PrivacySetting() { return ReadIniBool(kPeopleSection, kPrivacyKey, false); }
bool WritePrivacySetting(bool On) { return WriteIniBool(kPeopleSection, kPrivacyKey, On); }
bool PhotosSetting() { return ReadIniBool(kPeopleSection, kPhotosKey, true); }
bool WritePhotosSetting(bool On) { return WriteIniBool(kPeopleSection, kPhotosKey, On); }

// ------------------------------------------------------------------ the table

namespace {
// The counter starts at 1, so a remembered 0 never equals the current generation.
quint64 g_peopleGeneration = 1;
}

quint64 PeopleGeneration() { return g_peopleGeneration; }
void PeopleChanged() { ++g_peopleGeneration; }

bool PeopleTableExists()
{
    return OpenTable(QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'tb_Person'"))
               .Cell(0, 0)
        != QStringLiteral("0");
}

QString EncodeExtra(const QList<std::pair<QString, QString>>& Extra)
{
    if (Extra.isEmpty())
        return QString();
    QJsonArray array;
    for (const auto& [field, value] : Extra)
        array.append(QJsonArray{field, value});
    // The output is compact JSON such as [["工龄","5"]]. No extras gives an empty string rather than
    // "[]".
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<std::pair<QString, QString>> DecodeExtra(const QString& Text)
{
    QList<std::pair<QString, QString>> out;
    if (Text.isEmpty())
        return out;
    const QJsonDocument doc = QJsonDocument::fromJson(Text.toUtf8());
    // Text that is not a JSON array yields no pairs. An item that is not a two-element array with
    // a string field is skipped, and a non-string value becomes empty.
    for (const QJsonValue& item : doc.array()) {
        const QJsonArray pair = item.toArray();
        if (pair.size() == 2 && pair.at(0).isString())
            out.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return out;
}

namespace {

// A person from a row of NameID, EmpNo, Name, Dept, Phone, Photo, Extra.
TPerson PersonOfRow(const TSQLiteRow& Row)
{
    TPerson p;
    p.NameId = Row.AsInt64(0);
    p.EmpNo = Row.AsText(1);
    p.Name = Row.AsText(2);
    p.Dept = Row.AsText(3);
    p.Phone = Row.AsText(4);
    p.Photo = Row.AsText(5);
    p.Extra = DecodeExtra(Row.AsText(6));
    return p;
}

} // namespace

QHash<qint64, TPerson> LoadPeople()
{
    QHash<qint64, TPerson> people;
    if (!PeopleTableExists())
        return people;
    // Row by row, with no table of every cell in between: a list of
    // 100,000 people is read at every refresh of the name list.
    TDbCommand command;
    command.Db().ForEachRow(
        SqlLines({QStringLiteral(" select p.NameID, p.EmpNo, p.Name, p.Dept, p.Phone, p.Photo, p.Extra "),
                  QStringLiteral(" from tb_Person p join tb_Name n on n.id = p.NameID ")}),
        {}, [&](const TSQLiteRow& row) {
            TPerson p = PersonOfRow(row);
            // insert replaces an existing entry, so a repeated NameID keeps the last row read.
            people.insert(p.NameId, std::move(p));
        });
    return people;
}

TPerson LoadPerson(qint64 NameId)
{
    if (!PeopleTableExists())
        return TPerson();
    const TSQLiteTable t =
        OpenTable(SqlLines({QStringLiteral(" select NameID, EmpNo, Name, Dept, Phone, Photo, Extra "),
                            QStringLiteral(" from tb_Person where NameID = ? ")}),
                  kDbFile, {NameId});
    TPerson p;
    // With no row found, a default TPerson is returned, and NameId is not set to the asked id.
    if (t.RowCount() == 0)
        return p;
    p.NameId = NameId;
    p.EmpNo = t.Cell(0, 1);
    p.Name = t.Cell(0, 2);
    p.Dept = t.Cell(0, 3);
    p.Phone = t.Cell(0, 4);
    p.Photo = t.Cell(0, 5);
    p.Extra = DecodeExtra(t.Cell(0, 6));
    return p;
}

std::vector<TPerson> LoadPeopleById()
{
    std::vector<TPerson> people;
    if (!PeopleTableExists())
        return people;
    TDbCommand command;
    // NameID is the table's own key: its rows come in that order.
    command.Db().ForEachRow(
        SqlLines({QStringLiteral(" select NameID, EmpNo, Name, Dept, Phone, Photo, Extra "),
                  QStringLiteral(" from tb_Person order by NameID ")}),
        {}, [&](const TSQLiteRow& row) {
            people.push_back(PersonOfRow(row));
        });
    return people;
}

const TPerson* FindPerson(const std::vector<TPerson>& People, qint64 NameId)
{
    const auto at = std::lower_bound(People.begin(), People.end(), NameId,
                                     [](const TPerson& p, qint64 id) { return p.NameId < id; });
    // People must be sorted by NameId, as LoadPeopleById returns them. An absent id gives null.
    return at != People.end() && at->NameId == NameId ? &*at : nullptr;
}

QStringList ExtraFieldNames(const std::vector<TPerson>& People)
{
    QStringList names;
    QSet<QString> seen;
    for (const TPerson& p : People)
        for (const auto& [field, value] : p.Extra)
            if (!seen.contains(field)) {
                seen.insert(field);
                names << field;
            }
    return names;
}

QStringList ExtraFieldNames(const QHash<qint64, TPerson>& People)
{
    // The ids are sorted so that field order follows the smallest NameID carrying each field
    // rather than hash order. This matches the vector overload on a list sorted by id.
    QList<qint64> ids = People.keys();
    std::sort(ids.begin(), ids.end());
    QStringList names;
    QSet<QString> seen;
    for (qint64 id : std::as_const(ids))
        for (const auto& [field, value] : People.value(id).Extra)
            if (!seen.contains(field)) {
                seen.insert(field);
                names << field;
            }
    return names;
}

bool AnyDept()
{
    if (!PeopleTableExists())
        return false;
    return OpenTable(QStringLiteral("select exists (select 1 from tb_Person p join tb_Name n on n.id = p.NameID"
                                    " where p.Dept <> '')"))
               .Cell(0, 0)
        == QStringLiteral("1");
}

TSqlResult SavePerson(const TPerson& Person)
{
    const TSqlResult ok = ExecSql(
        SqlLines({QStringLiteral(" insert or replace into tb_Person(NameID, EmpNo, Name, Dept, Phone, Photo, Extra) "),
                  QStringLiteral(" values(?, ?, ?, ?, ?, ?, ?)")}),
        kDbFile,
        {Person.NameId, Person.EmpNo, Person.Name, Person.Dept, Person.Phone, Person.Photo, EncodeExtra(Person.Extra)});
    // The generation is bumped even when the statement failed. The result goes back to the caller
    // to report.
    PeopleChanged();
    return ok;
}

qint64 PersonWithEmpNo(const QString& EmpNo)
{
    if (EmpNo.isEmpty() || !PeopleTableExists())
        return 0;
    const TSQLiteTable t =
        OpenTable(SqlLines({QStringLiteral(" select p.NameID from tb_Person p join tb_Name n on n.id = p.NameID "),
                            QStringLiteral(" where lower(p.EmpNo) = ? limit 1 ")}),
                  kDbFile, {AsciiLower(EmpNo)});
    return t.RowCount() > 0 ? t.Cell(0, 0).toLongLong() : 0;
}

namespace {

// A statement on tb_Person whose failure nobody needs to hear of: the
// participant's own statement has already said what there is to say.
void QuietPeopleStatement(const QString& Sql, const QVariantList& Params = {})
{
    try {
        TDbCommand command; // the caller's connection, when it has one
        // After a lost transaction the statement is skipped, and errors are swallowed. The
        // generation is bumped in every case so that readers reload.
        if (!command.TransactionLost() && PeopleTableExists())
            command.Db().ExecSQL(Sql, Params);
    } catch (const std::exception&) {
    }
    PeopleChanged();
}

} // namespace

void ForgetPerson(const QString& NameId)
{
    QuietPeopleStatement(QStringLiteral("delete from tb_Person where NameID = ?"), {IdParam(NameId)});
}

void ForgetAllPeople() { QuietPeopleStatement(QStringLiteral("delete from tb_Person")); }

void ForgetOrphans()
{
    // Removes the person rows whose participant no longer exists, the same rows that LoadPeople
    // leaves out by its join.
    QuietPeopleStatement(
        QStringLiteral("delete from tb_Person where not exists (select 1 from tb_Name n where n.id = tb_Person.NameID)"));
}
