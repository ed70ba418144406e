#include "uPeopleImport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uErrors.h"
#include "uMsgHelper.h"
#include "uTextUtil.h"
#include "uTitleIndex.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

// A participant as the run knows it: as stored, or as the run will store it.
struct TEntry {
    qint64 Id = 0; // 0 until a new participant is stored
    QString Title; // the title stored (for a new one: the title it gets)
    bool Winner = false;
    bool New = false;
    TPerson P;
    bool Dirty = false; // the person's row is to be written
    QString NewTitle;   // a stored participant's new title, when it changes
    // The group of people of the same name (with a 工号) it is in, and the
    // next member of that group; -1 for none.
    int Group = -1;
    int NextInGroup = -1;
};

// People of one name (letter case of A-Z folded), who must be told apart.
struct TGroup {
    int Head = -1; // the member joined last; the others follow NextInGroup
    bool Touched = false;
};

QString Fold(const QString& s) { return AsciiLower(s); }

// The name the person goes by: as imported, or the title when nothing else is known.
const QString& BaseName(const TEntry& e) { return e.P.Name.isEmpty() ? e.Title : e.P.Name; }

// Takes the fields Row carries into Person; true when anything changed.
bool Merge(TPerson& Person, const TPersonRow& Row, const TPeopleFields& Fields)
{
    bool changed = false;
    auto take = [&](QString& stored, const QString& value) {
        if (stored != value) {
            stored = value;
            changed = true;
        }
    };
    take(Person.Name, Row.Name);
    if (Fields.EmpNo)
        take(Person.EmpNo, Row.EmpNo);
    if (Fields.Dept)
        take(Person.Dept, Row.Dept);
    if (Fields.Phone)
        take(Person.Phone, Row.Phone);
    if (Fields.Photo)
        take(Person.Photo, Row.Photo);
    for (const auto& [field, value] : Row.Extra) {
        bool present = false;
        for (const auto& stored : std::as_const(Person.Extra))
            present = present || stored.first == field;
        if (Person.ExtraValue(field) != value || (!present && !value.isEmpty())) {
            Person.SetExtra(field, value);
            changed = true;
        }
    }
    return changed;
}

class TPeopleRun {
public:
    TPeopleRun(const TPeopleFields& Fields, TTitleIndex& Titles, TDbCommand& Command, TImportCounts& Counts)
        : FFields(Fields), FTitles(Titles), FCommand(Command), FCounts(Counts)
    {
    }
    // Room for Rows more people.
    void Reserve(qsizetype Rows)
    {
        FEntries.reserve(FEntries.size() + size_t(Rows));
        FByEmpNo.reserve(FByEmpNo.size() + Rows);
        FGroupOf.reserve(FGroupOf.size() + Rows);
        FGroups.reserve(FGroups.size() + size_t(Rows));
    }

    void LoadStored();
    void Take(const TPersonRow& Row);
    void NameGroups();
    // The writes, with Tick(done of total).
    void Store(const std::function<void(qsizetype, qsizetype)>& Tick);

private:
    int NewEntry(const TPersonRow& Row);
    void JoinGroup(int At);
    void LeaveGroup(int At);
    void Touch(int Group);
    void NameGroup(int Group);
    bool WritePerson(const TEntry& e);

    const TPeopleFields& FFields;
    TTitleIndex& FTitles;
    TDbCommand& FCommand;
    TImportCounts& FCounts;

    std::vector<TEntry> FEntries;
    // By 工号, letter case of A-Z folded.
    QHash<QString, int> FByEmpNo;
    // Participants without a 工号, by folded title: a new 工号 of that name is theirs.
    QHash<QString, int> FPlainByTitle;
    // People with a 工号, by folded name: who has to be told apart.
    QHash<QString, int> FGroupOf;
    std::vector<TGroup> FGroups;
    std::vector<int> FTouched;
    // The statements of the run's writes, prepared once.
    QString FInsertName, FInsertPerson;
};

