// Rendering the zoomed picture: parts against the whole, area averaging when reducing, the
// pyramid, the image area's centring and the full displayed picture.
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "picture/parallel_work.h"
#include "picture/picture_memory.h"
#include "tests/support/test_support.h"
#include "viewer/image_area.h"
#include "viewer/pyramid_levels.h"
#include "viewer/zoom_math.h"
#include "viewer/zoomed_picture.h"

namespace {

QImage checkerboard(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    }
    return image;
}

// The rounded mean of each channel over the 2 × 2 blocks of `image`.
QImage halvedByDefinition(const QImage& image)
{
    QImage out(image.width() / 2, image.height() / 2, image.format());
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p[4] = { image.pixel(2 * x, 2 * y), image.pixel(2 * x + 1, 2 * y),
                image.pixel(2 * x, 2 * y + 1), image.pixel(2 * x + 1, 2 * y + 1) };
            int sum[4] = {};
            for (const QRgb v : p) {
                sum[0] += qRed(v);
                sum[1] += qGreen(v);
                sum[2] += qBlue(v);
                sum[3] += qAlpha(v);
            }
            reinterpret_cast<QRgb*>(out.scanLine(y))[x]
                = qRgba((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4, (sum[3] + 2) / 4);
        }
    }
    return out;
}

// An image area of `size` with no margins, shown offscreen; none when it was never exposed.
std::unique_ptr<ImageArea> shownArea(QSize size)
{
    auto area = std::make_unique<ImageArea>();
    area->setFixedSize(size);
    area->show();
    if (!QTest::qWaitForWindowExposed(area.get()))
        return nullptr;
    return area;
}

// The first pixel of `area` (row by row) that is neither the pixel of `whole`, placed at
// `offset`, under it nor, outside the picture, the background; empty when there is none (and
// what is wrong when the area's grab is not of the area's size).
QString firstWrongPixel(ImageArea& area, const QImage& whole, QPoint offset)
{
    const QImage shown = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != area.size())
        return QStringLiteral("a grab of %1 × %2").arg(shown.width()).arg(shown.height());
    const QRgb background = area.palette().window().color().rgb();
    const QRect pictureRect(offset, whole.size());
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            const QPoint at(x, y);
            const QRgb expected = pictureRect.contains(at) ? whole.pixel(at - offset) : background;
            if (shown.pixel(at) != expected)
                return QStringLiteral("pixel %1,%2").arg(x).arg(y);
        }
    }
    return QString();
}

} // namespace

class TestRender : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void regionMatchesWhole_data();
    void regionMatchesWhole();
    void reducingAveragesAreas_data();
    void reducingAveragesAreas();
    void levelIsExactHalving();
    void halveScanLinesRoundsMean();
    void enlargingBlendsNeighbours();
    void sameSizeIsExactCopy();
    void workingCopyShared();
    void pyramidBuiltOnlyWhereNeeded();
    void areaCentresPicture_data();
    void areaCentresPicture();
    void areaShowsExplicitPicture();
    void displayedPictureSize();
    void displayedPictureTooLargeThrows_data();
    void displayedPictureTooLargeThrows();
    void largeRenderSharedAmongThreads();
    void bandsCoverEveryRowOnce_data();
    void bandsCoverEveryRowOnce();
    void bandErrorReachesCaller();
    void bigWorkBufferKeptForNextOne();
    void drag_data();
    void drag();
    void dragCursor();
    void resizeKeepsMiddlePoint();
    void placementOfNextRender();
    void longLevelBuiltBesideWindow();
};

void TestRender::regionMatchesWhole_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QImage::Format>("format");
    for (const double zoom : { 0.1, 0.33, 0.5, 1.0, 1.7, 5.0 }) {
        QTest::addRow("%g RGB32", zoom) << zoom << QImage::Format_RGB32;
        QTest::addRow("%g premultiplied", zoom) << zoom << QImage::Format_ARGB32_Premultiplied;
    }
}

