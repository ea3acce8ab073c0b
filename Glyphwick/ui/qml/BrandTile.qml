import QtQuick
import Glyphwick

// The brand symbol on a raised tile with an accent glow.
Item {
    implicitWidth: 64
    implicitHeight: 64

    Glow {
        anchors.fill: parent
        color: Theme.accent
        strength: 0.35
        spread: 18
        cornerRadius: 16
    }
    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.raised
        border.color: Theme.withOpacity(Theme.accent, 0.4)
        border.width: 1
    }
    BrandMark {
        anchors.centerIn: parent
        size: 38
    }
}
