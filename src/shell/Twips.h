#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Positions and sizes of the windows are given in twips; 15 twips make a pixel
// at the usual screen resolution.
constexpr int twipsPerPixel = 15;
constexpr int twips(int value) { return value / twipsPerPixel; }
inline QPoint twipsPoint(int left, int top) { return {twips(left), twips(top)}; }
inline QSize twipsSize(int width, int height) { return {twips(width), twips(height)}; }
inline QRect twipsRect(int left, int top, int width, int height) { return {twipsPoint(left, top), twipsSize(width, height)}; }
