// Benchmark figures of the gallery: building the column for 100,000 pictures and moving its
// highlight from one end to the other. Both run the window's own steps (entries, model reset,
// view layout, highlight, scrolling) on a column of the window's size, without the log lines.
#include <QApplication>
#include <QListView>

#include <memory>

#include "bench/bench.h"
#include "gallery/gallery_model.h"
#include "gallery/gallery_view.h"
#include "gallery/thumbnail_entries.h"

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

// The gallery column as the window has it: a 120-pixel list view over the entries.
struct BenchColumn {
    std::vector<ThumbnailEntry> entries;
    std::unique_ptr<QListView> view = std::make_unique<QListView>();
    GalleryModel* model = new GalleryModel(&entries, view.get());

    BenchColumn()
    {
        view->setFixedSize(120, 700);
        view->setFrameShape(QFrame::NoFrame);
        view->setFocusPolicy(Qt::NoFocus);
        view->setModel(model);
        setUpGalleryView(*view);
        view->show();
        QApplication::processEvents();
    }

    // What BuildThumbnailGallery does for a new folder, with `current` on show.
    void build(const QStringList& files, int current)
    {
        model->beginRebuild();
        entries = {};
        appendThumbnails(entries, files);
        model->endRebuild();
        highlight(current);
    }

    // What HighlightCurrentThumbnail does.
    void highlight(int current)
    {
        const ColourChanges changes = highlightThumbnail(entries, current);
        showGalleryHighlight(*view, *model, changes, current);
    }

    // Paints what changed, as the event loop does next.
    void paint() { view->viewport()->repaint(); }
};

const bool buildRegistered = registerBenchFigure(QStringLiteral("gallery_build_100k"), [] {
    BenchColumn column;
    const QStringList first = benchFolderList(benchScratchDir() + QStringLiteral("/first"));
    const QStringList second = benchFolderList(benchScratchDir() + QStringLiteral("/second"));
    BenchResult result;

    // Memory first, from an empty column: what the entries and the laid-out view add.
    const double baseline = currentResidentMb();
    resetPeakResident();
    column.build(first, 0);
    column.paint();
    result.peakMb = peakResidentMb() - baseline;

    // Each run replaces a full gallery of another folder, as opening a picture there does:
    // the old entries are freed, the new ones made, the view laid out, scrolled and painted.
    bool useSecond = false;
    result.medianMs = medianMs(9, [&] {
        useSecond = !useSecond;
        column.build(useSecond ? second : first, 0);
        column.paint();
    });
    return result;
});

// Moving the highlight from the first entry to the last and back: every entry recoloured,
// the two changed rows marked for repainting, the column scrolled to the new entry; with
// `paint`, also the repaint of the column that the event loop does next (only the visible
// rows are painted, whatever the number of entries).
BenchResult measureHighlight(bool paint)
{
    BenchColumn column;
    column.build(benchFolderList(benchScratchDir() + QStringLiteral("/column")), 0);
    column.paint();
    bool atEnd = false;
    BenchResult result;
    result.medianMs = medianMs(21, [&] {
        atEnd = !atEnd;
        column.highlight(atEnd ? kEntries - 1 : 0);
        if (paint)
            column.paint();
    });
    return result;
}

const bool highlightRegistered = registerBenchFigure(
    QStringLiteral("gallery_highlight_100k"), [] { return measureHighlight(false); });
const bool paintRegistered = registerBenchFigure(
    QStringLiteral("gallery_highlight_paint_100k"), [] { return measureHighlight(true); });

} // namespace
