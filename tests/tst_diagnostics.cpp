// The event log and the diagnostics report.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "diagnostics/debug_report.h"
#include "diagnostics/event_log.h"
#include "tests/support/test_support.h"

class TestDiagnostics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void formatFixed_data();
    void formatFixed();
    void logTime_data();
    void logTime();
    void logLineBytes();
    void appendCreatesAndAppends();
    void logAcrossTwoRuns();
    void unwritableLogChangesNothing();
    void reportAfterStart_data();
    void reportAfterStart();
    void reportPieces();
};

void TestDiagnostics::formatFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("fit point") << 0.5 << 2 << "." << "0.50";
    QTest::newRow("fit comma") << 0.5 << 2 << "," << "0,50";
    QTest::newRow("one") << 1.0 << 2 << "." << "1.00";
    QTest::newRow("percent") << 47.3 << 1 << "." << "47.3";
    QTest::newRow("percent comma") << 12.5 << 1 << "," << "12,5";
    QTest::newRow("hundred") << 100.0 << 1 << "." << "100.0";
    QTest::newRow("small") << 0.0123 << 2 << "." << "0.01";
    QTest::newRow("no grouping") << 12345.6 << 1 << "." << "12345.6";
}

void TestDiagnostics::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    RegionalSettings regional;
    regional.decimalSeparator = separator;
    QCOMPARE(::formatFixed(value, decimals, regional), expected);
}

void TestDiagnostics::logTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    QTest::newRow("morning colon") << QTime(9, 5, 3, 7) << ":" << "09:05:03.007";
    QTest::newRow("evening point") << QTime(23, 59, 59, 999) << "." << "23.59.59.999";
    QTest::newRow("midnight") << QTime(0, 0, 0, 0) << ":" << "00:00:00.000";
}

void TestDiagnostics::logTime()
{
    QFETCH(QTime, time);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    RegionalSettings regional;
    regional.timeSeparator = separator;
    QCOMPARE(formatLogTime(time, regional), expected);
}

void TestDiagnostics::logLineBytes()
{
    const RegionalSettings regional;
    QCOMPARE(logLine(QTime(9, 5, 3, 7), QStringLiteral("Галерея скрыта"), regional),
        QByteArray("[09:05:03.007] ") + QStringLiteral("Галерея скрыта").toUtf8() + "\r\n");
    QCOMPARE(logLine(QTime(9, 5, 3, 7), QString(), regional), QByteArray("[09:05:03.007] \r\n"));
    // A line break inside a message is written unchanged.
    QCOMPARE(logLine(QTime(9, 5, 3, 7), QStringLiteral("a\r\nb"), regional),
        QByteArray("[09:05:03.007] a\r\nb\r\n"));
}

void TestDiagnostics::appendCreatesAndAppends()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image_editor.log"));
    QVERIFY(appendToLog(path, "one\r\n"));
    QVERIFY(appendToLog(path, "two\r\n"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("one\r\ntwo\r\n"));
    file.close();
    // Deleted between two lines: the next line creates it again.
    QVERIFY(QFile::remove(path));
    QVERIFY(appendToLog(path, "three\r\n"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("three\r\n"));
    QVERIFY(!appendToLog(dir.filePath(QStringLiteral("missing/folder/log")), "x"));
    QVERIFY(!appendToLog(QString(), "x"));
}

void TestDiagnostics::logAcrossTwoRuns()
{
    TempHome home;
    for (int run = 0; run < 2; ++run) {
        auto recorder = std::make_unique<PromptsRecorder>();
        TForm1 form({ QStringLiteral("lumikadr") }, std::move(recorder), RegionalSettings {});
    }
    const QByteArray bytes = home.logBytes();
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.size(), 7); // six lines and the empty rest after the last line break
    static const QRegularExpression format(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] .*\\r$"));
    for (int i = 0; i < 6; ++i)
        QVERIFY2(format.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());
    QCOMPARE(home.logMessages(),
        QStringList({ QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="),
            QStringLiteral("OriginalCaption сохранён: Лумикадр 1.6"),
            QStringLiteral("=== ВЫХОД ==="), QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="),
            QStringLiteral("OriginalCaption сохранён: Лумикадр 1.6"),
            QStringLiteral("=== ВЫХОД ===") }));
}

void TestDiagnostics::unwritableLogChangesNothing()
{
    // The log's name is taken by a folder, so no line can be written.
    TestViewer viewer;
    QFile::remove(viewer.home.logPath());
    QVERIFY(QDir(viewer.home.path()).mkdir(QStringLiteral("image_editor.log")));
    const QString picture = writePicture(viewer.home.path() + QStringLiteral("/a.png"));
    viewer.show();
    viewer.open(picture);
    viewer.form->MenuItemShowDebug->trigger();
    QCOMPARE(viewer.prompts->messages.size(), 1); // only the report; no error reached the user
    QVERIFY(viewer.prompts->messages.constFirst().startsWith(QStringLiteral("Отладка:")));
    QCOMPARE(viewer.form->state().ViewedCount, 1);
}

void TestDiagnostics::reportAfterStart_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("point") << ".";
    QTest::newRow("comma") << ",";
}

void TestDiagnostics::reportAfterStart()
{
    QFETCH(QString, separator);
    RegionalSettings regional;
    regional.decimalSeparator = separator;
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(800, 600), regional);
    viewer.show();
    viewer.form->MenuItemShowDebug->trigger();
    QCOMPARE(viewer.prompts->messages.size(), 1);
    const QString expected = QStringLiteral("Отладка:\r\nПросмотрено: 0\r\nИндекс: 0\r\nФайлов: 0\r\n"
                                            "Галерея: 0\r\nZoom: 100")
        + separator + QStringLiteral("0%\r\nMinZoomToFit: 1") + separator
        + QStringLiteral("00\r\nOriginalCaption: Лумикадр 1.6\r\nТекущий Caption: Лумикадр 1.6\r\n"
                         "DebugLog: ")
        + viewer.home.logPath();
    QCOMPARE(viewer.prompts->messages.constFirst(), expected);
    // The report writes nothing to the log.
    QCOMPARE(viewer.home.logMessages().size(), 2);
}

void TestDiagnostics::reportPieces()
{
    DebugReportValues values;
    values.viewedCount = 1;
    values.currentIndex = 2;
    values.fileCount = 5;
    values.galleryCount = 5;
    values.zoom = 0.125;
    values.minZoomToFit = 0.473;
    values.originalCaption = QStringLiteral("Лумикадр 1.6");
    values.currentCaption = QStringLiteral("Лумикадр 1.6 — c.jpg (3/5)");
    values.logFileName = QStringLiteral("/home/a/image_editor.log");
    const QStringList lines = debugReportText(values, RegionalSettings {}).split(QStringLiteral("\r\n"));
    QCOMPARE(lines,
        QStringList({ QStringLiteral("Отладка:"), QStringLiteral("Просмотрено: 1"),
            QStringLiteral("Индекс: 3"), QStringLiteral("Файлов: 5"), QStringLiteral("Галерея: 5"),
            QStringLiteral("Zoom: 12.5%"), QStringLiteral("MinZoomToFit: 0.47"),
            QStringLiteral("OriginalCaption: Лумикадр 1.6"),
            QStringLiteral("Текущий Caption: Лумикадр 1.6 — c.jpg (3/5)"),
            QStringLiteral("DebugLog: /home/a/image_editor.log") }));
}

QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
