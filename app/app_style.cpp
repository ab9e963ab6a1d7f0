// The program's style and the icon that is made when it is first painted.
#include "app/app_style.h"

#include <QIconEngine>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace {

// An icon that asks `make` for the real one the first time anything but its existence is
// wanted, and from then on is that icon.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make)
        : m_make(std::move(make))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(
        const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // The styles' standard icons are never null: asking must not make it.
    bool isNull() override { return m_icon ? m_icon->isNull() : false; }
    QString key() const override { return QStringLiteral("lumikadr-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        if (!m_icon)
            m_icon = m_make();
        return *m_icon;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_icon;
};

} // namespace

AppStyle::AppStyle() = default;

QIcon AppStyle::standardIcon(
    StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (option
        || (standardIcon != SP_ToolBarHorizontalExtensionButton
            && standardIcon != SP_ToolBarVerticalExtensionButton))
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    // The widget may be gone by the time the icon is painted: the base style then gets none.
    const QPointer<const QWidget> from(widget);
    const QPointer<const AppStyle> style(this);
    return QIcon(new DeferredIconEngine([style, from, standardIcon] {
        return style ? style->QProxyStyle::standardIcon(standardIcon, nullptr, from.data())
                     : QIcon();
    }));
}
