// `tolvane --line-map`: a line's picture drawn without a window, run as a
// scheduled job runs it, the stations it could not draw printed, and what a
// refusal leaves on disk.
#include "FileBytes.h"
#include "ProgramRuns.h"
#include "TestDatabases.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

using TestDb::Scratch;

namespace {
// Line 1路 in Shanghai as typed, with one station of each kind the list
// beside the picture names; one station of another line.
const QStringList kFixture = {
    QStringLiteral("insert into gjstationline values ('人民广场', '1381', '1路', '上行', '31.2335', '121.4754', '东', '1')"),
    QStringLiteral("insert into gjstationline values ('A&B <站>', '1382', '1路', '上行', '31.2397', '121.4998', '东', '2')"),
    QStringLiteral("insert into gjstationline values ('静安寺', '1383', '1路', '上行', '31.2235', '121.4454', '东', '3')"),
    QStringLiteral("insert into gjstationline values ('未填', '1384', '1路', '上行', '', '121.4', '东', '4')"),
    QStringLiteral("insert into gjstationline values ('颠倒', '1385', '1路', '下行', '121.4454', '31.2235', '西', '1')"),
    QStringLiteral("insert into gjstationline values ('北京站', '1386', '1路', '下行', '39.9042', '116.4074', '西', '2')"),
    QStringLiteral("insert into gjstationline values ('重复', '1387', '1路', '下行', '31.2235', '121.4454', '西', '2')"),
    QStringLiteral("insert into gjstationline values ('徐家汇', '1388', '2路', '上行', '31.1946', '121.4365', '南', '1')"),
};

// The texts of the picture, in document order.
QStringList svgTexts(const QByteArray& svg, QString* root)
{
    QStringList texts;
    QXmlStreamReader xml(svg);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // The caller must pass `root` empty. Only the first start element's name is stored in it,
        // so it ends up naming the document's root tag and later elements leave it alone.
        if (root->isEmpty())
            *root = xml.name().toString();
        // IncludeChildElements gathers the text of elements nested inside a text element too. It
        // also moves the reader past that element's end tag, so the loop carries on with the next
        // sibling.
        if (xml.name() == QLatin1String("text"))
            texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    }
    // A parse error becomes one more entry instead of ending quietly, so the returned list still
    // carries the reader's reason.
    if (xml.hasError())
        texts << QStringLiteral("<unreadable: %1>").arg(xml.errorString());
    return texts;
}
} // namespace

// Every test function runs once per backend row. Each run gets a fresh temporary folder, a scratch
// database filled with kFixture, and a settings file pointing at it. Then it starts the real
// executable and looks at what it printed and what it left on disk.
class TestLineMapCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void svgNamesEveryDrawnStation();
    void pngAndTheMarkedStation();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();

private:
    // As cron runs it: no display, and no runtime folder either, which the
    // drawing's platform would ask for aloud.
    ProgramRuns::Run run(const QStringList& arguments)
    {
        // The environment handed over holds only an empty XDG_RUNTIME_DIR. Because every test
        // compares standard error with empty text, any complaint the drawing's platform prints
        // about that folder fails the test.
        QProcessEnvironment cron;
        cron.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString());
        // `--config` and the settings file come before the test's own arguments, and the temporary
        // folder is the working directory, so relative leftovers would land where the tests look.
        return ProgramRuns::RunHeadless(QStringLiteral(TOLVANE_EXECUTABLE),
                                        QStringList{QStringLiteral("--config"), path(QStringLiteral("TLConfig.ini"))}
                                            + arguments,
                                        m_dir->path(), cron);
    }
    // Every picture and the settings file resolve inside the per-test folder, so they go when
    // cleanup drops it.
    QString path(const QString& name) const { return m_dir->filePath(name); }

    std::unique_ptr<Scratch> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLineMapCommand::initTestCase_data()
{
    // Both backends are listed, so each test runs against SQLite and PostgreSQL; init reads the
    // chosen row with QFETCH_GLOBAL.
    TestDb::addBackendRows({TestDb::Sqlite, TestDb::PostgreSql});
}

void TestLineMapCommand::init()
{
    QFETCH_GLOBAL(int, backend);
    // The folder comes first because the settings file is written into it at the end of init.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QString error;
    // The fixture goes in only after the scratch database has passed TOLVANE_REQUIRE_SCRATCH.
    QVERIFY2(m_db->exec(kFixture, &error), qPrintable(error));
    // The settings name this scratch database, so the program under test reads exactly the
    // kFixture rows.
    QVERIFY(ProgramRuns::WriteLoginSettings(path(QStringLiteral("TLConfig.ini")), *m_db));
}

