// What the tests and the benchmark share: a recorder behind the Prompts seam, a temporary HOME
// that holds the event log, a main window of fixed image-area size with a snapshot of what it
// shows, wheel events, and pictures drawn on the spot.
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/prompts.h"

// Records every message and dialog; answers dialogs from queues (an empty queue cancels).
class PromptsRecorder final : public Prompts {
public:
    QStringList messages;
    QList<bool> busyCursorAtMessage; // for each message, whether the busy cursor was showing
    QList<FileDialogSettings> openDialogs;
    QList<FileDialogSettings> saveDialogs;
    std::deque<std::optional<QString>> openAnswers;
    std::deque<std::optional<QString>> saveAnswers;
    // Called with each message as it comes, when set (the benchmark prints them).
    std::function<void(const QString&)> onMessage;

    void showMessage(const QString& text) override;
    std::optional<QString> chooseOpenPath(const FileDialogSettings& dialog) override;
    std::optional<QString> chooseSavePath(const FileDialogSettings& dialog) override;
};

// Points HOME at a fresh temporary folder for the object's lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }
    QString logPath() const { return m_dir.path() + QStringLiteral("/image_editor.log"); }
    QByteArray logBytes() const;
    // The messages of the log, without the "[time] " prefix, one per CR LF line.
    QStringList logMessages() const;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
};

// What the window shows of where the viewer stands: compared with == to tell that something
// changed nothing, or that two ways of getting somewhere end alike.
struct ViewSnapshot {
    QString title;
    QString status;
    QString currentFile;
    qint32 currentIndex = -1;
    QStringList fileList;
    qint32 viewedCount = 0;
    double zoom = 1.0;
    QSize workingSize; // of the working copy
    QSize displayedSize; // of the picture on show in the image area
    QPoint offset; // of that picture's top-left corner in the image area
    qsizetype galleryEntries = 0;

    bool operator==(const ViewSnapshot&) const = default;
};
// The snapshot field by field, for QCOMPARE's report of a difference.
char* toString(const ViewSnapshot& view);

// A main window with a recorder and an image area of a fixed size in a fresh HOME.
struct TestViewer {
    explicit TestViewer(const QStringList& arguments = { QStringLiteral("lumikadr") },
        QSize imageArea = QSize(800, 600), const RegionalSettings& regional = RegionalSettings {});
    ~TestViewer();

    // Shows the window and waits until its show handler has run. False when the window was
    // never exposed.
    [[nodiscard]] bool show();
    // Shows the window and opens `path`; the log counts as read up to here. False when the
    // window was never exposed, or when `path` did not become the picture on show without a
    // message.
    [[nodiscard]] bool showAndOpen(const QString& path);
    // Lets the pictures decoded in the background (neighbours, the rest of a picture first shown
    // reduced) be decoded and taken over.
    void settle();
    // Opens `path` through the File menu's open command.
    void open(const QString& path);
    // Runs the menu command whose action has the object name `action`. False when the window
    // has no such action.
    [[nodiscard]] bool trigger(const char* action);
    // Sends `notches` classic wheel notches, one event each, over the middle of the image area
    // (> 0 away from the user, < 0 towards).
    void wheel(int notches);
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The log messages written since this call was last made (or since creation).
    QStringList newLogMessages();
    ViewSnapshot view() const;

    TempHome home;
    PromptsRecorder* prompts = nullptr; // owned by the window
    // The files the window asked the desktop to show in their folders (nothing is launched).
    QStringList shownInFolder;
    std::unique_ptr<TForm1> form;

private:
    qsizetype m_logSeen = 0;
};

