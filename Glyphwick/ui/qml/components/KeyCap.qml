import QtQuick
import Glyphwick

// A keyboard key combination as a small raised cap.
Rectangle {
    id: cap
    property string key
    property color textColor: Theme.secondaryText

    implicitWidth: label.implicitWidth + 10
    implicitHeight: label.implicitHeight + 3
    radius: 4
    color: Theme.raised
    border.color: Theme.hairline
    border.width: 1

    Text {
        id: label
        anchors.centerIn: parent
        text: cap.key
        color: cap.textColor
        font.family: Theme.fixedFamily
        font.pixelSize: 9
        font.weight: Font.DemiBold
    }
}
