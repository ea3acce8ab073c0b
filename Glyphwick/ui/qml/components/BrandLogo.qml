import QtQuick
import Glyphwick

// The brand logo `logoHeight` high; without its artwork, the symbol beside the name. `compact`
// shows the symbol alone, `logoHeight` square, where room is short.
Item {
    id: logo
    property real logoHeight: 20
    property bool artworkAvailable: Brand.logoAvailable
    property real aspect: Brand.logoAspect
    property bool compact: false
    // Its width either way, so that a container can choose without trying.
    readonly property real fullWidth: artworkAvailable ? logoHeight * aspect : fallback.implicitWidth
    readonly property real compactWidth: compactMark.implicitWidth

    implicitWidth: compact ? compactWidth : fullWidth
    implicitHeight: compact ? compactMark.implicitHeight : artworkAvailable ? logoHeight : fallback.implicitHeight

    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("quorGlyphwick")

    BrandMark {
        id: compactMark
        objectName: "brandLogoCompact"
        visible: logo.compact
        anchors.centerIn: parent
        size: logo.logoHeight
    }

    Image {
        objectName: "brandLogoImage"
        visible: logo.artworkAvailable && !logo.compact
        anchors.centerIn: parent
        width: logo.logoHeight * logo.aspect
        height: logo.logoHeight
        sourceSize.width: Math.ceil(width * 2)
        sourceSize.height: Math.ceil(height * 2)
        smooth: true
        source: logo.artworkAvailable && !logo.compact ? "image://glyphwick/brand/logo" : ""
    }
    Row {
        id: fallback
        objectName: "brandLogoFallback"
        visible: !logo.artworkAvailable && !logo.compact
        anchors.centerIn: parent
        spacing: 7
        BrandMark {
            objectName: "brandLogoMark"
            anchors.verticalCenter: parent.verticalCenter
            size: logo.logoHeight * 0.9
            artworkAvailable: Brand.symbolAvailable
        }
        Text {
            objectName: "brandLogoName"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("quorGlyphwick")
            color: Theme.primaryText
            font.pixelSize: logo.logoHeight * 0.75
            font.weight: Font.ExtraBold
        }
    }
}