void TestRender::regionMatchesWhole()
{
    QFETCH(double, zoom);
    QFETCH(QImage::Format, format);
    const QImage source = drawnPicture(QSize(157, 103), Texture::Noise, 1, format);
    const QSize displayed = zoomedSize(source.size(), zoom);
    ZoomedPicture picture;
    picture.setSource(source);
    const QImage whole = picture.render(displayed, QRect(QPoint(0, 0), displayed));
    QCOMPARE(whole.size(), displayed);
    QCOMPARE(whole.format(), format);

    const int w = displayed.width();
    const int h = displayed.height();
    const QList<QRect> regions { QRect(0, 0, w / 2 + 1, h / 3 + 1),
        QRect(w / 3, h / 4, w / 3 + 1, h / 2), QRect(w - 5, h - 3, 5, 3), QRect(w / 2, 0, 1, h),
        QRect(1, h / 2, w - 1, 1), QRect(-10, -10, w + 20, h + 20) };
    for (const QRect& region : regions) {
        const QRect clipped = region.intersected(QRect(QPoint(0, 0), displayed));
        const QImage part = picture.render(displayed, region);
        QVERIFY2(part == whole.copy(clipped),
            qPrintable(QStringLiteral("region %1,%2 %3x%4")
                           .arg(region.x())
                           .arg(region.y())
                           .arg(region.width())
                           .arg(region.height())));
    }
}

void TestRender::reducingAveragesAreas_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addRow("0.5") << 0.5;
    QTest::addRow("0.25") << 0.25;
    QTest::addRow("0.4") << 0.4;
    QTest::addRow("0.3") << 0.3;
    QTest::addRow("0.13") << 0.13;
}

void TestRender::reducingAveragesAreas()
{
    // A one-pixel checkerboard reduced is mid grey everywhere, not a pattern of black and white.
    QFETCH(double, zoom);
    ZoomedPicture picture;
    picture.setSource(checkerboard(QSize(128, 96)));
    const QSize displayed = zoomedSize(QSize(128, 96), zoom);
    const QImage out = picture.render(displayed, QRect(QPoint(0, 0), displayed));
    QCOMPARE(out.size(), displayed);
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb pixel = out.pixel(x, y);
            QVERIFY2(std::abs(qRed(pixel) - 128) <= 2 && qRed(pixel) == qBlue(pixel),
                qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(qRed(pixel))));
        }
    }
}

void TestRender::levelIsExactHalving()
{
    // At a quarter the picture is its 4 × 4 block means, rounded as two halvings.
    const QImage source
        = drawnPicture(QSize(64, 48), Texture::Noise, 7, QImage::Format_ARGB32_Premultiplied);
    ZoomedPicture picture;
    picture.setSource(source);
    const QImage out = picture.render(QSize(16, 12), QRect(0, 0, 16, 12));
    QCOMPARE(out, halvedByDefinition(halvedByDefinition(source)));
}

void TestRender::halveScanLinesRoundsMean()
{
    // Widths that use the wide steps and the one-at-a-time tail.
    for (const int outWidth : { 1, 2, 3, 7, 8 }) {
        const QImage source = drawnPicture(
            QSize(outWidth * 2, 2), Texture::Noise, quint32(outWidth), QImage::Format_RGB32);
        QImage out(outWidth, 1, QImage::Format_RGB32);
        halveScanLines(reinterpret_cast<const quint32*>(source.constScanLine(0)),
            reinterpret_cast<const quint32*>(source.constScanLine(1)),
            reinterpret_cast<quint32*>(out.scanLine(0)), outWidth);
        QCOMPARE(out, halvedByDefinition(source));
    }
}

