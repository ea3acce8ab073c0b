import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import Glyphwick
import QuorKit

// One option slider: its label in a frame `labelWidth` wide (52 unless a label needs more), the
// small slider, the value in a 40-wide frame at the trailing edge. `moved` follows the handle; `released` comes once when the user
// lets go (of the mouse, or of an arrow key). The arrow keys move it by `stepSize`.
Item {
    id: row
    property string title
    property string valueText
    property string tip
    property alias from: slider.from
    property alias to: slider.to
    property alias stepSize: slider.stepSize
    property alias snapMode: slider.snapMode
    property real value
    property real labelWidth: 52
    readonly property real labelImplicitWidth: label.implicitWidth
    readonly property alias slider: slider
    signal moved(real value)
    signal released()

    implicitHeight: Math.max(label.implicitHeight, slider.implicitHeight, valueLabel.implicitHeight)

    HoverHandler {
        id: hover
    }
    ToolTip.text: tip
    ToolTip.visible: tip.length > 0 && hover.hovered
    ToolTip.delay: 600

    Text {
        id: label
        width: row.labelWidth
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        text: row.title
        elide: Text.ElideRight
        font.pixelSize: 12
        color: Theme.secondaryText
    }
    T.Slider {
        id: slider
        objectName: "slider"
        anchors.left: label.right
        anchors.leftMargin: 10
        anchors.right: valueLabel.left
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        value: row.value
        implicitHeight: 16
        leftPadding: 0
        rightPadding: 0
        Accessible.name: row.title
        Accessible.description: row.tip
        // The names Qt's accessibility reads a slider's range under.
        readonly property real minimumValue: from
        readonly property real maximumValue: to

        onMoved: row.moved(value)
        // Pressed from the press to the release of the mouse, and of an arrow key.
        onPressedChanged: if (!pressed) row.released()

        background: Item {
            x: slider.leftPadding
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: slider.availableWidth
            height: 4
            Rectangle {
                anchors.fill: parent
                radius: 2
                color: Theme.raised
            }
            Rectangle {
                width: slider.handle.x + slider.handle.width / 2 - slider.leftPadding
                height: parent.height
                radius: 2
                color: Theme.accent
            }
        }
        handle: Rectangle {
            x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
            y: slider.topPadding + (slider.availableHeight - height) / 2
            width: 14
            height: 14
            radius: 7
            color: slider.pressed ? Qt.rgba(0.85, 0.85, 0.9, 1) : "white"
            border.color: Theme.hairline
            border.width: 1
            FocusMark {
                shown: slider.visualFocus
                controlRadius: 7
            }
        }
    }
    Text {
        id: valueLabel
        objectName: "value"
        width: 40
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignRight
        text: row.valueText
        font.pixelSize: 11
        color: Theme.primaryText
    }
}
