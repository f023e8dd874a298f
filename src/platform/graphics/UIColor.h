/*
 * Makes colours from float components between 0 and 1, built anew at each call and opaque except
 * for clearColor and whatever alpha colorWithWhite is given.
 */
#pragma once
// The phone platform's named colours, with its component values.
#include <QColor>

namespace tw::UIColor {

inline QColor blackColor() { return QColor::fromRgbF(0, 0, 0, 1); }
inline QColor whiteColor() { return QColor::fromRgbF(1, 1, 1, 1); }
inline QColor redColor() { return QColor::fromRgbF(1, 0, 0, 1); }
inline QColor blueColor() { return QColor::fromRgbF(0, 0, 1, 1); }
inline QColor cyanColor() { return QColor::fromRgbF(0, 1, 1, 1); }
inline QColor orangeColor() { return QColor::fromRgbF(1, 0.5f, 0, 1); }
inline QColor grayColor() { return QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1); }
// The float divisor matters: 1 / 3 in integers would be 0 and give black.
inline QColor darkGrayColor() { return QColor::fromRgbF(1 / 3.0f, 1 / 3.0f, 1 / 3.0f, 1); }
inline QColor lightGrayColor() { return QColor::fromRgbF(2 / 3.0f, 2 / 3.0f, 2 / 3.0f, 1); }
// Black with alpha 0, so only the alpha differs from blackColor.
inline QColor clearColor() { return QColor::fromRgbF(0, 0, 0, 0); }
// A grey level with alpha ("white at 0.9").
inline QColor colorWithWhite(float white, float alpha) { return QColor::fromRgbF(white, white, white, alpha); }

} // namespace tw::UIColor
