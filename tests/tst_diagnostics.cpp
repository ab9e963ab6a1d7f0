// The event log and the diagnostics report.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/debug_report.h"
#include "diagnostics/event_log.h"
#include "tests/support/test_support.h"

class TestDiagnostics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each slot with a _data partner runs once per row that the partner adds, reading that row's
    // columns through QFETCH; the other slots run once.
    void formatFixed_data();
    void formatFixed();
    void logTime_data();
    void logTime();
    void logLineBytes();
    void appendCreatesAndAppends();
    void logAcrossTwoRuns();
    void unwritableLogChangesNothing();
    void pipeAsLogNeverBlocks();
    void logThroughLinkToFile();
    void firstLineOfRunStartsOnItsOwnLine_data();
    void firstLineOfRunStartsOnItsOwnLine();
    void runAfterCutLineStartsOnNewLine();
    void shortWriteLeavesWholeLines();
    void profileFolder_data();
    void profileFolder();
    void profileFolderWithoutHome();
    void timeSeparator_data();
    void timeSeparator();
    void collationLocale_data();
    void collationLocale();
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
    QTest::newRow("fit point") << 0.5 << 2 << "."
                               << "0.50";
    QTest::newRow("fit comma") << 0.5 << 2 << ","
                               << "0,50";
    QTest::newRow("one") << 1.0 << 2 << "."
                         << "1.00";
    QTest::newRow("percent") << 47.3 << 1 << "."
                             << "47.3";
    QTest::newRow("percent comma") << 12.5 << 1 << ","
                                   << "12,5";
    QTest::newRow("hundred") << 100.0 << 1 << "."
                             << "100.0";
    QTest::newRow("small") << 0.0123 << 2 << "."
                           << "0.01";
    QTest::newRow("no grouping") << 12345.6 << 1 << "."
                                 << "12345.6";
}

void TestDiagnostics::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // Only the decimal separator is changed from a default RegionalSettings, so each row tests the
    // separator, the rounding to `decimals` and the lack of digit grouping: 0.0123 with 2 decimals
    // gives "0.01", and 12345.6 stays "12345.6" with no thousands mark.
    RegionalSettings regional;
    regional.decimalSeparator = separator;
    QCOMPARE(::formatFixed(value, decimals, regional), expected);
}

void TestDiagnostics::logTime_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");
    // Fields are zero-padded to two digits and milliseconds to three, so 9:05:03.007 becomes
    // "09:05:03.007"; the ":" row shows that the separator sits between hour, minute and second
    // while the milliseconds keep a point.
    QTest::newRow("morning colon") << QTime(9, 5, 3, 7) << ":"
                                   << "09:05:03.007";
    QTest::newRow("evening point") << QTime(23, 59, 59, 999) << "."
                                   << "23.59.59.999";
    QTest::newRow("midnight") << QTime(0, 0, 0, 0) << ":"
                              << "00:00:00.000";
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
    // A line is "[", the time, "] ", the message as UTF-8 and CR LF; an empty message still gets
    // the bracketed time, the space and the CR LF.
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
    // The first call creates the file and the second appends, each returning true on success.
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
    // A missing parent folder is not created: the call fails and returns false, as it does for an
    // empty path.
    QVERIFY(!appendToLog(dir.filePath(QStringLiteral("missing/folder/log")), "x"));
    QVERIFY(!appendToLog(QString(), "x"));
}

void TestDiagnostics::logAcrossTwoRuns()
{
    TempHome home;
    // Each pass builds and destroys one TForm1, which makes one run of three lines: start, saved
    // caption and exit.
    for (int run = 0; run < 2; ++run) {
        auto recorder = std::make_unique<PromptsRecorder>();
        TForm1 form({ QStringLiteral("lumikadr") }, std::move(recorder), RegionalSettings {});
    }
    const QByteArray bytes = home.logBytes();
    // The log starts with no UTF-8 byte order mark, even when the first run created it.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    const QList<QByteArray> lines = bytes.split('\n');
    // Splitting on '\n' leaves the CR at the end of each line, which is why the pattern below ends
    // in \r.
    QCOMPARE(lines.size(), 7); // six lines and the empty rest after the last line break
    static const QRegularExpression format(
        QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d\\] .*\\r$"));
    for (int i = 0; i < 6; ++i)
        QVERIFY2(format.match(QString::fromUtf8(lines.at(i))).hasMatch(), lines.at(i).constData());
    // Messages are compared without their time prefixes, in order across both runs.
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
    // Any log already written by the viewer is removed so the folder can take its name; a missing
    // file is fine here.
    QFile::remove(viewer.home.logPath());
    QVERIFY(QDir(viewer.home.path()).mkdir(QStringLiteral("image_editor.log")));
    const QString picture = writePicture(viewer.home.path() + QStringLiteral("/a.png"));
    QVERIFY(viewer.showAndOpen(picture));
    viewer.form->MenuItemShowDebug->trigger();
    QCOMPARE(viewer.prompts->messages.size(), 1); // only the report; no error reached the user
    QVERIFY(viewer.prompts->messages.constFirst().startsWith(QStringLiteral("Отладка:")));
    // The picture is still counted as viewed although no log line could be written.
    QCOMPARE(viewer.form->state().ViewedCount, 1);
}

