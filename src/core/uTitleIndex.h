#pragma once
// The existence test of participants for a run that tests many titles (an
// import, a generation run). It answers exactly as NameExists does, from
// the titles as the database engine lower-cases them, loaded once at the
// start of the run instead of one query per title. Titles the run adds are
// added here too, so a title that comes twice in one run is found the
// second time, as the row-by-row test finds the row inserted before it.

#include <QSet>
#include <QString>
#include <functional>

class TDbCommand;
class TSqlResult;

class TTitleIndex {
public:
    // Loads the titles; call inside the run's database command. Raises
    // when the query fails.
    void Load();
    // As NameExists(Name): is there a participant whose title equals Name
    // with only the letters A-Z folded?
    bool Exists(const QString& Name) const;
    // A participant with this title has just been stored.
    void Added(const QString& Name);
    // A participant's title is about to change: it no longer holds Name.
    void Removed(const QString& Name);
    // Stores a participant that does not exist yet and notes it here. A
    // failed insert gives false and goes to RowFailed to be shown. When the
    // engine gave up the command's whole transaction, raises LostText(Cause)
    // instead, Cause being why in the operator's words and the engine's
    // error its detail; when no cause is known, Cause is empty and the
    // engine's error goes to RowFailed first.
    bool AddNew(const QString& Name, const TDbCommand& Command,
                const std::function<QString(const QString& Cause)>& LostText,
                const std::function<void(const TSqlResult&)>& RowFailed);
    qsizetype Size() const { return FTitles.size(); }

private:
    QSet<QString> FTitles;
};
