// Participants as people: the guess of a file's column roles, the masks of
// "隐私显示", blank names, and the import by 工号 (identity, updates, titles
// told apart, winners keeping their titles), with the people's table.

#include "TestSupport.h"
#include "uDataAccess.h"
#include "uDbHelper.h"
#include "uPeople.h"
#include "uPeopleImport.h"
#include "uPhotoIndex.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

TPersonRow Row(const QString& empNo, const QString& name, const QString& dept = QString(),
               const QString& phone = QString())
{
    TPersonRow r;
    r.EmpNo = empNo;
    r.Name = name;
    r.Dept = dept;
    r.Phone = phone;
    return r;
}

TPeopleFields ById()
{
    TPeopleFields f;
    f.EmpNo = f.Dept = f.Phone = true;
    return f;
}

// Every participant as "title|工号|部门", in the order stored.
QStringList People()
{
    return QueryColumn(QStringLiteral("select n.Title || '|' || ifnull(p.EmpNo, '') || '|' || ifnull(p.Dept, '')"
                                      " from tb_Name n left join tb_Person p on p.NameID = n.id order by n.id"));
}

struct TCounts {
    qint64 Saved = 0, Repeated = 0, Empty = 0, Updated = 0;
    bool operator==(const TCounts&) const = default;
};

char* toString(const TCounts& c)
{
    return QTest::toString(QStringLiteral("saved %1, repeated %2, empty %3, updated %4")
                               .arg(c.Saved)
                               .arg(c.Repeated)
                               .arg(c.Empty)
                               .arg(c.Updated));
}

TCounts Import(const QList<TPersonRow>& rows, const TPeopleFields& fields = ById())
{
    const TImportCounts c = RunPeopleImport(rows, fields);
    return {c.Saved, c.Repeated, c.Empty, c.Updated};
}

} // namespace

Q_DECLARE_METATYPE(TRoleGuess)

class TestPeople : public QObject {
    Q_OBJECT

    std::unique_ptr<TTempProgramFolder> FFolder;
    std::unique_ptr<TTestSinks> FSinks;

private Q_SLOTS:
    void init()
    {
        FFolder = std::make_unique<TTempProgramFolder>();
        FSinks = std::make_unique<TTestSinks>();
    }
    void cleanup()
    {
        FSinks.reset();
        FFolder.reset();
    }

    // ------------------------------------------------------------------ the guess

    void guessesRolesFromTheHeader_data()
    {
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QList<int>>("roles"); // name, id, group, phone, photo
        QTest::addColumn<bool>("header");
        QTest::newRow("the staff list") << QStringList{"工号", "姓名", "部门", "手机", "照片"}
                                        << QList<int>{1, 0, 2, 3, 4} << true;
        QTest::newRow("other words, other order")
            << QStringList{"头像", "电话", "团队", "名字", "员工编号"} << QList<int>{3, 4, 2, 1, 0} << true;
        QTest::newRow("blanks, colon, asterisk, Latin case")
            << QStringList{" 姓 名 ", "工号：", "*部门", "手机号码", "照片*"} << QList<int>{0, 1, 2, 3, 4} << true;
        QTest::newRow("工号 wins over 编号 whatever the order")
            << QStringList{"编号", "姓名", "工号"} << QList<int>{1, 2, -1, -1, -1} << true;
        QTest::newRow("a name list without a header")
            << QStringList{"张三", "销售部", "13800001234"} << QList<int>{-1, -1, -1, -1, -1} << false;
        QTest::newRow("a word that only contains a header text")
            << QStringList{"部门编号", "员工姓名"} << QList<int>{-1, -1, -1, -1, -1} << false;
        QTest::newRow("one header text is enough") << QStringList{"A001", "部门"} << QList<int>{-1, -1, 1, -1, -1}
                                                   << true;
    }
    void guessesRolesFromTheHeader()
    {
        QFETCH(QStringList, firstRow);
        QFETCH(QList<int>, roles);
        QFETCH(bool, header);
        const TRoleGuess g = GuessRoles(firstRow);
        QCOMPARE((QList<int>{g.Name, g.Id, g.Group, g.Phone, g.Photo}), roles);
        QCOMPARE(g.IsHeader(), header);
    }