void TestLineMapCommand::cleanup()
{
    // The database is released before the folder its settings file lives in.
    m_db.reset();
    m_dir.reset();
}

void TestLineMapCommand::svgNamesEveryDrawnStation()
{
    // The name holds a space and Han characters, so the path must reach the program as a single
    // argument, unchanged.
    const QString file = path(QStringLiteral("线路 1.svg"));
    const ProgramRuns::Run p = run({QStringLiteral("--line-map"), QStringLiteral("1路"), file});
    QVERIFY(p.finished);
    QCOMPARE(p.err, QString());
    // The exit code is 0 even though stations are left out. 未填 has an empty latitude, and 颠倒 has
    // its coordinates swapped (121.4454 as latitude), so neither is drawn. 北京站 lies far from the
    // others, and it and 重复 share 下行 number 2, so all three are flagged. Five of the seven 1路 rows
    // are drawn. The final empty entry comes from the trailing newline.
    QCOMPARE(p.exitCode, 0);
    // Row by row: what was not drawn, and what was drawn but looks mistyped.
    QCOMPARE(p.out.split(QLatin1Char('\n')),
             QStringList({"未画出\t未填\t1384\t纬度为空",
                          "未画出\t颠倒\t1385\t纬度超出范围（-90～90）：121.4454",
                          "可疑\t北京站\t1386\t离线路中位点 1065.9 公里（超过 50 公里）",
                          "可疑\t北京站\t1386\t下行站点序号重复：2",
                          "可疑\t重复\t1387\t下行站点序号重复：2",
                          QStringLiteral("已画出线路“1路”的 5 个站点到 %1，2 个站点无法画出").arg(file), ""}));

    // Empty, as svgTexts requires.
    QString root;
    // The texts are joined with no separator, so a name written as several adjacent text elements
    // can still be matched whole.
    const QString texts = svgTexts(FileBytes::readAll(file), &root).join(QString());
    QCOMPARE(root, QStringLiteral("svg"));
    // "A&B <站>" has to come back through XML escaping as the same characters.
    for (const char* drawn : {"人民广场", "A&B <站>", "静安寺", "北京站", "重复"})
        QVERIFY2(texts.contains(QString::fromUtf8(drawn)), drawn);
    QVERIFY(!texts.contains(QStringLiteral("徐家汇"))); // another line's
}

void TestLineMapCommand::pngAndTheMarkedStation()
{
    // The upper-case suffix must still select PNG.
    const QString png = path(QStringLiteral("1.PNG"));
    ProgramRuns::Run p = run({QStringLiteral("--line-map"), QStringLiteral("1路"), png});
    QCOMPARE(p.exitCode, 0);
    QCOMPARE(p.err, QString());
    // The file must begin with the standard PNG signature and then decode as a picture of at least
    // 800×600.
    QVERIFY(FileBytes::readAll(png).startsWith("\x89PNG\r\n\x1a\n"));
    QImage image;
    QVERIFY(image.load(png, "PNG"));
    QVERIFY(image.width() >= 800 && image.height() >= 600);

    // --sim marks that station; the rest of the picture and the lines stay.
    const QString plain = path(QStringLiteral("plain.svg"));
    // Both pictures are drawn from the same line, so any difference between them can only come
    // from --sim.
    const QString marked = path(QStringLiteral("marked.svg"));
    p = run({QStringLiteral("--line-map"), QStringLiteral("1路"), plain});
    QCOMPARE(p.exitCode, 0);
    const ProgramRuns::Run m =
        run({QStringLiteral("--line-map"), QStringLiteral("1路"), marked, QStringLiteral("--sim"), QStringLiteral(" 1383 ")});
    QCOMPARE(m.err, QString());
    QCOMPARE(m.exitCode, 0);
    // The marked run prints the same report, word for word, apart from the path it wrote.
    QCOMPARE(m.out, QString(p.out).replace(plain, marked));
    QVERIFY(FileBytes::readAll(marked) != FileBytes::readAll(plain));
}

