// Dropping files onto the window: the first dropped file opens like the open command; folders,
// other URLs and drops without URLs are refused without a message.
#include <QDir>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "tests/support/test_support.h"

class TestDrop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void dropOpensLikeOpenCommand();
    void firstFileOfSeveralOpens_data();
    void firstFileOfSeveralOpens();
    void missingFileReportedLikeOpenCommand();
    void refused_data();
    void refused();

private:
    // Sends a drag entering the window with `data` and then a drop with `dropData` (the same when
    // absent). Returns whether the window accepted each; Qt delivers no drop after a refused
    // entry, so the drop counts as refused then.
    static std::pair<bool, bool> dragAndDrop(
        TForm1& form, const QMimeData& data, const QMimeData* dropData = nullptr);
    static QMimeData* urls(const QList<QUrl>& list);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_first, m_second;
};

void TestDrop::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("вложенная папка")));
    m_first = writePicture(m_dir->filePath(QStringLiteral("летний день.png")), QSize(60, 40));
    m_second = writePicture(m_dir->filePath(QStringLiteral("zebra.jpg")), QSize(30, 20), Qt::blue);
}

std::pair<bool, bool> TestDrop::dragAndDrop(
    TForm1& form, const QMimeData& data, const QMimeData* dropData)
{
    const QPoint centre = form.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
        Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(true); // a handler that forgets to decide must not pass as "refused"
    QCoreApplication::sendEvent(&form, &enter);
    const bool entered = enter.isAccepted();

    QDropEvent drop(QPointF(centre), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction,
        dropData ? dropData : &data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(true);
    QCoreApplication::sendEvent(&form, &drop);
    const bool dropped = entered && drop.isAccepted();
    // The picture opens once the drop has been handed back to the drag source.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return { entered, dropped };
}

QMimeData* TestDrop::urls(const QList<QUrl>& list)
{
    auto* data = new QMimeData;
    data->setUrls(list);
    return data;
}

void TestDrop::dropOpensLikeOpenCommand()
{
    QStringList openedLog;
    QString openedTitle, openedStatus;
    {
        TestViewer viewer;
        viewer.show();
        viewer.newLogMessages();
        viewer.open(m_first);
        openedLog = viewer.newLogMessages();
        openedTitle = viewer.form->windowTitle();
        openedStatus = viewer.form->statusText();
    }

    TestViewer viewer;
    viewer.show();
    viewer.newLogMessages();
    std::unique_ptr<QMimeData> data(urls({ QUrl::fromLocalFile(m_first) }));
    const auto [entered, dropped] = dragAndDrop(*viewer.form, *data);
    QVERIFY(entered);
    QVERIFY(dropped);
    QCOMPARE(viewer.form->state().CurrentFile, m_first);
    QCOMPARE(viewer.form->windowTitle(), openedTitle);
    QCOMPARE(viewer.form->windowTitle(), QStringLiteral("Лумикадр 1.6 — летний день.png (2/2)"));
    QCOMPARE(viewer.form->statusText(), openedStatus);
    QCOMPARE(viewer.newLogMessages(), openedLog);
    QCOMPARE(openedLog.value(0), QStringLiteral("LoadImageFromFile: ") + m_first);
    QVERIFY(viewer.prompts->messages.isEmpty());
    QVERIFY(viewer.prompts->openDialogs.isEmpty());
}

void TestDrop::firstFileOfSeveralOpens_data()
{
    QTest::addColumn<QStringList>("dropped"); // "<folder>" stands for a sub-folder
    QTest::addColumn<QString>("opened"); // "first" or "second"

    QTest::newRow("two files") << QStringList { "second", "first" } << "second";
    QTest::newRow("folder before a file") << QStringList { "<folder>", "first" } << "first";
    QTest::newRow("web page before a file") << QStringList { "<web>", "second" } << "second";
}

void TestDrop::firstFileOfSeveralOpens()
{
    QFETCH(QStringList, dropped);
    QFETCH(QString, opened);
    const auto pathOf = [this](const QString& name) {
        return name == QLatin1String("first") ? m_first : m_second;
    };
    QList<QUrl> list;
    for (const QString& name : dropped) {
        if (name == QLatin1String("<folder>"))
            list.append(QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("вложенная папка"))));
        else if (name == QLatin1String("<web>"))
            list.append(QUrl(QStringLiteral("https://example.org/picture.png")));
        else
            list.append(QUrl::fromLocalFile(pathOf(name)));
    }

    TestViewer viewer;
    viewer.show();
    viewer.newLogMessages();
    std::unique_ptr<QMimeData> data(urls(list));
    const auto [entered, dropped2] = dragAndDrop(*viewer.form, *data);
    QVERIFY(entered);
    QVERIFY(dropped2);
    QCOMPARE(viewer.form->state().CurrentFile, pathOf(opened));
    const QStringList log = viewer.newLogMessages();
    QCOMPARE(log.filter(QStringLiteral("LoadImageFromFile: ")),
        QStringList { QStringLiteral("LoadImageFromFile: ") + pathOf(opened) });
}

void TestDrop::missingFileReportedLikeOpenCommand()
{
    const QString missing = m_dir->filePath(QStringLiteral("пропал.png"));
    TestViewer viewer;
    viewer.show();
    viewer.open(m_second);
    viewer.newLogMessages();
    std::unique_ptr<QMimeData> data(urls({ QUrl::fromLocalFile(missing) }));
    dragAndDrop(*viewer.form, *data);
    QCOMPARE(
        viewer.prompts->messages, QStringList { QStringLiteral("Файл не найден: ") + missing });
    QCOMPARE(
        viewer.newLogMessages(), QStringList { QStringLiteral("LoadImageFromFile: ") + missing });
    QCOMPARE(viewer.form->state().CurrentFile, m_second);
}

void TestDrop::refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder") << "folder";
    QTest::newRow("web address") << "web";
    QTest::newRow("text without URLs") << "text";
    QTest::newRow("no URLs at all") << "empty";
}

void TestDrop::refused()
{
    QFETCH(QString, kind);
    QMimeData data;
    if (kind == QLatin1String("folder"))
        data.setUrls({ QUrl::fromLocalFile(m_dir->filePath(QStringLiteral("вложенная папка"))) });
    else if (kind == QLatin1String("web"))
        data.setUrls({ QUrl(QStringLiteral("https://example.org/picture.png")) });
    else if (kind == QLatin1String("text"))
        data.setText(m_first); // a path as plain text is not a dropped file

    TestViewer viewer;
    viewer.show();
    viewer.open(m_second);
    viewer.newLogMessages();
    const QString title = viewer.form->windowTitle();
    const auto [entered, dropped] = dragAndDrop(*viewer.form, data);
    QVERIFY(!entered);
    QVERIFY(!dropped);

    // The drop itself checks again: data that changed after an accepted entry opens nothing.
    QMimeData file;
    file.setUrls({ QUrl::fromLocalFile(m_first) });
    const auto [enteredWithFile, droppedLater] = dragAndDrop(*viewer.form, file, &data);
    QVERIFY(enteredWithFile);
    QVERIFY(!droppedLater);

    QVERIFY(viewer.prompts->messages.isEmpty());
    QVERIFY(viewer.newLogMessages().isEmpty());
    QCOMPARE(viewer.form->state().CurrentFile, m_second);
    QCOMPARE(viewer.form->windowTitle(), title);
}

QTEST_MAIN(TestDrop)
#include "tst_drop.moc"
