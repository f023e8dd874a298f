#pragma once
// A button: rounded-rectangle or custom (images only), with a title,
// title colour, image and background image for each control state; a state
// with none set shows the normal one.
#include "platform/graphics/UIImage.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"

#include <map>

namespace tw {

enum class UIButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class Button : public Control {
    Q_OBJECT
public:
    explicit Button(UIButtonType type = UIButtonType::RoundedRect, CGRect frame = CGRectZero);
    static Button *buttonWithType(UIButtonType type) { return new Button(type); }

    UIButtonType buttonType() const { return m_type; }
    void setTitle(const QString &title, unsigned state);
    QString titleForState(unsigned state) const;
    void setTitleColor(const QColor &color, unsigned state);
    QColor titleColorForState(unsigned state) const;
    void setImage(const UIImage &image, unsigned state);
    UIImage imageForState(unsigned state) const;
    void setBackgroundImage(const UIImage &image, unsigned state);
    UIImage backgroundImageForState(unsigned state) const;
    QString currentTitle() const { return titleForState(state()); }
    UIFont font() const { return m_font; }
    void setFont(const UIFont &font)
    {
        m_font = font;
        update();
    }
    // Where the title is drawn, and its font there: shrunk to fit, down to the screens' least size.
    QRect titleRect() const;
    UIFont fittedFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename T> static T forState(const std::map<unsigned, T> &values, unsigned state);

    UIButtonType m_type;
    std::map<unsigned, QString> m_titles;
    std::map<unsigned, QColor> m_titleColors;
    std::map<unsigned, UIImage> m_images;
    std::map<unsigned, UIImage> m_backgrounds;
    UIFont m_font = UIFont::boldSystemFontOfSize(15);
};

} // namespace tw