namespace {

// Opens the read end of the named pipe `path` if the calling thread has not called done()
// within a few seconds, which lets a writer that waits for a reader go on. released() tells
// whether it had to.
class PipeWatchdog {
public:
    // The thread starts while the object is constructed. It waits up to five seconds for done();
    // on a timeout it marks the release and opens the read end without blocking, which is what
    // lets a writer blocked on opening the pipe go on.
    explicit PipeWatchdog(const QString& path)
        : m_thread([this, name = QFile::encodeName(path)] {
            // The lock is held from the check of m_done to the wait, and the predicate form of
            // wait_for checks m_done first, so a done() that came before the wait started, or a
            // spurious wakeup, is not lost.
            std::unique_lock lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::seconds(5), [this] { return m_done; }))
                return;
            m_released = true;
            m_reader = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        })
    {
    }
    // done() joins the thread before m_reader is read here, so the descriptor the thread may have
    // opened is seen and closed after the thread has finished.
    ~PipeWatchdog()
    {
        done();
        if (m_reader >= 0)
            ::close(m_reader);
    }
    // m_done is set under the mutex before notifying, so the waiting thread cannot miss it; a
    // second call finds the thread no longer joinable and skips the join.
    void done()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    bool released() const { return m_released; }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    // Atomic because the flag is set on the watchdog thread and read through released() on the
    // test thread.
    std::atomic<bool> m_released = false;
    int m_reader = -1;
    // Declared last so it is constructed after the mutex, condition variable and flags its body
    // uses, as members are initialized in declaration order.
    std::thread m_thread;
};

} // namespace

