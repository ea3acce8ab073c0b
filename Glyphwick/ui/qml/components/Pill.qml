import QtQuick
import Glyphwick

// A short coloured label on a capsule of its own colour.
Rectangle {
    id: pill
    property string text
    property color tint: Theme.accent

    implicitWidth: label.implicitWidth + 14
    implicitHeight: label.implicitHeight + 6
    radius: height / 2
    color: Theme.withOpacity(tint, 0.18)

    Text {
        id: label
        anchors.centerIn: parent
        text: pill.text
        color: pill.tint
        font.pixelSize: 10
        font.weight: Font.DemiBold
    }
}
