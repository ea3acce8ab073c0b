pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// A choice among `options` ([{value, title}], in order); the segments share the row's width.
// A click, Space or an arrow key emits `picked` with the option's value; the owner updates
// `selection`, and the keyboard focus follows the chosen segment.
Rectangle {
    id: control
    property var options: []
    property var selection
    signal picked(var value)

    function step(from, by) {
        const to = from + by
        if (to < 0 || to >= options.length)
            return
        // The focus first: the segment it leaves is no Tab stop once it is no longer chosen.
        const segment = segments.itemAt(to)
        if (segment)
            segment.forceActiveFocus(Qt.TabFocusReason)
        picked(options[to].value)
    }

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
            id: segments
            model: control.options
            ChoiceSegment {
                required property var modelData
                required property int index
                objectName: "segment" + index
                title: modelData.title
                selected: modelData.value === control.selection
                fontSize: 11
                radius: 6
                width: (row.width - row.spacing * (control.options.length - 1)) / control.options.length
                height: implicitHeight
                implicitWidth: labelWidth + 16
                implicitHeight: labelHeight + 10
                onChosen: control.picked(modelData.value)
                onStepped: by => control.step(index, by)
            }
        }
    }
}