void TestDiagnostics::pipeAsLogNeverBlocks()
{
    // A named pipe in place of the log: the viewer starts, opens a picture and exits without
    // waiting for a reader, and writes nothing into the pipe.
    TempHome home;
    const QByteArray pipe = QFile::encodeName(home.logPath());
    // A FIFO now sits where the viewer will look for its log.
    QVERIFY(::mkfifo(pipe.constData(), 0644) == 0);
    const QString picture = writePicture(home.path() + QStringLiteral("/a.png"));
    {
        // Armed before the form exists, so a log open that waits for a reader is released after
        // five seconds and shows up in released(), rather than hanging the test.
        PipeWatchdog watchdog(home.logPath());
        {
            auto recorder = std::make_unique<PromptsRecorder>();
            PromptsRecorder* prompts = recorder.get();
            prompts->openAnswers.push_back(picture);
            TForm1 form({ QStringLiteral("lumikadr") }, std::move(recorder), RegionalSettings {});
            // The picture queued in openAnswers is expected to be opened by this action; no
            // message must reach the user.
            form.MenuItem2->trigger();
            QVERIFY(prompts->messages.isEmpty());
            QCOMPARE(form.state().ViewedCount, 1);
        }
        // The thread is joined before released() is read, so the answer is final.
        watchdog.done();
        QVERIFY2(!watchdog.released(), "writing the log waited for a reader of the pipe");
    }

    // With a reader present the pipe is still not written to.
    const int reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // Even with a reader present, appendToLog refuses the pipe and returns false.
    QVERIFY(!appendToLog(home.logPath(), "line\r\n"));
    char byte = 0;
    const ssize_t got = ::read(reader, &byte, 1);
    ::close(reader);
    QCOMPARE(got, ssize_t(0)); // end of file: no writer left, and nothing was written
    struct stat info;
    // The path is still a FIFO, not replaced by a regular file.
    QVERIFY(::stat(pipe.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
}

void TestDiagnostics::logThroughLinkToFile()
{
    // A symbolic link to a regular file is a fine log: the lines land in the file.
    QTemporaryDir dir;
    const QString target = writeBytes(dir.filePath(QStringLiteral("real.log")), "old\r\n");
    const QString link = dir.filePath(QStringLiteral("image_editor.log"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(appendToLog(link, "new\r\n"));
    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old\r\nnew\r\n"));
    // /dev/null is not a regular file, so it is refused as a log.
    QVERIFY(!appendToLog(QStringLiteral("/dev/null"), "x"));
}

void TestDiagnostics::firstLineOfRunStartsOnItsOwnLine_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("firstOfRun");
    QTest::addColumn<QByteArray>("after");

    // When the first line of a run is written to a non-empty file that does not end in CR LF, a CR
    // LF is put before it: a lone CR becomes "\r\r\n", while an empty file gets no break.
    QTest::newRow("ends in CR LF") << QByteArray("old\r\n") << true << QByteArray("old\r\nnew\r\n");
    QTest::newRow("empty") << QByteArray() << true << QByteArray("new\r\n");
    // Bytes that are not valid UTF-8 are left as they are, and the break is only added after them.
    QTest::newRow("cut inside a character") << QByteArray("old\r\n[09:05:03.007] \xD0") << true
                                            << QByteArray("old\r\n[09:05:03.007] \xD0\r\nnew\r\n");
    QTest::newRow("ends in CR") << QByteArray("old\r") << true << QByteArray("old\r\r\nnew\r\n");
    QTest::newRow("one byte") << QByteArray("x") << true << QByteArray("x\r\nnew\r\n");
    // Within a run, every line is written as it is.
    QTest::newRow("later line") << QByteArray("old") << false << QByteArray("oldnew\r\n");
}

void TestDiagnostics::firstLineOfRunStartsOnItsOwnLine()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, firstOfRun);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString path = writeBytes(dir.filePath(QStringLiteral("image_editor.log")), before);
    // The third argument says whether this is the run's first line.
    QVERIFY(appendToLog(path, "new\r\n", firstOfRun));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
}

void TestDiagnostics::runAfterCutLineStartsOnNewLine()
{
    // The last run's last line was cut inside "Г" (a full disk): this run's lines each start on
    // a line of their own.
    TempHome home;
    // chopped(1) removes the last byte of the two-byte UTF-8 "Г", leaving the file in the middle
    // of a character with no line end.
    const QByteArray cut = QByteArray("[09:05:03.007] BuildThumbnailGallery: Count=3\r\n")
        + QStringLiteral("[09:05:03.008] ✓ Г").toUtf8().chopped(1);
    writeBytes(home.logPath(), cut);
    {
        TForm1 form({ QStringLiteral("lumikadr") }, std::make_unique<PromptsRecorder>(),
            RegionalSettings {});
    }
    const QByteArray bytes = home.logBytes();
    // The old bytes are kept unchanged; a CR LF follows them, and the first new line starts right
    // after it with its "[".
    QVERIFY(bytes.startsWith(cut + "\r\n["));
    // The first two messages come from the old content and are skipped.
    QCOMPARE(home.logMessages().mid(2),
        QStringList({ QStringLiteral("=== ЗАПУСК ПРОГРАММЫ ==="),
            QStringLiteral("OriginalCaption сохранён: Лумикадр 1.6"),
            QStringLiteral("=== ВЫХОД ===") }));
}

namespace {

// Limits the size of the files the process writes to `bytes`, a write past it being cut short
// instead of ending the process, while the object lives.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored so that a write past the limit comes back short or fails instead of
    // killing the process; only the soft limit rlim_cur is lowered, and the hard limit is kept
    // from the saved value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_oldSignal = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        // setrlimit fails, for example, when the value exceeds the hard limit; isSet() reports
        // that, and the test then stops at its QVERIFY.
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is restored before the handler, so the process is never left with the low limit
    // and SIGXFSZ at its default action, which would end it.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_oldSignal);
    }
    // Copying is deleted since each copy would restore the saved limit and handler again.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool isSet() const { return m_set; }

private:
    rlimit m_saved {};
    sighandler_t m_oldSignal = SIG_DFL;
    bool m_set = false;
};

} // namespace