void TPeopleRun::LoadStored()
{
    // Only an import by 工号 looks at who is stored beyond their titles.
    if (!FFields.EmpNo)
        return;
    ForgetOrphans();
    const bool people = PeopleTableExists();
    const QString sql = people
        ? QStringLiteral("select n.id, n.Title, n.PrizeID, p.NameID, p.EmpNo, p.Name, p.Dept, p.Phone, p.Photo, p.Extra"
                         " from tb_Name n left join tb_Person p on p.NameID = n.id order by n.id")
        : QStringLiteral("select id, Title, PrizeID, null, null, null, null, null, null, null from tb_Name order by id");
    FCommand.Db().ForEachRow(sql, {}, [&](const TSQLiteRow& row) {
        TEntry e;
        e.Id = row.AsInt64(0);
        e.Title = row.AsText(1);
        e.Winner = !row.AsText(2).isEmpty();
        e.P.NameId = e.Id;
        if (!row.AsText(3).isEmpty()) {
            e.P.EmpNo = row.AsText(4);
            e.P.Name = row.AsText(5);
            e.P.Dept = row.AsText(6);
            e.P.Phone = row.AsText(7);
            e.P.Photo = row.AsText(8);
            e.P.Extra = DecodeExtra(row.AsText(9));
        }
        const int at = int(FEntries.size());
        FEntries.push_back(std::move(e));
        const TEntry& added = FEntries.back();
        if (!added.P.EmpNo.isEmpty()) {
            if (!FByEmpNo.contains(Fold(added.P.EmpNo)))
                FByEmpNo.insert(Fold(added.P.EmpNo), at);
            JoinGroup(at);
        } else if (!FPlainByTitle.contains(Fold(added.Title))) {
            FPlainByTitle.insert(Fold(added.Title), at);
        }
    });
    // What is stored was only read: no group of it has changed yet.
    for (const int group : FTouched)
        FGroups[size_t(group)].Touched = false;
    FTouched.clear();
}

int TPeopleRun::NewEntry(const TPersonRow& Row)
{
    TEntry e;
    e.New = true;
    e.Dirty = true;
    Merge(e.P, Row, FFields);
    FEntries.push_back(std::move(e));
    return int(FEntries.size()) - 1;
}

void TPeopleRun::Touch(int Group)
{
    if (!FGroups[size_t(Group)].Touched) {
        FGroups[size_t(Group)].Touched = true;
        FTouched.push_back(Group);
    }
}

void TPeopleRun::JoinGroup(int At)
{
    TEntry& e = FEntries[size_t(At)];
    const QString key = Fold(BaseName(e));
    auto found = FGroupOf.constFind(key);
    if (found == FGroupOf.constEnd()) {
        found = FGroupOf.insert(key, int(FGroups.size()));
        FGroups.push_back(TGroup());
    }
    e.Group = *found;
    e.NextInGroup = FGroups[size_t(e.Group)].Head;
    FGroups[size_t(e.Group)].Head = At;
    Touch(e.Group);
}

void TPeopleRun::LeaveGroup(int At)
{
    TEntry& e = FEntries[size_t(At)];
    if (e.Group < 0)
        return;
    TGroup& g = FGroups[size_t(e.Group)];
    if (g.Head == At) {
        g.Head = e.NextInGroup;
    } else {
        for (int m = g.Head; m >= 0; m = FEntries[size_t(m)].NextInGroup) {
            if (FEntries[size_t(m)].NextInGroup == At) {
                FEntries[size_t(m)].NextInGroup = e.NextInGroup;
                break;
            }
        }
    }
    Touch(e.Group);
    e.Group = -1;
    e.NextInGroup = -1;
}