void TestRender::enlargingBlendsNeighbours()
{
    // Red beside blue at 5 ×: the outer columns keep the pure colours, between them red
    // fades into blue.
    QImage source(2, 1, QImage::Format_RGB32);
    source.setPixel(0, 0, qRgb(255, 0, 0));
    source.setPixel(1, 0, qRgb(0, 0, 255));
    ZoomedPicture picture;
    picture.setSource(source);
    const QImage out = picture.render(QSize(10, 5), QRect(0, 0, 10, 5));
    QCOMPARE(out.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(out.pixel(2, 4), qRgb(255, 0, 0));
    QCOMPARE(out.pixel(9, 0), qRgb(0, 0, 255));
    QCOMPARE(out.pixel(7, 2), qRgb(0, 0, 255));
    for (int x = 3; x < 7; ++x) {
        QVERIFY(qRed(out.pixel(x, 0)) > qRed(out.pixel(x + 1, 0)));
        QVERIFY(qBlue(out.pixel(x, 0)) < qBlue(out.pixel(x + 1, 0)));
        QCOMPARE(out.pixel(x, 0), out.pixel(x, 4)); // rows are alike
    }
}

void TestRender::sameSizeIsExactCopy()
{
    const QImage source = drawnPicture(QSize(33, 21), Texture::Noise);
    ZoomedPicture picture;
    picture.setSource(source);
    QCOMPARE(picture.render(source.size(), QRect(QPoint(0, 0), source.size())), source);
    QCOMPARE(picture.render(source.size(), QRect(5, 4, 10, 9)), source.copy(5, 4, 10, 9));
}

void TestRender::workingCopyShared()
{
    const QImage fast = drawnPicture(QSize(40, 30), Texture::Noise);
    ZoomedPicture picture;
    picture.setSource(fast);
    QCOMPARE(picture.source().constBits(), fast.constBits());

    // Plain ARGB32 is converted once to premultiplied, which scales fast.
    QImage plain(40, 30, QImage::Format_ARGB32);
    plain.fill(qRgba(255, 0, 0, 128));
    picture.setSource(plain);
    QCOMPARE(picture.format(), QImage::Format_ARGB32_Premultiplied);
    const QImage out = picture.render(QSize(20, 15), QRect(0, 0, 1, 1));
    QCOMPARE(out.format(), QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(reinterpret_cast<const QRgb*>(out.constScanLine(0))[0], qRgba(128, 0, 0, 128));
}

void TestRender::pyramidBuiltOnlyWhereNeeded()
{
    const QImage source = drawnPicture(QSize(400, 300), Texture::Noise);
    ZoomedPicture picture;
    picture.setSource(source);
    QCOMPARE(picture.builtLevels(), 0);
    picture.render(QSize(400, 300), QRect(0, 0, 400, 300));
    picture.render(QSize(800, 600), QRect(0, 0, 10, 10));
    QCOMPARE(picture.builtLevels(), 0); // 100 % and more read the working copy itself
    picture.render(QSize(100, 75), QRect(0, 0, 100, 75));
    QCOMPARE(picture.builtLevels(), 1); // the quarter only, not the half on the way
    picture.render(QSize(180, 135), QRect(0, 0, 10, 10));
    QCOMPARE(picture.builtLevels(), 2);
    picture.setSource(source); // the same picture keeps its pyramid
    QCOMPARE(picture.builtLevels(), 2);
    QImage changed = source;
    changed.setPixel(0, 0, 0); // a changed picture does not
    picture.setSource(changed);
    QCOMPARE(picture.builtLevels(), 0);
}

void TestRender::areaCentresPicture_data()
{
    QTest::addColumn<QSize>("working");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("offset"); // of the picture's top-left corner in the area

    // The area is 200 × 100.
    QTest::newRow("smaller") << QSize(60, 40) << 1.0 << QPoint(70, 30);
    QTest::newRow("smaller, odd difference") << QSize(61, 41) << 1.0 << QPoint(69, 29);
    QTest::newRow("larger") << QSize(300, 150) << 1.0 << QPoint(-50, -25);
    QTest::newRow("larger, odd difference") << QSize(301, 151) << 1.0 << QPoint(-50, -25);
    QTest::newRow("wider, lower") << QSize(400, 50) << 1.0 << QPoint(-100, 25);
    QTest::newRow("reduced") << QSize(300, 230) << 0.37 << QPoint(44, 7);
    QTest::newRow("enlarged") << QSize(90, 50) << 3.3 << QPoint(-48, -32);
}

void TestRender::areaCentresPicture()
{
    QFETCH(QSize, working);
    QFETCH(double, zoom);
    QFETCH(QPoint, offset);
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    QCOMPARE(area->availableSize(), QSize(200, 100));
    const QSize displayed = zoomedSize(working, zoom);
    area->showZoomed(drawnPicture(working, Texture::Noise), displayed);
    QCOMPARE(area->pictureSize(), displayed);
    const QImage whole = area->displayedPicture();
    QCOMPARE(whole.size(), displayed);

    // Every pixel of the area is the displayed picture's pixel under it, or the background.
    QCOMPARE(firstWrongPixel(*area, whole, offset), QString());
}

void TestRender::areaShowsExplicitPicture()
{
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    area->showZoomed(drawnPicture(QSize(500, 500), Texture::Noise), QSize(500, 500));
    QImage grey(50, 20, QImage::Format_RGB32);
    grey.fill(qRgb(90, 90, 90));
    area->setDisplayedPicture(grey);
    QCOMPARE(area->pictureSize(), QSize(50, 20));
    QCOMPARE(area->displayedPicture(), grey);
    const QImage shown = area->grab().toImage();
    QCOMPARE(shown.pixel(75, 40), qRgb(90, 90, 90));
    QCOMPARE(shown.pixel(124, 59), qRgb(90, 90, 90));
    QCOMPARE(shown.pixel(74, 40), area->palette().window().color().rgb());
    QCOMPARE(shown.pixel(125, 59), area->palette().window().color().rgb());
}

void TestRender::displayedPictureSize()
{
    ImageArea area;
    QVERIFY(!area.hasPicture());
    QCOMPARE(area.pictureSize(), QSize());
    QVERIFY(area.displayedPicture().isNull());
    area.showZoomed(drawnPicture(QSize(3, 1000), Texture::Noise), zoomedSize(QSize(3, 1000), 0.1));
    QVERIFY(area.hasPicture());
    QCOMPARE(area.pictureSize(), QSize(1, 100));
    QCOMPARE(area.displayedPicture().size(), QSize(1, 100));
}

void TestRender::displayedPictureTooLargeThrows_data()
{
    QTest::addColumn<QSize>("displayed");
    QTest::newRow("more bytes than the machine has") << QSize(200000, 200000);
    QTest::newRow("more than an image can address") << QSize(INT_MAX, INT_MAX);
}

void TestRender::displayedPictureTooLargeThrows()
{
    QFETCH(QSize, displayed);
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    const QImage working = drawnPicture(QSize(40, 40), Texture::Noise);
    area->showZoomed(working, displayed);
    QCOMPARE(area->pictureSize(), displayed);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, area->displayedPicture());
    // The visible part is still shown, and the area goes on working.
    const QImage shown = area->grab().toImage();
    QVERIFY(shown.pixel(100, 50) != area->palette().window().color().rgb());
    area->showZoomed(working, QSize(40, 40));
    QCOMPARE(area->displayedPicture().size(), QSize(40, 40));
}

void TestRender::largeRenderSharedAmongThreads()
{
    // Large enough for the rows to be shared: the same pixels as rendering part by part.
    const QImage source = drawnPicture(QSize(700, 500), Texture::Noise);
    ZoomedPicture picture;
    picture.setSource(source);
    const QSize displayed = zoomedSize(source.size(), 2.3);
    const QImage whole = picture.render(displayed, QRect(QPoint(0, 0), displayed));
    QCOMPARE(whole.size(), displayed);
    for (const QRect& band : { QRect(0, 0, displayed.width(), 7),
             QRect(0, displayed.height() / 2 - 3, displayed.width(), 7),
             QRect(0, displayed.height() - 7, displayed.width(), 7) }) {
        QImage part(band.size(), source.format());
        QVERIFY(picture.renderInto(part, displayed, band));
        QCOMPARE(part, whole.copy(band));
    }
}

void TestRender::bandsCoverEveryRowOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<qint64>("pixels");
    QTest::newRow("small work, one band") << 1000 << qint64(1000);
    QTest::newRow("shared") << 1001 << (qint64(1) << 30);
    QTest::newRow("fewer rows than cores") << 1 << (qint64(1) << 30);
}