void TestLineMapCommand::refusalsWriteNothing_data()
{
    QTest::addColumn<QStringList>("arguments"); // FILE stands for the picture's path
    QTest::addColumn<QString>("file");         // "fifo" and "folder" make one of that name first
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("told");         // on standard error, FILE for the path
    const QString line = QStringLiteral("--line-map");
    // Exit code 1 here, while the argument mistakes below exit with 2.
    QTest::newRow("a line without stations") << QStringList{line, "9路", "FILE"} << "map.svg" << 1
                                             << "tolvane: 线路“9路”没有站点，FILE 未改动。";
    // Blanks around a line name are kept, unlike those around a SIM, so " 1路" names a line with no
    // stations.
    QTest::newRow("a line named with blanks around") << QStringList{line, " 1路", "FILE"} << "map.svg" << 1
                                                     << "tolvane: 线路“ 1路”没有站点，FILE 未改动。";
    // 1388 belongs to 2路's 徐家汇, so the SIM exists but not on this line.
    QTest::newRow("no station of that SIM")
        << QStringList{line, "1路", "FILE", "--sim", "1388"} << "map.svg" << 2
        << "tolvane: 线路“1路”没有 SIM 卡号为 1388 的站点，FILE 未改动。";
    QTest::newRow("not a picture's suffix") << QStringList{line, "1路", "FILE"} << "map.jpg" << 2
                                            << "tolvane: --line-map 只能写 .svg 或 .png 文件，不能写 FILE";
    QTest::newRow("no suffix") << QStringList{line, "1路", "FILE"} << "map" << 2
                               << "tolvane: --line-map 只能写 .svg 或 .png 文件，不能写 FILE";
    QTest::newRow("no file") << QStringList{line, "1路"} << "map.svg" << 2
                             << "tolvane: --line-map 1路 需要写入的文件名（.svg 或 .png）";
    // With no --line-map there is no FILE to replace, and the refusal text names only the lone
    // --sim.
    QTest::newRow("--sim alone") << QStringList{"--sim", "1381"} << "map.svg" << 2
                                 << "tolvane: --sim 只能与 --line-map 一起使用";
    QTest::newRow("with another command") << QStringList{line, "1路", "FILE", "--check-database"} << "map.svg" << 2
                                          << "tolvane: --line-map 不能与其他无窗口命令同用";
    // Nothing is created for this row, so the folder named in the path does not exist.
    QTest::newRow("a folder that is not there") << QStringList{line, "1路", "FILE"} << "missing/map.svg" << 1
                                                << "tolvane: FILE 中包含无效的路径。";
    QTest::newRow("a folder in its place") << QStringList{line, "1路", "FILE"} << "folder" << 1
                                           << "tolvane: 对 FILE 的存取被拒绝。";
    QTest::newRow("a FIFO") << QStringList{line, "1路", "FILE"} << "fifo" << 1
                            << "tolvane: FILE 不是普通文件（是设备、管道或套接字），没有写入。";
}

void TestLineMapCommand::refusalsWriteNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, file);
    QFETCH(int, exitCode);
    QFETCH(QString, told);
    QString target = path(file);
    const QByteArray old = "an old picture";
    // The FIFO gets an .svg suffix and the folder a .png one, so the suffix check passes and the
    // refusal has to come from what stands at the path.
    if (file == QLatin1String("fifo")) {
        target += QStringLiteral(".svg");
        // Opening a FIFO for writing waits for a reader, so `p.finished` below also shows the run
        // did not hang on it.
        QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
    } else if (file == QLatin1String("folder")) {
        target += QStringLiteral(".png");
        QVERIFY(QDir().mkdir(target));
    } else if (!file.contains(QLatin1Char('/'))) {
        // An existing file with known bytes, so the check afterwards can prove it was left
        // untouched.
        QVERIFY(FileBytes::writeFile(target, old));
    }
    // Every argument containing FILE gets the real path.
    arguments.replaceInStrings(QStringLiteral("FILE"), target);

    const ProgramRuns::Run p = run(arguments);
    QVERIFY(p.finished);
    // replace() changes `told` itself. Standard error must hold exactly that one message and its
    // newline.
    QCOMPARE(p.err, told.replace(QStringLiteral("FILE"), target) + QLatin1Char('\n'));
    QCOMPARE(p.out, QString());
    QCOMPARE(p.exitCode, exitCode);
    // The entry-list count covers files, folders and special files, so the FIFO and the folder
    // each count as the one expected entry. In the missing-folder row nothing may match at all.
    const QFileInfo after(target);
    if (file == QLatin1String("fifo") || file == QLatin1String("folder"))
        QVERIFY(!after.isFile());
    else if (file.contains(QLatin1Char('/')))
        QVERIFY(!after.exists());
    else
        QCOMPARE(FileBytes::readAll(target), old);
    // Nothing else was left beside it, not even a temporary file.
    QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.svg*"), QStringLiteral("*.png*"), QStringLiteral("map*")},
                                           QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden)
                 .size(),
             file.contains(QLatin1Char('/')) ? 0 : 1);
}

// QTEST_MAIN runs every private slot in order, once per backend row.
QTEST_MAIN(TestLineMapCommand)
#include "tst_linemapcommand.moc"
