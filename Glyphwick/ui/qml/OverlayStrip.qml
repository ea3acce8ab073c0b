pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Glyphwick
import QuorKit

// A card's overlay pictures, one per scanned line, top line first, each at most 46 high; the
// whole strip is one tap target that opens the enlarged overlay.
Rectangle {
    id: strip
    property var pictures: []
    signal tapped()

    // A button for the keyboard and screen readers too: Space, Return and Enter enlarge.
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: qsTr("Enlarge the overlay")
    Accessible.onPressAction: strip.tapped()
    Keys.onSpacePressed: strip.tapped()
    Keys.onReturnPressed: strip.tapped()
    Keys.onEnterPressed: strip.tapped()

    implicitHeight: column.implicitHeight + 16
    radius: 8
    color: "black"
    border.color: Theme.hairline
    border.width: 1

    Column {
        id: column
        x: 8
        y: 8
        width: strip.width - 16
        spacing: 4
        Repeater {
            model: strip.pictures
            Image {
                required property url modelData
                objectName: "stripPicture"
                readonly property real fitHeight: implicitHeight > 0
                    ? Math.min(46, implicitHeight, column.width * implicitHeight / Math.max(1, implicitWidth)) : 46
                height: fitHeight
                width: implicitHeight > 0 ? implicitWidth * fitHeight / implicitHeight : 0
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                smooth: true
                // Scaled once to the height it is shown at; the picture itself is never redrawn.
                sourceSize.height: 46
                source: modelData
            }
        }
    }
    MouseArea {
        id: tapArea
        objectName: "stripTapArea"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: strip.tapped()
        ToolTip.text: qsTr("Enlarge the overlay")
        // Not while the card is being made or taken away (no window to show it in).
        ToolTip.visible: containsMouse && tapArea.Window.window !== null
        ToolTip.delay: 600
    }
    FocusMark {
        shown: strip.activeFocus
        controlRadius: 8
    }
}