void TPeopleRun::Take(const TPersonRow& Row)
{
    if (IsBlankName(Row.Name)) {
        ++FCounts.Empty;
        return;
    }
    if (!FFields.EmpNo || Row.EmpNo.isEmpty()) {
        // The rule of a plain name import.
        if (FTitles.Exists(Row.Name)) {
            ++FCounts.Repeated;
            return;
        }
        const int at = NewEntry(Row);
        FEntries[size_t(at)].Title = Row.Name;
        FTitles.Added(Row.Name);
        if (FFields.EmpNo && !FPlainByTitle.contains(Fold(Row.Name)))
            FPlainByTitle.insert(Fold(Row.Name), at);
        return;
    }
    if (const auto found = FByEmpNo.constFind(Fold(Row.EmpNo)); found != FByEmpNo.constEnd()) {
        TEntry& e = FEntries[size_t(*found)];
        const QString oldKey = Fold(BaseName(e));
        const QString oldDept = Fold(e.P.Dept);
        if (!Merge(e.P, Row, FFields)) {
            ++FCounts.Repeated;
            return;
        }
        e.Dirty = true;
        ++FCounts.Updated;
        if (Fold(BaseName(e)) != oldKey) {
            const int at = *found;
            LeaveGroup(at);
            JoinGroup(at);
        } else if (Fold(e.P.Dept) != oldDept && e.Group >= 0) {
            Touch(e.Group);
        }
        return;
    }
    if (const auto plain = FPlainByTitle.isEmpty() ? FPlainByTitle.constEnd() : FPlainByTitle.constFind(Fold(Row.Name));
        plain != FPlainByTitle.constEnd()) {
        // The participant of that name had no 工号 yet: now it has.
        const int at = *plain;
        FPlainByTitle.erase(plain);
        TEntry& e = FEntries[size_t(at)];
        Merge(e.P, Row, FFields);
        e.Dirty = true;
        ++FCounts.Updated;
        FByEmpNo.insert(Fold(Row.EmpNo), at);
        JoinGroup(at);
        return;
    }
    const int at = NewEntry(Row);
    FByEmpNo.insert(Fold(Row.EmpNo), at);
    JoinGroup(at);
}

void TPeopleRun::NameGroups()
{
    for (const int group : FTouched)
        NameGroup(group);
}

void TPeopleRun::NameGroup(int Group)
{
    const int head = FGroups[size_t(Group)].Head;
    if (head < 0)
        return;
    if (FEntries[size_t(head)].NextInGroup < 0) {
        // One person of the name, the usual case: the name itself, unless
        // another participant has it already.
        TEntry& e = FEntries[size_t(head)];
        if (e.Winner)
            return;
        if (!e.Title.isEmpty())
            FTitles.Removed(e.Title);
        const QString base = BaseName(e);
        QString title = base;
        if (FTitles.Exists(title)) {
            title = e.P.Dept.isEmpty() || FTitles.Exists(ToldApartTitle(base, e.P.Dept))
                ? ToldApartTitle(base, e.P.EmpNo)
                : ToldApartTitle(base, e.P.Dept);
            for (int n = 2; FTitles.Exists(title); ++n)
                title = ToldApartTitle(base, e.P.EmpNo) + QString::number(n);
        }
        FTitles.Added(title);
        if (e.New || e.Title.isEmpty())
            e.Title = title;
        else if (title != e.Title)
            e.NewTitle = title;
        return;
    }
    QList<int> members;
    for (int at = head; at >= 0; at = FEntries[size_t(at)].NextInGroup)
        members << at;
    std::sort(members.begin(), members.end());
    QHash<QString, int> depts;
    for (int at : std::as_const(members))
        if (!FEntries[size_t(at)].P.Dept.isEmpty())
            ++depts[Fold(FEntries[size_t(at)].P.Dept)];

    // A winner keeps the title the draw recorded; everyone else gets the
    // title the group asks for now. Their old titles are free for it first.
    QList<int> named;
    for (int at : std::as_const(members)) {
        TEntry& e = FEntries[size_t(at)];
        if (e.Winner)
            continue;
        if (!e.New || !e.Title.isEmpty())
            FTitles.Removed(e.Title);
        named << at;
    }
    for (int at : std::as_const(named)) {
        TEntry& e = FEntries[size_t(at)];
        const QString base = BaseName(e);
        const QString& dept = e.P.Dept;
        // Alone: the name itself (or, when another participant holds it,
        // the name told apart). Among others of the name: the 部门 when
        // nobody else of the name has it, otherwise the 工号.
        const bool ownDept = !dept.isEmpty() && depts.value(Fold(dept)) == 1;
        QStringList candidates;
        if (members.size() == 1)
            candidates << base;
        if (ownDept)
            candidates << ToldApartTitle(base, dept);
        candidates << ToldApartTitle(base, e.P.EmpNo);
        QString title;
        for (const QString& c : std::as_const(candidates)) {
            if (!FTitles.Exists(c)) {
                title = c;
                break;
            }
        }
        for (int n = 2; title.isEmpty(); ++n) {
            const QString c = ToldApartTitle(base, e.P.EmpNo) + QString::number(n);
            if (!FTitles.Exists(c))
                title = c;
        }
        FTitles.Added(title);
        if (e.New || e.Title.isEmpty())
            e.Title = title;
        else if (title != e.Title)
            e.NewTitle = title;
    }
}

