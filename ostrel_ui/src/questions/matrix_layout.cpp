/*
 * Sizes a matrix table in two steps: measureMatrixHeadings turns texts and a font into sizes, then
 * matrixGeometry turns those and the available width into table dimensions. With few columns the
 * headings stay horizontal and their minWidth counts; with more they are rotated and their
 * diagonalSize counts. The second step needs no font, so the measures stay usable when just the
 * width changes.
 */
#include "ostrel_ui/src/questions/matrix_layout.h"

#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace ostrel::ui {

namespace {

// Rounds up, ignoring the noise of the slope's multiplications (80.00000000001 is 80).
qreal roundUp(qreal value) {
    return std::ceil(value - 1e-9);
}

constexpr qreal kHorizontalPadding = 12;
constexpr qreal kMinColumnWidth = 80;
constexpr qreal kMaxHorizontalColumnWidth = 160;
constexpr qreal kDiagonalPadding = 8;
constexpr qreal kDiagonalWrapWidth = 150;

struct TextBox {
    qreal widestLine = 0;
    qreal height = 0;
};

// A line width of 0 puts one word on each line, so the widest line is the widest word.
TextBox layOut(const QString& text, const QFont& font, qreal lineWidth) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    TextBox box;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes first because it breaks the line and so fixes its height, which the next
        // line's position builds on.
        line.setLineWidth(lineWidth);
        line.setPosition({0, box.height});
        box.height += line.height();
        box.widestLine = std::max(box.widestLine, line.naturalTextWidth());
    }
    layout.endLayout();
    return box;
}

} // namespace

MatrixGeometry matrixGeometry(const QList<MatrixHeadingMeasure>& headings, qreal availableWidth) {
    MatrixGeometry out;
    const auto count = int(headings.size());
    out.diagonal = count >= kMatrixDiagonalFromColumns;
    if (!out.diagonal) {
        qreal widest = 0;
        for (const auto& heading : headings) {
            widest = std::max(widest, roundUp(heading.minWidth));
        }
        // A widest word of 70.2 gives 71 + 12 = 83. No headings give the minimum of 80.
        out.columnWidth =
            std::clamp(widest + kHorizontalPadding, kMinColumnWidth, kMaxHorizontalColumnWidth);
    } else {
        const qreal slope = matrixDiagonalHeaderSlope;
        qreal tallest = 0;
        qreal band = 0;
        for (const auto& heading : headings) {
            tallest = std::max(tallest, heading.diagonalSize.height());
            // A box turned by 45° is (width + height) * slope high: 150 by 20 needs 120.2, rounded
            // up to 121.
            band = std::max(band,
                            (heading.diagonalSize.width() + heading.diagonalSize.height()) * slope);
        }
        // A turned heading covers height / slope across, so narrower columns would let neighbours
        // overlap. A height of 60 gives 84.85 + 8, rounded up to 93.
        out.columnWidth = std::max(kMinColumnWidth, roundUp(tallest / slope + kDiagonalPadding));
        out.headerHeight = roundUp(band);
        // How far each rotated heading reaches past the last column: it starts at the middle of
        // its column and rises to the right.
        qreal overhang = 0;
        for (int i = 0; i < count; ++i) {
            const QSizeF size = headings.at(i).diagonalSize;
            // With five columns of 80 and headings of 150 by 20, the last one reaches 7.07 + 40 +
            // 106.07 - 80 = 73.14 past the table, so 74 is reserved. The one before it ends
            // inside.
            overhang = std::max(overhang, size.height() * slope / 2 + out.columnWidth / 2 +
                                              size.width() * slope - (count - i) * out.columnWidth);
        }
        out.extraRoom = roundUp(overhang);
    }
    const qreal columns = count * out.columnWidth;
    const qreal needed = columns + kMatrixRowTextWidth + out.extraRoom;
    // An exact fit does not scroll and leaves the row text at kMatrixRowTextWidth; spare width
    // beyond that goes to the row text.
    out.scrolls = needed > availableWidth;
    out.rowTextWidth = out.scrolls ? kMatrixRowTextWidth : availableWidth - columns - out.extraRoom;
    out.tableWidth = out.scrolls ? needed : availableWidth;
    return out;
}

QList<MatrixHeadingMeasure> measureMatrixHeadings(const QStringList& headings, const QFont& font) {
    QList<MatrixHeadingMeasure> out;
    out.reserve(headings.size());
    for (const QString& heading : headings) {
        MatrixHeadingMeasure measure;
        measure.minWidth = layOut(heading, font, 0).widestLine;
        // Wrapping at no less than the widest word keeps it on one line: a word of 180.4 wraps at
        // 181, not 150.
        const TextBox box =
            layOut(heading, font, std::max(roundUp(measure.minWidth), kDiagonalWrapWidth));
        measure.diagonalSize = QSizeF(roundUp(box.widestLine), box.height);
        out.append(measure);
    }
    return out;
}

} // namespace ostrel::ui
