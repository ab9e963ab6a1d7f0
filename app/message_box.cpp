// The message box that shows its whole text: a view that wraps anywhere in place of the label
// where a word is too long for a line, and a size that stays within the screen.
#include "app/message_box.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QScreen>
#include <QShowEvent>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

#include <memory>

namespace {

// Plain text that breaks lines between words and, inside a word longer than the line, between any
// two characters. It takes the look of the label it replaces: no frame, the window's background,
// the label's font, colour and selection by mouse.
class WrappingText final : public QTextEdit {
public:
    WrappingText(const QLabel& label, QWidget* parent)
        : QTextEdit(parent)
    {
        setReadOnly(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        setFont(label.font());
        QPalette colours = palette();
        colours.setColor(QPalette::Text, label.palette().color(label.foregroundRole()));
        setPalette(colours);
        setTextInteractionFlags(label.textInteractionFlags());
        setFocusPolicy(label.focusPolicy());
        QSizePolicy policy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setPlainText(label.text());
    }

    // As wide as the text unbroken: the box grows to its widest before the text wraps.
    QSize minimumSizeHint() const override { return laidOut(-1); }
    QSize sizeHint() const override { return laidOut(-1); }
    int heightForWidth(int width) const override { return laidOut(width).height(); }

private:
    // The size of the text laid out `width` pixels wide (-1: no wrapping).
    QSize laidOut(int width) const
    {
        const std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setDefaultFont(font());
        copy->setTextWidth(width);
        return QSize(qCeil(copy->idealWidth()), qCeil(copy->size().height()));
    }
};

// Whether `label` cuts its text: a word of it is wider than the label.
bool cutsText(const QLabel& label)
{
    const int width = label.contentsRect().width();
    const QRect needed = label.fontMetrics().boundingRect(
        QRect(0, 0, width, QWIDGETSIZE_MAX), Qt::TextWordWrap, label.text());
    return needed.width() > width;
}

} // namespace

bool MessageBox::event(QEvent* event)
{
    // Qt sizes the box anew at each layout request; it is then brought back within the screen.
    const bool handled = QMessageBox::event(event);
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitScreen();
    return handled;
}

void MessageBox::showEvent(QShowEvent* event)
{
    QMessageBox::showEvent(event);
    wrapLongWords();
    fitScreen();
}

void MessageBox::wrapLongWords()
{
    auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!label || !grid || label->isHidden() || !cutsText(*label))
        return;
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    auto* view = new WrappingText(*label, this);
    grid->addWidget(view, row, column, rowSpan, columnSpan);
    view->show();
    // Hidden, the label keeps the text that text() returns and takes no room.
    label->hide();
    QCoreApplication::sendPostedEvents(this, QEvent::LayoutRequest);
}

void MessageBox::fitScreen()
{
    const QScreen* shownOn = screen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    const QSize most = available.size() - frame;
    if (width() > most.width() || height() > most.height()) {
        const int width = qMin(this->width(), most.width());
        const int height = layout() && layout()->hasHeightForWidth()
            ? layout()->totalHeightForWidth(width)
            : this->height();
        // A text taller than the screen scrolls in its view.
        setFixedSize(width, qMin(height, most.height()));
        QCoreApplication::removePostedEvents(this, QEvent::LayoutRequest);
    }
    // Qt placed the box before it took its final size.
    const QRect placed = frameGeometry();
    const QPoint inside(
        qMax(available.left(), qMin(placed.left(), available.right() + 1 - placed.width())),
        qMax(available.top(), qMin(placed.top(), available.bottom() + 1 - placed.height())));
    if (inside != placed.topLeft())
        move(inside);
}
