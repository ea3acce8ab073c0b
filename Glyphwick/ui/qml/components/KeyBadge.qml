import QtQuick
import Glyphwick

// A key combination shown inside a primary button.
Rectangle {
    id: badge
    property string key
    property real verticalInset: 1.5

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 2 * verticalInset
    radius: 4
    color: Qt.rgba(1, 1, 1, 0.2)

    Text {
        id: label
        anchors.centerIn: parent
        text: badge.key
        color: "white"
        font.family: Theme.fixedFamily
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
}