// Calls `onPaint` at each paint event of `widget`, before the widget paints, while the object
// lives.
class PaintWatcher final : public QObject {
public:
    PaintWatcher(QWidget* widget, std::function<void()> onPaint);
    ~PaintWatcher() override;
    PaintWatcher(const PaintWatcher&) = delete;
    PaintWatcher& operator=(const PaintWatcher&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_widget;
    std::function<void()> m_onPaint;
};

// Runs the application's event loop, as the program does, calling `start` from it, until the
// program quits (its last window closed). Returns the loop's status, or -1 when it had not
// quit after `limitMs`.
int runUntilQuit(const std::function<void()>& start, int limitMs = 30000);

// Sends one wheel event over the middle of `widget`, turned by `angle` in eighths of a degree
// (120 is one classic notch; a positive y is a turn away from the user).
void sendWheel(QWidget* widget, QPoint angle);

// Drags with the left button over `widget` (positions in its logical pixels): a press at `from`,
// a move to each point of `path` in turn, each followed by the repaint it asked for, and a release
// at the last point.
void dragMouse(QWidget* widget, QPoint from, const QList<QPoint>& path);

// Draws a picture of `size` filled with `color` and writes it to `path` in the format of its
// extension (or `format`). Returns `path`.
QString writePicture(const QString& path, QSize size = QSize(40, 30), const QColor& color = Qt::red,
    const char* format = nullptr);
// writePicture() for the file `name` in `folder`.
QString writePictureIn(const QString& folder, const QString& name, QSize size = QSize(40, 30),
    const QColor& color = Qt::red, const char* format = nullptr);
// Writes raw bytes to `path`. Returns `path`.
QString writeBytes(const QString& path, const QByteArray& bytes);
// `count` bytes that follow no file format, the same on every run.
QByteArray noiseBytes(qsizetype count);
// The folder that many tests step through: pictures named a, b and c in `folder`, each 40 × 30
// and red, listed in that order. `names` gives them other names (and with them other formats).
// Returns their paths.
QStringList writeThreePictures(const QString& folder,
    const QStringList& names
    = { QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png") });

// What a picture made by drawnPicture() looks like.
enum class Texture {
    // Every bit of every pixel random (alpha too, where the format holds alpha): no pixel can
    // stand in for another, as the pixel-kernel and render tests need.
    Noise,
    // Gradients across and down under a pattern of blocks and strong noise in every channel:
    // detail everywhere for a decoder to get right, and a JPEG that decodes as slowly as a sharp
    // photo's.
    Detail,
    // Smooth shading with a disc and a little noise: compresses and scales like a photo.
    Photo,
};
// A picture of `size` in `format`, drawn from a generator seeded with `seed`: the same
// arguments give the same pixels on every run, another seed another picture.
QImage drawnPicture(
    QSize size, Texture texture, quint32 seed = 1, QImage::Format format = QImage::Format_RGB32);
// `image` encoded as `format` ("jpeg", "png"...) at `quality` (-1: the writer's own default).
QByteArray encodedBytes(const QImage& image, const char* format, int quality = -1);
// `jpeg` with an APP2 segment right after its start marker holding `profile` as the only part
// of an ICC profile (at most 65519 bytes).
QByteArray withIccProfile(const QByteArray& jpeg, const QByteArray& profile);
// A PNG chunk: length, `type`, `data` and CRC.
QByteArray pngChunk(const QByteArray& type, const QByteArray& data);
// `image` as JPEG bytes (baseline, 4:2:0) at `quality`.
QByteArray jpegBytes(const QImage& image, int quality = 90);
// The process's resident memory now (VmRSS) and its peak (VmHWM) since the start or the last
// resetPeakResident(), in megabytes, from /proc/self/status; 0 where the system has no such file.
double residentMb();
double peakResidentMb();
// Sets the peak back to the resident memory now (through /proc/self/clear_refs); false where the
// system offers no such reset.
bool resetPeakResident();

// The growth of the process's peak resident memory from the object's making, in megabytes:
// the peak is reset when the object is made, so what earlier work took does not count. Nothing
// where the system offers no such reset, and under ThreadSanitizer.
class PeakMemory {
public:
    PeakMemory();
    std::optional<double> growthMb() const;

private:
    std::optional<double> m_startMb;
};

// Runs `work` as an ordinary user and returns its result: directly when the tests do not run
// as root; as root, in a child process that has given root up for the user "nobody", since
// permission bits do not stop root. Files `work` needs must then be open to others. False
// when the child cannot be made.
bool asOrdinaryUser(const std::function<bool()>& work);

// A file in `folder` whose name is the raw bytes `name`, which need not be UTF-8 (as in old
// archives), holding `bytes`; removed again with the object, since QTemporaryDir cannot remove
// a name that Qt cannot decode.
class RawNamedFile {
public:
    RawNamedFile(const QString& folder, const QByteArray& name, const QByteArray& bytes = "x");
    ~RawNamedFile();
    RawNamedFile(const RawNamedFile&) = delete;
    RawNamedFile& operator=(const RawNamedFile&) = delete;
    bool exists() const;

private:
    QByteArray m_path;
};
