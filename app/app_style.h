// The program's style: the desktop's own (Fusion here), except that the menu bar's overflow
// button gets its icon only when the button is first painted. Qt reads that icon's pictures
// through a reader that loads every image-format plugin (TIFF, WebP, SVG, MNG... with their
// libraries) when the menu bar is made, which is on the way to the window's first frame; the
// button shows only when the window is too narrow for its menus.
#pragma once

#include <QProxyStyle>

class AppStyle final : public QProxyStyle {
public:
    // Over the style the application would have had (QT_STYLE_OVERRIDE and -style included).
    AppStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
        const QWidget* widget = nullptr) const override;
};