void TestRender::bandsCoverEveryRowOnce()
{
    QFETCH(int, count);
    QFETCH(qint64, pixels);
    std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
    forEachBand(count, pixels, [&seen](int first, int last) {
        for (int row = first; row < last; ++row)
            ++seen[size_t(row)];
    });
    for (int row = 0; row < count; ++row)
        QCOMPARE(seen[size_t(row)].load(), 1);
}

void TestRender::bandErrorReachesCaller()
{
    std::atomic<int> done { 0 };
    QVERIFY_THROWS_EXCEPTION(
        std::runtime_error, forEachBand(100, qint64(1) << 30, [&done](int first, int last) {
            if (first == 0)
                throw std::runtime_error("band failed");
            done += last - first;
        }));
    // The other bands ran to their end before the error came through.
    QVERIFY(done.load() > 0);
}

void TestRender::bigWorkBufferKeptForNextOne()
{
    // Uninitialised and never written: no page of these is ever mapped.
    const QSize big(8192, kHugePageBytes / 4 / 8192 + 200);
    const uchar* first = nullptr;
    {
        QImage picture = allocateWorkPicture(big, QImage::Format_RGB32);
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), big);
        first = picture.constBits();
    }
    {
        // A little smaller: the same buffer again.
        QImage picture = allocateWorkPicture(big - QSize(0, 200), QImage::Format_RGB32);
        QCOMPARE(picture.constBits(), first);
    }
    {
        // Far smaller: a buffer of its own.
        QImage picture = allocateWorkPicture(big / 2, QImage::Format_RGB32);
        QVERIFY(!picture.isNull());
        QVERIFY(picture.constBits() != first);
    }
    QVERIFY(allocateWorkPicture(QSize(200000, 200000), QImage::Format_RGB32).isNull());
}

