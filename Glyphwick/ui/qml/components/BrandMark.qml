import QtQuick
import Glyphwick

// The brand symbol at `size`; without its artwork, the letter-forms symbol in lilac.
Item {
    id: mark
    property real size: 38
    property bool artworkAvailable: Brand.symbolAvailable

    implicitWidth: artworkAvailable ? size : fallback.width
    implicitHeight: artworkAvailable ? size : fallback.height

    Image {
        objectName: "brandSymbol"
        visible: mark.artworkAvailable
        anchors.centerIn: parent
        width: mark.size
        height: mark.size
        sourceSize.width: Math.ceil(mark.size * 2)
        sourceSize.height: Math.ceil(mark.size * 2)
        smooth: true
        source: mark.artworkAvailable ? "image://glyphwick/brand/symbol" : ""
    }
    Icon {
        id: fallback
        objectName: "brandFallback"
        visible: !mark.artworkAvailable
        anchors.centerIn: parent
        name: "textformat"
        size: mark.size * 0.7
        color: Theme.lilac
    }
}