    // The name defaults to the 姓名 column, not the first; without one, to
    // the first column no other role took.
    void nameColumnByDefault_data()
    {
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QList<int>>("names");
        QTest::newRow("姓名 in the second column") << QStringList{"工号", "姓名", "部门"} << QList<int>{1};
        QTest::newRow("no 姓名") << QStringList{"工号", "部门", "Member"} << QList<int>{2};
        QTest::newRow("no header") << QStringList{"张三", "李四"} << QList<int>{0};
    }
    void nameColumnByDefault()
    {
        QFETCH(QStringList, firstRow);
        QFETCH(QList<int>, names);
        QCOMPARE(DefaultRoles(GuessRoles(firstRow), int(firstRow.size())).NameColumns, names);
    }

    // ------------------------------------------------------------------ text rules

    void masksNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("one character") << "张" << "*";
        QTest::newRow("two characters") << "张三" << "张*";
        QTest::newRow("three characters") << "张小三" << "张*三";
        QTest::newRow("four characters") << "欧阳娜娜" << "欧**娜";
        QTest::newRow("five characters") << "阿卜杜拉江" << "阿***江";
        QTest::newRow("blanks stay in place") << "张   三" << "张   *";
        QTest::newRow("Latin name") << "John Smith" << "J*** S****";
        QTest::newRow("Latin with apostrophe and hyphen") << "Mary-Jane O'Neil" << "M***-J*** O'****";
        QTest::newRow("accented Latin") << "José Núñez" << "J*** N****";
        QTest::newRow("a name beyond the BMP") << QString::fromUtf8("𠀋一二") << QString::fromUtf8("𠀋*二");
        QTest::newRow("digits only") << "1023" << "1**3";
        QTest::newRow("empty") << "" << "";
    }
    void masksNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(MaskName(name), shown);
    }

    void masksTitlesToldApart_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::newRow("by 部门") << "张伟（销售部）" << "张*（销售部）";
        QTest::newRow("by 工号") << "欧阳娜娜（1023）" << "欧**娜（1023）";
        QTest::newRow("a bracket alone is a name") << "（张伟）" << "（**）";
        QTest::newRow("plain") << "王小明" << "王*明";
    }
    void masksTitlesToldApart()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QCOMPARE(MaskTitle(title), shown);
    }

    void masksPhones_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mobile") << "13812341234" << "138****1234";
        QTest::newRow("mobile with blanks") << "138 1234 1234" << "138 **** 1234";
        QTest::newRow("with the country code") << "+8613812341234" << "+861******1234";
        QTest::newRow("a landline") << "010-88886666" << "010-****6666";
        QTest::newRow("eight digits") << "88886666" << "88****66";
        QTest::newRow("four digits") << "1234" << "****";
        QTest::newRow("no digits") << "无" << "无";
    }
    void masksPhones()
    {
        QFETCH(QString, phone);
        QFETCH(QString, shown);
        QCOMPARE(MaskPhone(phone), shown);
    }

    void blankNames_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("blanks and tabs") << " \t " << true;
        QTest::newRow("ideographic space") << QString(QChar(0x3000)) << true;
        QTest::newRow("no-break and thin spaces") << QString::fromUtf8("\u00A0\u2009") << true;
        QTest::newRow("a name with ideographic space") << QString::fromUtf8("张\u3000三") << false;
        QTest::newRow("a zero-width space is no blank") << QString(QChar(0x200B)) << false;
    }
    void blankNames()
    {
        QFETCH(QString, text);
        QFETCH(bool, blank);
        QCOMPARE(IsBlankName(text), blank);
    }

    // ------------------------------------------------------------------ the import by 工号

    // Two people of one name are two participants, told apart by their
    // 部门 when those differ, otherwise by their 工号.
    void peopleOfOneNameAreToldApart_data()
    {
        QTest::addColumn<QList<TPersonRow>>("rows");
        QTest::addColumn<QStringList>("people");
        QTest::newRow("different 部门")
            << QList<TPersonRow>{Row("1023", "张伟", "销售部"), Row("1024", "张伟", "研发部"), Row("1025", "李娜", "销售部")}
            << QStringList{"张伟（销售部）|1023|销售部", "张伟（研发部）|1024|研发部", "李娜|1025|销售部"};
        QTest::newRow("the same 部门")
            << QList<TPersonRow>{Row("1023", "张伟", "销售部"), Row("1024", "张伟", "销售部")}
            << QStringList{"张伟（1023）|1023|销售部", "张伟（1024）|1024|销售部"};
        QTest::newRow("three, two of one 部门")
            << QList<TPersonRow>{Row("1023", "张伟", "销售部"), Row("1024", "张伟", "销售部"), Row("1025", "张伟", "研发部")}
            << QStringList{"张伟（1023）|1023|销售部", "张伟（1024）|1024|销售部", "张伟（研发部）|1025|研发部"};
        QTest::newRow("no 部门, names differing in letter case")
            << QList<TPersonRow>{Row("A1", "Tom"), Row("B2", "tom")} << QStringList{"Tom（A1）|A1|", "tom（B2）|B2|"};
    }
    void peopleOfOneNameAreToldApart()
    {
        QFETCH(QList<TPersonRow>, rows);
        QFETCH(QStringList, people);
        QCOMPARE(Import(rows), (TCounts{people.size(), 0, 0, 0}));
        QCOMPARE(People(), people);
        QVERIFY(FSinks->Messages.isEmpty());
    }

    // The same file again: nobody new; a changed 部门 is an update, and a
    // title told apart by 部门 follows it; the rest are repeats.
    void aSecondImportUpdates()
    {
        const QList<TPersonRow> first{Row("1023", "张伟", "销售部", "13800001111"), Row("1024", "张伟", "研发部"),
                                      Row("1025", "李娜", "财务部")};
        QCOMPARE(Import(first), (TCounts{3, 0, 0, 0}));
        QCOMPARE(Import(first), (TCounts{0, 3, 0, 0}));
        QList<TPersonRow> second = first;
        second[1].Dept = QStringLiteral("市场部");
        second[2].Dept = QStringLiteral("人事部");
        QCOMPARE(Import(second), (TCounts{0, 1, 0, 2}));
        QCOMPARE(People(), (QStringList{"张伟（销售部）|1023|销售部", "张伟（市场部）|1024|市场部", "李娜|1025|人事部"}));
        // A field the file does not carry stays as stored.
        TPeopleFields noPhone = ById();
        noPhone.Phone = false;
        QCOMPARE(Import({Row("1023", "张伟", "销售部")}, noPhone), (TCounts{0, 1, 0, 0}));
        QCOMPARE(QueryColumn(QStringLiteral("select Phone from tb_Person where EmpNo = '1023'")),
                 QStringList{"13800001111"});
    }

    // A 工号 is one whatever the letter case of its A-Z.
    void empNoLetterCase()
    {
        QCOMPARE(Import({Row("a001", "张伟", "销售部")}), (TCounts{1, 0, 0, 0}));
        QCOMPARE(Import({Row("A001", "张伟", "研发部")}), (TCounts{0, 0, 0, 1}));
        // The file's spelling of the 工号 is kept.
        QCOMPARE(People(), QStringList{"张伟|A001|研发部"});
        QCOMPARE(PersonWithEmpNo(QStringLiteral("A001")), 1);
        QCOMPARE(PersonWithEmpNo(QStringLiteral("A002")), 0);
    }

    // A participant stored without a 工号 (pasted, say) is the person the
    // 工号 row names: it gets the 工号, nobody new is added.
    void aNameWithoutAnEmpNoTakesIt()
    {
        AddName(QStringLiteral("张伟"));
        AddName(QStringLiteral("王芳"));
        QCOMPARE(Import({Row("1023", "张伟", "销售部")}), (TCounts{0, 0, 0, 1}));
        QCOMPARE(People(), (QStringList{"张伟|1023|销售部", "王芳||"}));
        // The second 张伟 of another 部门: both told apart now.
        QCOMPARE(Import({Row("1024", "张伟", "研发部")}), (TCounts{1, 0, 0, 0}));
        QCOMPARE(People(), (QStringList{"张伟（销售部）|1023|销售部", "王芳||", "张伟（研发部）|1024|研发部"}));
    }

    // A winner keeps the title the draw recorded (the results, the log and
    // the exports name it); the newcomer is told apart from it.
    void aWinnerKeepsItsTitle()
    {
        QCOMPARE(Import({Row("1023", "张伟", "销售部")}), (TCounts{1, 0, 0, 0}));
        ExecOrFail(QStringLiteral("insert into tb_Prize(Title, AllNum, PerNum, Sort) values('一等奖', 1, 1, 1)"));
        ExecOrFail(QStringLiteral("update tb_Name set PrizeID = 1"));
        QCOMPARE(Import({Row("1024", "张伟", "研发部")}), (TCounts{1, 0, 0, 0}));
        QCOMPARE(People(), (QStringList{"张伟|1023|销售部", "张伟（研发部）|1024|研发部"}));
    }

    // Titles stay unique: a participant already called "张伟（销售部）"
    // sends the 张伟 of 销售部 to his 工号.
    void titlesStayUnique()
    {
        AddName(QStringLiteral("张伟（销售部）"));
        QCOMPARE(Import({Row("1023", "张伟", "销售部"), Row("1024", "张伟", "研发部")}), (TCounts{2, 0, 0, 0}));
        QCOMPARE(People(), (QStringList{"张伟（销售部）||", "张伟（1023）|1023|销售部", "张伟（研发部）|1024|研发部"}));
        const QStringList titles = QueryColumn(QStringLiteral("select lower(Title) from tb_Name"));
        QCOMPARE(QSet<QString>(titles.begin(), titles.end()).size(), titles.size());
    }

    // A person whose name changes leaves the group of the old name: the one
    // left there goes back to the plain name.
    void aRenamedPersonLeavesTheGroup()
    {
        Import({Row("1023", "张伟", "销售部"), Row("1024", "张伟", "研发部")});
        QCOMPARE(Import({Row("1024", "张薇", "研发部")}), (TCounts{0, 0, 0, 1}));
        QCOMPARE(People(), (QStringList{"张伟|1023|销售部", "张薇|1024|研发部"}));
    }

    // Blank names are empty rows, whatever else the row holds.
    void blankNamesAreEmptyRows()
    {
        QCOMPARE(Import({Row("1023", ""), Row("1024", QString(QChar(0x3000))), Row("", " \t "), Row("1025", "李娜")}),
                 (TCounts{1, 0, 3, 0}));
        QCOMPARE(People(), QStringList{"李娜|1025|"});
    }

    // Without a 工号 the rule of a plain name import: a stored name is a
    // repeat and changes nothing.
    void withoutEmpNoANameIsTheIdentity()
    {
        TPeopleFields deptOnly;
        deptOnly.Dept = true;
        QCOMPARE(Import({Row("", "张伟", "销售部"), Row("", "张伟", "研发部"), Row("", "TOM", "研发部")}, deptOnly),
                 (TCounts{2, 1, 0, 0}));
        QCOMPARE(Import({Row("", "tom", "行政部")}, deptOnly), (TCounts{0, 1, 0, 0}));
        QCOMPARE(People(), (QStringList{"张伟||销售部", "TOM||研发部"}));
    }

    // The extra fields are kept in the order of the file's columns.
    void extraFieldsAreKept()
    {
        TPersonRow a = Row("1023", "张伟");
        a.Extra = {{QStringLiteral("职位"), QStringLiteral("经理")}, {QStringLiteral("工龄"), QStringLiteral("5")}};
        TPersonRow b = Row("1024", "李娜");
        b.Extra = {{QStringLiteral("职位"), QString()}, {QStringLiteral("工龄"), QStringLiteral("2")}};
        QCOMPARE(Import({a, b}), (TCounts{2, 0, 0, 0}));
        const QHash<qint64, TPerson> people = LoadPeople();
        QCOMPARE(ExtraFieldNames(people), (QStringList{"职位", "工龄"}));
        QCOMPARE(people.value(1).ExtraValue(QStringLiteral("职位")), QStringLiteral("经理"));
        QCOMPARE(people.value(2).ExtraValue(QStringLiteral("工龄")), QStringLiteral("2"));
        a.Extra[0].second = QStringLiteral("总监");
        QCOMPARE(Import({a}), (TCounts{0, 0, 0, 1}));
        QCOMPARE(LoadPerson(1).ExtraValue(QStringLiteral("职位")), QStringLiteral("总监"));
    }

    // A deleted participant takes the person along; a data folder of an
    // older version gets the table at its first open.
    void thePersonGoesWithTheParticipant()
    {
        Import({Row("1023", "张伟", "销售部"), Row("1024", "李娜", "研发部")});
        QVERIFY(DeleteName(QStringLiteral("1")));
        QCOMPARE(QueryColumn(QStringLiteral("select NameID from tb_Person")), QStringList{"2"});
        QVERIFY(DeleteAllNames());
        QCOMPARE(QueryColumn(QStringLiteral("select count(*) from tb_Person")), QStringList{"0"});
        // The 工号 of a deleted person is free again.
        QCOMPARE(Import({Row("1023", "张伟", "销售部")}), (TCounts{1, 0, 0, 0}));
    }

    // ------------------------------------------------------------------ photos

    void photosAreMatchedByEmpNoThenTitleThenName()
    {
        const QString folder = GetExePath(kPhotoFolder);
        QVERIFY(QDir().mkpath(folder));
        for (const char* name : {"1023.jpg", "张伟（研发部）.png", "李娜.JPG", "readme.txt", "a0001.png"}) {
            QFile f(folder + u'/' + QString::fromUtf8(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TPhotoIndex index;
        QVERIFY(index.Refresh(folder));
        QVERIFY(!index.Refresh(folder)); // listed once
        QCOMPARE(index.Size(), 4);
        const QString at = QDir(folder).absolutePath() + u'/';
        QCOMPARE(index.Match(QStringLiteral("1023"), QStringLiteral("张伟（销售部）"), QStringLiteral("张伟")),
                 at + QStringLiteral("1023.jpg"));
        QCOMPARE(index.Match(QStringLiteral("1024"), QStringLiteral("张伟（研发部）"), QStringLiteral("张伟")),
                 at + QStringLiteral("张伟（研发部）.png"));
        QCOMPARE(index.Match(QString(), QStringLiteral("李娜"), QStringLiteral("李娜")), at + QStringLiteral("李娜.JPG"));
        QCOMPARE(index.Match(QStringLiteral("A0001"), QStringLiteral("王芳"), QString()), at + QStringLiteral("a0001.png"));
        QCOMPARE(index.Match(QStringLiteral("9"), QStringLiteral("readme"), QStringLiteral("readme")), QString());

        // A 照片 field: a name in the folder, or a path; never out of the folder by "..".
        QCOMPARE(TPhotoIndex::ResolveField(QStringLiteral("1023.jpg"), folder), at + QStringLiteral("1023.jpg"));
        QCOMPARE(TPhotoIndex::ResolveField(at + QStringLiteral("李娜.JPG"), folder), at + QStringLiteral("李娜.JPG"));
        QCOMPARE(TPhotoIndex::ResolveField(QStringLiteral("../照片/1023.jpg"), folder), QString());
        QCOMPARE(TPhotoIndex::ResolveField(QStringLiteral("readme.txt"), folder), QString());
        QCOMPARE(TPhotoIndex::ResolveField(QStringLiteral("missing.jpg"), folder), QString());
    }
};

QTEST_GUILESS_MAIN(TestPeople)
#include "tst_people.moc"
