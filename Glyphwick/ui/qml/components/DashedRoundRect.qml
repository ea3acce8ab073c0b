import QtQuick
import QtQuick.Shapes
import Glyphwick

// A rounded rectangle's outline, dashed `dash` on and `gap` off (solid when `dash` is 0),
// centred on the item's edge inset by half the stroke.
Shape {
    id: shape
    property real radius: 10
    property real strokeWidth: 1
    property color strokeColor: Theme.hairline
    property real dash: 6
    property real gap: 5

    readonly property real i: strokeWidth / 2
    readonly property real r: Math.max(0, Math.min(radius, width / 2 - i, height / 2 - i))

    ShapePath {
        strokeColor: shape.strokeColor
        strokeWidth: shape.strokeWidth
        fillColor: "transparent"
        strokeStyle: shape.dash > 0 ? ShapePath.DashLine : ShapePath.SolidLine
        // The pattern is counted in stroke widths.
        dashPattern: [shape.dash / shape.strokeWidth, shape.gap / shape.strokeWidth]
        PathSvg {
            readonly property real w: shape.width
            readonly property real h: shape.height
            readonly property real i: shape.i
            readonly property real r: shape.r
            path: "M " + (i + r) + " " + i + " L " + (w - i - r) + " " + i
                + " A " + r + " " + r + " 0 0 1 " + (w - i) + " " + (i + r)
                + " L " + (w - i) + " " + (h - i - r)
                + " A " + r + " " + r + " 0 0 1 " + (w - i - r) + " " + (h - i)
                + " L " + (i + r) + " " + (h - i)
                + " A " + r + " " + r + " 0 0 1 " + i + " " + (h - i - r)
                + " L " + i + " " + (i + r)
                + " A " + r + " " + r + " 0 0 1 " + (i + r) + " " + i + " Z"
        }
    }
}
