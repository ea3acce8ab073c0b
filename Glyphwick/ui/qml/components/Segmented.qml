import QtQuick
import Glyphwick

// A choice among `options` ([{value, title}], in order); the segments share the row's width.
// A click emits `picked` with the option's value; the owner updates `selection`.
Rectangle {
    id: control
    property var options: []
    property var selection
    signal picked(var value)

    implicitWidth: row.implicitWidth + 6
    implicitHeight: Math.max(row.implicitHeight, 12) + 6
    radius: 8
    color: Theme.ground
    border.color: Theme.hairline
    border.width: 1

    Row {
        id: row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 3
        spacing: 2
        Repeater {
            model: control.options
            Rectangle {
                id: segment
                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === control.selection
                objectName: "segment" + index
                width: (row.width - row.spacing * (control.options.length - 1)) / control.options.length
                height: implicitHeight
                implicitWidth: label.implicitWidth + 16
                implicitHeight: label.implicitHeight + 10
                radius: 6
                color: selected ? Theme.accent : "transparent"
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: segment.modelData.title
                    font.pixelSize: 11
                    font.weight: segment.selected ? Font.DemiBold : Font.Normal
                    color: segment.selected ? "white" : Theme.secondaryText
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: control.picked(segment.modelData.value)
                }
            }
        }
    }
}