void TestDiagnostics::shortWriteLeavesWholeLines()
{
    // Room for the time and one byte of "Г" only, as on a disk that fills up: the line is taken
    // back whole, and the file still ends at a line's end, in valid UTF-8.
    QTemporaryDir dir;
    const QByteArray before = QStringLiteral("[09:05:03.006] Галерея показана\r\n").toUtf8();
    const QString path = writeBytes(dir.filePath(QStringLiteral("image_editor.log")), before);
    // Empty braces give default RegionalSettings, so the line is "[09:05:03.007] " followed by the
    // message and CR LF.
    const QByteArray line = logLine(QTime(9, 5, 3, 7), QStringLiteral("Галерея скрыта"), {});
    // With firstOfRun true, the file already ends in CR LF, so no break is added, and the cut line
    // must still be taken back.
    for (const bool firstOfRun : { false, true }) {
        {
            // "[09:05:03.007] " is 15 bytes, so before.size() + 16 leaves room for the time prefix
            // and one byte of "Г" only.
            const FileSizeLimit limit(rlim_t(before.size()) + 16);
            QVERIFY(limit.isSet());
            // The short write makes appendToLog return false after it has cut the file back to its
            // old size.
            QVERIFY(!appendToLog(path, line, firstOfRun));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Read after the limit is gone, so the check itself is not limited.
        QCOMPARE(file.readAll(), before);
    }
    // With room again, the next line follows the last whole one.
    QVERIFY(appendToLog(path, line, true));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before + line);
}

void TestDiagnostics::profileFolder_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("passwordHome");
    QTest::addColumn<QString>("folder");
    // HOME wins over the password database entry; the result is cleaned of "//" and "./", gets
    // exactly one trailing slash, and the root stays "/".
    QTest::newRow("HOME") << "/home/ann"
                          << "/home/other"
                          << "/home/ann/";
    QTest::newRow("HOME with a separator") << "/home/ann/"
                                           << ""
                                           << "/home/ann/";
    QTest::newRow("HOME uncleaned") << "/home//ann/./"
                                    << ""
                                    << "/home/ann/";
    QTest::newRow("HOME is the root") << "/"
                                      << ""
                                      << "/";
    // An empty HOME falls back to the password database home, and with both empty the result is an
    // empty string.
    QTest::newRow("no HOME: password database") << ""
                                                << "/var/lib/ann"
                                                << "/var/lib/ann/";
    QTest::newRow("neither: empty") << ""
                                    << ""
                                    << "";
}

void TestDiagnostics::profileFolder()
{
    QFETCH(QString, home);
    QFETCH(QString, passwordHome);
    QFETCH(QString, folder);
    QCOMPARE(profileFolderFrom(home, passwordHome), folder);
}

void TestDiagnostics::profileFolderWithoutHome()
{
    // TempHome points HOME at its temporary folder, so profileFolder() first shows the HOME path
    // with a trailing slash.
    TempHome home; // restores HOME afterwards
    QCOMPARE(::profileFolder(), home.path() + QLatin1Char('/'));
    // The home folder of the current user comes from the password database, giving the fallback
    // value to expect.
    const passwd* entry = getpwuid(getuid());
    QVERIFY(entry && entry->pw_dir && *entry->pw_dir);
    const QString expected = profileFolderFrom(QString(), QFile::decodeName(entry->pw_dir));
    // An unset HOME and an empty HOME both lead to the password database fallback.
    qunsetenv("HOME");
    QCOMPARE(::profileFolder(), expected);
    qputenv("HOME", QByteArray());
    QCOMPARE(::profileFolder(), expected);
    // The test assumes the fallback is not the root folder.
    QVERIFY(expected != QStringLiteral("/"));
}

void TestDiagnostics::timeSeparator_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("separator");
    // The separator is what directly follows the hour field, and a day period before the hour does
    // not matter: "AP h:mm" gives ":".
    QTest::newRow("colon") << "HH:mm"
                           << ":";
    QTest::newRow("point") << "H.mm"
                           << ".";
    QTest::newRow("twelve-hour") << "h:mm AP"
                                 << ":";
    QTest::newRow("day period first") << "AP h:mm"
                                      << ":";
    // When a space or quoted text follows the hour, the result is empty; quoted text before the
    // hour is skipped, so "'um' H.mm" gives ".".
    QTest::newRow("quoted literal, fr_CA") << "HH 'h' mm"
                                           << "";
    QTest::newRow("quoted literal before the hour") << "'um' H.mm"
                                                    << ".";
    QTest::newRow("quoted colon is no separator") << "HH' : 'mm"
                                                  << "";
    QTest::newRow("quoted text with a quote inside") << "HH 'o''clock' mm"
                                                     << "";
    // Outside quotes, a doubled quote is a literal quote character and so counts as the separator.
    QTest::newRow("doubled quote is a literal quote") << "HH''mm"
                                                      << "'";
    // A format with no hour field gives an empty separator.
    QTest::newRow("no hour") << "mm:ss"
                             << "";
    QTest::newRow("empty") << ""
                           << "";
    // These rows take their formats from Qt's locale data, so they follow what the Qt build in use
    // provides.
    QTest::newRow("fr_CA as Qt gives it")
        << QLocale(QStringLiteral("fr_CA")).timeFormat(QLocale::ShortFormat) << "";
    QTest::newRow("de_DE as Qt gives it")
        << QLocale(QStringLiteral("de_DE")).timeFormat(QLocale::ShortFormat) << ":";
    QTest::newRow("fi_FI as Qt gives it")
        << QLocale(QStringLiteral("fi_FI")).timeFormat(QLocale::ShortFormat) << ".";
}