void TestRender::drag_data()
{
    QTest::addColumn<QSize>("working");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QList<QPoint>>("path"); // from a press at (100, 50) in the area
    QTest::addColumn<QPoint>("offset"); // of the picture's top-left corner afterwards

    // The area is 200 × 100; 90 × 50 at 500 % is 450 × 250, centred at (-125, -75).
    const QSize working(90, 50);
    QTest::newRow("click without movement")
        << working << 5.0 << QList<QPoint>() << QPoint(-125, -75);
    QTest::newRow("left and up in steps")
        << working << 5.0 << QList<QPoint> { { 90, 45 }, { 70, 40 }, { 60, 30 } }
        << QPoint(-165, -95);
    QTest::newRow("to and fro") << working << 5.0
                                << QList<QPoint> { { 140, 50 }, { 100, 50 }, { 60, 50 } }
                                << QPoint(-165, -75);
    QTest::newRow("past the top-left corner")
        << working << 5.0 << QList<QPoint> { { 300, 200 }, { 1000, 800 } } << QPoint(0, 0);
    QTest::newRow("past the bottom-right corner")
        << working << 5.0 << QList<QPoint> { { -500, -500 } } << QPoint(-250, -150);
    QTest::newRow("back from past the edge")
        << working << 5.0 << QList<QPoint> { { 1000, 50 }, { 980, 50 } } << QPoint(-20, -75);
    // Only an axis on which the picture is larger moves.
    QTest::newRow("taller only") << QSize(100, 400) << 1.0 << QList<QPoint> { { 130, 80 } }
                                 << QPoint(50, -120);
    QTest::newRow("wider only") << QSize(400, 60) << 1.0 << QList<QPoint> { { 40, 0 } }
                                << QPoint(-160, 20);
    QTest::newRow("fits: nothing moves")
        << QSize(60, 40) << 1.0 << QList<QPoint> { { 150, 80 }, { 0, 0 } } << QPoint(70, 30);
}

void TestRender::drag()
{
    QFETCH(QSize, working);
    QFETCH(double, zoom);
    QFETCH(QList<QPoint>, path);
    QFETCH(QPoint, offset);
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    const QSize displayed = zoomedSize(working, zoom);
    area->showZoomed(drawnPicture(working, Texture::Noise), displayed);
    const QImage whole = area->displayedPicture();
    dragMouse(area.get(), QPoint(100, 50), path);
    QCOMPARE(area->pictureOffset(), offset);

    // The area shows the part of the whole picture that lies under it.
    QCOMPARE(firstWrongPixel(*area, whole, offset), QString());
}

