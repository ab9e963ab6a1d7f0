// The toolkit's floor for a launch: the plainest Qt Widgets viewer there can be. One widget,
// the picture read with QImageReader at the size it is shown (scaled down to the screen, never
// up), the window maximised, nothing else. Launch figures of the viewer are read against this
// program in the same peer-bench run (see BENCHMARKS.md). Usage: lumikadr-reference-viewer FILE
#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QWidget>

namespace {

class PictureWidget final : public QWidget {
public:
    explicit PictureWidget(QImage picture)
        : m_picture(std::move(picture))
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
        painter.drawImage(
            (width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
    }

private:
    QImage m_picture;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    reader.setAutoTransform(true);
    const QSize screen = QGuiApplication::primaryScreen()->availableSize();
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > screen.width() || size.height() > screen.height()))
        reader.setScaledSize(size.scaled(screen, Qt::KeepAspectRatio));
    PictureWidget window(reader.read());
    window.showMaximized();
    return QApplication::exec();
}
