// Benchmark figures of the gallery: building the column for 100,000 pictures and moving its
// highlight from one end to the other. Both run the window's own gallery routines on its own
// column, as opening a picture runs them, without opening any picture.
#include <QApplication>
#include <QListView>

#include <cstdio>

#include "bench/bench.h"
#include "bench/bench_window.h"
#include "gallery/gallery_model.h"

namespace {

constexpr int kEntries = 100000;

QStringList benchFolderList(const QString& folder)
{
    QStringList files;
    files.reserve(kEntries);
    for (int i = 0; i < kEntries; ++i)
        files.append(folder + QStringLiteral("/IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0')));
    return files;
}

} // namespace

// What an opening does to the gallery once its picture is on show, run on a window's own column.
class GalleryBench {
public:
    // A window made as low as gives its gallery column kGalleryWidth × 700 pixels.
    GalleryBench()
        : m_viewer(benchViewer(QSize(800, 600)))
    {
        TForm1& form = *m_viewer->form;
        form.resize(form.width(), form.height() - column().height() + 700);
        QApplication::processEvents();
        if (column().size() != QSize(kGalleryWidth, 700))
            std::fprintf(
                stderr, "the gallery column is %dx%d\n", column().width(), column().height());
    }

    // An opening in another folder: `files` is the new folder list, entry `current` is on show
    // (BuildThumbnailGallery rebuilds the entries, lays out the view, highlights and scrolls).
    void build(const QStringList& files, int current)
    {
        TForm1& form = *m_viewer->form;
        form.FileList = files;
        form.CurrentIndex = current;
        form.BuildThumbnailGallery();
        if (form.Thumbnails.size() != size_t(files.size()))
            std::fprintf(stderr, "gallery: %zu entries built\n", form.Thumbnails.size());
    }

    // An opening of entry `current` in the same folder (only the highlight moves).
    void highlight(int current)
    {
        TForm1& form = *m_viewer->form;
        form.CurrentIndex = current;
        form.HighlightCurrentThumbnail();
    }

    // Paints what changed, as the event loop does next.
    void paint() { column().viewport()->repaint(); }

private:
    QListView& column() { return *m_viewer->form->ScrollBox1; }

    std::unique_ptr<TestViewer> m_viewer;
};

namespace {

const bool buildRegistered = registerBenchFigure(QStringLiteral("gallery_build_100k"), [] {
    GalleryBench gallery;
    const QStringList first = benchFolderList(benchScratchDir() + QStringLiteral("/first"));
    const QStringList second = benchFolderList(benchScratchDir() + QStringLiteral("/second"));
    BenchResult result;

    // Memory first, from an empty column: what the entries and the laid-out view add.
    const double baseline = residentMb();
    resetPeakResident();
    gallery.build(first, 0);
    gallery.paint();
    result.peakMb = peakResidentMb() - baseline;

    // Each run replaces a full gallery of another folder, as opening a picture there does:
    // the old entries are freed, the new ones made, the view laid out, scrolled and painted.
    bool useSecond = false;
    result.medianMs = medianMs(9, [&] {
        useSecond = !useSecond;
        gallery.build(useSecond ? second : first, 0);
        gallery.paint();
    });
    return result;
});

// Moving the highlight from the first entry to the last and back: every entry recoloured,
// the two changed rows marked for repainting, the column scrolled to the new entry; with
// `paint`, also the repaint of the column that the event loop does next (only the visible
// rows are painted, whatever the number of entries).
BenchResult measureHighlight(bool paint)
{
    GalleryBench gallery;
    gallery.build(benchFolderList(benchScratchDir() + QStringLiteral("/column")), 0);
    gallery.paint();
    bool atEnd = false;
    BenchResult result;
    result.medianMs = medianMs(21, [&] {
        atEnd = !atEnd;
        gallery.highlight(atEnd ? kEntries - 1 : 0);
        if (paint)
            gallery.paint();
    });
    return result;
}

const bool highlightRegistered = registerBenchFigure(
    QStringLiteral("gallery_highlight_100k"), [] { return measureHighlight(false); });
const bool paintRegistered = registerBenchFigure(
    QStringLiteral("gallery_highlight_paint_100k"), [] { return measureHighlight(true); });

} // namespace