bool TPeopleRun::WritePerson(const TEntry& e)
{
    // As SavePerson, on the run's connection, its statement prepared once.
    try {
        FCommand.Db().ExecSQL(FInsertPerson, {e.Id, e.P.EmpNo, e.P.Name, e.P.Dept, e.P.Phone, e.P.Photo,
                                              EncodeExtra(e.P.Extra)});
        return true;
    } catch (const ERaffleError& error) {
        ShowMessage(error.Message());
    }
    return false;
}

void TPeopleRun::Store(const std::function<void(qsizetype, qsizetype)>& Tick)
{
    qsizetype total = 0;
    for (const TEntry& e : FEntries)
        if (e.New || e.Dirty || !e.NewTitle.isEmpty())
            ++total;
    qsizetype done = 0;
    const QString lost = ImportLostText();
    FInsertName = SqlLines({QStringLiteral(" insert into tb_Name(Title) "), QStringLiteral(" values(?)")});
    FInsertPerson = SqlLines({QStringLiteral(" insert or replace into tb_Person(NameID, EmpNo, Name, Dept, Phone, Photo, Extra) "),
                              QStringLiteral(" values(?, ?, ?, ?, ?, ?, ?)")});
    for (TEntry& e : FEntries) {
        if (!e.New && !e.Dirty && e.NewTitle.isEmpty())
            continue;
        if (Tick)
            Tick(done++, total);
        if (e.New) {
            // As AddName, on the run's connection (the title is one that
            // can be stored, see ReplaceLoneSurrogates).
            try {
                FCommand.Db().ExecSQL(FInsertName, {e.Title});
            } catch (const ERaffleError& error) {
                ShowMessage(error.Message());
                if (FCommand.TransactionLost())
                    throw ERaffleError(lost);
                continue;
            }
            e.Id = FCommand.Db().LastInsertRowId();
            ++FCounts.Saved;
            WritePerson(e);
        } else {
            if (!e.NewTitle.isEmpty())
                if (const TSqlResult renamed = UpdateName(QString::number(e.Id), e.NewTitle);
                    !renamed && !renamed.Error().isEmpty())
                    ShowMessage(renamed.Error());
            if (e.Dirty)
                WritePerson(e);
        }
        if (FCommand.TransactionLost())
            throw ERaffleError(lost);
    }
    PeopleChanged();
}

} // namespace

void ImportPersonRows(const QList<TPersonRow>& Rows, const TPeopleFields& Fields, TTitleIndex& Titles,
                      TDbCommand& Command, TImportCounts& Counts, const std::function<void(qsizetype)>& Tick)
{
    TPeopleRun run(Fields, Titles, Command, Counts);
    run.LoadStored();
    run.Reserve(Rows.size());
    // Reading the rows is quick; the writes take most of the time, and the
    // progress shows them as three quarters of the run.
    const qsizetype n = Rows.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (Tick)
            Tick(i / 4);
        run.Take(Rows.at(i));
    }
    run.NameGroups();
    run.Store([&](qsizetype done, qsizetype total) {
        if (Tick)
            Tick(n / 4 + (total > 0 ? qsizetype(double(done) / double(total) * double(n - n / 4)) : 0));
    });
}

TImportCounts RunPeopleImport(const QList<TPersonRow>& Rows, const TPeopleFields& Fields)
{
    return RunImportCommand([&](TTitleIndex& Titles, TDbCommand& Command, TImportCounts& Counts) {
        ImportPersonRows(Rows, Fields, Titles, Command, Counts, {});
    });
}
