// Shared test fixtures.
#include "tests/support/test_support.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <grp.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/startup.h"
#include "picture/picture_cache.h"
#include "viewer/image_area.h"

void PromptsRecorder::showMessage(const QString& text)
{
    messages.append(text);
    // Records, for each message, whether an override cursor (such as a busy cursor) was set at the
    // moment it was shown.
    busyCursorAtMessage.append(QGuiApplication::overrideCursor() != nullptr);
    if (onMessage)
        onMessage(text);
}

std::optional<QString> PromptsRecorder::chooseOpenPath(const FileDialogSettings& dialog)
{
    openDialogs.append(dialog);
    // Answers are used first in, first out. With none queued the dialog yields no path. A queued
    // answer may itself be std::nullopt.
    if (openAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer = openAnswers.front();
    openAnswers.pop_front();
    return answer;
}

std::optional<QString> PromptsRecorder::chooseSavePath(const FileDialogSettings& dialog)
{
    saveDialogs.append(dialog);
    if (saveAnswers.empty())
        return std::nullopt;
    std::optional<QString> answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
}

// m_hadHome is kept apart from m_oldHome because qgetenv returns an empty array both for an unset
// variable and for an empty one.
TempHome::TempHome()
    : m_oldHome(qgetenv("HOME"))
    , m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("HOME", QFile::encodeName(m_dir.path()));
}

// Restores HOME exactly: the old value when there was one, otherwise the variable is removed
// rather than left set to empty.
TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}

QByteArray TempHome::logBytes() const
{
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList TempHome::logMessages() const
{
    QStringList messages;
    const QList<QByteArray> lines = logBytes().split('\n');
    // A trailing '\r' is stripped, and empty lines are skipped. Everything up to and including the
    // first "] " is dropped, so "[info] opened a.png" becomes "opened a.png". A line without "] "
    // is kept whole.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        else if (line.isEmpty())
            continue;
        const qsizetype close = line.indexOf("] ");
        messages.append(QString::fromUtf8(close >= 0 ? line.mid(close + 2) : line));
    }
    return messages;
}

TestViewer::TestViewer(
    const QStringList& arguments, QSize imageArea, const RegionalSettings& regional)
{
    // prompts is a raw pointer taken before the unique_ptr is moved into createMainWindow.
    auto recorder = std::make_unique<PromptsRecorder>();
    prompts = recorder.get();
    form = createMainWindow(arguments, std::move(recorder), regional);
    form->showInFolder = [this](const QString& path) { shownInFolder.append(path); };
    // An invalid size, such as a default QSize, leaves the window as createMainWindow made it.
    // Otherwise the window is un-maximised and the image area fixed to the size.
    if (imageArea.isValid()) {
        form->setWindowState(Qt::WindowNoState);
        form->Image1->setFixedSize(imageArea);
    }
}

// The explicit reset destroys the window before any other member of the viewer, such as `home`, is
// destroyed.
TestViewer::~TestViewer()
{
    form.reset();
}

bool TestViewer::show()
{
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        return false;
    // The show handler runs from the event loop once the window is exposed.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return true;
}

bool TestViewer::showAndOpen(const QString& path)
{
    if (!show())
        return false;
    open(path);
    // Marks the log read so far as seen, so a later newLogMessages() returns only what follows the
    // open.
    newLogMessages();
    return form->state().CurrentFile == path && prompts->messages.isEmpty();
}

// Events first deliver any queued loads. waitUntilIdle then blocks until the picture work is done.
// The last round delivers the results that work posted as events.
void TestViewer::settle()
{
    QCoreApplication::processEvents();
    form->pictures().waitUntilIdle();
    QCoreApplication::processEvents();
}

void TestViewer::open(const QString& path)
{
    // The queued path is the answer the next chooseOpenPath() gives, which the action triggered
    // next consumes.
    prompts->openAnswers.push_back(path);
    form->MenuItem2->trigger();
}

bool TestViewer::trigger(const char* action)
{
    // Finds the action by its object name. Returns false when no child of the window has it.
    QAction* found = form->findChild<QAction*>(QLatin1String(action));
    if (!found)
        return false;
    found->trigger();
    return true;
}

void TestViewer::wheel(int notches)
{
    // One wheel event per notch, with the sign giving the direction; 0 sends nothing.
    for (int i = 0; i < std::abs(notches); ++i)
        sendWheel(form->Image1, QPoint(0, notches > 0 ? kWheelNotch : -kWheelNotch));
}

void TestViewer::key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(form.get(), key, modifiers);
}

// m_logSeen counts the messages already returned; a log with fewer lines than that yields an empty
// list.
QStringList TestViewer::newLogMessages()
{
    const QStringList all = home.logMessages();
    const QStringList fresh = all.mid(m_logSeen);
    m_logSeen = all.size();
    return fresh;
}

