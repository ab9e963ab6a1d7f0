// Hostile picture files, written byte by byte for the loader's tests and the benchmark: files whose
// structure would keep a decoder busy for minutes, files that declare far more pixels than they
// hold, and a watchman for code that must never wait on a named pipe.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// A progressive grey JPEG of `side` × `side` whose `scans` scans hold no data at all: each is
// still a pass over every block of the picture.
QByteArray jpegWithEmptyScans(int side, int scans);

// `jpeg` with `count` comment segments of 14 bytes each after its start marker, or before its end
// marker when `afterPicture`.
QByteArray jpegWithComments(const QByteArray& jpeg, int count, bool afterPicture = false);

// `jpeg` with the size in its frame header replaced by `width` × `height`.
QByteArray jpegDeclaring(QByteArray jpeg, quint16 width, quint16 height);

// Writes to `path` a PNG signature and the header of a `side` × `side` picture, then zeros up to
// `bytes` in all, as a sparse file (a few KB on disk). Returns `path`, or an empty string when the
// file could not be made.
QString writeSparsePng(const QString& path, quint32 side, qint64 bytes);

// Tiny files that declare a big picture around next to nothing:
// an animated WebP with a `side` × `side` canvas and one frame of one pixel;
QByteArray webpCanvasAroundOnePixel(int side);
// an MNG whose frame is `side` × `side` around a PNG of one pixel;
QByteArray mngFrameAroundOnePixel(quint32 side);
// a GIF whose logical screen is `side` × `side` and whose only frame is one pixel;
QByteArray gifScreenAroundOnePixel(quint16 side);
// a run-length coded BMP of `side` × `side` whose data ends the picture at once;
QByteArray bmpEndingAtOnce(qint32 side);
// an XBM of `side` × `side` with one byte of bits.
QByteArray xbmWithOneByte(int side);

// Lets through whatever waits in open() for a writer on the named pipes `paths`: from `after` on,
// until the object is destroyed, opens each of them for writing again and again, so that a reader
// held there goes on to find the pipe empty. A test of code that must never wait on a pipe then
// fails (rescued() is true) instead of hanging.
class PipeRescuer {
public:
    PipeRescuer(QStringList paths, std::chrono::milliseconds after);
    ~PipeRescuer();
    PipeRescuer(const PipeRescuer&) = delete;
    PipeRescuer& operator=(const PipeRescuer&) = delete;

    bool rescued() const { return m_rescued; }

private:
    void watch(std::chrono::milliseconds after);

    QStringList m_paths;
    std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stop = false;
    std::atomic<bool> m_rescued { false };
    std::thread m_thread;
};
