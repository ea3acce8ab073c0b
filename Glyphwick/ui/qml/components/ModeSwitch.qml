pragma ComponentBehavior: Bound
import QtQuick
import Glyphwick

// Picture or silhouette: two labels at their natural width. A click, Space or an arrow key
// emits `picked` with the mode; the owner updates `mode`, and the keyboard focus follows.
Rectangle {
    id: control
    property int mode: ContentState.Picture
    signal picked(int mode)

    readonly property var choices: [
        { mode: ContentState.Picture, title: qsTr("Picture"), name: "picture" },
        { mode: ContentState.Silhouette, title: qsTr("Silhouette"), name: "silhouette" }
    ]

    function step(from, by) {
        const to = from + by
        if (to < 0 || to >= choices.length)
            return
        // The focus first: the choice it leaves is no Tab stop once it is no longer chosen.
        const choice = repeater.itemAt(to)
        if (choice)
            choice.forceActiveFocus(Qt.TabFocusReason)
        picked(choices[to].mode)
    }

    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight + 4
    radius: 7
    color: Theme.ground
    border.color: Theme.hairline
    border.width: 1

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            id: repeater
            model: control.choices
            ChoiceSegment {
                required property var modelData
                required property int index
                objectName: modelData.name + "Mode"
                title: modelData.title
                selected: modelData.mode === control.mode
                fontSize: 10
                radius: 5
                implicitWidth: labelWidth + 16
                implicitHeight: labelHeight + 6
                width: implicitWidth
                height: implicitHeight
                onChosen: control.picked(modelData.mode)
                onStepped: by => control.step(index, by)
            }
        }
    }
}
