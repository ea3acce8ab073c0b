import QtQuick
import Glyphwick

// The brand logo `logoHeight` high; without its artwork, the symbol beside the name.
Item {
    id: logo
    property real logoHeight: 20
    property bool artworkAvailable: Brand.logoAvailable
    property real aspect: Brand.logoAspect

    implicitWidth: artworkAvailable ? logoHeight * aspect : fallback.implicitWidth
    implicitHeight: artworkAvailable ? logoHeight : fallback.implicitHeight

    Accessible.name: qsTr("quorGlyphwick")

    Image {
        objectName: "brandLogoImage"
        visible: logo.artworkAvailable
        anchors.centerIn: parent
        width: logo.logoHeight * logo.aspect
        height: logo.logoHeight
        sourceSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
        smooth: true
        source: logo.artworkAvailable ? "image://glyphwick/brand/logo" : ""
    }
    Row {
        id: fallback
        objectName: "brandLogoFallback"
        visible: !logo.artworkAvailable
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