void TestDiagnostics::timeSeparator()
{
    QFETCH(QString, format);
    QFETCH(QString, separator);
    QCOMPARE(timeSeparatorOf(format), separator);
}

void TestDiagnostics::collationLocale_data()
{
    QTest::addColumn<QString>("lcAll");
    QTest::addColumn<QString>("lcCollate");
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("name");
    // The first non-empty variable is used, in the order LC_ALL, LC_COLLATE, LANG; in this row
    // LC_ALL overrides both others.
    QTest::newRow("LC_ALL wins") << "de_DE.UTF-8"
                                 << "sv_SE.UTF-8"
                                 << "ru_RU.UTF-8"
                                 << "de_DE";
    QTest::newRow("LC_COLLATE before LANG") << ""
                                            << "sv_SE.UTF-8"
                                            << "ru_RU.UTF-8"
                                            << "sv_SE";
    QTest::newRow("LANG last") << ""
                               << ""
                               << "ru_RU.UTF-8"
                               << "ru_RU";
    QTest::newRow("C collation under a Russian LANG") << ""
                                                      << "C"
                                                      << "ru_RU.UTF-8"
                                                      << "C";
    // "C", "C.UTF-8" and "POSIX" all give "C", as does having nothing set.
    QTest::newRow("C.UTF-8") << ""
                             << "C.UTF-8"
                             << ""
                             << "C";
    QTest::newRow("POSIX") << "POSIX"
                           << "de_DE"
                           << ""
                           << "C";
    // The codeset after '.' and the modifier after '@' are dropped from the name.
    QTest::newRow("modifier") << ""
                              << "de_DE@euro"
                              << ""
                              << "de_DE";
    QTest::newRow("codeset and modifier") << ""
                                          << ""
                                          << "sr_RS.UTF-8@latin"
                                          << "sr_RS";
    QTest::newRow("nothing set") << ""
                                 << ""
                                 << ""
                                 << "C";
}

void TestDiagnostics::collationLocale()
{
    QFETCH(QString, lcAll);
    QFETCH(QString, lcCollate);
    QFETCH(QString, lang);
    QFETCH(QString, name);
    QCOMPARE(collationLocaleName(lcAll, lcCollate, lang), name);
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
    // The viewer is shown without opening any file, so every count in the report is 0.
    TestViewer viewer({ QStringLiteral("lumikadr") }, QSize(800, 600), regional);
    QVERIFY(viewer.show());
    viewer.form->MenuItemShowDebug->trigger();
    QCOMPARE(viewer.prompts->messages.size(), 1);
    // Lines are joined with CR LF and there is no CR LF after the last one; Zoom is a percent with
    // one decimal and MinZoomToFit has two, each using the chosen separator: "100.0%" and "1.00".
    const QString expected
        = QStringLiteral("Отладка:\r\nПросмотрено: 0\r\nИндекс: 0\r\nФайлов: 0\r\n"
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
    // 0.125 is shown as "12.5%" with one decimal, while 0.473 stays a fraction rounded to "0.47".
    values.zoom = 0.125;
    values.minZoomToFit = 0.473;
    values.originalCaption = QStringLiteral("Лумикадр 1.6");
    values.currentCaption = QStringLiteral("Лумикадр 1.6 — c.jpg (3/5)");
    values.logFileName = QStringLiteral("/home/a/image_editor.log");
    // Splitting on CR LF gives exactly ten items, which confirms that the text does not end in CR
    // LF.
    const QStringList lines
        = debugReportText(values, RegionalSettings {}).split(QStringLiteral("\r\n"));
    QCOMPARE(lines,
        QStringList({ QStringLiteral("Отладка:"), QStringLiteral("Просмотрено: 1"),
            QStringLiteral("Индекс: 3"), QStringLiteral("Файлов: 5"), QStringLiteral("Галерея: 5"),
            QStringLiteral("Zoom: 12.5%"), QStringLiteral("MinZoomToFit: 0.47"),
            QStringLiteral("OriginalCaption: Лумикадр 1.6"),
            QStringLiteral("Текущий Caption: Лумикадр 1.6 — c.jpg (3/5)"),
            QStringLiteral("DebugLog: /home/a/image_editor.log") }));
}

// QTEST_MAIN creates the application object and runs each slot; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
