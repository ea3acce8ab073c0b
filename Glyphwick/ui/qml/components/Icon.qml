import QtQuick
import Glyphwick

// A bundled symbol ("photo", "wand-and-stars", ...) drawn in one colour.
Image {
    id: icon
    property string name
    property color color: Theme.primaryText
    property real size: 16

    width: size
    height: size
    sourceSize.width: Math.ceil(size * 2)
    sourceSize.height: Math.ceil(size * 2)
    smooth: true
    fillMode: Image.PreserveAspectFit
    source: name.length > 0 ? "image://glyphwick/icon/" + name + "/" + icon.color : ""
}
