#pragma once

// The geometry of a matrix question drawn as a table: column width, the header band of the
// headings and whether the table must scroll sideways. Pure, so it is tested without QML;
// measuring the headings in a font is kept apart.

#include <QFont>
#include <QList>
#include <QSizeF>
#include <QStringList>

#include <numbers>

namespace ostrel::ui {

// Headings are written at 45° from this many columns on.
inline constexpr int kMatrixDiagonalFromColumns = 5;
// Width of the row-text column when the table scrolls, and its least share of the row.
inline constexpr qreal kMatrixRowTextWidth = 160;
// sin 45°.
inline constexpr qreal matrixDiagonalHeaderSlope = std::numbers::sqrt2 / 2;

// One column heading measured in the header style.
struct MatrixHeadingMeasure {
    qreal minWidth = 0;  // the widest run that cannot wrap
    QSizeF diagonalSize; // laid out at max(ceil(minWidth), 150): (width rounded up, height)

    bool operator==(const MatrixHeadingMeasure&) const = default;
};

struct MatrixGeometry {
    bool diagonal = false;
    qreal columnWidth = 0;
    qreal headerHeight = 0; // the band of the diagonal headings; 0 when they are horizontal
    qreal extraRoom = 0;    // past the last column, where diagonal headings overhang
    qreal rowTextWidth = 0;
    qreal tableWidth = 0;
    bool scrolls = false;

    bool operator==(const MatrixGeometry&) const = default;
};

// One measure per column, in order.
MatrixGeometry matrixGeometry(const QList<MatrixHeadingMeasure>& headings, qreal availableWidth);

// Lays the headings out as the table draws them (word wrap, the given font).
QList<MatrixHeadingMeasure> measureMatrixHeadings(const QStringList& headings, const QFont& font);

} // namespace ostrel::ui