ViewSnapshot TestViewer::view() const
{
    const ViewerState& state = form->state();
    ViewSnapshot view;
    view.title = form->windowTitle();
    view.status = form->statusText();
    view.currentFile = state.CurrentFile;
    view.currentIndex = state.CurrentIndex;
    // A missing file list is reported as an empty list.
    view.fileList = state.FileList.value_or(QStringList());
    view.viewedCount = state.ViewedCount;
    view.zoom = state.Zoom;
    view.workingSize = state.OriginalBitmap.size();
    view.displayedSize = form->Image1->pictureSize();
    view.offset = form->Image1->pictureOffset();
    view.galleryEntries = qsizetype(state.Thumbnails.size());
    return view;
}

char* toString(const ViewSnapshot& view)
{
    const auto size
        = [](QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); };
    // The zoom is printed with 17 significant digits, so doubles that differ only in the last bit
    // still print differently in a failed comparison.
    const QString text
        = QStringLiteral("title \"%1\", status \"%2\", file \"%3\", index %4 of [%5], viewed %6, "
                         "zoom %7, working %8, displayed %9 at %10,%11, gallery %12")
              .arg(view.title, view.status, view.currentFile)
              .arg(view.currentIndex)
              .arg(view.fileList.join(QStringLiteral(", ")))
              .arg(view.viewedCount)
              .arg(view.zoom, 0, 'g', 17)
              .arg(size(view.workingSize), size(view.displayedSize))
              .arg(view.offset.x())
              .arg(view.offset.y())
              .arg(view.galleryEntries);
    // QTest frees what toString returns with delete[], which matches qstrdup's allocation.
    return qstrdup(text.toUtf8().constData());
}

PaintWatcher::PaintWatcher(QWidget* widget, std::function<void()> onPaint)
    : m_widget(widget)
    , m_onPaint(std::move(onPaint))
{
    widget->installEventFilter(this);
}

PaintWatcher::~PaintWatcher()
{
    // Dereferences m_widget, so the watcher must be destroyed before the widget.
    m_widget->removeEventFilter(this);
}

bool PaintWatcher::eventFilter(QObject* watched, QEvent* event)
{
    // Returning false lets the paint event through to the widget after the callback has run.
    if (watched == m_widget && event->type() == QEvent::Paint)
        m_onPaint();
    return false;
}

int runUntilQuit(const std::function<void()>& start, int limitMs)
{
    // `start` is queued to run once exec() is running. If nothing quits within limitMs, the timer
    // ends the loop with -1; otherwise exec() returns the code the quit gave.
    QTimer::singleShot(0, qApp, start);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    limit.start(limitMs);
    return QCoreApplication::exec();
}

void sendWheel(QWidget* widget, QPoint angle)
{
    // The wheel event is aimed at the widget's centre and delivered synchronously.
    const QPointF position(widget->width() / 2.0, widget->height() / 2.0);
    QWheelEvent event(position, widget->mapToGlobal(position), QPoint(), angle, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(widget, &event);
}

void dragMouse(QWidget* widget, QPoint from, const QList<QPoint>& path)
{
    const auto send
        = [widget](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
              QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), button,
                  buttons, Qt::NoModifier);
              QCoreApplication::sendEvent(widget, &event);
          };
    // Press at `from`, then one move per point with the left button held. A repaint after each
    // move forces every position to be painted. The release comes at the last point, or at `from`
    // when `path` is empty.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    QPoint at = from;
    for (const QPoint& next : path) {
        at = next;
        send(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton);
        widget->repaint();
    }
    send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

QString writePicture(const QString& path, QSize size, const QColor& color, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // The path is returned even when saving fails; only a warning tells.
    if (!image.save(path, format))
        qWarning("could not write %s", qPrintable(path));
    return path;
}

QString writePictureIn(
    const QString& folder, const QString& name, QSize size, const QColor& color, const char* format)
{
    return writePicture(folder + QLatin1Char('/') + name, size, color, format);
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return path;
}