void TestRender::dragCursor()
{
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    QCOMPARE(area->cursor().shape(), Qt::ArrowCursor);
    area->showZoomed(drawnPicture(QSize(60, 40), Texture::Noise), QSize(60, 40));
    QCOMPARE(area->cursor().shape(), Qt::ArrowCursor);
    area->showZoomed(drawnPicture(QSize(60, 40), Texture::Noise), QSize(300, 40));
    QCOMPARE(area->cursor().shape(), Qt::OpenHandCursor);
    QTest::mousePress(area.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QCOMPARE(area->cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(area.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 50));
    QCOMPARE(area->cursor().shape(), Qt::OpenHandCursor);
    area->setFixedSize(400, 100); // now the picture fits
    QCOMPARE(area->cursor().shape(), Qt::ArrowCursor);
}

void TestRender::resizeKeepsMiddlePoint()
{
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    area->showZoomed(drawnPicture(QSize(90, 50), Texture::Noise), QSize(450, 250));
    // Never dragged: the centring rule at every size.
    area->setFixedSize(301, 161);
    QCOMPARE(area->pictureOffset(), QPoint(-74, -44));
    area->setFixedSize(200, 100);
    dragMouse(area.get(), QPoint(100, 50), { QPoint(60, 30) });
    QCOMPARE(area->pictureOffset(), QPoint(-165, -95));
    // The picture point (265, 145) stays at the middle.
    area->setFixedSize(300, 160);
    QCOMPARE(area->pictureOffset(), QPoint(150 - 265, 80 - 145));
    // Until an edge would come away from the area's edge.
    area->setFixedSize(420, 240);
    QCOMPARE(area->pictureOffset(), QPoint(420 - 450, 240 - 250));
}

void TestRender::placementOfNextRender()
{
    const auto area = shownArea(QSize(200, 100));
    QVERIFY(area);
    const QImage working = drawnPicture(QSize(90, 50), Texture::Noise);
    area->showZoomed(working, QSize(450, 250));
    // Never dragged: a kept middle is the centring rule.
    area->showZoomed(working, QSize(405, 225), Placement::KeepMiddle);
    QCOMPARE(area->pictureOffset(), QPoint(-102, -62));
    area->showZoomed(working, QSize(450, 250));
    dragMouse(area.get(), QPoint(100, 50), { QPoint(60, 30) });
    QCOMPARE(area->pictureOffset(), QPoint(-165, -95));
    // The middle point (265, 145) of 450 × 250 is (238.5, 130.5) of 405 × 225.
    area->showZoomed(working, QSize(405, 225), Placement::KeepMiddle);
    QCOMPARE(area->pictureOffset(), QPoint(-138, -80));
    // The same size shown as a new picture is centred again.
    area->showZoomed(working, QSize(405, 225));
    QCOMPARE(area->pictureOffset(), QPoint(-102, -62));
}

void TestRender::longLevelBuiltBesideWindow()
{
    // A level that takes long to build (here every level) is built on other threads: the area
    // paints a stand-in at once, then the picture itself, pixel for pixel a render that waited.
    setBackgroundLevelPixels(1);
    const auto restore = qScopeGuard([] { setBackgroundLevelPixels(0); });
    const auto area = shownArea(QSize(200, 150));
    QVERIFY(area);
    const QSize displayed(200, 150);
    const auto expected = [displayed](const QImage& working) {
        ZoomedPicture reference;
        reference.setSource(working);
        return reference.render(displayed, QRect(QPoint(0, 0), displayed));
    };

    const QImage first = drawnPicture(QSize(800, 600), Texture::Noise, 1);
    area->showZoomed(first, displayed);
    QVERIFY(!area->showsFinalRender()); // painted before the quarter was there
    QTRY_VERIFY(area->showsFinalRender());
    QCOMPARE(firstWrongPixel(*area, expected(first), QPoint(0, 0)), QString());

    // A picture shown while the level of the one before is still being built gets its own.
    const QImage second = drawnPicture(QSize(1600, 1200), Texture::Noise, 2);
    const QImage third = drawnPicture(QSize(800, 600), Texture::Noise, 3);
    area->showZoomed(second, displayed);
    area->showZoomed(third, displayed);
    QTRY_VERIFY(area->showsFinalRender());
    QCOMPARE(firstWrongPixel(*area, expected(third), QPoint(0, 0)), QString());
}

QTEST_MAIN(TestRender)
#include "tst_render.moc"