// Deterministic bytes from 0 to 250: index 0 gives 13 and index 1 gives 151.
QByteArray noiseBytes(qsizetype count)
{
    QByteArray bytes(count, '\0');
    for (qsizetype i = 0; i < count; ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    return bytes;
}

QStringList writeThreePictures(const QString& folder, const QStringList& names)
{
    QStringList paths;
    for (const QString& name : names)
        paths.append(writePictureIn(folder, name));
    return paths;
}

// The same size, texture and seed always give the same picture. Only Noise uses random alpha, and
// only when `format` has alpha; other cases are opaque RGB32, converted to `format` at the end.
QImage drawnPicture(QSize size, Texture texture, quint32 seed, QImage::Format format)
{
    const bool alpha = QImage::toPixelFormat(format).alphaUsage() == QPixelFormat::UsesAlpha;
    QImage image(
        size, texture == Texture::Noise && alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    QRandomGenerator random(seed);
    const int w = size.width();
    const int h = size.height();
    // A per-seed offset between 0 and 96/7 that shifts the Photo texture's sine and cosine bands.
    const double phase = double(seed % 97) / 7.0;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            switch (texture) {
            case Texture::Noise: {
                const quint32 value = random.generate();
                line[x] = alpha ? value : value | 0xff000000u;
                break;
            }
            case Texture::Detail: {
                const quint32 noise = random.generate();
                // Horizontal and vertical gradients plus up to 31 of noise each; blue follows a 37
                // × 23 block pattern, so the picture has both smooth areas and edges.
                const int r = (x * 255 / w + int(noise & 31)) & 255;
                const int g = (y * 255 / h + int((noise >> 5) & 31)) & 255;
                const int b
                    = (((x / 37) ^ (y / 23)) * 7 + int((noise >> 10) & 63) + int(seed)) & 255;
                line[x] = qRgb(r, g, b);
                break;
            }
            case Texture::Photo: {
                const double u = double(x) / w;
                const double v = double(y) / h;
                // Noise from -8 to 8 is added to all three channels, and the sums are clamped to
                // 0..255.
                const int noise = int(random.bounded(17)) - 8;
                // A disc of radius 0.2 (0.2² = 0.04) centred at 60 % of the width and 40 % of the
                // height.
                const bool disc = (u - 0.6) * (u - 0.6) + (v - 0.4) * (v - 0.4) < 0.04;
                const int r = int(128 + 100 * std::sin(6.0 * u + phase)) + noise;
                const int g = int(disc ? 220 : 90 + 120 * v) + noise;
                const int b = int(128 + 90 * std::cos(5.0 * v + 3.0 * u + phase)) + noise;
                line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
                break;
            }
            }
        }
    }
    return image.format() == format ? image : image.convertToFormat(format);
}

QByteArray encodedBytes(const QImage& image, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    // On failure the bytes written so far, possibly none, are still returned.
    if (!writer.write(image))
        qWarning("could not encode a picture as %s", format);
    return bytes;
}

QByteArray withIccProfile(const QByteArray& jpeg, const QByteArray& profile)
{
    // An APP2 segment marked "ICC_PROFILE" and holding chunk 1 of 1. Its length field is two bytes
    // counting itself and the 14-byte header, so the profile may be at most 65519 bytes.
    const QByteArray payload = QByteArray("ICC_PROFILE\0\x01\x01", 14) + profile;
    QByteArray segment("\xff\xe2", 2);
    segment += char((payload.size() + 2) >> 8);
    segment += char((payload.size() + 2) & 0xff);
    segment += payload;
    // The segment goes right after the 2-byte start marker.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

QByteArray pngChunk(const QByteArray& type, const QByteArray& data)
{
    quint32 crc = 0xffffffffu;
    // The CRC covers the type and the data, but not the length.
    for (const char byte : type + data) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    chunk += QByteArray(4, '\0');
    qToBigEndian(~crc, chunk.data() + chunk.size() - 4);
    return chunk;
}

QByteArray jpegBytes(const QImage& image, int quality)
{
    return encodedBytes(image, "jpeg", quality);
}

RawNamedFile::RawNamedFile(const QString& folder, const QByteArray& name, const QByteArray& bytes)
    : m_path(QFile::encodeName(folder) + '/' + name)
{
    const int fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        qWarning("could not create %s", m_path.constData());
        return;
    }
    if (::write(fd, bytes.constData(), size_t(bytes.size())) != ssize_t(bytes.size()))
        qWarning("could not write %s", m_path.constData());
    ::close(fd);
}

// Unlinks whether or not the constructor managed to create the file.
RawNamedFile::~RawNamedFile()
{
    ::unlink(m_path.constData());
}

bool RawNamedFile::exists() const
{
    struct stat info;
    // True only for a regular file, so a directory or pipe at the path counts as absent.
    return ::stat(m_path.constData(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// A "VmRSS:"-style field of /proc/self/status in megabytes; 0 when absent.
double statusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

double residentMb()
{
    return statusMb("VmRSS:");
}

double peakResidentMb()
{
    return statusMb("VmHWM:");
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // On Linux, writing "5" to clear_refs resets the peak resident size (VmHWM) to the current
    // one.
    return clear.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && clear.write("5") == 1;
}

PeakMemory::PeakMemory()
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's shadow memory grows with every byte the program touches, several times
    // over: the process's peak says nothing of the program's own then.
    return;
#endif
    // When the reset fails, m_startMb stays empty and growthMb() reports nothing, since the peak
    // would date from before the object.
    if (resetPeakResident())
        m_startMb = residentMb();
}

std::optional<double> PeakMemory::growthMb() const
{
    if (!m_startMb)
        return std::nullopt;
    return peakResidentMb() - *m_startMb;
}

bool asOrdinaryUser(const std::function<bool()>& work)
{
    // A non-root process runs `work` in place. Root runs it in a forked child as "nobody", falling
    // back to id 65534 when that user is unknown.
    if (geteuid() != 0)
        return work();
    const passwd* nobody = getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Supplementary groups and the group are dropped before the user, since after setuid the
        // process could no longer change its groups. _exit skips the exit handlers copied from the
        // parent.
        const bool dropped = setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
        _exit(dropped && work() ? 0 : 1);
    }
    int status = 0;
    // Retries the wait when a signal interrupts it. A child killed by a signal counts as failure.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
